// TUpDown bound to a TIntEdit: steps by its increment within its range, stopping at the ends
// unless it wraps; the arrows, the edit's Up and Down keys and a screen reader all step it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <limits>

#include "host/components/int_edit.h"
#include "host/components/updown.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using CvTest::EnsureApplication;

// Tests the stepping rule StepIntValue on its own, and then a TUpDown bound to a TIntEdit in a
// fixture set to range 1 to 3 and increment 2. The table-driven test covers increments, stopping
// at the range ends, wrapping, start values outside the range, a reversed range and the int32
// limits. The fixture tests drive the pair through mouse clicks on the up-down's named child
// buttons, the Up and Down keys on the edit, direct StepUp and StepDown calls, and the
// accessibility value and action interfaces. Each check reads back the edit's value and text, and
// the ValueChanged signal.
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

// Worked rows: starting at 2 in 1..3, a step up by 2 would reach 4, so without wrap it stops at 3.
// With wrap, 3 up by 2 lands on 1. A start of 90 in 1..8 stepping down is expected to give 7, one
// below the top, and -5 stepping up gives 2, one above the bottom. At the int32 limits a step of 5
// must stop at the limit without overflowing.
TEST(StepIntValue, IncrementRangeEndsAndWrap) {
  const struct {
    const char* name;
    int32_t value, minimum, maximum, increment;
    bool up, wrap;
    int32_t next;
  } cases[] = {
      {"samples 1 up by 2", 1, 1, 3, 2, true, false, 3},
      {"samples 3 up stops", 3, 1, 3, 2, true, false, 3},
      {"samples 3 down by 2", 3, 1, 3, 2, false, false, 1},
      {"samples 1 down stops", 1, 1, 3, 2, false, false, 1},
      {"samples 2 up stops at the end", 2, 1, 3, 2, true, false, 3},
      {"wrap past the top", 3, 1, 3, 2, true, true, 1},
      {"wrap past the bottom", 1, 1, 3, 2, false, true, 3},
      {"step of one", 4, 1, 64, 1, true, false, 5},
      {"value above the range", 90, 1, 8, 1, false, false, 7},
      {"value below the range", -5, 1, 8, 1, true, false, 2},
      {"reversed range", 2, 3, 1, 1, true, false, 3},
      {"increment 0 counts as 1", 2, 0, 10, 0, true, false, 3},
      {"no overflow at the top", kMax32, kMin32, kMax32, 5, true, false, kMax32},
      {"no overflow at the bottom", kMin32 + 1, kMin32, kMax32, 5, false, false, kMin32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StepIntValue(c.value, c.minimum, c.maximum, c.increment, c.up, c.wrap), c.next);
  }
}

// The physical-layer window's sample count: 1 to 3, step 2, no wrap.
class TUpDownTest : public ::testing::Test {
protected:
  // The edit and the up-down share the range 1 to 3, and the edit starts at 1, so the first up
  // step lands on 3. Associate is called after both sides are set up.
  void SetUp() override {
    FEdit.SetBase(nbDecimal);
    FEdit.SetMinimum(1);
    FEdit.SetMaximum(3);
    FEdit.SetValue(1);
    FUpDown.SetMin(1);
    FUpDown.SetMax(3);
    FUpDown.SetIncrement(2);
    FUpDown.Associate(&FEdit);
  }
  // Finds an arrow button by its object name among the up-down's children. It returns null if
  // there is no such child, which the first test asserts against before clicking.
  QToolButton* Button(const char* name) { return FUpDown.findChild<QToolButton*>(QString::fromUtf8(name)); }

  // Members are made in order: the application before the first widget.
  struct TApplicationFirst {
    TApplicationFirst() { EnsureApplication(); }
  } FApplication;
  TIntEdit FEdit;
  TUpDown FUpDown;
};

