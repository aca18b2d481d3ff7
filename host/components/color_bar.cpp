#include "host/components/color_bar.h"

#include <QPainter>

#include <algorithm>

#include "host/components/int_text.h"

namespace {
constexpr int kFrame = 1;
}  // namespace

TColorBar::TColorBar(QWidget* parent) : QProgressBar(parent), FColor(0, 0, 160) {
  setTextVisible(false);
  Apply();
}

TColorBar::~TColorBar() = default;

void TColorBar::SetMin(int32_t min) { SetRange(min, FMax); }

void TColorBar::SetMax(int32_t max) { SetRange(FMin, max); }

void TColorBar::SetRange(int32_t min, int32_t max) {
  FMin = min;
  FMax = max;
  Apply();
}

void TColorBar::SetPosition(int32_t position) {
  FPosition = position;
  Apply();
}

void TColorBar::SetColor(const QColor& color) {
  if (color == FColor) return;
  FColor = color;
  update();
}

void TColorBar::Apply() {
  const int32_t high = std::max(FMin, FMax);
  FPosition = std::clamp(FPosition, FMin, high);
  // QProgressBar ignores a value outside its range and resets itself when the range moves
  // away from the value, so the range goes first and the clamped value after it. Its value
  // interface then reports exactly Min, the effective Max and Position.
  setRange(FMin, high);
  setValue(FPosition);
  update();
}

int32_t TColorBar::FilledWidth() const {
  return BarFillExtent(FMin, FMax, FPosition, std::max(0, width() - 2 * kFrame));
}

QSize TColorBar::sizeHint() const { return QSize(120, 16); }

void TColorBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inner = rect().adjusted(kFrame, kFrame, -kFrame, -kFrame);
  painter.fillRect(rect(), palette().color(QPalette::Dark));
  painter.fillRect(inner, palette().color(QPalette::Base));
  painter.fillRect(QRect(inner.left(), inner.top(), FilledWidth(), inner.height()), FColor);
}
