// The configuration and physical-layer windows' decisions alone: the operation-mode coding,
// the Write request, bit-timing packing both ways, the bit-rate label in the C locale and in
// one with a decimal comma, and a map that keeps the board's bytes across a refresh.
#include "plugins/mcpic/config_registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "plugins/mcpic/mcpic_texts.h"
#include "tests/support/test_environment.h"

using namespace mcpic_registers;
using Cvmcpic_base::TMCPicDataFields;
using Cvmcpic_base::TRegisterImage;

namespace {

// Returns the position of the label in kOperationModeItems by comparing string contents. A label
// that is not in the list yields the list's size, so a mistyped name becomes an item one past the
// end rather than failing here.
int ItemOf(const char* text) {
  const auto& items = mcpic_texts::kOperationModeItems;
  return static_cast<int>(std::find(items.begin(), items.end(), std::string(text)) - items.begin());
}

// Only CANCON bits 5-7 (REQOP) choose the item. For example, 0x1F still reads as Normal, and 0x70
// carries REQOP 3 plus bit 4, giving Listen Only. REQOP values 4 to 7 (0x80, 0xA0, 0xC1, 0xE0) all
// collapse onto Configuration.
TEST(OperationMode, DecodesEveryRequestedMode) {
  const struct {
    const char* name;
    uint8_t cancon;
    const char* item;
  } cases[] = {
      {"REQOP 0", 0x00, "Normal"},
      {"REQOP 0 with bits 0-4 set", 0x1F, "Normal"},
      {"REQOP 1", 0x20, "Disable"},
      {"REQOP 2", 0x40, "Loopback"},
      {"REQOP 3 with ABAT", 0x70, "Listen Only"},
      {"REQOP 4", 0x80, "Configuration"},
      {"REQOP 5", 0xA0, "Configuration"},
      {"REQOP 6", 0xC1, "Configuration"},
      {"REQOP 7", 0xE0, "Configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int item = OperationModeItem(c.cancon);
    // The range is asserted before the item indexes kOperationModeItems, so a bad item stops this
    // test instead of reading outside the array.
    ASSERT_GE(item, 0);
    ASSERT_LT(item, kOperationModeCount);
    EXPECT_STREQ(mcpic_texts::kOperationModeItems[static_cast<std::size_t>(item)], c.item);
  }
}

// SelectOperationMode keeps bits 0-4 and replaces bits 5-7. For example, 0x1F with Configuration
// (REQOP 4 = 0x80) gives 0x9F, and 0xFF with Disable gives 0x1F | 0x20 = 0x3F. An item of -1 or
// kOperationModeCount returns CANCON unchanged.
TEST(OperationMode, SelectingAnItemKeepsBitsZeroToFour) {
  const struct {
    const char* name;
    uint8_t cancon;
    int item;
    uint8_t result;
  } cases[] = {
      {"Configuration from 0x1F", 0x1F, ItemOf("Configuration"), 0x9F},
      {"Normal from 0x9F", 0x9F, ItemOf("Normal"), 0x1F},
      {"Disable from REQOP 7", 0xFF, ItemOf("Disable"), 0x3F},
      {"Listen Only from 0", 0x00, ItemOf("Listen Only"), 0x60},
      {"Loopback, ABAT kept", 0x10, ItemOf("Loopback"), 0x50},
      {"no selection changes nothing", 0x9F, -1, 0x9F},
      {"an item past the list changes nothing", 0x1F, kOperationModeCount, 0x1F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelectOperationMode(c.cancon, c.item), c.result);
  }
  // The round trip the window makes: the drop-down shows what the new CANCON requests.
  const uint8_t configuration = SelectOperationMode(0x1F, ItemOf("Configuration"));
  // Encoding with SelectOperationMode and decoding with OperationModeItem must agree, since the
  // window decodes the very byte it has just written.
  EXPECT_EQ(OperationModeItem(configuration), ItemOf("Configuration"));
  EXPECT_EQ(OperationModeItem(SelectOperationMode(configuration, ItemOf("Normal"))), ItemOf("Normal"));
}

// Only row 0 bits 5, 6 and 7 (the REQOP bits) are expected to answer true. ABAT, other CANCON
// bits, other rows and a bit index past 7 all answer false.
TEST(OperationMode, OnlyRequestBitsOfCanconUpdateTheDropDown) {
  const struct {
    const char* name;
    int row, bit;
    bool updates;
  } cases[] = {
      {"CANCON ABAT (bit 4)", 0, 4, false}, {"CANCON REQOP0 (bit 5)", 0, 5, true},
      {"CANCON REQOP1 (bit 6)", 0, 6, true}, {"CANCON REQOP2 (bit 7)", 0, 7, true},
      {"CANCON WIN0 (bit 1)", 0, 1, false},  {"CIOCON bit 6", 1, 6, false},
      {"IPR3 bit 7", 4, 7, false},           {"row 0 past bit 7", 0, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BitChangeSelectsMode(c.row, c.bit), c.updates);
  }
}

TEST(ConfigWrite, CarriesTheFiveRowsAndExactlyTheirMaskBits) {
  TRegisterImage image{};
  // Each byte holds its own index, so the values ConfigRows returns name the registers it reads:
  // 0x6F, 0x73, 0x77, 0x78 and 0x79.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  const TConfigRows rows = ConfigRows(image);
  EXPECT_EQ(rows, (TConfigRows{0x6F, 0x73, 0x77, 0x78, 0x79}));

  TMCPicDataFields msg{};
  // A mask bit set beforehand proves that FillConfigWrite starts from an empty mask; the count
  // below must then be exactly the five written rows.
  msg.Mask.Include(0x70);  // a stale bit must not survive
  FillConfigWrite({0x80, 0x20, 0x03, 0xA5, 0x5A}, msg);
  EXPECT_EQ(msg.MsgType, Cvmcpic_base::mcpWriteAllRegisters);
  const struct {
    int index;
    uint8_t value;
  } written[] = {{0x6F, 0x80}, {0x73, 0x20}, {0x77, 0x03}, {0x78, 0xA5}, {0x79, 0x5A}};
  for (const auto& w : written) {
    SCOPED_TRACE(w.index);
    EXPECT_EQ(msg.Data[w.index], w.value);
    EXPECT_TRUE(msg.Mask.Contains(w.index));
  }
  int maskBits = 0;
  // Every index of the image is counted, so any mask bit outside the five rows makes the total
  // differ from 5.
  for (int i = 0; i < Cvmcpic_base::kRegisterImageSize; ++i) maskBits += msg.Mask.Contains(i) ? 1 : 0;
  EXPECT_EQ(maskBits, 5);
  EXPECT_EQ(msg.Data[0x70], 0);
}

// ---- Bit timing -----------------------------------------------------------------------------

TEST(BitTiming, PacksAndUnpacksTheThreeRegisters) {
  // Some cases lose information in one direction, so each case says whether it is checked when
  // packing, when unpacking, or both.
  enum { kBoth, kPackOnly, kUnpackOnly };
  const struct {
    const char* name;
    TBitTimingFields fields;  // BRP, SJW, PropSeg, PhaseSeg1, Samples, PhaseSeg2
    TBitTimingBytes bytes;
    int direction;
  } cases[] = {
      {"every field at its minimum", {1, 1, 1, 1, 1, 1}, {0x00, 0x00, 0x00}, kBoth},
      {"BRP 64, SJW 4", {64, 4, 1, 1, 1, 1}, {0xFF, 0x00, 0x00}, kBoth},
      {"PropSeg 8, PhaseSeg1 8, three samples", {1, 1, 8, 8, 3, 1}, {0x00, 0x7F, 0x00}, kBoth},
      {"three samples alone", {1, 1, 1, 1, 3, 1}, {0x00, 0x40, 0x00}, kBoth},
      {"PhaseSeg2 8", {1, 1, 1, 1, 1, 8}, {0x00, 0x00, 0x07}, kBoth},
      {"fields told apart", {6, 2, 3, 5, 1, 4}, {0x45, 0x22, 0x03}, kBoth},
      {"two samples pack as one", {1, 1, 1, 1, 2, 1}, {0x00, 0x00, 0x00}, kPackOnly},
      {"SEG2PHTS and WAKFIL have no field", {1, 1, 1, 1, 1, 2}, {0x00, 0x80, 0xF9}, kUnpackOnly},
      {"BRP past 64 does not spill into SJW", {65, 1, 1, 1, 1, 1}, {0x3F, 0x00, 0x00}, kPackOnly},
      {"zero fields pack as their minimum", {0, 0, 0, 0, 0, 0}, {0x00, 0x00, 0x00}, kPackOnly},
      {"PropSeg past 8 does not spill into PhaseSeg1", {1, 1, 9, 1, 1, 9}, {0x00, 0x07, 0x07}, kPackOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.direction != kUnpackOnly) {
      // Each field is stored as its value minus one. BRGCON1 holds (SJW-1)<<6 | (BRP-1), so BRP 6
      // and SJW 2 give 0x45. BRGCON2 holds SAM (0x40, three samples) | (PhaseSeg1-1)<<3 |
      // (PropSeg-1), so 3 and 5 give 0x22. The expected bytes for BRP 65 (0x3F) and PropSeg 9
      // (0x07) show out-of-range values held inside their own field.
      EXPECT_EQ(PackBitTiming(c.fields), c.bytes);
    }
    if (c.direction != kPackOnly) {
      // Unpacking ignores BRGCON2 bit 7 and every BRGCON3 bit above bit 2. For example, 0xF9
      // yields PhaseSeg2 = (0xF9 & 7) + 1 = 2.
      EXPECT_EQ(UnpackBitTiming(c.bytes), c.fields);
    }
  }
}

// The expected rate is Xtal / (2 * BRP * (1 + PropSeg + PhaseSeg1 + PhaseSeg2)), printed with
// three decimals in seven columns. For example, 25 MHz with BRP 10 and 1+3+3+3 = 10 quanta gives
// 25e6/200 = 125000 bit/s, or 125.000. Likewise 20e6/(2*3*7) = 476190.476 is shown as 476.190.
TEST(BitTiming, BitRateLabelInAnyLocale) {
  const struct {
    const char* name;
    TBitTimingFields fields;
    uint32_t clock;
    const char* text;
  } cases[] = {
      {"16 MHz, every field 1", {1, 1, 1, 1, 1, 1}, 16000000, "Bit rate: 2000.000 kbit/s (Xtal 16.0 MHz)"},
      {"crystal at 0", {1, 1, 1, 1, 1, 1}, 0, "Bit rate:   0.000 kbit/s (Xtal 0.0 MHz)"},
      {"SJW and samples do not enter", {10, 4, 3, 3, 3, 3}, 25000000, "Bit rate: 125.000 kbit/s (Xtal 25.0 MHz)"},
      {"slowest timing, padded to seven", {64, 1, 8, 8, 1, 8}, 16000000, "Bit rate:   5.000 kbit/s (Xtal 16.0 MHz)"},
      {"fractions rounded", {3, 1, 2, 2, 1, 2}, 20000000, "Bit rate: 476.190 kbit/s (Xtal 20.0 MHz)"},
      {"no prescaler: no division by zero", {0, 1, 1, 1, 1, 1}, 16000000, "Bit rate:   0.000 kbit/s (Xtal 16.0 MHz)"},
      {"no quanta: no division by zero", {1, 1, -1, -1, 1, 0}, 16000000, "Bit rate:   0.000 kbit/s (Xtal 16.0 MHz)"},
  };
  CvTest::TTempDirectory temp;
  // The same expected strings, with a decimal point, are checked under both locales, so the label
  // must not take its decimal separator from the current locale.
  CvTest::InCAndCommaLocales(temp.Path(), [&cases] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(BitRateText(c.fields, c.clock), c.text);
    }
  });
}

