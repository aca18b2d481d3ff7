// TAnalogMeter: a round gauge whose needle shows a value from 0 to a maximum (a potentiometer
// or a PWM intensity reported by a node), with a caption above and the value as text under
// the needle.
//
// Value and Maximum are integers. The value always lies in 0..Maximum: setting it, or lowering
// the maximum, clamps it; a maximum below 0 counts as 0. The needle turns through a half
// circle, from the left end (0) to the right end (Maximum).
//
// Clickable (off by default): the user's click on the meter, or Space and Return while it has
// the focus, raises Clicked (a window may fetch a new value then). A meter that is not
// clickable takes no focus and raises nothing.
//
// Screen readers meet a progress bar named by the caption (unless the window gives another
// name), with the value interface (minimum 0, Maximum, Value) and the value as its text; value
// changes are announced. A clickable meter offers the press action. User-interface thread only.
#pragma once

#include <QLine>
#include <QWidget>

#include <cstdint>
#include <string>

#include "host/components/cvcomponents_export.h"

class CVCOMPONENTS_EXPORT TAnalogMeter : public QWidget {
  Q_OBJECT
public:
  // Maximum 100, value 0, no caption, not clickable.
  explicit TAnalogMeter(QWidget* parent = nullptr);
  ~TAnalogMeter() override;

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& caption);

  int32_t Maximum() const noexcept { return FMaximum; }
  void SetMaximum(int32_t maximum);

  int32_t Value() const noexcept { return FValue; }
  void SetValue(int32_t value);
  // The text shown under the needle: Value in decimal.
  std::string ValueText() const { return std::to_string(FValue); }

  bool Clickable() const noexcept { return FClickable; }
  void SetClickable(bool clickable);

  // The needle in the meter's coordinates, from its pivot to its tip.
  QLine Needle() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  // The user clicked the clickable meter.
  void Clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Stores `value` clamped into the range and announces a change.
  void Store(int32_t value);
  // Where the dial's half circle lies: its pivot and its radius.
  struct TDial {
    QPoint Pivot;
    int Radius = 0;
  };
  TDial Dial() const;
  // The size that gives the half circle `radius` (or more, for wide numbers) and every text.
  QSize SizeFor(int radius) const;
  // Width of the widest number shown (the scale's end and the value).
  int TextWidth() const;

  std::string FCaption;
  int32_t FMaximum = 100;
  int32_t FValue = 0;
  bool FClickable = false;
  // A click counts only when the button went down on the meter as well.
  bool FPressedHere = false;
};
