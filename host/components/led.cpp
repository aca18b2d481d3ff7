#include "host/components/led.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

// Screen readers meet an indicator whose checked state is the lamp. The factory is asked for
// every class of a widget's chain, so answering "TLED" serves TLEDLabel as well.
class TLEDAccessible : public QAccessibleWidget {
public:
  explicit TLEDAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Indicator) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = static_cast<const TLED*>(widget())->GetState();
    return state;
  }
};

QAccessibleInterface* LEDAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TLED") && object != nullptr && object->isWidgetType())
    return new TLEDAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TLED::TLED(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = (QAccessible::installFactory(LEDAccessibleFactory), true);
  (void)factoryInstalled;
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TLED::~TLED() = default;

void TLED::SetColor(TLEDColor color) {
  if (color == FColor) return;
  FColor = color;
  update();
}

void TLED::SetColorValue(int32_t value) {
  SetColor(value == lcGreen ? lcGreen : value == lcYellow ? lcYellow : lcRed);
}

void TLED::SetState(bool lit) {
  if (lit == FLit) return;
  FLit = lit;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  update();
}

QColor TLED::LampColor() const {
  QColor color;
  switch (FColor) {
    case lcGreen: color = QColor(0, 200, 0); break;
    case lcYellow: color = QColor(230, 200, 0); break;
    case lcRed:
    default: color = QColor(220, 0, 0); break;
  }
  return FLit ? color : color.darker(300);
}

QSize TLED::sizeHint() const { return QSize(kLampSize + 2, kLampSize + 2); }

QSize TLED::minimumSizeHint() const { return sizeHint(); }

void TLED::PaintLamp(QPainter& painter, int left) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Dark), 1));
  painter.setBrush(LampColor());
  painter.drawEllipse(QRect(left, (height() - kLampSize) / 2, kLampSize, kLampSize));
  painter.restore();
}

void TLED::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintLamp(painter, (width() - kLampSize) / 2);
}