// What the physical-layer window does to its map and edits, step by step; after each step the
// map must show `registers` and the edits `fields`.
TEST(BitTimingState, RefreshKeepsTheBoardsBytesInTheMap) {
  enum TAction { kRefresh, kSetEditInCode, kEditEvent, kMapChange };
  // The unpacked fields: 0x41 gives BRP 2 and SJW 2. In 0xC9, bit 7 is SEG2PHTS, bit 6 is SAM, and
  // bits 0-5 give PropSeg 2 and PhaseSeg1 2. In 0x47, bit 6 is WAKFIL and the low bits give
  // PhaseSeg2 8.
  constexpr TBitTimingBytes kBoard{0x41, 0xC9, 0x47};  // SEG2PHTS, SAM and WAKFIL set
  constexpr TBitTimingFields kBoardFields{2, 2, 2, 2, 3, 8};
  const struct {
    const char* name;
    TAction action;
    TBitTimingBytes bytes;    // kRefresh, kMapChange
    TBitTimingFields fields;  // kSetEditInCode, kEditEvent
    bool repacked;            // what EditsChanged answers
    TBitTimingBytes registers;
    TBitTimingFields shown;
  } steps[] = {
      {"refresh from the board", kRefresh, kBoard, {}, false, kBoard, kBoardFields},
      // The window sets its edits one at a time; each may raise a change event that sees the
      // edits half set.
      {"BRP set in code", kSetEditInCode, {}, {2, 1, 1, 1, 1, 1}, false, kBoard, kBoardFields},
      {"all six set in code", kSetEditInCode, {}, kBoardFields, false, kBoard, kBoardFields},
      {"a change event without a change", kEditEvent, {}, kBoardFields, false, kBoard, kBoardFields},
      {"the user's new prescaler re-packs", kEditEvent, {}, {3, 2, 2, 2, 3, 8}, true, {0x42, 0x49, 0x07},
       {3, 2, 2, 2, 3, 8}},
      {"a map bit sets the edits", kMapChange, {0x42, 0xC9, 0x07}, {}, false, {0x42, 0xC9, 0x07},
       {3, 2, 2, 2, 3, 8}},
      {"edits set in code after the map change", kSetEditInCode, {}, {3, 1, 1, 1, 1, 1}, false,
       {0x42, 0xC9, 0x07}, {3, 2, 2, 2, 3, 8}},
      {"a second refresh", kRefresh, {0x00, 0x80, 0x40}, {}, false, {0x00, 0x80, 0x40}, {1, 1, 1, 1, 1, 1}},
  };
  TBitTimingState state;
  // A fresh state shows zero registers and value-initialised fields until the first Refresh.
  EXPECT_EQ(state.Registers(), (TBitTimingBytes{0, 0, 0}));
  EXPECT_EQ(state.Fields(), TBitTimingFields{});
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    TRegisterImage image{};
    switch (s.action) {
      case kRefresh:
        // Only the three bytes starting at kBrgCon1Index come from the step; the rest of the image
        // stays zero.
        std::copy(s.bytes.begin(), s.bytes.end(), image.begin() + kBrgCon1Index);
        state.Refresh(image);
        break;
      case kSetEditInCode: {
        // Two guards are held at once to check that nesting works. While either guard lives,
        // EditsChanged must answer false and leave both the map and the shown fields as they were,
        // even for edits that differ. Both guards end at the closing brace, before the next step.
        const auto setting = state.SettingEdits();
        const auto nested = state.SettingEdits();
        EXPECT_EQ(state.EditsChanged(s.fields), s.repacked);
        break;
      }
      case kEditEvent:
        // Edits equal to the shown fields answer false; only a real difference re-packs and
        // updates the map.
        EXPECT_EQ(state.EditsChanged(s.fields), s.repacked);
        break;
      case kMapChange:
        // A map change replaces the registers as given, including SEG2PHTS, and re-derives the
        // edits from them.
        state.MapChanged(s.bytes);
        break;
    }
    EXPECT_EQ(state.Registers(), s.registers);
    EXPECT_EQ(state.Fields(), s.shown);
  }
  // After the last refresh the fields are all 1, so the rate is 16e6/(2*1*4) = 2,000,000 bit/s.
  EXPECT_EQ(state.BitRateText(16000000), "Bit rate: 2000.000 kbit/s (Xtal 16.0 MHz)");
}

