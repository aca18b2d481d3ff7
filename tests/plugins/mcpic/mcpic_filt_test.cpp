// The acceptance filter window: its form outside configuration mode, what a register image
// loads and when, the Write request, the configuration-mode box that posts only the user's
// click, the acceptance test through its buttons with LEDs read by accessibility, and masks and
// filters written to the simulated board and read back through the board link.
#include "plugins/mcpic/mcpic_filt.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/components/can_id_edit.h"
#include "host/components/led.h"
#include "tests/plugins/mcpic/window_fixture.h"

using namespace Cvmcpic_base;
using namespace mcpic_filt;
using mcpic_registers::TFilterBytes;

namespace {

// The edits in register order, as the image holds them.
constexpr const char* kSlots[8] = {"RXF0", "RXF1", "RXF2", "RXF3", "RXF4", "RXF5", "RXM0", "RXM1"};
constexpr const char* kLeds[6] = {"RXF0_Led", "RXF1_Led", "RXF2_Led", "RXF3_Led", "RXF4_Led", "RXF5_Led"};

// What an identifier edit shows.
struct TShown {
  int32_t Value;
  bool Extended;
  friend bool operator==(const TShown&, const TShown&) = default;
};

// A register image with CANSTAT `canstat` and the four bytes of each slot (RXF0..RXF5, RXM0,
// RXM1); `fill` everywhere else.
TMCPicDataMsg* Image(uint8_t canstat, const std::array<TFilterBytes, 8>& registers, uint8_t fill = 0,
                     TMCPicMessageType type = mcpReadAllRegisters) {
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(type);
  std::fill(std::begin(msg->Data), std::end(msg->Data), fill);
  for (std::size_t slot = 0; slot < registers.size(); ++slot)
    std::copy(registers[slot].begin(), registers[slot].end(), msg->Data + 4 * slot);
  msg->Data[0x6E] = canstat;
  return msg;
}

class TFilterWindowTest : public CvTest::TMCPicOneWindowTest<TMCPicFilterWindow> {
protected:
  void Click(const char* button) {
    QTest::mouseClick(Child<QAbstractButton>(button), Qt::LeftButton);
    DispatchPendingQueues();
  }
  // Shows the window and makes it active, so that its controls can take the input focus.
  bool Activate() {
    FWindow->show();
    FWindow->activateWindow();
    return QTest::qWaitForWindowActive(FWindow.get());
  }

  TCANId_Edit* Edit(const char* name) { return Child<TCANId_Edit>(name); }
  std::vector<TShown> Edits() {
    std::vector<TShown> shown;
    for (const char* name : kSlots) shown.push_back({Edit(name)->GetValue(), Edit(name)->GetExtended()});
    return shown;
  }
  // Which of the nine identifier edits (the eight and TestId) take input.
  std::vector<bool> EditsEnabled() {
    std::vector<bool> enabled;
    for (TCANId_Edit* edit : FWindow->findChildren<TCANId_Edit*>()) enabled.push_back(edit->isEnabled());
    return enabled;
  }
  // The LEDs as a screen reader finds them.
  std::vector<bool> LedsLit() {
    std::vector<bool> lit;
    for (const char* name : kLeds) {
      QAccessibleInterface* led = QAccessible::queryAccessibleInterface(Child<TLED>(name));
      EXPECT_NE(led, nullptr) << name;
      lit.push_back(led != nullptr && led->state().checked);
    }
    return lit;
  }
  std::vector<std::string> Results() {
    return {Child<QLabel>("ResultLabel0")->text().toStdString(), Child<QLabel>("ResultLabel1")->text().toStdString()};
  }
  bool Enabled(const char* name) { return Child<QWidget>(name)->isEnabled(); }
};

const std::vector<bool> kNineEdits(9, true);
const std::vector<bool> kNoEdits(9, false);
const std::vector<bool> kNoLeds(6, false);

}  // namespace

