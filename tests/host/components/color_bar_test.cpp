// TColorBar: the position stays in its range, the bar is filled in its colour up to the
// position, and screen readers get minimum, maximum and current value.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>

#include "host/components/color_bar.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

// Each case makes a fresh bar and sets Min, then Max, then Position, so the position is clamped
// against the final range. With the reversed range (Min 50, Max 10), position 30 reads back as 50:
// an empty range settles on Min, not Max.
TEST(TColorBar, PositionIsClampedIntoTheRange) {
  EnsureApplication();
  const struct {
    const char* name;
    int32_t min, max, position;
    int32_t expected;
  } cases[] = {
      {"inside", 0, 100, 42, 42},
      {"above", 0, 100, 250, 100},
      {"below", 0, 100, -3, 0},
      {"offset range, below", 10, 20, 5, 10},
      {"single value", 7, 7, 9, 7},
      {"reversed range is empty at Min", 50, 10, 30, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TColorBar bar;
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.Position(), c.expected);
    EXPECT_EQ(bar.Min(), c.min);
    // The range is kept exactly as set, even when reversed, while only the position is adjusted.
    EXPECT_EQ(bar.Max(), c.max) << "the range reads back as given";
  }

  // Here the position is set first and the range narrowed afterwards, which shows that SetMax and
  // SetRange clamp the stored position again. SetRange(-10, -5) moves it from 60 down to the new
  // maximum, -5.
  TColorBar bar;
  bar.SetPosition(80);
  bar.SetMax(60);
  EXPECT_EQ(bar.Position(), 60) << "a narrower range pulls the position in";
  bar.SetRange(-10, -5);
  EXPECT_EQ(bar.Position(), -5);
}

TEST(TColorBar, FillsInItsColourUpToThePosition) {
  EnsureApplication();
  TColorBar bar;
  bar.SetColor(QColor(255, 0, 0));
  bar.resize(102, 12);  // 100 pixels inside the frame
  bar.SetPosition(25);
  // Position 25 gives 25 filled pixels out of the 100 inner pixels, so the default range maps one
  // unit to one pixel.
  EXPECT_EQ(bar.FilledWidth(), 25);
  QImage image(bar.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  bar.render(&image);
  // Rendered onto white, x = 10 falls inside the filled part and x = 60 lies past it.
  EXPECT_EQ(image.pixelColor(10, 6), QColor(255, 0, 0)) << "inside the filled part";
  EXPECT_NE(image.pixelColor(60, 6), QColor(255, 0, 0)) << "beyond the position";
}

TEST(TColorBar, ScreenReadersReadRangeAndValue) {
  EnsureApplication();
  TColorBar bar;
  bar.SetRange(0, 100);
  // 140 is beyond the range 0..100, so what screen readers are given is the clamped value, not the
  // requested one.
  bar.SetPosition(140);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  EXPECT_EQ(value->currentValue().toInt(), 100) << "the clamped position";
  // The value interface fetched earlier is read again and shows 37, so it follows later position
  // changes.
  bar.SetPosition(37);
  EXPECT_EQ(value->currentValue().toInt(), 37);
}

}  // namespace
