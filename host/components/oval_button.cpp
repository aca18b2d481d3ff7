#include "host/components/oval_button.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

// Room around the caption inside the oval.
constexpr int kPaddingX = 12;
constexpr int kPaddingY = 5;

}  // namespace

TOvalButton::TOvalButton(QWidget* parent) : TStateButton(bkHeld, parent) {}

TOvalButton::~TOvalButton() = default;

QSize TOvalButton::sizeHint() const {
  const QFontMetrics metrics(font());
  const int height = metrics.height() + 2 * kPaddingY;
  // An oval at least as wide as it is high, so that a short caption still gets a round button.
  const int width = std::max(height, metrics.horizontalAdvance(text()) + 2 * kPaddingX);
  return QSize(width, height);
}

void TOvalButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool held = isChecked() || isDown();
  // The faces come from the active palette: a disabled button is a display and must still show
  // plainly whether it is held.
  const QColor face = palette().color(QPalette::Active, held ? QPalette::Dark : QPalette::Button);
  const QRectF oval = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // Light from the top left: a released button bulges out, a held one is pressed in.
  QLinearGradient shade(oval.topLeft(), oval.bottomRight());
  shade.setColorAt(0, held ? face.darker(130) : face.lighter(130));
  shade.setColorAt(1, held ? face.lighter(115) : face.darker(130));
  painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Shadow), 1));
  painter.setBrush(shade);
  painter.drawEllipse(oval);
  if (text().isEmpty()) return;
  const QRect textRect = held ? rect().translated(1, 1) : rect();
  // The caption too: greyed out, the name of a node's button would be hard to read.
  painter.setPen(palette().color(QPalette::Active, held ? QPalette::BrightText : QPalette::ButtonText));
  painter.drawText(textRect, Qt::AlignCenter, text());
}
