// TCANId_Edit as a user and a window meet it: identifiers typed in either base and refused
// text, the switch to extended (and remote) entry, the options, and what a screen reader reads.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "host/components/can_id_edit.h"
#include "tests/host/components/number_base_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "util/Utils.h"

namespace {

class TCANIdEditTest : public CvTest::TNumberBaseTest {};

// Matches the exact action text, including the & accelerator mark. It returns nullptr when nothing
// matches, so callers assert before they use the result.
QAction* Entry(QMenu& menu, const char* text) {
  for (QAction* action : menu.actions())
    if (action->text() == QString::fromUtf8(text)) return action;
  return nullptr;
}

// Each edit starts at 0x123 with extended entry on. The text goes in through setText and is
// accepted by Return. Refused text leaves 0x123, shows one message and raises no change. The
// bounds in the message are printed in the current base: 0x1FFFFFFF reads 536870911 in decimal.
TEST_F(TCANIdEditTest, TypedIdentifiersInEitherBaseAndRefusedText) {
  const struct {
    const char* name;
    int32_t base;
    int32_t maximum;  // 0: the default range
    const char* typed;
    const char* message;  // null: accepted
    int32_t value;        // afterwards, from 0x123
  } cases[] = {
      {"largest extended identifier, hex", nbHex, 0, "1FFFFFFF", nullptr, 0x1FFFFFFF},
      {"the same in decimal", nbDecimal, 0, "536870911", nullptr, 0x1FFFFFFF},
      {"hex prefix in decimal", nbDecimal, 0, "0x7FF", nullptr, 0x7FF},
      {"beyond 29 bits", nbHex, 0, "20000000", "Value must be between 0 and 1FFFFFFF.", 0x123},
      {"negative", nbDecimal, 0, "-1", "Value must be between 0 and 536870911.", 0x123},
      {"no number", nbHex, 0, "xyz", "'xyz' is not a valid integer value.", 0x123},
      {"hex digits in decimal", nbDecimal, 0, "7FF", "'7FF' is not a valid integer value.", 0x123},
      {"mask edit maximum", nbHex, 2147483646, "7FFFFFFE", nullptr, 0x7FFFFFFE},
      {"beyond the mask maximum", nbHex, 2147483646, "7FFFFFFF", "Value must be between 0 and 7FFFFFFE.", 0x123},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIntEdit::SetGlobalBase(c.base);
    TCANId_Edit edit;
    // A maximum of 0 keeps the default range; 2147483646 is 0x7FFFFFFE, the maximum in the mask
    // cases.
    if (c.maximum != 0) edit.SetMaximum(c.maximum);
    edit.SetValue(0x123);
    edit.SetExtended(true);
    // The spy is created after SetValue and SetExtended, so it counts only the change that comes
    // from the typed text.
    QSignalSpy changes(&edit, &TCANId_Edit::OnChange);
    CvTest::TScriptedDialogs dialogs;
    // The scripted dialog is answered only when a message is expected; for accepted text the test
    // checks below that no dialog was requested.
    if (c.message != nullptr) dialogs.Answer(Utils::mrOk);
    edit.setText(QString::fromUtf8(c.typed));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.GetValue(), c.value);
    EXPECT_EQ(edit.text(), QString::fromStdString(FormatIntText(c.value, c.base))) << "the value is shown again";
    EXPECT_TRUE(edit.GetExtended()) << "typing keeps the state";
    EXPECT_EQ(changes.count(), c.message == nullptr ? 1 : 0);
    if (c.message != nullptr) {
      ASSERT_EQ(dialogs.Requests().size(), 1u);
      EXPECT_EQ(dialogs.Requests()[0].Text, c.message);
    } else {
      EXPECT_TRUE(dialogs.Requests().empty());
    }
  }
}

