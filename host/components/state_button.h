// TStateButton: what the library's buttons that show a state share (TLEDButton, TOvalButton):
// a checkable button with a caption, drawn by the subclass, whose state is its checked state,
// and which raises Clicked after the user's click (mouse, Space, or the accessible action;
// a disabled button ignores the user).
//
// Screen readers meet a checkable push button whose checked state is the button's state; a
// button of kind bkHeld (shown held down) reports that state as pressed as well. Its name is
// the accessible name the window gives, else the caption without its "&" mark. Its action,
// "Toggle" for bkToggle and "Press" for bkHeld, clicks it while it is enabled. State changes
// are announced. User-interface thread only.
#pragma once

#include <QAbstractButton>

#include <string>

#include "host/components/cvcomponents_export.h"

class CVCOMPONENTS_EXPORT TStateButton : public QAbstractButton {
  Q_OBJECT
public:
  enum TKind {
    bkToggle,  // the user's click inverts the state
    bkHeld,    // the state is set by code and shown as held down
  };

  ~TStateButton() override;

  TKind Kind() const noexcept { return FKind; }

  std::string Caption() const { return text().toStdString(); }
  void SetCaption(const std::string& caption);

  QSize minimumSizeHint() const override { return sizeHint(); }

signals:
  // After the user's click; a bkToggle button has inverted its state already.
  void Clicked();

protected:
  // Unchecked, without caption, of a fixed size.
  TStateButton(TKind kind, QWidget* parent);

private:
  TKind FKind;
};
