/*
 * Adds a caption to the LED. The lamp is painted one pixel from the left edge and the text follows
 * after a fixed gap, both centred vertically.
 */
#include "host/components/led_label.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kGap = 6;
}  // namespace

TLEDLabel::TLEDLabel(QWidget* parent) : TLED(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

TLEDLabel::~TLEDLabel() = default;

void TLEDLabel::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  // Screen readers read the caption as the component's name.
  setAccessibleName(QString::fromStdString(caption));
  // Layouts must ask again for the size hint, because it depends on the caption's width.
  updateGeometry();
  update();
}

QSize TLEDLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(QString::fromStdString(FCaption));
  // One pixel of margin on each side as in TLED, plus gap and text width; the height is the taller
  // of lamp and text.
  return QSize(kLampSize + kGap + textWidth + 2, std::max(kLampSize, metrics.height()) + 2);
}

// The minimum ignores the caption, so a layout may shrink the label to the bare lamp and clip the
// text.
QSize TLEDLabel::minimumSizeHint() const { return QSize(kLampSize + 2, kLampSize + 2); }

void TLEDLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintLamp(painter, 1);
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect textRect(kLampSize + kGap, 0, width() - kLampSize - kGap, height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(FCaption));
}
