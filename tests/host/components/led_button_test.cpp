// TLEDButton: the user's click toggles the button before Clicked, code does not raise Clicked,
// the lamp follows the state, and screen readers read a toggle button.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QTest>

#include <vector>

#include "host/components/led_button.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

// Pixels of a lit red lamp in the button as drawn now.
int LitRedPixels(TLEDButton& button) {
  // The button is drawn onto white, and only pixels that are strongly red with little green and
  // blue are counted, so reddish edges or the caption add little.
  QImage image(button.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  button.render(&image);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.red() > 180 && pixel.green() < 60 && pixel.blue() < 60) ++count;
    }
  return count;
}

TEST(TLEDButton, UserTogglesItBeforeClickedAndScreenReadersReadTheState) {
  EnsureApplication();
  TLEDButton button;
  button.SetCaption("3");
  // The button is sized to its hint and shown before QTest sends it mouse and key events.
  button.resize(button.sizeHint());
  button.show();
  std::vector<bool> seenInClicked;
  // The handler records On() at the moment Clicked fires; that is how the test proves the state
  // toggles before the signal.
  QObject::connect(&button, &TLEDButton::Clicked, [&] { seenInClicked.push_back(button.On()); });
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("3"));
  // The action interface is checked here because the ScreenReader case calls it without a further
  // check.
  ASSERT_NE(accessible->actionInterface(), nullptr);

  enum TAction { Mouse, Space, ScreenReader, SetOn, SetOff, MouseWhileDisabled };
  const struct {
    const char* name;
    TAction action;
    bool on;
    int clicks;
  } cases[] = {
      {"a click turns it on", Mouse, true, 1},
      {"a second click turns it off", Mouse, false, 1},
      {"Space toggles", Space, true, 1},
      {"the accessible action toggles", ScreenReader, false, 1},
      {"SetOn raises no Clicked", SetOn, true, 0},
      {"a disabled button ignores the user", MouseWhileDisabled, true, 0},
      {"SetOn(false)", SetOff, false, 0},
  };
  // All cases share one button and run in order, each starting from the previous state. The states
  // go off to on, off, on, off; SetOn then turns it on, the disabled click leaves it on, and
  // SetOn(false) turns it off.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seenInClicked.clear();
    // Each case re-enables the button except the disabled one, so the disabled state does not
    // carry over into SetOff.
    button.setEnabled(c.action != MouseWhileDisabled);
    switch (c.action) {
      case Mouse:
      case MouseWhileDisabled: QTest::mouseClick(&button, Qt::LeftButton); break;
      case Space: QTest::keyClick(&button, Qt::Key_Space); break;
      case ScreenReader: accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction()); break;
      case SetOn: button.SetOn(true); break;
      case SetOff: button.SetOn(false); break;
    }
    EXPECT_EQ(button.On(), c.on);
    // This is an ASSERT so that seenInClicked[0] is never read when the signal did not fire.
    ASSERT_EQ(static_cast<int>(seenInClicked.size()), c.clicks);
    if (c.clicks > 0) {
      EXPECT_EQ(seenInClicked[0], c.on) << "Clicked sees the new state";
    }
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_EQ(accessible->state().checked, c.on);
    // More than 20 strongly red pixels counts as lit, which must match On() after every kind of
    // change, including those made by code.
    EXPECT_EQ(LitRedPixels(button) > 20, c.on) << "the lamp is lit exactly while on";
  }
}

}  // namespace
