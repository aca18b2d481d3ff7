// TIntEdit as a user meets it: the base it shows, what happens to text that is no number or
// out of range, and what a screen reader reads.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "host/components/int_edit.h"
#include "tests/host/components/number_base_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "util/Utils.h"

namespace {

// The fixture puts the process-wide default base back after every test. That matters because these
// tests change it through both SetGlobalBase and Utils::GlobalState.
class TIntEditTest : public CvTest::TNumberBaseTest {};

TEST_F(TIntEditTest, FollowsTheClassWideBaseUnlessGivenOne) {
  // `global` has no base of its own and follows the class-wide one. `decimal` is pinned to
  // nbDecimal, so later switches must leave its text alone.
  TIntEdit global;
  TIntEdit decimal;
  decimal.SetBase(nbDecimal);
  global.SetValue(31);
  decimal.SetValue(31);

  TIntEdit::SetGlobalBase(nbDecimal);
  EXPECT_EQ(global.text(), QStringLiteral("31"));
  // 31 in hexadecimal is 1F, shown without any prefix. The switch re-renders `global` without
  // another SetValue.
  TIntEdit::SetGlobalBase(nbHex);
  EXPECT_EQ(global.text(), QStringLiteral("1F")) << "an existing edit shows the new base at once";
  EXPECT_EQ(decimal.text(), QStringLiteral("31")) << "an edit with its own base keeps it";
  // Reading the default back through Utils shows that SetGlobalBase writes the same setting the
  // fixture saves and restores.
  EXPECT_EQ(Utils::GetDefaultNumberBase(), 0) << "the class-wide base is the process-wide default";

  // The global state's setting reaches edits created afterwards.
  Utils::GlobalState->SetUseHexAsDefault(false);
  TIntEdit later;
  later.SetValue(16);
  // The setting is read through the global state, so `later`, with no base of its own, shows 16 in
  // decimal.
  EXPECT_EQ(later.EffectiveBase(), nbDecimal);
  EXPECT_EQ(later.text(), QStringLiteral("16"));
  // The default is switched after `later` exists and its text is then parsed in the new base: "20"
  // in base 16 is 32.
  Utils::GlobalState->SetUseHexAsDefault(true);
  later.setText(QStringLiteral("20"));
  // Commit parses the current text without any key press and returns whether it was accepted.
  EXPECT_TRUE(later.Commit());
  EXPECT_EQ(later.Value(), 32) << "typed text is read in the hexadecimal default";
}

TEST_F(TIntEditTest, BadTextIsReportedAndThePreviousValueKept) {
  TIntEdit edit;
  edit.SetBase(nbDecimal);
  edit.SetMinimum(1);
  edit.SetMaximum(4);
  edit.SetValue(2);
  // The spy is attached after SetValue(2), so only changes made by committing typed text are
  // counted.
  QSignalSpy changed(&edit, &TIntEdit::ValueChanged);

  const struct {
    const char* name;
    QString typed;
    const char* message;  // null: accepted
    int32_t value;
  } cases[] = {
      {"garbage", QStringLiteral("abc"), "'abc' is not a valid integer value.", 2},
      {"empty", QString(), "'' is not a valid integer value.", 2},
      {"above the range", QStringLiteral("9"), "Value must be between 1 and 4.", 2},
      {"below the range", QStringLiteral("-1"), "Value must be between 1 and 4.", 2},
      {"in range", QStringLiteral(" 3"), nullptr, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog script per case keeps Requests() to that case's message. An OK answer is
    // queued only when an error dialog is expected to need closing.
    CvTest::TScriptedDialogs dialogs;
    if (c.message != nullptr) dialogs.Answer(Utils::mrOk);
    edit.setText(c.typed);
    // Return commits the typed text. A refused text leaves the value at 2 and puts "2" back into
    // the edit.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.Value(), c.value);
    // " 3" is accepted but shown as "3", so after a commit the text is rebuilt from the value.
    EXPECT_EQ(edit.text(), QString::number(c.value)) << "the edit shows its value again";
    if (c.message != nullptr) {
      ASSERT_EQ(dialogs.Requests().size(), 1u);
      EXPECT_EQ(dialogs.Requests()[0].Text, c.message);
      EXPECT_EQ(dialogs.Requests()[0].Type, Utils::mtError);
    }
  }
  // The four refused texts raise no ValueChanged, and the accepted one raises it once, carrying 3.
  ASSERT_EQ(changed.count(), 1) << "only the accepted text changes the value";
  EXPECT_EQ(changed.at(0).at(0).toInt(), 3);
}

TEST_F(TIntEditTest, RangeClampsValuesGivenByTheProgram) {
  TIntEdit edit;
  edit.SetBase(nbDecimal);
  // Values given by code are clamped rather than refused: no dialog appears, and 100 becomes the
  // maximum, 4.
  edit.SetValue(-7);
  EXPECT_EQ(edit.Value(), -7) << "without a range every value is taken";
  edit.SetMinimum(1);
  edit.SetMaximum(4);
  EXPECT_EQ(edit.Value(), 1) << "a new range pulls the value in";
  edit.SetValue(100);
  EXPECT_EQ(edit.Value(), 4);
  EXPECT_EQ(edit.text(), QStringLiteral("4"));
}

TEST_F(TIntEditTest, ScreenReadersReadTheValue) {
  TIntEdit edit;
  edit.SetBase(nbHex);
  edit.SetValue(0x2A);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&edit);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  // 0x2A is shown in the hexadecimal base as "2A", without a prefix.
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("2A"));

  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrOk);
  // "zz" is no number, so Commit fails once the scripted OK has closed the error dialog, and the
  // accessible value still reads the old value.
  edit.setText(QStringLiteral("zz"));
  EXPECT_FALSE(edit.Commit());
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("2A")) << "after a refused text, the value";
}

}  // namespace
