// TLED: a small round LED without caption, as a filter's match lamp uses it; and the lamp that
// every LED component of this library draws.
//
// The LED has a colour value (lcRed, lcGreen, lcYellow — the numeric values 0, 1, 2 that stored
// settings and callers may pass as integers) and a state, lit or not; unlit it is drawn dark in
// its colour.
//
// Screen readers meet an indicator whose checked state is the lamp's state (a state change is
// announced); its name is the accessible name the window gives it. TLEDLabel (led_label.h) is a
// TLED with a caption and behaves the same way. User-interface thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

#include "host/components/cvcomponents_export.h"

enum TLEDColor : int32_t { lcRed = 0, lcGreen = 1, lcYellow = 2 };

class QPainter;

class CVCOMPONENTS_EXPORT TLED : public QWidget {
  Q_OBJECT
public:
  // An unlit green LED.
  explicit TLED(QWidget* parent = nullptr);
  ~TLED() override;

  TLEDColor Color() const noexcept { return FColor; }
  void SetColor(TLEDColor color);
  // Numeric colour value; values outside lcRed..lcYellow are taken as lcRed.
  int32_t ColorValue() const noexcept { return FColor; }
  void SetColorValue(int32_t value);

  // The lamp's state: true is lit.
  bool GetState() const noexcept { return FLit; }
  void SetState(bool lit);
  // The same state under the name status displays use.
  bool Lit() const noexcept { return FLit; }
  void SetLit(bool lit) { SetState(lit); }

  // The colour the lamp is drawn with in its current state.
  QColor LampColor() const;

  // Diameter of the lamp in pixels.
  static constexpr int kLampSize = 12;
  // The colour a lamp of `color` is drawn with, lit or not.
  static QColor LampColorOf(TLEDColor color, bool lit);
  // Draws a lamp of kLampSize filled with `fill`, its rim in `rim`, with its bounding square's
  // top left corner at `topLeft`. Other components with a lamp (TLEDButton) draw it with this.
  static void DrawLamp(QPainter& painter, QPoint topLeft, const QColor& fill, const QColor& rim);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  // Draws the lamp with its bounding square's left edge at `left`, centred vertically.
  void PaintLamp(QPainter& painter, int left) const;
  void paintEvent(QPaintEvent* event) override;

private:
  TLEDColor FColor = lcGreen;
  bool FLit = false;
};
