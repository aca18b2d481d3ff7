// TOvalButton: it shows the pressed state code gives it, the user's clicks never change that
// state, and screen readers read it as pressed and checked.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QTest>

#include "host/components/oval_button.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

TEST(TOvalButton, ShowsThePressedStateItIsGivenAndTheUserCannotChangeIt) {
  EnsureApplication();
  TOvalButton button;
  button.SetCaption("Btn0");
  button.resize(button.sizeHint());
  button.show();
  int clicks = 0;
  QObject::connect(&button, &TOvalButton::Clicked, [&] { ++clicks; });
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Btn0"));
  // Renders the current state onto white and samples near the top centre. Lightness alone tells
  // pressed from released.
  const auto faceLightness = [&button] {
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    button.render(&image);
    // Inside the oval, above the caption.
    return image.pixelColor(button.width() / 2, 4).lightness();
  };
  // The released reference is measured while the button is enabled. Later samples are taken
  // disabled, so a released button must look the same when disabled.
  const int released = faceLightness();

  enum TAction { Press, Release, ClickEnabled, ClickDisabled };
  const struct {
    const char* name;
    TAction action;
    bool pressed;
    int clicks;
  } cases[] = {
      {"pressed by code", Press, true, 0},
      {"a click on an enabled button leaves it pressed", ClickEnabled, true, 1},
      {"released by code", Release, false, 0},
      {"a click on an enabled button leaves it released", ClickEnabled, false, 1},
      {"a disabled button ignores clicks", ClickDisabled, false, 0},
  };
  // The cases share one button and run in order. A click on an enabled button emits Clicked but
  // keeps whatever pressed state code last set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clicks = 0;
    button.setEnabled(c.action != ClickDisabled);
    if (c.action == Press) button.SetPressed(true);
    if (c.action == Release) button.SetPressed(false);
    if (c.action == ClickEnabled || c.action == ClickDisabled) QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.Pressed(), c.pressed);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(accessible->state().pressed, c.pressed);
    // Screen readers get the pressed state both as pressed and as checked.
    EXPECT_EQ(accessible->state().checked, c.pressed);
    // Disabling before each sample tests the disabled look. The next case re-enables the button
    // before acting, except the disabled-click case.
    button.setEnabled(false);
    if (c.pressed) {
      // A pressed face must be more than 20 lightness steps darker than the released reference.
      EXPECT_LT(faceLightness(), released - 20) << "a disabled button still shows it is held";
    } else {
      EXPECT_EQ(faceLightness(), released);
    }
  }
}

}  // namespace