TEST(BitTiming, ConfigurationModeAndMapBitsFollowTheController) {
  const struct {
    uint8_t canstat;
    bool configMode;
  } modes[] = {{0x80, true}, {0x00, false}, {0x9F, true}, {0x7F, false}};
  for (const auto& m : modes) {
    SCOPED_TRACE(static_cast<int>(m.canstat));
    // CANSTAT 0x80 and 0x9F both count as configuration mode, while 0x00 and 0x7F do not. Bits 0-4
    // therefore play no part, and bits 5 and 6 set without bit 7 do not qualify.
    EXPECT_EQ(CanStatShowsConfigMode(m.canstat), m.configMode);
  }
  // Outside configuration mode no bit of the map can be changed; BRGCON3's unimplemented bits
  // stay undefined either way.
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing);
    const auto rows = PhysicalRowBits(editing);
    // Each row is fully read-only outside configuration mode and fully writable inside it.
    for (const TRowBits& row : rows) EXPECT_EQ(row.ReadOnly, editing ? 0x00 : 0xFF);
    // BRGCON3's undefined mask, 0xB8 (bits 3, 4, 5 and 7), is the same whether or not editing is
    // allowed.
    EXPECT_EQ(rows[2].Undefined, 0xB8);
  }
}

}  // namespace
