// TLEDButton: a push button with a lamp, as operator panels use it to show and switch one LED
// of a node.
//
// The button is on or off; its lamp (drawn like TLED's, led.h) is lit while it is on. The
// button toggles itself: a click by the user inverts the state first and then raises Clicked
// (state_button.h), so a handler reads the new state with On(). SetOn changes the state
// without raising Clicked.
//
// The caption (for example "0" … "7", or none) stands beside the lamp. Screen readers meet a
// checkable push button whose checked state is On(), named by the caption unless the window
// gives another name. User-interface thread only.
#pragma once

#include "host/components/led.h"
#include "host/components/state_button.h"

class CVCOMPONENTS_EXPORT TLEDButton : public TStateButton {
  Q_OBJECT
public:
  // An off button with a red lamp and no caption.
  explicit TLEDButton(QWidget* parent = nullptr);
  ~TLEDButton() override;

  bool On() const { return isChecked(); }
  void SetOn(bool on) { setChecked(on); }

  TLEDColor Color() const noexcept { return FColor; }
  void SetColor(TLEDColor color);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TLEDColor FColor = lcRed;
};
