// TLEDLabel: colour values, lit state and caption as a status display uses them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>

#include "host/components/led_label.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

TEST(TLEDLabel, NumericColourValuesMapToTheEnumeration) {
  EnsureApplication();
  TLEDLabel led;
  EXPECT_EQ(led.Color(), lcGreen) << "default colour";
  EXPECT_FALSE(led.Lit());
  const struct {
    int32_t value;
    TLEDColor color;
  } cases[] = {{0, lcRed}, {1, lcGreen}, {2, lcYellow}, {-1, lcRed}, {7, lcRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Before each case the colour is set to one other than the expected result, so a SetColorValue
    // that changed nothing would fail.
    led.SetColorValue(lcYellow == c.color ? lcGreen : lcYellow);
    led.SetColorValue(c.value);
    EXPECT_EQ(led.Color(), c.color);
    // ColorValue reads back the enumeration's value, not the number given, so -1 and 7 are not
    // returned as passed.
    EXPECT_EQ(led.ColorValue(), static_cast<int32_t>(c.color));
  }
}

TEST(TLEDLabel, LitLampIsBrighterThanUnlitAndCaptionIsDrawn) {
  EnsureApplication();
  TLEDLabel led;
  led.SetColor(lcRed);
  const QColor dark = led.LampColor();
  led.SetLit(true);
  const QColor bright = led.LampColor();
  // The lit colour must have a higher HSV value than the unlit one of the same colour.
  EXPECT_GT(bright.value(), dark.value());
  EXPECT_GT(bright.red(), bright.green()) << "a lit red lamp is red";

  led.SetCaption("Connected.");
  EXPECT_EQ(led.Caption(), "Connected.");
  // The caption serves as the widget's accessible name.
  EXPECT_EQ(led.accessibleName(), QStringLiteral("Connected."));
  // Screen readers read the lamp as the indicator's checked state.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&led);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Indicator);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Connected."));
  EXPECT_TRUE(accessible->state().checked);
  led.SetLit(false);
  EXPECT_FALSE(accessible->state().checked);
  led.SetLit(true);
  // The width is measured while lit and with a caption, then compared after the caption is
  // cleared.
  const int withText = led.sizeHint().width();
  led.SetCaption("");
  EXPECT_LT(led.sizeHint().width(), withText) << "the caption takes room";

  // The lamp itself is painted in its colour.
  led.SetCaption("x");
  led.resize(led.sizeHint());
  QImage image(led.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  led.render(&image);
  // The sample is taken near the left edge at mid-height, where the lamp is drawn ahead of the
  // one-letter caption, and it must be red.
  const QColor centre = image.pixelColor(1 + 6, led.height() / 2);
  EXPECT_GT(centre.red(), 150);
  EXPECT_LT(centre.green(), 80);
}

}  // namespace
