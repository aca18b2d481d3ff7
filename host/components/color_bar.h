// TColorBar: a position within a range, drawn as a bar filled in one colour from the left
// (a bus-load display, for example).
//
// Min, Max and Position are kept as integers. The position always lies in the range: setting
// it, or changing the range, clamps it. A range with Max < Min is empty: the position is Min
// and nothing is filled; Min and Max still read back as given, so that a caller may set them
// in either order. User-interface thread only.
//
// The bar is a QProgressBar underneath, so screen readers meet a progress bar with the value
// interface (minimum, maximum and current value) that Qt provides for it; its own text is
// hidden and it paints itself.
#pragma once

#include <QColor>
#include <QProgressBar>

#include <cstdint>

#include "host/components/cvcomponents_export.h"

class CVCOMPONENTS_EXPORT TColorBar : public QProgressBar {
  Q_OBJECT
public:
  // Range 0 to 100, position 0, a dark blue bar.
  explicit TColorBar(QWidget* parent = nullptr);
  ~TColorBar() override;

  int32_t Min() const noexcept { return FMin; }
  void SetMin(int32_t min);
  int32_t Max() const noexcept { return FMax; }
  void SetMax(int32_t max);
  void SetRange(int32_t min, int32_t max);

  int32_t Position() const noexcept { return FPosition; }
  void SetPosition(int32_t position);

  QColor Color() const { return FColor; }
  void SetColor(const QColor& color);

  // Pixels of the inner width the bar fills now.
  int32_t FilledWidth() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void Apply();

  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
  QColor FColor;
};