TEST_F(TFilterWindowTest, StartsOutsideConfigurationModeWithEveryControlNamedForScreenReaders) {
  EXPECT_EQ(FWindow->windowTitle(), "MCP2510 Filters");
  const struct {
    const char* name;
    const char* caption;
  } captions[] = {{"TestBtn1", "Test Buf 0"}, {"TestBtn2", "Test Buf 1"}, {"ConfigModeBox", "&Configuration Mode"},
                  {"ReadBtn", "&Read"},       {"WriteBtn", "&Write"}};
  for (const auto& c : captions) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Child<QAbstractButton>(c.name)->text().toStdString(), c.caption);
  }

  // Each edit is named by its label, whose buddy it is.
  const struct {
    const char* edit;
    const char* label;
  } edits[] = {{"RXM0", "RXM0"}, {"RXM1", "RXM1"}, {"RXF0", "RXF0"}, {"RXF1", "RXF1"},   {"RXF2", "RXF2"},
               {"RXF3", "RXF3"}, {"RXF4", "RXF4"}, {"RXF5", "RXF5"}, {"TestId", "Test Identifier:"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.edit);
    const QLabel* label = Child<QLabel>((std::string(e.edit) + "Label").c_str());
    EXPECT_EQ(label->text().toStdString(), e.label);
    EXPECT_EQ(label->buddy(), Edit(e.edit));
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(Edit(e.edit));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(QAccessible::Description).toStdString(), e.edit);
    std::vector<std::string> labelledBy;
    for (const auto& [other, relation] : edit->relations(QAccessible::Label))
      labelledBy.push_back(other->text(QAccessible::Name).toStdString());
    EXPECT_EQ(labelledBy, (std::vector<std::string>{e.label}));
  }
  EXPECT_EQ(Edit("RXM0")->Maximum(), 2147483646);
  EXPECT_EQ(Edit("RXM1")->Maximum(), 2147483646);

  for (const char* name : kLeds) {
    SCOPED_TRACE(name);
    QAccessibleInterface* led = QAccessible::queryAccessibleInterface(Child<TLED>(name));
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->role(), QAccessible::Indicator);
    EXPECT_EQ(led->text(QAccessible::Name).toStdString(), std::string(name).substr(0, 4)) << "named by its filter";
    EXPECT_EQ(Child<TLED>(name)->Color(), lcGreen);
  }
  EXPECT_EQ(LedsLit(), kNoLeds);
  EXPECT_EQ(Results(), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(Child<QLabel>("ResultLabel0")->font().bold());
  EXPECT_TRUE(Child<QLabel>("ResultLabel1")->font().bold());

  // Until an image shows configuration mode or the user checks the box, nothing takes input
  // but the test buttons.
  EXPECT_EQ(EditsEnabled(), kNoEdits);
  EXPECT_EQ(FWindow->findChildren<TCANId_Edit*>().size(), 9);
  EXPECT_FALSE(Child<QCheckBox>("ConfigModeBox")->isChecked());
  EXPECT_FALSE(Enabled("ReadBtn"));
  EXPECT_FALSE(Enabled("WriteBtn"));
  EXPECT_TRUE(Enabled("TestBtn1"));
  EXPECT_TRUE(Enabled("TestBtn2"));
}

