// The status window's texts without a display: the value format and the meanings of CANSTAT
// and COMSTAT.
#include "plugins/mcpic/status_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugins/mcpic/mcpic_texts.h"

using namespace mcpic_status;

// The text is a dollar sign, two upper-case hex digits, and the unsigned decimal in brackets. For
// example 0x0A gives $0A (10), and 0xFF gives 255, not -1.
TEST(StatusTexts, ValueIsDollarTwoUpperCaseHexDigitsAndTheDecimal) {
  const struct {
    const char* name;
    uint8_t value;
    const char* text;
  } cases[] = {
      {"zero keeps both digits", 0x00, "$00 (0)"},
      {"one digit is padded", 0x0A, "$0A (10)"},
      {"configuration mode", 0x80, "$80 (128)"},
      {"upper-case digits", 0xAB, "$AB (171)"},
      {"a full counter is unsigned", 0xFF, "$FF (255)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mcpic_texts::StatusValueText(c.value), c.text);
  }
}

// The mode is canstat >> 5 and the interrupt code is (canstat >> 1) & 7. For 0x44 that gives mode
// 2, Loopback, and code 2, Wake Up. Bits 4 and 0 play no part, and modes 4 to 7 all read as
// ConfigMode.
TEST(StatusTexts, CanStatIsTheModeFromBitsSevenToFiveAndTheInterruptFromBitsThreeToOne) {
  const struct {
    const char* name;
    uint8_t canstat;
    const char* text;
  } cases[] = {
      {"configuration", 0x80, "ConfigMode, No interrupt"},
      {"normal with a receive interrupt", 0x0C, "NormalMode, RXB0 Interrupt"},
      {"bit 0 is ignored", 0xE1, "ConfigMode, No interrupt"},
      {"bit 4 is ignored", 0x30, "Disable, No interrupt"},
      {"disable", 0x22, "Disable, Error Interrupt"},
      {"loopback", 0x44, "Loopback, Wake Up Interrupt"},
      {"listen only", 0x66, "ListenOnly, TXB0 Interrupt"},
      {"mode 5 is configuration", 0xA8, "ConfigMode, TXB1 Interrupt"},
      {"mode 6 is configuration", 0xCA, "ConfigMode, TXB2 Interrupt"},
      {"highest code", 0x0E, "NormalMode, RXB1 Interrupt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanStatMeaning(c.canstat), c.text);
  }
}

// The first text covers bits 7 to 4 and the second bits 3 to 0, each listed from the high bit
// down. For example 0x15 sets bit 4 (TXBP), bit 2 (TXWARN) and bit 0 (EWARN).
TEST(StatusTexts, ComstatNamesTheSetFlagsEachFollowedByABlank) {
  const struct {
    const char* name;
    uint8_t comstat;
    TComstatMeaning texts;
  } cases[] = {
      {"both overflows: buffer 1 first", 0xC0, {"RX1OVFL RX0OVFL ", ""}},
      {"one flag in each text", 0x15, {"TXBP ", "TXWARN EWARN "}},
      {"nothing set", 0x00, {"", ""}},
      {"everything set, in order", 0xFF, {"RX1OVFL RX0OVFL TXBO TXBP ", "RXBP TXWARN RXWARN EWARN "}},
      {"bus off and receive passive", 0x2A, {"TXBO ", "RXBP RXWARN "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComstatMeaning(c.comstat), c.texts);
  }
}
