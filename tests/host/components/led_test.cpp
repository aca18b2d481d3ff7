// TLED: the caption-less lamp a filter window lights, read by screen readers as an indicator.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>

#include "host/components/led.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

TEST(TLED, StateIsDrawnAndReadAsChecked) {
  EnsureApplication();
  TLED led;
  // TLED has no caption, so the name comes only from setAccessibleName and must reach screen
  // readers unchanged.
  led.setAccessibleName(QStringLiteral("RXF0"));
  led.resize(led.sizeHint());
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&led);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Indicator);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("RXF0"));
  const struct {
    bool state;
    int minGreen, maxGreen;  // of the lamp's centre pixel
  } cases[] = {{true, 150, 255}, {false, 0, 100}, {true, 150, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    led.SetState(c.state);
    EXPECT_EQ(led.GetState(), c.state);
    EXPECT_EQ(accessible->state().checked, c.state);
    EXPECT_TRUE(accessible->state().checkable);
    QImage image(led.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    led.render(&image);
    // Only the centre pixel is checked: its green channel tells on from off, and its red stays low
    // in both states.
    const QColor centre = image.pixelColor(led.width() / 2, led.height() / 2);
    EXPECT_GE(centre.green(), c.minGreen);
    EXPECT_LE(centre.green(), c.maxGreen);
    EXPECT_LT(centre.red(), 80) << "a green lamp";
  }
}

}  // namespace