TEST_F(TUpDownTest, ArrowsAndKeysStepTheEditThroughItsValue) {
  // The spy counts ValueChanged emissions over the whole step table below.
  QSignalSpy changes(&FEdit, &TIntEdit::ValueChanged);
  ASSERT_NE(Button("UpButton"), nullptr);
  ASSERT_NE(Button("DownButton"), nullptr);
  enum TInput { UpArrow, DownArrow, UpKey, DownKey };
  const struct {
    const char* name;
    TInput input;
    int32_t value;
  } steps[] = {
      {"up arrow", UpArrow, 3}, {"up arrow at the top", UpArrow, 3}, {"Down key", DownKey, 1},
      {"Down key at the bottom", DownKey, 1}, {"Up key", UpKey, 3}, {"down arrow", DownArrow, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    switch (s.input) {
      case UpArrow: QTest::mouseClick(Button("UpButton"), Qt::LeftButton); break;
      case DownArrow: QTest::mouseClick(Button("DownButton"), Qt::LeftButton); break;
      case UpKey: QTest::keyClick(&FEdit, Qt::Key_Up); break;
      case DownKey: QTest::keyClick(&FEdit, Qt::Key_Down); break;
    }
    // Both the numeric value and the shown text are checked, so each step must also rewrite the
    // edit's text.
    EXPECT_EQ(FEdit.Value(), s.value);
    EXPECT_EQ(FEdit.text(), QString::number(s.value));
  }
  // Of the six inputs, "up arrow at the top" and "Down key at the bottom" leave the value where it
  // is. So four emissions are expected (1 to 3, 3 to 1, 1 to 3, 3 to 1), and a step stopped at an
  // end emits nothing.
  EXPECT_EQ(changes.count(), 4) << "the edit's change signal for every step that moved";
}

TEST_F(TUpDownTest, StepsStartFromTypedTextAndOnlyWhenAllowed) {
  // The text is typed but never committed, so StepDown must start from 2. Then 2 minus 2 is 0,
  // below the minimum, and the step stops at 1.
  FEdit.setText(QStringLiteral("2"));
  EXPECT_TRUE(FUpDown.StepDown());
  EXPECT_EQ(FEdit.Value(), 1) << "typed 2, one step down stops at 1";

  {
    // The scripted dialogs answer the refusal notice with OK so that no real dialog blocks. The
    // text 9 is above the maximum of 3, so StepUp refuses, one dialog is requested and the value
    // stays 1.
    CvTest::TScriptedDialogs dialogs;
    dialogs.Answer(Utils::mrOk);
    FEdit.setText(QStringLiteral("9"));
    EXPECT_FALSE(FUpDown.StepUp());
    EXPECT_EQ(dialogs.Requests().size(), 1u) << "refused text is reported";
    EXPECT_EQ(FEdit.Value(), 1) << "and no step is made";
  }

  const struct {
    const char* name;
    bool upDownEnabled, editEnabled, editReadOnly;
  } blocked[] = {
      {"up-down disabled", false, true, false},
      {"edit disabled", true, false, false},
      {"edit read-only", true, true, true},
  };
  for (const auto& b : blocked) {
    SCOPED_TRACE(b.name);
    // Each row blocks stepping with one of three flags. StepUp must return false and, where the
    // edit is enabled, the Up key must leave the value at 1.
    FUpDown.setEnabled(b.upDownEnabled);
    FEdit.setEnabled(b.editEnabled);
    FEdit.setReadOnly(b.editReadOnly);
    EXPECT_FALSE(FUpDown.StepUp());
    if (b.editEnabled) QTest::keyClick(&FEdit, Qt::Key_Up);
    EXPECT_EQ(FEdit.Value(), 1);
  }
  // All three flags are restored so that the wrap check below runs on an enabled, writable pair.
  FUpDown.setEnabled(true);
  FEdit.setEnabled(true);
  FEdit.setReadOnly(false);

  FUpDown.SetWrap(true);
  // With wrap on, 1 minus 2 would fall below the minimum, so the value goes round to the top, 3.
  EXPECT_TRUE(FUpDown.StepDown());
  EXPECT_EQ(FEdit.Value(), 3) << "wrapping from the bottom to the top";

  {
    // The edit is destroyed at the end of this block while still associated. The up-down must drop
    // its pointer to it, so GetAssociate then reads null and StepUp refuses.
    TIntEdit gone;
    FUpDown.Associate(&gone);
  }
  EXPECT_EQ(FUpDown.GetAssociate(), nullptr);
  EXPECT_FALSE(FUpDown.StepUp()) << "a destroyed edit is let go";
}

TEST_F(TUpDownTest, ScreenReadersReadAndOperateIt) {
  // The up-down itself appears as a spin box whose value, range and step size mirror the fixture's
  // 1, 1 to 3 and 2.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&FUpDown);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 1);
  EXPECT_EQ(value->minimumValue().toInt(), 1);
  EXPECT_EQ(value->maximumValue().toInt(), 3);
  EXPECT_EQ(value->minimumStepSize().toInt(), 2);

  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  // The increase action steps like the up arrow, from 1 to 3, and the accessible Value text
  // follows.
  actions->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(FEdit.Value(), 3);
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("3"));
  // -20 lies below the range, so setting it through the value interface leaves the minimum, 1.
  value->setCurrentValue(-20);
  EXPECT_EQ(FEdit.Value(), 1) << "set within the range";

  // The Up button has an accessible interface of its own, named "Up", whose press action steps the
  // edit from 1 to 3.
  QAccessibleInterface* up = QAccessible::queryAccessibleInterface(Button("UpButton"));
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->text(QAccessible::Name), QStringLiteral("Up"));
  up->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(FEdit.Value(), 3) << "the Up button is pressable";
}

}  // namespace
