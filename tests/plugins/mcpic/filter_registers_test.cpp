// The filter window's decisions alone: identifier values of masks and filters and their
// register bytes both ways, where each sits in the image and in the Write request, the
// configuration-mode test, and the acceptance test of both receive buffers.
#include "plugins/mcpic/filter_registers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mcpic_registers;
using Cvmcpic_base::TMCPicDataFields;
using Cvmcpic_base::TRegisterImage;

namespace {

// Each case runs one four-byte slot through both readers. For the standard case SID = SIDH << 3 |
// SIDL >> 5 = 0x90 | 3 = 0x93. For the extended one, SIDL 0x0B has bit 3 set and bits 1:0 = 3, so
// EID = 0x30001 and the value is SID + EID * 2048 = 0x18000800.
TEST(FilterValues, RegistersToEditValues) {
  const struct {
    const char* name;
    TFilterBytes bytes;  // SIDH, SIDL, EIDH, EIDL
    TIdentifier filter;
    uint32_t mask;
  } cases[] = {
      {"standard: SID only", {0x12, 0x60, 0x00, 0x00}, {0x93, false}, 0x93},
      {"extended: EID above the SID", {0x00, 0x0B, 0x00, 0x01}, {0x18000800, true}, 0x18000800},
      {"standard filter ignores its EID bytes, a mask never", {0x12, 0x61, 0x34, 0x56}, {0x93, false},
       0x93 + 0x13456u * 2048},
      {"every bit", {0xFF, 0xFF, 0xFF, 0xFF}, {0x1FFFFFFF, true}, 0x1FFFFFFF},
      {"EIDH and EIDL in their places", {0x00, 0x08, 0x12, 0x34}, {0x1234u * 2048, true}, 0x1234u * 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadFilter uses the EID bytes only when SIDL bit 3 is set, while LoadMask always uses them:
    // with SIDL 0x61 the filter stays 0x93, but the mask adds EID 0x13456 above it.
    EXPECT_EQ(LoadFilter(c.bytes), c.filter);
    EXPECT_EQ(LoadMask(c.bytes), c.mask);
  }
}

// PackIdentifier splits the value at bit 11 and writes every EID bit whatever exiden says. Exiden
// only sets SIDL bit 3, so 0x1FFFFFFF gives SIDL 0xEB with it and 0xE3 without it.
TEST(FilterValues, EditValuesToRegisters) {
  const struct {
    const char* name;
    uint32_t value;
    bool exiden;
    TFilterBytes bytes;
  } cases[] = {
      {"standard filter", 0x93, false, {0x12, 0x60, 0x00, 0x00}},
      {"extended filter", 0x18000800, true, {0x00, 0x0B, 0x00, 0x01}},
      {"extended, every bit", 0x1FFFFFFF, true, {0xFF, 0xEB, 0xFF, 0xFF}},
      {"mask, every bit: no EXIDEN", 0x1FFFFFFF, false, {0xFF, 0xE3, 0xFF, 0xFF}},
      {"EIDH and EIDL in their places", 0x1234u * 2048, true, {0x00, 0x08, 0x12, 0x34}},
      {"mask edit maximum: cut to 8 bits", 2147483646, false, {0xFF, 0xC3, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For 2147483646 (0x7FFFFFFE), SID 0x7FE gives SIDH 0xFF and SIDL bits 7:5 = 6. EID 0xFFFFF
    // keeps only its low 18 bits, so SIDL becomes 0xC3 and the two bits above bit 28 are lost.
    EXPECT_EQ(PackIdentifier(c.value, c.exiden), c.bytes);
  }
}

TEST(FilterControls, ImageToEditsAndBackToTheWriteRequest) {
  TRegisterImage image{};
  // RXF0..RXF5, then RXM0, RXM1: each slot different, so a wrong first index shows.
  const TFilterBytes slots[kFilterSlotCount] = {
      {0x12, 0x60, 0x00, 0x00}, {0x00, 0x0B, 0x00, 0x01}, {0x24, 0x20, 0x00, 0x00}, {0x01, 0x09, 0x02, 0x03},
      {0xFF, 0xE0, 0x00, 0x00}, {0xFF, 0xEB, 0xFF, 0xFF}, {0xFF, 0xE3, 0xFF, 0xFF}, {0xFF, 0xE0, 0x00, 0x00}};
  // Each slot's four bytes go into the image starting at that slot's own first index from
  // kFilterFirstIndexes.
  for (int slot = 0; slot < kFilterSlotCount; ++slot)
    std::copy(slots[slot].begin(), slots[slot].end(), image.begin() + kFilterFirstIndexes[slot]);
  image[0x20] = 0x5A;  // past the filters

  TFilterControls controls{};
  controls[kRXM0].Extended = true;  // a mask's Extended state is the user's
  // A mask keeps the Extended state it had before the load: RXM0 stays true although its SIDL 0xE3
  // lacks bit 3, and RXM1 keeps the default false. Slot 3, {0x01, 0x09, 0x02, 0x03}, reads as SID
  // 0x08 plus EID 0x10203 and is extended because SIDL bit 3 is set.
  LoadFilterControls(image, controls);
  const TFilterControls expected = {{{0x93, false},
                                     {0x18000800, true},
                                     {0x121, false},
                                     {0x08 + 0x10203u * 2048, true},
                                     {0x7FF, false},
                                     {0x1FFFFFFF, true},
                                     {0x1FFFFFFF, true},
                                     {0x7FF, false}}};
  for (int slot = 0; slot < kFilterSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(controls[slot], expected[slot]);
  }

  // Written back, an extended mask edit still gets no EXIDEN.
  TMCPicDataFields msg{};
  FillFilterWrite(controls, msg);
  EXPECT_EQ(msg.MsgType, Cvmcpic_base::mcpWriteFilters);
  // The request data matches the image byte for byte over the filter registers, so each slot lands
  // at the same index. RXM0 packs back to SIDL 0xE3 whatever its Extended state.
  EXPECT_TRUE(std::equal(msg.Data, msg.Data + kFilterRegisterCount, image.begin()));
  // The byte planted past the filters in the image does not reach the request.
  EXPECT_EQ(msg.Data[0x20], 0);
}

// Only CANSTAT bits 7:5 count: 0x80 and 0x9F both give mode 4, while 0xA0 gives 5, 0xE0 gives 7
// and 0x60 gives 3.
TEST(FilterControls, ConfigurationModeIsOperationModeFour) {
  const struct {
    uint8_t canstat;
    bool configuration;
  } cases[] = {{0x80, true}, {0x9F, true}, {0x00, false}, {0x60, false}, {0xA0, false}, {0xE0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.canstat));
    EXPECT_EQ(IsConfigurationMode(c.canstat), c.configuration);
  }
}

// Buffer 0 is judged by RXM0 against RXF0 and RXF1, and buffer 1 by RXM1 against RXF2 to RXF5.
// Matched is indexed by filter, so entries outside the chosen buffer stay false, and any buffer
// other than 0 or 1 matches nothing. With RXM0 at 0, every standard id passes both buffer 0
// filters.
TEST(Acceptance, BothBuffersAgainstTheirMaskAndFilters) {
  // RXF0..RXF5, RXM0, RXM1.
  const TFilterControls standard = {
      {{0x123, false}, {0x456, false}, {0x100, false}, {0x200, false}, {0x300, false}, {0x100, false}, {0, false},
       {0x7FF, false}}};
  TFilterControls extended = standard;
  extended[kRXF0] = {0x18000800, true};
  extended[kRXF1] = {0x18000801, true};
  extended[kRXM0] = {0x1FFFFFFF, true};
  using TMatched = std::array<bool, kFilterCount>;
  const struct {
    const char* name;
    const TFilterControls& controls;
    int buffer;
    TIdentifier test;
    TMatched matched;
    bool accepted;
  } cases[] = {
      {"mask 0: every standard filter of buffer 0", standard, 0, {0x7FF, false}, {true, true}, true},
      {"extended test id never matches a standard filter", standard, 0, {0x123, true}, {}, false},
      {"buffer 1 uses RXM1, not RXM0", standard, 1, {0x300, false}, {false, false, false, false, true, false}, true},
      {"buffer 1, two filters alike both light", standard, 1, {0x100, false},
       {false, false, true, false, false, true}, true},
      {"buffer 1, no filter", standard, 1, {0x123, false}, {}, false},
      {"extended id against extended filters", extended, 0, {0x18000801, true}, {false, true}, true},
      {"standard test id against extended filters", extended, 0, {0x18000801, false}, {}, false},
      {"buffer 2 does not exist", standard, 2, {0x123, false}, {}, false},
      {"buffer -1 does not exist", standard, -1, {0x123, false}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An identifier matches only filters with the same Extended state: 0x18000801 marked standard
    // lights none of the extended filters.
    const TAcceptance result = TestAcceptance(c.buffer, c.test, c.controls);
    EXPECT_EQ(result.Matched, c.matched);
    EXPECT_EQ(result.Accepted, c.accepted);
  }
}

}  // namespace