TEST_F(TFilterWindowTest, RegisterImageLoadsTheEditsOnlyInConfigurationMode) {
  // Masks keep the Extended state the user gave them; a filter takes its own from EXIDEN.
  Edit("RXM0")->SetExtended(true);
  Edit("RXF2")->SetExtended(true);
  Edit("RXF2")->SetValue(0x1FFFFFFF);
  Deliver(Image(0x9F, {{{0x12, 0x60, 0x00, 0x00},
                        {0x00, 0x0B, 0x00, 0x01},
                        {0x12, 0x61, 0x34, 0x56},
                        {0xFF, 0xEB, 0xFF, 0xFF},
                        {0x00, 0x08, 0x12, 0x34},
                        {0xFF, 0xE0, 0x00, 0x00},
                        {0x12, 0x61, 0x34, 0x56},
                        {0x00, 0x20, 0x00, 0x00}}}));
  const std::vector<TShown> loaded = {
      {0x93, false},                    // RXF0: standard, SID only
      {0x18000800, true},               // RXF1: extended, EID above the SID
      {0x93, false},                    // RXF2: standard, its EID bytes unread
      {0x1FFFFFFF, true},               // RXF3
      {0x1234 * 2048, true},            // RXF4
      {0x7FF, false},                   // RXF5
      {0x93 + 0x13456 * 2048, true},    // RXM0: always with the EID part, still Extended
      {0x01, false},                    // RXM1
  };
  EXPECT_EQ(Edits(), loaded);
  EXPECT_TRUE(Child<QCheckBox>("ConfigModeBox")->isChecked());
  EXPECT_EQ(EditsEnabled(), kNineEdits);
  EXPECT_TRUE(Enabled("ReadBtn"));
  EXPECT_TRUE(Enabled("WriteBtn"));
  const QColor window = QApplication::palette().color(QPalette::Base);
  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  ASSERT_NE(window, buttonFace);
  EXPECT_EQ(Edit("TestId")->palette().color(QPalette::Base), window);

  // A refresh clears the last acceptance test.
  Click("TestBtn1");
  Click("TestBtn2");
  ASSERT_NE(Results(), (std::vector<std::string>{"", ""}));

  const struct {
    const char* name;
    const TKFMessage* msg;
  } ignored[] = {
      {"buffer reply", Image(0x80, {}, 0x55, mcpReadBuffer)},
      {"filter write", Image(0x80, {}, 0x55, mcpWriteFilters)},
      {"CAN frame", TKFCanMessage::Create()},
      {"plain message", TKFMessage::Create()},
  };
  for (const auto& c : ignored) {
    SCOPED_TRACE(c.name);
    Deliver(c.msg);
    EXPECT_EQ(Edits(), loaded);
    EXPECT_NE(Results(), (std::vector<std::string>{"", ""}));
  }

  // Listen-only mode: the filters cannot be read back, so the edits keep what they show.
  Deliver(Image(0x60, {}, 0x55));
  EXPECT_EQ(Edits(), loaded);
  EXPECT_EQ(Results(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(LedsLit(), kNoLeds);
  EXPECT_FALSE(Child<QCheckBox>("ConfigModeBox")->isChecked());
  EXPECT_EQ(EditsEnabled(), kNoEdits);
  EXPECT_EQ(Edit("TestId")->palette().color(QPalette::Base), buttonFace);
  EXPECT_FALSE(Enabled("ReadBtn"));
  EXPECT_FALSE(Enabled("WriteBtn"));
  EXPECT_TRUE(Sent.empty()) << "a refresh, and the box set by it, ask the board for nothing";
}

TEST_F(TFilterWindowTest, WriteSendsTheMasksAndFiltersAsTheFirst32Bytes) {
  const std::array<TFilterBytes, 8> registers = {{
      {0x12, 0x60, 0x00, 0x00},  // RXF0 standard
      {0x00, 0x0B, 0x00, 0x01},  // RXF1 extended
      {0xFF, 0xEB, 0xFF, 0xFF},  // RXF2 extended, every bit
      {0x00, 0x08, 0x12, 0x34},  // RXF3
      {0x55, 0xA0, 0x00, 0x00},  // RXF4 standard
      {0xAB, 0x6A, 0xCD, 0xEF},  // RXF5 extended
      {0xFF, 0xE3, 0xFF, 0xFF},  // RXM0
      {0x12, 0x63, 0x34, 0x56},  // RXM1
  }};
  Deliver(Image(0x80, registers, 0xAA));
  // An Extended mask edit still writes no EXIDEN: a mask has none.
  Edit("RXM0")->SetExtended(true);
  Edit("RXM1")->SetExtended(true);
  Click("WriteBtn");
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].MsgType, mcpWriteFilters);
  std::vector<uint8_t> expected(kRegisterImageSize);
  for (std::size_t slot = 0; slot < registers.size(); ++slot)
    std::copy(registers[slot].begin(), registers[slot].end(), expected.begin() + 4 * slot);
  EXPECT_EQ(std::vector<uint8_t>(std::begin(Sent[0].Data), std::end(Sent[0].Data)), expected)
      << "the loaded bytes come back, nothing beyond 0x1F";
}

TEST_F(TFilterWindowTest, ConfigurationModeBoxPostsOnlyTheUsersClick) {
  if (!Activate()) GTEST_SKIP() << "this platform does not activate windows";
  auto* box = Child<QCheckBox>("ConfigModeBox");
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<int> initMode;  // Data[0] of each mcpInitMode posted
    bool checked, edits, read, write;
  };
  const auto userClick = [&] {
    box->setFocus();
    QTest::mouseClick(box, Qt::LeftButton);
    DispatchPendingQueues();
  };
  const auto image = [&](uint8_t canstat) { return [&, canstat] { Deliver(Image(canstat, {})); }; };
  const Step steps[] = {
      {"a click the box has no focus for", [&] {
         Child<QPushButton>("TestBtn1")->setFocus();
         box->click();
         DispatchPendingQueues();
       }, {}, false, false, false, false},
      {"the user checks it", userClick, {1}, true, true, false, true},
      {"the board's image confirms", image(0x80), {}, true, true, true, true},
      // Read follows the board's images alone.
      {"the user clears it", userClick, {0}, false, false, true, false},
      {"an image sets it while it has the focus", [&] {
         box->setFocus();
         Deliver(Image(0x80, {}));
       }, {}, true, true, true, true},
      {"an image clears it", image(0x40), {}, false, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Sent.clear();
    s.act();
    std::vector<int> initMode;
    for (const TMCPicDataFields& sent : Sent) {
      EXPECT_EQ(sent.MsgType, mcpInitMode);
      initMode.push_back(sent.Data[0]);
    }
    EXPECT_EQ(initMode, s.initMode);
    EXPECT_EQ(box->isChecked(), s.checked);
    EXPECT_EQ(EditsEnabled(), s.edits ? kNineEdits : kNoEdits);
    EXPECT_EQ(Enabled("ReadBtn"), s.read);
    EXPECT_EQ(Enabled("WriteBtn"), s.write);
  }
}

