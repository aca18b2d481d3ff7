// TAnalogMeter: the value stays in 0..Maximum, the needle turns with it, clicks count only on
// a clickable meter, and screen readers read the value.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QTest>

#include <cstdlib>

#include "host/components/analog_meter.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

// Each case sets the maximum before the value, so the value is clamped against the new maximum.
// For example, 0xFFFF (65535) against 1023 gives 1023, and a maximum of -5 is stored as 0, which
// then clamps 7 down to 0.
TEST(TAnalogMeter, ValueIsClampedAndReadByScreenReaders) {
  EnsureApplication();
  TAnalogMeter meter;
  meter.SetCaption("Pot Value");
  // The interface is fetched once, before the loop, so the later checks show that it follows every
  // change without being queried again.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&meter);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Pot Value"));
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  const struct {
    const char* name;
    int32_t maximum, value;
    int32_t expectedMaximum, expected;
  } cases[] = {
      {"inside", 1023, 512, 1023, 512},
      {"above the maximum", 1023, 0xFFFF, 1023, 1023},
      {"below 0", 255, -1, 255, 0},
      {"a negative maximum counts as 0", -5, 7, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetMaximum(c.maximum);
    meter.SetValue(c.value);
    EXPECT_EQ(meter.Maximum(), c.expectedMaximum);
    EXPECT_EQ(meter.Value(), c.expected);
    // ValueText is compared as a std::string, so the expected text is built with std::to_string
    // rather than QString.
    EXPECT_EQ(meter.ValueText(), std::to_string(c.expected));
    EXPECT_EQ(accessible->text(QAccessible::Value), QString::number(c.expected));
    EXPECT_EQ(value->currentValue().toInt(), c.expected);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), c.expectedMaximum);
  }
  // The value 800 is set before the maximum drops to 255, so the clamp must also happen when the
  // maximum changes, not only in SetValue.
  meter.SetMaximum(1023);
  meter.SetValue(800);
  meter.SetMaximum(255);
  EXPECT_EQ(meter.Value(), 255) << "a lower maximum pulls the value in";
  EXPECT_EQ(value->currentValue().toInt(), 255);
}

TEST(TAnalogMeter, NeedleTurnsFromLeftToRightAndIsDrawn) {
  EnsureApplication();
  TAnalogMeter meter;
  meter.SetMaximum(1023);
  meter.resize(meter.sizeHint());
  const struct {
    const char* name;
    int32_t value;
    int dx, dy;  // direction of the tip from the pivot: -1, 0 (within a few pixels) or 1
  } cases[] = {
      {"0 points left", 0, -1, 0},
      {"the middle points up", 512, 0, -1},
      {"a quarter points up left", 256, -1, -1},
      {"the maximum points right", 1023, 1, 0},
  };
  // Up to 3 pixels either way counts as 0, so a tip a pixel or two off vertical still reads as
  // straight up. Beyond that only the sign matters.
  const auto direction = [](int delta) { return std::abs(delta) <= 3 ? 0 : delta < 0 ? -1 : 1; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    meter.SetValue(c.value);
    const QLine needle = meter.Needle();
    EXPECT_EQ(direction(needle.dx()), c.dx);
    EXPECT_EQ(direction(needle.dy()), c.dy);
    // Comparing squared lengths with 30 * 30 avoids a square root; the needle must be longer than
    // 30 pixels.
    EXPECT_GT(needle.dx() * needle.dx() + needle.dy() * needle.dy(), 30 * 30) << "a needle of most of the radius";
    QImage image(meter.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    meter.render(&image);
    // The sample point lies 60% of the way from the pivot p1 to the tip p2, and multiplying a
    // QPoint by a qreal rounds each coordinate. On the white background, only a red stroke gives
    // red above 150 with green below 80.
    const QPoint halfway = needle.p1() + (needle.p2() - needle.p1()) * 0.6;
    const QColor pixel = image.pixelColor(halfway);
    EXPECT_GT(pixel.red(), 150);
    EXPECT_LT(pixel.green(), 80) << "the red needle is drawn where it points";
  }
}

// Each case builds and shows a fresh meter so that the mouse and key events from QTest reach it,
// and no connection carries over between cases.
TEST(TAnalogMeter, OnlyAClickableMeterRaisesClicked) {
  EnsureApplication();
  enum TAction { Mouse, Return, ScreenReader };
  const struct {
    const char* name;
    bool clickable;
    TAction action;
    int clicks;
  } cases[] = {
      {"mouse on a clickable meter", true, Mouse, 1},
      {"Return on a clickable meter", true, Return, 1},
      {"press action on a clickable meter", true, ScreenReader, 1},
      {"mouse on a plain meter", false, Mouse, 0},
      {"Return on a plain meter", false, Return, 0},
      {"press action on a plain meter", false, ScreenReader, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalogMeter meter;
    meter.SetClickable(c.clickable);
    meter.resize(meter.sizeHint());
    meter.show();
    int clicks = 0;
    QObject::connect(&meter, &TAnalogMeter::Clicked, [&] { ++clicks; });
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(&meter)->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The action interface exists on every meter; only a clickable one lists the press action.
    EXPECT_EQ(actions->actionNames().contains(QAccessibleActionInterface::pressAction()), c.clickable);
    switch (c.action) {
      case Mouse: QTest::mouseClick(&meter, Qt::LeftButton); break;
      case Return: QTest::keyClick(&meter, Qt::Key_Return); break;
      // On a plain meter the press action is not listed, and calling it anyway must still raise no
      // click.
      case ScreenReader: actions->doAction(QAccessibleActionInterface::pressAction()); break;
    }
    EXPECT_EQ(clicks, c.clicks);
  }
}

}  // namespace
