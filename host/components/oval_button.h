// TOvalButton: a round push button that shows whether a button somewhere else (on a node of
// the bus) is held down.
//
// Pressed is set by code (SetPressed) and drawn as an oval held down, in a darker face; the
// user's clicks never change it. An enabled button raises Clicked when the user clicks it
// (state_button.h); operator panels keep it disabled, as a display. The caption is drawn
// inside the oval.
//
// Screen readers meet a checkable push button whose checked and pressed states are Pressed(),
// named by the caption unless the window gives another name. User-interface thread only.
#pragma once

#include "host/components/state_button.h"

class CVCOMPONENTS_EXPORT TOvalButton : public TStateButton {
  Q_OBJECT
public:
  // A released button without caption.
  explicit TOvalButton(QWidget* parent = nullptr);
  ~TOvalButton() override;

  bool Pressed() const { return isChecked(); }
  void SetPressed(bool pressed) { setChecked(pressed); }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  // The pressed state is kept as the checked state, which a click must leave as it is.
  void nextCheckState() override {}
};
