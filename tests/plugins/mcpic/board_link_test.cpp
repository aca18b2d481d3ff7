// The board link's decisions: connection and chip texts, frame flag mapping, the register
// broadcast's read plan, the "Setup Modules" frames and the baud-rate codes.
#include "plugins/mcpic/board_link.h"

#include <gtest/gtest.h>

#include <set>

using namespace mcpic_mainwin;

namespace {

// Both nonzero check results tested (1 and -6) give NoPort whatever the read result is, so the
// read result only matters when the check returned 0. Then -7 means no board, while -5 (a refused
// request) still counts as Connected, because the board answered. The text is taken from the state
// ConnectStateOf returns, so one expectation covers both mappings at once.
TEST(BoardLink, ConnectionOutcomesAndTexts) {
  const struct {
    const char* name;
    int32_t check, read;
    TConnectState state;
    const char* text;
  } cases[] = {
      {"no port", 1, 0, TConnectState::NoPort, "No COM Port Present"},
      {"no port, read not looked at", -6, -7, TConnectState::NoPort, "No COM Port Present"},
      {"silent board", 0, -7, TConnectState::NotFound, "Eval Board Not Found."},
      {"answering board", 0, 0, TConnectState::Connected, "Connected."},
      {"board refusing a request still answers", 0, -5, TConnectState::Connected, "Connected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConnectStateOf(c.check, c.read), c.state);
    EXPECT_STREQ(ConnectStateText(ConnectStateOf(c.check, c.read)), c.text);
  }
}

// Only bits 7-5 decide the text. 0x1F and 0x6E show that the low bits are ignored. 0x160 shows
// that bit 8 is ignored too: 0x160 & 0xE0 = 0x60, which is Listen Only. 0x80, 0xA0 and 0xE0 all
// read as Configuration, so in these cases a set bit 7 wins over bits 6 and 5.
TEST(BoardLink, ChipStatusTextUsesBitsSevenToFive) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0x00, "Eval Board is in Normal Mode."},        {0x1F, "Eval Board is in Normal Mode."},
      {0x20, "Eval Board is in Disable Mode."},       {0x40, "Eval Board is in Loopback Mode."},
      {0x60, "Eval Board is in Listen Only Mode."},   {0x6E, "Eval Board is in Listen Only Mode."},
      {0x80, "Eval Board is in Configuration Mode."}, {0xE0, "Eval Board is in Configuration Mode."},
      {0xA0, "Eval Board is in Configuration Mode."}, {0x160, "Eval Board is in Listen Only Mode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ChipStatusText(c.value), c.text);
  }
}

// CR LF and a lone CR both become one LF. In LF CR the CR has no LF after it, so the pair makes
// two breaks. Line ends of any kind are stripped from the end but kept at the start, and bytes
// above 0x7F pass through unchanged.
TEST(BoardLink, SerialTextLineEnds) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"CR LF", "a\r\nb", "a\nb"},
      {"lone CR", "a\rb", "a\nb"},
      {"CR before CR LF", "a\r\r\nb", "a\n\nb"},
      {"LF CR is two breaks", "a\n\rb", "a\n\nb"},
      {"trailing ends dropped", "ready\r\n\r\n\n\r", "ready"},
      {"only line ends", "\r\n", ""},
      {"leading ends kept", "\r\nx", "\nx"},
      {"Latin-1 bytes untouched", "\xB5s\x80", "\xB5s\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanSerialText(c.in), c.out);
  }
}

// Sending: remote maps to driver bit 0, and either extended flag maps to bit 1. The receive-side
// flags (hardware overrun, transmitted) are dropped.
TEST(BoardLink, FrameFlagsMapBothWays) {
  const struct {
    uint32_t kernel;
    int32_t driver;
  } sending[] = {
      {0, 0},
      {kfRemote, 1},
      {kfExtendedAlt, 2},
      {kfExtended, 2},
      {kfExtended | kfExtendedAlt, 2},
      {kfRemote | kfExtended, 3},
      {kfHwOverrun | kfTransmitted, 0},  // receive-side flags are not sent
  };
  for (const auto& c : sending) {
    SCOPED_TRACE(c.kernel);
    EXPECT_EQ(DriverFlagsFromKernel(c.kernel), c.driver);
  }
  // Receiving: driver bit 0 gives remote, bit 1 gives extended and bit 2 gives hardware overrun.
  // Bit 3 (value 8) maps to no flag.
  const struct {
    int32_t driver;
    uint32_t kernel;
  } receiving[] = {
      {0, 0},
      {1, kfRemote},
      {2, kfExtended},
      {3, kfExtended | kfRemote},
      {4, kfHwOverrun},
      {7, kfExtended | kfRemote | kfHwOverrun},
      {8, 0},
  };
  for (const auto& c : receiving) {
    SCOPED_TRACE(c.driver);
    EXPECT_EQ(KernelFlagsFromDriver(c.driver), c.kernel);
  }
}

