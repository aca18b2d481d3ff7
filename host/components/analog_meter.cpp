/*
 * TAnalogMeter draws a half-circle gauge: the caption on top, a face with ticks, a needle from the
 * pivot, and a line under it with 0, the maximum and the value. Dial works out the pivot and
 * radius from the widget's size and font, and both paintEvent and Needle read it, so the drawn
 * needle and the reported one agree. SizeFor gives the size hints from a radius. Store is the one
 * place the value changes: it clamps, tells screen readers and repaints. A click is a left press
 * and release both on the meter; keys and the accessible press action raise the same Clicked.
 */
#include "host/components/analog_meter.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/components/int_text.h"

namespace {

// kMargin surrounds the whole meter; kGap separates the caption from the half circle and the pivot
// from the line of numbers.
constexpr int kMargin = 2;
constexpr int kGap = 3;
// The radius sizeHint asks for, and the least that still reads.
constexpr int kPreferredRadius = 45;
constexpr int kLeastRadius = 24;
// Steps of the needle over the half circle; finer than a pixel at any radius a window uses.
constexpr int32_t kNeedleSteps = 1800;

// Screen readers meet a progress bar that reads the meter's value; a clickable meter can be
// pressed.
class TAnalogMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  // Screen readers are given a progress-bar role, which matches a value that is shown but not set
  // by the user.
  explicit TAnalogMeterAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

  // The class implements the value interface itself, so it hands out itself for that type and
  // leaves every other type to the widget base.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The value text is ValueText, the decimal value. The caption serves as the name only when the
  // base returns an empty name, so a name set with setAccessibleName wins.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::fromStdString(Meter()->ValueText());
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = QString::fromStdString(Meter()->Caption());
    return text;
  }

  QVariant currentValue() const override { return Meter()->Value(); }
  // The meter shows what it is given; a screen reader cannot move the needle.
  void setCurrentValue(const QVariant&) override {}
  // The minimum is fixed at 0 because Store clamps every value into 0..Maximum.
  QVariant maximumValue() const override { return Meter()->Maximum(); }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

  // The press action is put first in the list, and only while the meter is clickable.
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (Meter()->Clickable()) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    // A press on a meter that is not clickable or is disabled does nothing.
    if (Meter()->Clickable() && Meter()->isEnabled()) emit Meter()->Clicked();
  }

private:
  // The static_cast holds because the factory creates this interface only for objects reported as
  // TAnalogMeter.
  TAnalogMeter* Meter() const { return static_cast<TAnalogMeter*>(widget()); }
};

// For every other class the factory returns nullptr, which leaves the object to other factories or
// Qt's own interfaces.
QAccessibleInterface* AnalogMeterAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TAnalogMeter") && object != nullptr && object->isWidgetType())
    return new TAnalogMeterAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TAnalogMeter::TAnalogMeter(QWidget* parent) : QWidget(parent) {
  // A function-local static is initialised once, on the first meter built; the comma expression
  // installs the factory and yields true, so later meters skip the install.
  static const bool factoryInstalled = (QAccessible::installFactory(AnalogMeterAccessibleFactory), true);
  (void)factoryInstalled;
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // This applies the off state's focus policy and cursor, so a new meter takes no focus.
  SetClickable(false);
}

TAnalogMeter::~TAnalogMeter() = default;

// The caption's width enters SizeFor, so a new caption changes the size hint as well as the
// picture.
void TAnalogMeter::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  updateGeometry();
  update();
}

// A maximum below 0 becomes 0. The digits of the maximum set TextWidth and so the size hint. Store
// re-clamps the old value: value 80 with a new maximum of 50 becomes 50 and is announced.
void TAnalogMeter::SetMaximum(int32_t maximum) {
  FMaximum = std::max(int32_t{0}, maximum);
  updateGeometry();
  Store(FValue);
  update();
}

void TAnalogMeter::SetValue(int32_t value) { Store(value); }

void TAnalogMeter::Store(int32_t value) {
  value = std::clamp(value, int32_t{0}, FMaximum);
  // Once clamped, a value equal to the current one sends no accessibility event and causes no
  // repaint.
  if (value == FValue) return;
  FValue = value;
  QAccessibleValueChangeEvent event(this, FValue);
  QAccessible::updateAccessibility(&event);
  update();
}

