// TLEDLabel: a small round LED followed by a caption, as status displays use it.
//
// The LED has a colour value (lcRed, lcGreen, lcYellow — the numeric values 0, 1, 2 that
// stored settings and callers may pass as integers) and a lit flag; unlit it is drawn dark in
// its colour. The caption is the label's text. User-interface thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <string>

#include "host/components/cvcomponents_export.h"

enum TLEDColor : int32_t { lcRed = 0, lcGreen = 1, lcYellow = 2 };

class CVCOMPONENTS_EXPORT TLEDLabel : public QWidget {
  Q_OBJECT
public:
  // An unlit green LED without caption.
  explicit TLEDLabel(QWidget* parent = nullptr);
  ~TLEDLabel() override;

  TLEDColor Color() const noexcept { return FColor; }
  void SetColor(TLEDColor color);
  // Numeric colour value; values outside lcRed..lcYellow are taken as lcRed.
  int32_t ColorValue() const noexcept { return FColor; }
  void SetColorValue(int32_t value);

  bool Lit() const noexcept { return FLit; }
  void SetLit(bool lit);

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& caption);

  // The colour the LED is drawn with in its current state.
  QColor LampColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TLEDColor FColor = lcGreen;
  bool FLit = false;
  std::string FCaption;
};
