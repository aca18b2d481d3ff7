// The LIN identifier formatter: which frames it annotates, the annotation's columns and
// warning, its fixed texts, its switch stored in a tree, and the LIN identifier helpers.
#include <gtest/gtest.h>

#include <string>

#include "plugins/mcpic/mchippic_format.h"

namespace {

// These are the parts of a frame that decide the annotation; Format fills in the data bytes
// itself.
struct TFrame {
  int32_t Id = 0;
  int32_t Dlc = 0;
  uint32_t Flags = 0;
};

// Formats one frame whose data slots hold 0xA0, 0xA1 and so on, and returns the text. The text
// starts as stale, so an empty result shows the formatter cleared it. FormatMsg must return true
// even for frames it leaves unannotated.
std::string Format(TSimpleMCPFormatter& formatter, const TFrame& f) {
  TKFCanMessage* msg = TKFCanMessage::Create();
  msg->Id = f.Id;
  msg->Dlc = f.Dlc;
  msg->Flags = f.Flags;
  for (size_t i = 0; i < msg->Data.size(); ++i) msg->Data[i] = static_cast<uint8_t>(0xA0 + i);
  std::string text = "stale";
  EXPECT_TRUE(formatter.FormatMsg(*msg, text));
  msg->Release();
  return text;
}

// Each shown byte takes four columns: a space, two hex digits and a space. A frame showing fewer
// than eight bytes is padded with four spaces per missing byte, so two bytes leave 24 spaces.
const std::string kEightBytes = " A0  A1  A2  A3  A4  A5  A6  A7 ";
const std::string kWarning = "  [Illegal CAN message dlc!!] ";

// The window spans base to base + 63, and LinId is the distance from base, e.g. 0x13F - 0x100 =
// 63. DA is LinId & 15, and the DLC column comes from linDlc(LinId), not from the frame; the
// warning follows when the frame's length differs. Remote frames show Master Poll instead of
// bytes, error frames stay empty, and the extended flag is ignored.
TEST(TSimpleMCPFormatterTest, AnnotatesFramesInTheGatewayWindow) {
  struct Case {
    const char* what;
    bool active;
    int32_t base;
    bool interpret;
    TFrame frame;
    std::string text;
  } cases[] = {
      {"gateway off", false, 0x100, true, {0x13F, 8, 0}, ""},
      {"switch off", true, 0x100, false, {0x13F, 8, 0}, ""},
      {"last identifier, right length", true, 0x100, true, {0x13F, 8, 0}, "LinId=63 (DA 15, DLC 8) " + kEightBytes},
      {"first identifier, two columns", true, 0x100, true, {0x100, 2, 0},
       "LinId= 0 (DA 0, DLC 2)  A0  A1 " + std::string(24, ' ')},
      {"past the window", true, 0x100, true, {0x140, 8, 0}, ""},
      {"below the window", true, 0x100, true, {0xFF, 8, 0}, ""},
      {"master poll of length 4", true, 0x100, true, {0x121, 4, kfRemote}, "LinId=33 (DA 1, DLC 4)  Master Poll"},
      {"master poll of another length", true, 0x100, true, {0x121, 0, kfRemote},
       "LinId=33 (DA 1, DLC 4)  Master Poll" + kWarning},
      {"short frame padded to eight columns", true, 0x100, true, {0x105, 2, 0},
       "LinId= 5 (DA 5, DLC 2)  A0  A1 " + std::string(24, ' ')},
      {"length 2 where 8 is due", true, 0x100, true, {0x13F, 2, 0},
       "LinId=63 (DA 15, DLC 8)  A0  A1 " + std::string(24, ' ') + kWarning},
      {"error frame", true, 0x100, true, {0x13F, 8, kfErrorFrame}, ""},
      {"extended identifier still read", true, 0x100, true, {0x13F, 8, kfExtended}, "LinId=63 (DA 15, DLC 8) " + kEightBytes},
      {"length above 8 shows eight bytes", true, 0x100, true, {0x13F, 15, 0}, "LinId=63 (DA 15, DLC 8) " + kEightBytes + kWarning},
      {"negative length shows none", true, 0x100, true, {0x105, -3, 0}, "LinId= 5 (DA 5, DLC 2) " + std::string(32, ' ') + kWarning},
      {"base at the top does not wrap", true, INT32_MAX - 10, true, {INT32_MIN, 8, 0}, ""},
      {"top of the range inside the window", true, INT32_MAX - 10, true, {INT32_MAX, 8, 0},
       "LinId=10 (DA 10, DLC 2) " + kEightBytes + kWarning},
      {"negative identifier below base 0", true, 0, true, {-1, 8, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool active = c.active;
    // The formatter is given the addresses of these two locals, which live until the end of the
    // loop pass.
    int32_t base = c.base;
    TSimpleMCPFormatter formatter(TLinGatewaySource{&active, &base});
    formatter.SetInterpretLin(c.interpret);
    EXPECT_EQ(Format(formatter, c.frame), c.text);
  }
}

// Changing the variables after construction changes the next result. Base 0x200 puts 0x213 at
// LinId 19, DA 3 and DLC 2, so the four bytes shown get the warning.
TEST(TSimpleMCPFormatterTest, ReadsTheGatewaySettingsAtEachFrame) {
  bool active = false;
  int32_t base = 0;
  TSimpleMCPFormatter formatter(TLinGatewaySource{&active, &base});
  EXPECT_EQ(Format(formatter, {0x213, 2, 0}), "");
  active = true;
  base = 0x200;
  EXPECT_EQ(Format(formatter, {0x213, 4, 0}), "LinId=19 (DA 3, DLC 2)  A0  A1  A2  A3 " + std::string(16, ' ') + kWarning);

  TSimpleMCPFormatter unwired;
  EXPECT_EQ(Format(unwired, {0x13, 2, 0}), "") << "without a source the gateway is off";
}

TEST(TSimpleMCPFormatterTest, FixedTextsAndStoredSwitch) {
  TSimpleMCPFormatter formatter;
  EXPECT_EQ(formatter.GetFormatterName(), "picDemoLinFormatter|Simple LIN bus interpreter");
  EXPECT_EQ(formatter.GetInternalName(), "picDemoLinFormatter");
  EXPECT_EQ(formatter.GetHint(), "Interprets MCP identifiers.");
  EXPECT_EQ(formatter.ExplainCurrentConfig(), "(No configuration info.)");
  EXPECT_EQ(formatter.GetHeaderString(), "");
  EXPECT_TRUE(formatter.InterpretLin());

  // Each case saves the opposite of the restoring formatter's starting switch, so a restore that
  // read nothing would fail.
  struct Case {
    bool saved;
    bool before;  // the restoring formatter's switch before RestoreState
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    Cv_tree::TRegistryTree tree;
    TSimpleMCPFormatter source;
    source.SetInterpretLin(c.saved);
    source.SaveState(tree, "/F");
    // SaveState also writes the internal name under Formatter below the given path.
    EXPECT_EQ(tree.ReadStringDef("/F/Formatter", ""), "picDemoLinFormatter");
    TSimpleMCPFormatter restored;
    restored.SetInterpretLin(c.before);
    restored.RestoreState(tree, "/F");
    EXPECT_EQ(restored.InterpretLin(), c.saved);
  }
  Cv_tree::TRegistryTree empty;
  TSimpleMCPFormatter untouched;
  untouched.SetInterpretLin(false);
  untouched.RestoreState(empty, "/F");
  EXPECT_FALSE(untouched.InterpretLin()) << "a missing value keeps the switch";
}

// Only the low six bits of an id count for linDlc: 0 to 31 give 2, 32 to 47 give 4, and 48 to 63
// give 8, so 64 reads as 0 and 0xF0 as 48. linId keeps the id's low four bits and adds 16 for
// class 3, 32 for class 4 and 48 for class 8. Any other class adds nothing: 0xF3 with class 0
// gives 3, and 7 with class 9 gives 7.
TEST(TLinIdentifierTest, LengthAndIdentifier) {
  struct DlcCase {
    uint8_t id;
    uint8_t length;
  } dlcCases[] = {{0, 2}, {15, 2}, {16, 2}, {31, 2}, {32, 4}, {47, 4}, {48, 8}, {63, 8}, {64, 2}, {0xF0, 8}};
  for (const DlcCase& c : dlcCases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    EXPECT_EQ(linDlc(c.id), c.length);
  }
  struct IdCase {
    uint8_t id;
    uint8_t lengthClass;
    uint8_t result;
  } idCases[] = {{5, 2, 5}, {5, 3, 21}, {5, 4, 37}, {5, 8, 53}, {0x1F, 8, 63}, {0xF3, 0, 3}, {7, 9, 7}};
  for (const IdCase& c : idCases) {
    SCOPED_TRACE(static_cast<int>(c.id) * 100 + c.lengthClass);
    EXPECT_EQ(linId(c.id, c.lengthClass), c.result);
  }
}

}  // namespace