// Every case starts with both flags off and uses either the context menu entry or Ctrl+Shift+E. A
// read-only edit gets a disabled entry and ignores the keys, so nothing changes and no signal is
// raised.
TEST_F(TCANIdEditTest, TheUserSwitchesExtendedAndRemoteEntry) {
  enum TWay { Menu, Keys };
  const struct {
    const char* name;
    TWay way;
    bool readOnly;
    bool extended, remote;  // afterwards, from both off
  } cases[] = {
      {"menu entry Extended", Menu, false, true, false},
      {"keys for Extended", Keys, false, true, false},
      {"read-only edit offers no switch (menu)", Menu, true, false, false},
      {"read-only edit offers no switch (keys)", Keys, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCANId_Edit edit;
    edit.SetValue(0x7FF);
    edit.setReadOnly(c.readOnly);
    QSignalSpy changes(&edit, &TCANId_Edit::OnChange);
    if (c.way == Menu) {
      const std::unique_ptr<QMenu> menu(edit.CreateContextMenu());
      QAction* extended = Entry(*menu, "&Extended");
      ASSERT_NE(extended, nullptr);
      ASSERT_NE(Entry(*menu, "&Remote"), nullptr);
      EXPECT_TRUE(extended->isCheckable());
      EXPECT_FALSE(extended->isChecked());
      EXPECT_EQ(extended->isEnabled(), !c.readOnly);
      // The entry is triggered only when enabled, so the read-only case checks that the entry is
      // disabled rather than what triggering it would do.
      if (extended->isEnabled()) extended->trigger();
    } else {
      QTest::keyClick(&edit, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    }
    EXPECT_EQ(edit.GetExtended(), c.extended);
    EXPECT_EQ(edit.GetRemote(), c.remote);
    EXPECT_EQ(edit.GetValue(), 0x7FF) << "the value stays";
    EXPECT_EQ(changes.count(), c.extended ? 1 : 0);
  }

  // A single edit then shows that Ctrl+Shift+R sets remote, that the menu's check mark mirrors it,
  // that triggering the entry clears it, and that a plain E goes into the text.
  TCANId_Edit edit;
  QTest::keyClick(&edit, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(edit.GetRemote());
  const std::unique_ptr<QMenu> menu(edit.CreateContextMenu());
  EXPECT_TRUE(Entry(*menu, "&Remote")->isChecked()) << "the menu shows the state";
  Entry(*menu, "&Remote")->trigger();
  EXPECT_FALSE(edit.GetRemote()) << "and clears it";
  QTest::keyClicks(&edit, QStringLiteral("E"));
  EXPECT_FALSE(edit.GetExtended()) << "E alone is typed, not a switch";
}

// The same edit is used across the steps, and the spy is cleared before each one, so each count
// covers that step alone. Repeating a value or a state that is already set raises nothing.
TEST_F(TCANIdEditTest, ChangeSignalFollowsEveryStateChangeFromCode) {
  TCANId_Edit edit;
  QSignalSpy changes(&edit, &TCANId_Edit::OnChange);
  const struct {
    const char* name;
    void (*step)(TCANId_Edit&);
    int raised;
  } steps[] = {
      {"value", [](TCANId_Edit& e) { e.SetValue(5); }, 1},
      {"same value", [](TCANId_Edit& e) { e.SetValue(5); }, 0},
      {"extended", [](TCANId_Edit& e) { e.SetExtended(true); }, 1},
      {"extended again", [](TCANId_Edit& e) { e.SetExtended(true); }, 0},
      {"remote", [](TCANId_Edit& e) { e.SetRemote(true); }, 1},
      {"value clamped to the range", [](TCANId_Edit& e) { e.SetValue(0x7FFFFFFF); }, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    changes.clear();
    s.step(edit);
    EXPECT_EQ(changes.count(), s.raised);
  }
  // The last step asked for 0x7FFFFFFF, which is clamped to kDefaultMaximum. That still differs
  // from 5, which is why that step raised one change.
  EXPECT_EQ(edit.GetValue(), TCANId_Edit::kDefaultMaximum);
}

// Without ieAutoConvert the value stays 7 while typing, and Return makes the only change, from 7
// to 42. With it, the keystrokes "0", "0x", "0x2" and "0x2A" give 0, no number, 2 and 42, which is
// three changes. Return then finds 42 already set and adds none.
TEST_F(TCANIdEditTest, OptionsSelectOnFocusAndTakeTypedText) {
  const struct {
    const char* name;
    TIntEditOptions options;
    bool selectedOnFocus;
    int32_t valueWhileTyping;  // after typing "0x2A" over 7
    int changes;               // until Return has accepted the text
  } cases[] = {
      {"no options", {}, false, 7, 1},
      {"ieSetFocus", {ieSetFocus}, true, 7, 1},
      {"ieAutoConvert: 0, 2, then 42", {ieAutoConvert}, false, 42, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCANId_Edit edit;
    edit.SetBase(nbDecimal);
    edit.SetOptions(c.options);
    edit.SetValue(7);
    // The cursor is moved and the selection cleared, so any selection after the focus event can
    // only come from ieSetFocus.
    edit.setCursorPosition(0);
    edit.deselect();
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&edit, &focus);
    EXPECT_EQ(edit.hasSelectedText(), c.selectedOnFocus);
    QSignalSpy changes(&edit, &TCANId_Edit::OnChange);
    // Selecting all makes the typed text replace "7" instead of being inserted beside it.
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("0x2A"));
    EXPECT_EQ(edit.GetValue(), c.valueWhileTyping);
    EXPECT_EQ(edit.text(), QStringLiteral("0x2A")) << "the typed text stays as typed";
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.GetValue(), 42);
    EXPECT_EQ(edit.text(), QStringLiteral("42")) << "accepted, the value is shown in the edit's base";
    EXPECT_EQ(changes.count(), c.changes);
  }
}

TEST_F(TCANIdEditTest, ScreenReadersReadValueAndStates) {
  // The edit placed under the form gets no accessible name of its own; its name comes from the
  // label buddy. The & mark and the trailing colon are left out, as the last check shows.
  QWidget form;
  auto* label = new QLabel(QStringLiteral("&Test Identifier:"), &form);
  auto* byLabel = new TCANId_Edit(&form);
  label->setBuddy(byLabel);
  TCANId_Edit edit;
  edit.SetBase(nbHex);
  edit.setAccessibleName(QStringLiteral("RXM0"));
  edit.SetValue(0x7FF);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);

  // Each case sets both flags from the previous case's state. The states are appended to the name
  // in the order extended, then remote, each after a comma, while the value stays the bare text.
  const struct {
    bool extended, remote;
    const char* name;
  } cases[] = {
      {true, false, "RXM0, extended"},
      {true, true, "RXM0, extended, remote"},
      {false, true, "RXM0, remote"},
      {false, false, "RXM0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit.SetExtended(c.extended);
    edit.SetRemote(c.remote);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.name));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("7FF")) << "the value is the text alone";
  }
  byLabel->SetExtended(true);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(byLabel)->text(QAccessible::Name),
            QStringLiteral("Test Identifier, extended"))
      << "named by its label";
}

}  // namespace