void TAnalogMeter::SetClickable(bool clickable) {
  FClickable = clickable;
  setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
  if (clickable)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

int TAnalogMeter::TextWidth() const {
  const QFontMetrics metrics(font());
  // Digits of the maximum, which no value exceeds, in the font's widest digit.
  const QString digits(static_cast<qsizetype>(std::to_string(FMaximum).size()), QLatin1Char('8'));
  // For a maximum of 1000, "8888" is measured against "1000" and the wider one is used.
  return std::max(metrics.horizontalAdvance(digits), metrics.horizontalAdvance(QString::number(FMaximum)));
}

TAnalogMeter::TDial TAnalogMeter::Dial() const {
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  // The half circle sits between the caption and the line of numbers under the pivot; the
  // numbers at its ends stick out by half their width on either side.
  const int byWidth = (width() - 2 * kMargin - TextWidth()) / 2;
  const int byHeight = height() - 2 * kMargin - 2 * line - 2 * kGap;
  TDial dial;
  // The radius never drops below 1, so a very small widget still gives Needle and the painter a
  // real circle.
  dial.Radius = std::max(1, std::min(byWidth, byHeight));
  const int spare = std::max(0, byHeight - dial.Radius);
  // When the width limits the radius, the spare height is split evenly above and below the dial,
  // so it stays centred vertically as well as horizontally.
  dial.Pivot = QPoint(width() / 2, kMargin + line + kGap + spare / 2 + dial.Radius);
  return dial;
}

QLine TAnalogMeter::Needle() const {
  const TDial dial = Dial();
  // The value is mapped onto 1800 integer steps and then to a fraction 0..1. Value 25 of 100 gives
  // 450/1800 = 0.25, so angle = 0.75π and the needle points up and to the left. A maximum of 0
  // gives 0, the left end.
  const double turned = BarFillExtent(0, FMaximum, FValue, kNeedleSteps) / static_cast<double>(kNeedleSteps);
  const double angle = std::numbers::pi * (1.0 - turned);
  // The needle stops 4 pixels short of the rim, where the short ticks begin.
  const double length = std::max(1, dial.Radius - 4);
  // Screen y grows downward, so the sine is subtracted to send the needle up.
  const QPoint tip(dial.Pivot.x() + static_cast<int>(std::lround(length * std::cos(angle))),
                   dial.Pivot.y() - static_cast<int>(std::lround(length * std::sin(angle))));
  return QLine(dial.Pivot, tip);
}

QSize TAnalogMeter::SizeFor(int radius) const {
  const QFontMetrics metrics(font());
  // The number under the pivot must not run into those at the ends.
  radius = std::max(radius, TextWidth() + kGap);
  // Twice the radius plus TextWidth leaves half an end number outside each end of the half circle;
  // a wider caption sets the width instead.
  const int width = std::max(metrics.horizontalAdvance(QString::fromStdString(FCaption)), 2 * radius + TextWidth());
  // The height mirrors byHeight in Dial, so a meter at exactly this size gets back the same
  // radius.
  return QSize(width + 2 * kMargin, radius + 2 * metrics.height() + 2 * kGap + 2 * kMargin);
}

QSize TAnalogMeter::sizeHint() const { return SizeFor(kPreferredRadius); }

QSize TAnalogMeter::minimumSizeHint() const { return SizeFor(kLeastRadius); }

void TAnalogMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  const TDial dial = Dial();
  const QPoint pivot = dial.Pivot;
  const int radius = dial.Radius;

  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(0, kMargin, width(), line), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(FCaption));

  // The path starts at the pivot and arcs counter-clockwise from 0 to 180 degrees over the top,
  // and closing it returns to the pivot. The result is a filled half-disc with a straight base.
  const QRectF circle(pivot.x() - radius, pivot.y() - radius, 2.0 * radius, 2.0 * radius);
  QPainterPath face;
  face.moveTo(pivot);
  face.arcTo(circle, 0, 180);
  face.closeSubpath();
  painter.setPen(QPen(palette().color(QPalette::Dark), 1));
  painter.setBrush(palette().color(QPalette::Base));
  painter.drawPath(face);

  // Ticks every tenth of the scale, longer at its ends and its middle.
  painter.setPen(QPen(palette().color(QPalette::Text), 1));
  // Eleven ticks run from the left end (tick 0) to the right end (tick 10). Ticks 0, 5 and 10 are
  // 8 pixels long; the rest are 4.
  for (int tick = 0; tick <= 10; ++tick) {
    const double angle = std::numbers::pi * (1.0 - tick / 10.0);
    const double inner = radius - (tick % 5 == 0 ? 8.0 : 4.0);
    const QPointF direction(std::cos(angle), -std::sin(angle));
    painter.drawLine(QPointF(pivot) + direction * inner, QPointF(pivot) + direction * static_cast<double>(radius));
  }

  const QLine needle = Needle();
  painter.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(needle);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::Text));
  // The hub is drawn after the needle so that it covers the needle's root.
  painter.drawEllipse(QPointF(pivot), 3.0, 3.0);

  // The line under the pivot: the scale's ends under the half circle's ends, the value in the
  // middle.
  const QRect numbers(0, pivot.y() + kGap, width(), line);
  // The boxes for 0 and the maximum are 2*half wide and centred on the ends of the half circle;
  // the extra pixel keeps odd widths from clipping.
  const int half = TextWidth() / 2 + 1;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(pivot.x() - radius - half, numbers.top(), 2 * half, line), Qt::AlignCenter,
                   QStringLiteral("0"));
  painter.drawText(QRect(pivot.x() + radius - half, numbers.top(), 2 * half, line), Qt::AlignCenter,
                   QString::number(FMaximum));
  // The value box spans the diameter, centred under the pivot.
  painter.drawText(QRect(pivot.x() - radius, numbers.top(), 2 * radius, line), Qt::AlignCenter,
                   QString::fromStdString(ValueText()));
}

void TAnalogMeter::mousePressEvent(QMouseEvent* event) {
  // The flag is reset on every press, so a right press or a press on a meter that is not clickable
  // cannot leave a stale click.
  FPressedHere = FClickable && event->button() == Qt::LeftButton;
  // The press is taken, so that the release comes here too.
  if (FPressedHere)
    event->accept();
  else
    QWidget::mousePressEvent(event);
}

void TAnalogMeter::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press that began here and a left release inside the meter; releasing
  // outside cancels it. The flag is cleared on every release.
  const bool click = FPressedHere && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressedHere = false;
  if (!click) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  emit Clicked();
}

void TAnalogMeter::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Only an unmodified key counts: Shift+Space, for example, goes on to the base. Key_Enter is the
  // keypad key.
  if (FClickable && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    event->accept();
    emit Clicked();
    return;
  }
  QWidget::keyPressEvent(event);
}
