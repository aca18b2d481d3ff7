/*
 * Implements the LED without caption. Colour and lit state live in two fields; each setter returns
 * early when nothing changes and otherwise schedules a repaint. Painting goes through PaintLamp,
 * which places a kLampSize circle and takes its fill from LampColorOf, the same static helpers
 * other lamp components call. A change of state also posts an accessibility event for the checked
 * flag. The first LED constructed installs, once per process, an accessibility factory that
 * answers for the class name "TLED".
 */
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
    // The cast holds because the factory builds this interface only for objects whose class chain
    // includes TLED.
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
  // A function-local static runs its initializer once, so only the first LED installs the factory;
  // the comma expression just gives the static a value.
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
  // Any integer maps to one of the three colours; for example 5 or -1 become lcRed.
  SetColor(value == lcGreen ? lcGreen : value == lcYellow ? lcYellow : lcRed);
}

void TLED::SetState(bool lit) {
  if (lit == FLit) return;
  FLit = lit;
  // Only the checked flag is marked as changed, so screen readers re-read that one state.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  update();
}

QColor TLED::LampColor() const { return LampColorOf(FColor, FLit); }

QColor TLED::LampColorOf(TLEDColor color, bool lit) {
  QColor fill;
  switch (color) {
    case lcGreen: fill = QColor(0, 200, 0); break;
    case lcYellow: fill = QColor(230, 200, 0); break;
    case lcRed:
    default: fill = QColor(220, 0, 0); break;
  }
  // An unlit lamp keeps its hue at a third of the brightness, since darker(300) divides the value
  // by three.
  return lit ? fill : fill.darker(300);
}

void TLED::DrawLamp(QPainter& painter, QPoint topLeft, const QColor& fill, const QColor& rim) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(rim, 1));
  painter.setBrush(fill);
  painter.drawEllipse(QRect(topLeft, QSize(kLampSize, kLampSize)));
  painter.restore();
}

// One pixel of margin on each side of the lamp.
QSize TLED::sizeHint() const { return QSize(kLampSize + 2, kLampSize + 2); }

QSize TLED::minimumSizeHint() const { return sizeHint(); }

void TLED::PaintLamp(QPainter& painter, int left) const {
  // Integer division centres the lamp; for height 15 the top is (15 - 12) / 2 = 1, which leaves
  // the odd pixel below the lamp.
  DrawLamp(painter, QPoint(left, (height() - kLampSize) / 2), LampColor(), palette().color(QPalette::Dark));
}

void TLED::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintLamp(painter, (width() - kLampSize) / 2);
}