// Each 15-register read leaves one image index unfilled: {32, 15, 32} fills 32-46, which leaves
// 47. The last entry's first field is 163, but it fills image indices 119-121, so a read does not
// have to land at the same position as where it starts.
TEST(BoardLink, BroadcastReadPlanCoversTheImageExceptTheGaps) {
  const std::array<TRegisterRead, 9> expected = {{{0, 16, 0},
                                                  {16, 16, 16},
                                                  {32, 15, 32},
                                                  {48, 15, 48},
                                                  {64, 15, 64},
                                                  {80, 15, 80},
                                                  {96, 16, 96},
                                                  {112, 7, 112},
                                                  {163, 3, 119}}};
  EXPECT_EQ(BroadcastReadPlan(), expected);
  std::set<int> filled;
  for (const TRegisterRead& r : BroadcastReadPlan()) {
    // insert().second is false when the index was already in the set, so any overlap between two
    // reads fails here.
    for (int i = 0; i < r.Count; ++i) EXPECT_TRUE(filled.insert(r.ImageIndex + i).second) << "index read twice";
  }
  std::set<int> gaps;
  // The test takes the image to be 128 entries; every index no read covers must be in the expected
  // gap list.
  for (int i = 0; i < 128; ++i)
    if (filled.count(i) == 0) gaps.insert(i);
  EXPECT_EQ(gaps, (std::set<int>{47, 63, 79, 95, 122, 123, 124, 125, 126, 127}));
}

// The spot checks show the frames run in two blocks, module 255 from index 0 and module 254 from
// index 23. Identifier 1028 is sent twice at the end with two bytes, first 255 and then 0.
TEST(BoardLink, SetupModulesFrames) {
  const std::vector<TCANMessage> frames = SetupModulesFrames();
  // ASSERT rather than EXPECT, because the cases below index up to 38 and must not run on a
  // shorter vector.
  ASSERT_EQ(frames.size(), 39u);
  for (const TCANMessage& f : frames) EXPECT_EQ(f.Flags, 0u);
  const struct {
    const char* name;
    size_t index;
    int32_t id, dlc;
    std::array<uint8_t, 8> data;
  } cases[] = {
      {"module 255, folder 2: envelope", 0, 0, 8, {255, 2, 100, 0, 0, 0, 2, 3}},
      {"module 255, folder 2: document 4, flags 6", 1, 0, 8, {255, 16, 2, 0, 0xF1, 0, 4, 0}},
      {"module 255, folder 3: flags 4", 3, 0, 8, {255, 16, 3, 0, 0xF0, 0, 2, 0}},
      {"module 255, folder 11: last pair", 15, 0, 8, {255, 16, 11, 0, 0xF1, 0, 11, 0}},
      {"identifier 150, second", 17, 150, 8, {4, 1, 0, 0, 0, 0, 0, 0}},
      {"page-0 form, module 255", 18, 0, 8, {255, 0, 1, 3, 0, 0, 0, 0}},
      {"identifier 101, one byte", 19, 101, 1, {255, 0, 0, 0, 0, 0, 0, 0}},
      {"identifier 101, zero", 20, 101, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"module 254, folder 3: envelope 106", 23, 0, 8, {254, 2, 106, 0, 0, 0, 3, 3}},
      {"module 254, folder 9: document 5", 30, 0, 8, {254, 16, 9, 0, 0xF0, 0, 5, 0}},
      {"identifier 151, third", 33, 151, 8, {5, 1, 0, 4, 0, 0, 0, 0}},
      {"page-0 form, module 254", 34, 0, 8, {254, 0, 1, 3, 0, 0, 0, 0}},
      {"identifier 106", 35, 106, 1, {255, 0, 0, 0, 0, 0, 0, 0}},
      {"identifier 1028 on", 37, 1028, 2, {255, 0, 0, 0, 0, 0, 0, 0}},
      {"identifier 1028 off", 38, 1028, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frames[c.index].Id, c.id);
    EXPECT_EQ(frames[c.index].Dlc, c.dlc);
    EXPECT_EQ(frames[c.index].Data, c.data);
  }
}

// Codes 0, 21 and -1 all give 0, so a code outside the table yields no rate rather than an error.
TEST(BoardLink, BaudRateCodes) {
  const struct {
    int32_t code;
    uint32_t rate;
  } cases[] = {{1, 75}, {2, 150}, {8, 9600}, {10, 38400}, {20, 39321600}, {0, 0}, {21, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(BaudRateOfCode(c.code), c.rate);
  }
}

}  // namespace
