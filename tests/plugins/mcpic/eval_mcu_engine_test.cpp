// The evaluation MCU windows' decisions: the "Setup Modules" frames configuring both Vorndom
// windows and the gateway, letter addressing, documents of good and bad length, the LCD model,
// the frames each control sends, and the LIN window's reception and frames.
#include "plugins/mcpic/eval_mcu_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "plugins/mcpic/board_link.h"

using namespace mcpic_evalmcu;
using namespace Cvmcpic_base;

namespace {

// Builds a frame from the identifier, length, data and flags; no other member is set here.
TCANMessage F(int32_t id, int32_t dlc, std::array<uint8_t, 8> data = {}, uint32_t flags = 0) {
  TCANMessage frame;
  frame.Id = id;
  frame.Dlc = dlc;
  frame.Flags = flags;
  frame.Data = data;
  return frame;
}

// The folders of a window after every "Setup Modules" frame.
TcvFolders ConfiguredFolders(TVorndomWindow window) {
  // Starts from the initial folders and feeds every set-up frame to the chosen window, discarding
  // the updates, so tests get that window's folders as "Setup Modules" leaves them.
  TcvFolders folders;
  cvInitFolders(folders);
  for (const TCANMessage& frame : mcpic_mainwin::SetupModulesFrames()) VorndomReception(window, frame, folders);
  return folders;
}

TEST(EvalMcuEngine, SetupModulesConfiguresBothWindowsAndTheGateway) {
  TcvFolders mcu1, mcu2;
  cvInitFolders(mcu1);
  cvInitFolders(mcu2);
  TLinGateway gateway;
  std::vector<TVorndomUpdate> seen1, seen2;
  std::vector<TLinUpdate> seenLin;
  for (const TCANMessage& frame : mcpic_mainwin::SetupModulesFrames()) {
    // Each frame goes to both windows and the gateway, so the three receivers see the same
    // sequence and the same frame order.
    const TVorndomUpdate u1 = VorndomReception(vwMCU1, frame, mcu1);
    const TVorndomUpdate u2 = VorndomReception(vwMCU2, frame, mcu2);
    // LinReception runs before the gateway is updated below, so the set-up frame itself is judged
    // with the previous gateway. Only later frames see the new base.
    const TLinUpdate lin = LinReception(gateway, frame);
    if (!std::holds_alternative<std::monostate>(u1)) seen1.push_back(u1);
    if (!std::holds_alternative<std::monostate>(u2)) seen2.push_back(u2);
    if (!std::holds_alternative<std::monostate>(lin)) seenLin.push_back(lin);
    // Copying MCU2's gateway set-up into the gateway is what lets the LIN reception report the two
    // LED patterns that follow.
    if (const auto* g = std::get_if<TGatewaySetup>(&u2)) gateway = {g->Active, g->Base};
  }
  const TModeTexts running{"Run", "Communicate"};
  EXPECT_EQ(seen1, (std::vector<TVorndomUpdate>{running, TLedPattern{255}, TLedPattern{0}}));
  EXPECT_EQ(seen2, (std::vector<TVorndomUpdate>{TGatewaySetup{true, 0x400}, running, TLedPattern{255}, TLedPattern{0}}));
  EXPECT_EQ(seenLin, (std::vector<TLinUpdate>{TLedPattern{255}, TLedPattern{0}}));

  const struct {
    const char* name;
    const TcvFolders& folders;
    int document;
    int envelope;
  } sent[] = {
      {"MCU1 LEDs", mcu1, 2, 101}, {"MCU1 LCD", mcu1, 9, 104}, {"MCU1 EEPROM", mcu1, 10, 152},
      {"MCU2 LEDs", mcu2, 2, 106}, {"MCU2 has no LCD", mcu2, 9, -1},
  };
  for (const auto& c : sent) {
    SCOPED_TRACE(c.name);
    // cvGetEnv returns the identifier the folders hold for a document in the given direction, or
    // -1 when none is set. MCU2 gets LEDs on 106 but no LCD envelope.
    EXPECT_EQ(cvGetEnv(c.document, cvDirReceive, c.folders), c.envelope);
  }
}

TEST(EvalMcuEngine, VorndomReception) {
  // Folder 3 carries document 2 on identifier 0, so that a frame on the letters' identifier
  // that is no letter for the window shows as an LED pattern.
  TcvFolders onZero;
  cvInitFolders(onZero);
  // A letter's first byte addresses it: 255 is MCU1, 254 is MCU2, 0 is both. Any other value on
  // identifier 0 is read as document 2 here, and its first byte becomes the LED pattern, such as
  // 7.
  onZero[3] = {0, 2, true, cvDirReceive};
  const TcvFolders mcu1 = ConfiguredFolders(vwMCU1), mcu2 = ConfiguredFolders(vwMCU2);
  const struct {
    const char* name;
    TVorndomWindow window;
    const TcvFolders& folders;
    TCANMessage frame;
    TVorndomUpdate expected;
  } cases[] = {
      {"letter for another module: document, MCU1", vwMCU1, onZero, F(0, 8, {7, 0, 1, 3}), TLedPattern{7}},
      {"letter for another module: document, MCU2", vwMCU2, onZero, F(0, 8, {7, 0, 1, 3}), TLedPattern{7}},
      {"255 is MCU1's letter", vwMCU1, onZero, F(0, 8, {255, 0, 1, 3}), TModeTexts{"Run", "Communicate"}},
      {"255 is a document to MCU2", vwMCU2, onZero, F(0, 8, {255, 0, 1, 3}), TLedPattern{255}},
      {"254 is MCU2's letter", vwMCU2, onZero, F(0, 8, {254, 0, 2, 2}), TModeTexts{"Freeze", "Listen Only"}},
      {"0 is everyone's letter", vwMCU1, onZero, F(0, 4, {0, 0, 3, 1}), TModeTexts{"Reset", "Silent"}},
      {"unknown modes leave the labels", vwMCU1, onZero, F(0, 8, {255, 0, 0, 4}), TModeTexts{}},
      {"page 0 letter without the comm mode", vwMCU1, onZero, F(0, 3, {255, 0, 1, 3}), {}},
      {"letter of an unknown page", vwMCU1, onZero, F(0, 8, {255, 7, 1, 3}), {}},
      {"pot", vwMCU1, mcu1, F(100, 2, {0xFF, 0x03}), TPotValue{1023}},
      {"pot missing its high byte", vwMCU1, mcu1, F(100, 1, {0xFF, 0x03}), {}},
      {"PWM", vwMCU1, mcu1, F(102, 2, {0x34, 0x02}), TPwmValue{0x234}},
      {"buttons", vwMCU2, mcu2, F(105, 1, {0x02}), TButtons{false, true}},
      {"LEDs without data", vwMCU1, mcu1, F(101, 0, {0xFF}), {}},
      {"LEDs in an error frame", vwMCU1, mcu1, F(101, 1, {0xFF}, kfErrorFrame), {}},
      {"LEDs in a remote frame", vwMCU1, mcu1, F(101, 1, {0xFF}, kfRemote), {}},
      {"LEDs with a length past 8", vwMCU1, mcu1, F(101, 9, {0xFF}), {}},
      {"gateway set-up, DLC 4", vwMCU2, mcu2, F(151, 4, {5, 1, 0x00, 0x02}), TGatewaySetup{true, 0x200}},
      {"gateway set-up, DLC 3", vwMCU2, mcu2, F(151, 3, {5, 1, 0x00, 0x02}), {}},
      {"gateway switched off", vwMCU2, mcu2, F(151, 8, {5, 0, 0x00, 0x02}), TGatewaySetup{false, 0x200}},
      {"gateway document to MCU1", vwMCU1, mcu1, F(150, 4, {5, 1, 0x00, 0x02}), {}},
      {"LCD clear", vwMCU1, mcu1, F(104, 1, {0}), TLcdCommand{TLcdCommand::lcdClear, 0, ""}},
      {"LCD write", vwMCU1, mcu1, F(104, 8, {2, 6, 'A', 'B', 'C', 'D', 'E', 'F'}),
       TLcdCommand{TLcdCommand::lcdWrite, 6, "ABCDEF"}},
      {"LCD write, DLC 4", vwMCU1, mcu1, F(104, 4, {2, 44, 'A', 'B', 'C', 'D'}),
       TLcdCommand{TLcdCommand::lcdWrite, 44, "AB"}},
      {"LCD write without its address", vwMCU1, mcu1, F(104, 1, {2}), {}},
      {"EEPROM, DLC 4, address 0x8123", vwMCU1, mcu1, F(153, 4, {0x23, 0x81, 0xAA, 0xBB, 0xCC}),
       TEepromContent{0x0123, {0xAA, 0xBB, std::nullopt, std::nullopt, std::nullopt}}},
      {"EEPROM, DLC 8", vwMCU1, mcu1, F(153, 8, {0x00, 0x7F, 1, 2, 3, 4, 5, 6}), TEepromContent{0x7F00, {1, 2, 3, 4, 5}}},
      {"EEPROM without its high address byte", vwMCU1, mcu1, F(153, 1, {0x23}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcvFolders folders = c.folders;
    EXPECT_EQ(VorndomReception(c.window, c.frame, folders), c.expected);
    // None of these frames is a letter to the window, so the folders must come back unchanged.
    EXPECT_EQ(folders, c.folders);
  }
}

TEST(EvalMcuEngine, DamagedLettersChangeNoFolder) {
  const struct {
    const char* name;
    TCANMessage letter;
    bool changes;
  } cases[] = {
      {"page 2", F(0, 8, {255, 2, 0x96, 0, 0, 0, 9, 3}), true},
      {"page 2 without its action", F(0, 7, {255, 2, 0x96, 0, 0, 0, 9, 3}), false},
      {"page 16", F(0, 7, {255, 16, 9, 0, 0xF0, 0, 4}), true},
      {"page 16 without the document's low byte", F(0, 6, {255, 16, 9, 0, 0xF0, 0, 4}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcvFolders folders;
    cvInitFolders(folders);
    const TcvFolders before = folders;
    EXPECT_EQ(VorndomReception(vwMCU1, c.letter, folders), TVorndomUpdate{});
    EXPECT_EQ(folders != before, c.changes);
  }
}

TEST(EvalMcuEngine, LcdShowsOnlyItsCells) {
  const struct {
    const char* name;
    std::vector<TCANMessage> frames;
    std::string line1, line2;
    int32_t cursor;
  } cases[] = {
      {"address 6 with 6 characters", {F(104, 8, {2, 6, 'A', 'B', 'C', 'D', 'E', 'F'})}, "      AB", "        ", 12},
      {"into line 2 from below", {F(104, 8, {2, 38, 'A', 'B', 'C', 'D', 'E', 'F'})}, "        ", "CDEF    ", 44},
      {"past the end of line 2", {F(104, 5, {2, 46, 'X', 'Y', 'Z'})}, "        ", "      XY", 49},
      {"cursor only", {F(104, 2, {2, 200})}, "        ", "        ", 200},
      {"clear", {F(104, 8, {2, 0, 'A', 'B', 'C', 'D', 'E', 'F'}), F(104, 1, {0, 9})}, "        ", "        ", 0},
  };
  const TcvFolders setUp = ConfiguredFolders(vwMCU1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TcvFolders folders = setUp;
    TLcd lcd;
    for (const TCANMessage& frame : c.frames) {
      const TVorndomUpdate update = VorndomReception(vwMCU1, frame, folders);
      if (const auto* command = std::get_if<TLcdCommand>(&update)) lcd.Apply(*command);
    }
    std::string line1, line2;
    for (int column = 0; column < TLcd::kColumns; ++column) {
      line1 += lcd.Cell(0, column);
      line2 += lcd.Cell(1, column);
    }
    EXPECT_EQ(line1, c.line1);
    EXPECT_EQ(line2, c.line2);
    EXPECT_EQ(lcd.Cursor(), c.cursor);
  }
}

TEST(EvalMcuEngine, VorndomFramesSent) {
  const TcvFolders setUp = ConfiguredFolders(vwMCU1);
  TcvFolders none;
  cvInitFolders(none);
  using TFrames = std::vector<TCANMessage>;
  const struct {
    const char* name;
    TFrames sent, expected;
  } cases[] = {
      {"LEDs", LedPatternFrames(setUp, 0x81), {F(101, 1, {0x81})}},
      {"LCD clear", LcdClearFrames(setUp), {F(104, 1, {0})}},
      {"LCD cursor 5, six characters", LcdSendFrames(setUp, 5, "ABCDEF"),
       {F(104, 5, {2, 5, 'A', 'B', 'C'}), F(104, 5, {2, 40, 'D', 'E', 'F'})}},
      {"LCD cursor 0, six characters", LcdSendFrames(setUp, 0, "ABCDEF"), {F(104, 8, {2, 0, 'A', 'B', 'C', 'D', 'E', 'F'})}},
      {"LCD cursor 2 fills line 1 and moves to line 2", LcdSendFrames(setUp, 2, "ABCDEF"),
       {F(104, 8, {2, 2, 'A', 'B', 'C', 'D', 'E', 'F'}), F(104, 2, {2, 40})}},
      {"LCD cursor 7, text cut to six", LcdSendFrames(setUp, 7, "ABCDEFGH"),
       {F(104, 3, {2, 7, 'A'}), F(104, 7, {2, 40, 'B', 'C', 'D', 'E', 'F'})}},
      {"LCD cursor 44", LcdSendFrames(setUp, 44, "ABCDEF"), {F(104, 6, {2, 44, 'A', 'B', 'C', 'D'})}},
      {"LCD cursor 20", LcdSendFrames(setUp, 20, "ABCDEF"), {}},
      {"LCD cursor 49: no room for command and address", LcdSendFrames(setUp, 49, "ABCDEF"), {}},
      {"LCD cursor past a byte", LcdSendFrames(setUp, 256, "ABCDEF"), {}},
      {"EEPROM read", EepromReadFrames(setUp, 0x1234), {F(152, 4, {0, 0x34, 0x12, 5})}},
      {"EEPROM write", EepromWriteFrames(setUp, 0x1234, {9, 8, 7, 6, 5}), {F(152, 8, {1, 0x34, 0x12, 9, 8, 7, 6, 5})}},
      {"no envelope: LEDs", LedPatternFrames(none, 1), {}},
      {"no envelope: LCD", LcdSendFrames(none, 0, "A"), {}},
      {"no envelope: EEPROM", EepromReadFrames(none, 0), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sent, c.expected);
  }
}

TEST(EvalMcuEngine, LinReception) {
  const TLinGateway on{true, 0x200}, off{false, 0x200};
  const struct {
    const char* name;
    TLinGateway gateway;
    TCANMessage frame;
    TLinUpdate expected;
  } cases[] = {
      {"LEDs", on, F(0x204, 2, {0x5A, 0}), TLedPattern{0x5A}},
      {"LEDs, wrong length", on, F(0x204, 1, {0x5A}), {}},
      {"LEDs while the gateway is off", off, F(0x204, 2, {0x5A, 0}), {}},
      {"LEDs in an error frame", on, F(0x204, 2, {0x5A, 0}, kfErrorFrame), {}},
      {"pot", on, F(0x201, 2, {200, 7}), TPotValue{200}},
      {"the poll itself", on, F(0x201, 2, {}, kfRemote), {}},
      {"errors", on, F(0x20F, 2, {3, 17}), TLinErrors{"3", "17"}},
      {"LIN identifier 36 is not 4", on, F(0x224, 4, {0x5A}), {}},
      {"below the base", on, F(0x1FF, 2, {0x5A}), {}},
      {"past the window", on, F(0x204 + 64, 2, {0x5A}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinReception(c.gateway, c.frame), c.expected);
  }
}

TEST(EvalMcuEngine, LinFramesSent) {
  const TLinGateway on{true, 0x200}, off{false, 0x200};
  using TFrames = std::vector<TCANMessage>;
  const struct {
    const char* name;
    TFrames sent, expected;
  } cases[] = {
      {"LEDs", LinLedFrames(on, 0x81), {F(0x204, 2, {0x81, 0})}},
      {"poll", LinPollFrames(on), {F(0x201, 2, {}, kfRemote)}},
      {"errors", LinErrorFrames(on), {F(0x20F, 2, {}, kfRemote)}},
      {"incLEDs wraps from 255", IncLEDs(on, 255).Frames, {F(0x204, 2, {0, 0})}},
      {"off: LEDs", LinLedFrames(off, 0x81), {}},
      {"off: poll", LinPollFrames(off), {}},
      {"off: errors", LinErrorFrames(off), {}},
      {"off: incLEDs", IncLEDs(off, 255).Frames, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sent, c.expected);
  }
  // IncLEDs counts the pattern modulo 256 whether or not the gateway is on. Only the frames depend
  // on it.
  EXPECT_EQ(IncLEDs(on, 255).Pattern, 0);
  EXPECT_EQ(IncLEDs(off, 255).Pattern, 0);
  EXPECT_EQ(IncLEDs(off, 6).Pattern, 7);
}

}  // namespace
