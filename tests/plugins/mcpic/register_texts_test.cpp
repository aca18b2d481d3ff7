// The register windows' bit hints: the lookups at the edges of each table, the receive
// window's control row chosen by buffer, and no entry that a window could not show.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "plugins/mcpic/mcpic_texts.h"

using namespace mcpic_texts;

namespace {

// ConfigHint and PhysicalHint take a row and a bit, and ReceiveHint also takes a buffer. Any
// lookup outside a table must give an empty text. It must never give a null pointer or an entry
// from a neighbouring row of eight, at either end.
TEST(RegisterHints, LookupsAtTheEdges) {
  // Buffer 0x60 selects the receive buffer 0 control row and 0x50 the buffer 1 row. Any other
  // buffer has no control hints but shares the identifier rows. Texts are compared exactly,
  // including odd spelling and trailing blanks.
  const struct {
    const char* name;
    const char* hint;
    const char* text;
  } cases[] = {
      {"CANCON bit 0 is empty", ConfigHint(0, 0), ""},
      {"CANCON bit 7", ConfigHint(0, 7), "REQOP2: Request Operation Mode bit 2"},
      {"CIOCON bit 5", ConfigHint(1, 5), "ENDRHI: Enable Driver High"},
      {"IPR3 bit 7, the last entry", ConfigHint(4, 7), "IRXIP: CAN Invalid Rx Message IntPrior"},
      {"configuration row 5 is outside", ConfigHint(5, 0), ""},
      {"a negative row is outside", ConfigHint(-1, 7), ""},
      {"bit 8 does not run into the next row", ConfigHint(1, 8), ""},
      {"a negative bit does not run into the row before", ConfigHint(3, -1), ""},
      {"BRGCON2 bit 4 as stored", PhysicalHint(1, 4), "SEG2PH1"},
      {"BRGCON2 bit 5 as stored", PhysicalHint(1, 5), "SEG3PH2"},
      {"BRGCON3 bit 4 is empty", PhysicalHint(2, 4), ""},
      {"BRGCON3 bit 6", PhysicalHint(2, 6), "WAKFIL"},
      {"physical row 3 is outside", PhysicalHint(3, 0), ""},
      {"RXB0 CON bit 7", ReceiveHint(0x60, 0, 7), "RXFUL: Receive Full status bit"},
      {"RXB1 CON bit 7 is empty", ReceiveHint(0x50, 0, 7), ""},
      {"RXB1 CON bit 1", ReceiveHint(0x50, 0, 1), "FILHIT1: Filter Hit, bit 1"},
      {"another buffer has no CON hints", ReceiveHint(0x40, 0, 3), ""},
      {"another buffer still has SIDH hints", ReceiveHint(0x40, 1, 7), "SID10"},
      {"receive SIDL bit 4", ReceiveHint(0x50, 2, 4), "SRR: RTR (When SIDL.EXID=1)"},
      {"receive DLC bit 6 ends in a blank", ReceiveHint(0x60, 5, 6), "RXRTR, Receive RTR "},
      {"receive data rows have none", ReceiveHint(0x60, 6, 0), ""},
      {"transmit CON bit 4 as spelt", TransmitHint(0, 4), "TXERR: Tranmission Error detected"},
      {"transmit SIDL bit 3", TransmitHint(2, 3), "EXIDEN"},
      {"transmit SIDL bit 4 is empty", TransmitHint(2, 4), ""},
      {"transmit EIDL bit 0", TransmitHint(4, 0), "EID0"},
      {"transmit DLC bit 6", TransmitHint(5, 6), "TXRTR"},
      {"transmit data rows have none", TransmitHint(6, 0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Building a std::string from a null pointer is undefined, so this check comes first and ends
    // the test at the first null.
    ASSERT_NE(c.hint, nullptr);
    EXPECT_EQ(std::string(c.hint), c.text);
  }
}

// A row given fewer than eight texts would leave null entries, which a window cannot show.
TEST(RegisterHints, EveryEntryIsAText) {
  const struct {
    const char* name;
    // The span covers each table whole, so the loop sees every entry, including any a short row
    // left null.
    std::span<const char* const> table;
  } tables[] = {
      {"configuration", kConfigHints}, {"physical layer", kPhysicalHints}, {"RXB0", kRxb0Hints},
      {"RXB1", kRxb1Hints},            {"transmit", kTransmitHints},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    for (std::size_t i = 0; i < t.table.size(); ++i) EXPECT_NE(t.table[i], nullptr) << "entry " << i;
  }
}

}  // namespace