TEST_F(TFilterWindowTest, TestButtonsLightTheMatchingFiltersOfTheirBufferOnly) {
  // Buffer 0: mask 0, two standard filters. Buffer 1: every standard bit counts; RXF2 and RXF4
  // standard 0x100, RXF3 standard 0x200, RXF5 extended 0x100.
  Deliver(Image(0x80, {{{0x02, 0x00, 0, 0},
                        {0x04, 0x00, 0, 0},
                        {0x20, 0x00, 0, 0},
                        {0x40, 0x00, 0, 0},
                        {0x20, 0x00, 0, 0},
                        {0x20, 0x08, 0, 0},
                        {0x00, 0x00, 0, 0},
                        {0xFF, 0xE0, 0, 0}}}));
  const struct {
    const char* name;
    int32_t id;
    bool extended;
    const char* button;
    std::vector<bool> leds;
    std::vector<std::string> results;
  } cases[] = {
      {"mask 0: both filters of buffer 0", 0x555, false, "TestBtn1", {1, 1, 0, 0, 0, 0}, {"Accepted", ""}},
      {"buffer 1 leaves buffer 0 alone", 0x100, false, "TestBtn2", {1, 1, 1, 0, 1, 0}, {"Accepted", "Accepted"}},
      {"an extended id never matches a standard filter", 0x555, true, "TestBtn1", {0, 0, 1, 0, 1, 0},
       {"Rejected", "Accepted"}},
      {"an extended id matches the extended filter", 0x100, true, "TestBtn2", {0, 0, 0, 0, 0, 1},
       {"Rejected", "Accepted"}},
      {"the mask of buffer 1 counts every bit", 0x300, false, "TestBtn2", {0, 0, 0, 0, 0, 0},
       {"Rejected", "Rejected"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit("TestId")->SetValue(c.id);
    Edit("TestId")->SetExtended(c.extended);
    Click(c.button);
    EXPECT_EQ(LedsLit(), c.leds);
    EXPECT_EQ(Results(), c.results);
  }
  EXPECT_TRUE(Sent.empty()) << "the test asks the board for nothing";
}

// ---- Against the simulated board ------------------------------------------------------------

using TFilterBoardTest = CvTest::TMCPicBoardTest;

TEST_F(TFilterBoardTest, MasksAndFiltersWrittenInConfigurationModeReadBack) {
  auto board = NewBoardLink();
  auto window = std::make_unique<TMCPicFilterWindow>(nullptr);
  window->GetOutports(0)->Connect(board->GetInports(0));
  board->GetOutports(0)->Connect(window->GetInports(0));
  ASSERT_TRUE(StartBoardLink(*board));

  const auto run = [] {
    DispatchPendingQueues();
    DispatchPendingQueues();
  };
  const auto edit = [&](const char* name) { return window->findChild<TCANId_Edit*>(name); };
  const auto click = [&](const char* name) {
    QTest::mouseClick(window->findChild<QAbstractButton*>(name), Qt::LeftButton);
    run();
  };
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window.get())) GTEST_SKIP() << "this platform does not activate windows";

  auto* box = window->findChild<QCheckBox*>("ConfigModeBox");
  box->setFocus();
  QTest::mouseClick(box, Qt::LeftButton);
  run();
  ASSERT_TRUE(window->findChild<QPushButton*>("ReadBtn")->isEnabled()) << "the board is in configuration mode";

  // RXF0 as the user types it; the others set in their edits.
  const struct {
    const char* name;
    int32_t value;
    bool extended;
  } written[] = {
      {"RXF0", 0x123, false},      {"RXF1", 0x18000800, true}, {"RXF2", 0x7FF, false},    {"RXF3", 0x1ABCDEF, true},
      {"RXF4", 0, false},          {"RXF5", 0x1FFFFFFF, true}, {"RXM0", 0x1FFFFFFF, false}, {"RXM1", 0x700, false},
  };
  edit("RXF0")->setFocus();
  QTest::keyClicks(edit("RXF0"), "$123");
  QTest::keyClick(edit("RXF0"), Qt::Key_Return);
  for (const auto& w : written) {
    if (std::string(w.name) == "RXF0") continue;
    edit(w.name)->SetExtended(w.extended);
    edit(w.name)->SetValue(w.value);
  }
  click("WriteBtn");
  // Other values in the edits, so that only the board's answer can bring the written ones back.
  for (const auto& w : written) {
    edit(w.name)->SetExtended(!w.extended);
    edit(w.name)->SetValue(0x55);
  }
  click("ReadBtn");
  for (const auto& w : written) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(edit(w.name)->GetValue(), w.value);
    if (std::string(w.name).starts_with("RXF")) {
      EXPECT_EQ(edit(w.name)->GetExtended(), w.extended);
    }
  }
  window.reset();
  board.reset();
}
