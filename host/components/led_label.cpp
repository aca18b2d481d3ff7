#include "host/components/led_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kLampSize = 12;
constexpr int kGap = 6;

// Screen readers meet an indicator named by the caption whose checked state is the lamp.
class TLEDLabelAccessible : public QAccessibleWidget {
public:
  explicit TLEDLabelAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Indicator) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = static_cast<const TLEDLabel*>(widget())->Lit();
    return state;
  }
};

QAccessibleInterface* LEDLabelAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TLEDLabel") && object != nullptr && object->isWidgetType())
    return new TLEDLabelAccessible(static_cast<QWidget*>(object));
  return nullptr;
}
}  // namespace

TLEDLabel::TLEDLabel(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = (QAccessible::installFactory(LEDLabelAccessibleFactory), true);
  (void)factoryInstalled;
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TLEDLabel::~TLEDLabel() = default;

void TLEDLabel::SetColor(TLEDColor color) {
  if (color == FColor) return;
  FColor = color;
  update();
}

void TLEDLabel::SetColorValue(int32_t value) {
  SetColor(value == lcGreen ? lcGreen : value == lcYellow ? lcYellow : lcRed);
}

void TLEDLabel::SetLit(bool lit) {
  if (lit == FLit) return;
  FLit = lit;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  update();
}

void TLEDLabel::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  // Screen readers read the caption as the component's name.
  setAccessibleName(QString::fromStdString(caption));
  updateGeometry();
  update();
}

QColor TLEDLabel::LampColor() const {
  QColor color;
  switch (FColor) {
    case lcGreen: color = QColor(0, 200, 0); break;
    case lcYellow: color = QColor(230, 200, 0); break;
    case lcRed:
    default: color = QColor(220, 0, 0); break;
  }
  return FLit ? color : color.darker(300);
}

QSize TLEDLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(QString::fromStdString(FCaption));
  return QSize(kLampSize + kGap + textWidth + 2, std::max(kLampSize, metrics.height()) + 2);
}

QSize TLEDLabel::minimumSizeHint() const { return QSize(kLampSize + 2, kLampSize + 2); }

void TLEDLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int top = (height() - kLampSize) / 2;
  painter.setPen(QPen(palette().color(QPalette::Dark), 1));
  painter.setBrush(LampColor());
  painter.drawEllipse(QRect(1, top, kLampSize, kLampSize));
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect textRect(kLampSize + kGap, 0, width() - kLampSize - kGap, height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(FCaption));
}
