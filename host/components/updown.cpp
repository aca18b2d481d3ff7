/*
 * Implements TUpDown as two auto-repeating arrow buttons in a margin-free column that step the
 * value of an associated TIntEdit, together with its accessible spin-box interface. Associate
 * installs an event filter on the edit, so that plain Up and Down keys step. It also turns the
 * edit's ValueChanged into an accessibility value-change event. Buttons, keys and accessible
 * actions all end in Step, which checks MayStep, commits typed text, then sets the edit's value
 * from StepIntValue. The accessible interface reads position, range and increment from the widget
 * on each call.
 */
#include "host/components/updown.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "host/components/int_edit.h"
#include "host/components/int_text.h"
#include "util/form_helpers.h"

namespace {

// Accessible names of the two buttons.
constexpr const char* kUpName = "Up";
constexpr const char* kDownName = "Down";

// Screen readers meet a spin box whose value is the edit's and which they can step.
class TUpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit TUpDownAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The value interface is this same object, so the cast hands back this, seen as a
    // QAccessibleValueInterface.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(UpDown()->GetPosition());
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override { return UpDown()->GetPosition(); }
  void setCurrentValue(const QVariant& value) override {
    TUpDown* upDown = UpDown();
    TIntEdit* edit = upDown->GetAssociate();
    // The same conditions as MayStep: without an enabled, writable edit the value is left as it
    // is.
    if (edit == nullptr || !upDown->isEnabled() || !edit->isEnabled() || edit->isReadOnly()) return;
    // The ends are sorted, so a range set the wrong way round, for example min 100 and max 0,
    // still clamps into 0..100.
    const int32_t low = std::min(upDown->GetMin(), upDown->GetMax());
    const int32_t high = std::max(upDown->GetMin(), upDown->GetMax());
    // A QVariant that does not convert to an int gives 0, which is then clamped like any other
    // value.
    edit->SetValue(std::clamp(value.toInt(), low, high));
  }
  QVariant maximumValue() const override { return std::max(UpDown()->GetMin(), UpDown()->GetMax()); }
  QVariant minimumValue() const override { return std::min(UpDown()->GetMin(), UpDown()->GetMax()); }
  QVariant minimumStepSize() const override { return UpDown()->GetIncrement(); }

  QStringList actionNames() const override {
    // The base actions come first, followed by increase and decrease.
    return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
  }
  void doAction(const QString& name) override {
    if (name == increaseAction())
      UpDown()->StepUp();
    else if (name == decreaseAction())
      UpDown()->StepDown();
    else
      QAccessibleWidget::doAction(name);
  }

private:
  TUpDown* UpDown() const { return static_cast<TUpDown*>(widget()); }
};

QAccessibleInterface* UpDownAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TUpDown") && object != nullptr && object->isWidgetType())
    return new TUpDownAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

QToolButton* NewArrow(QWidget* parent, Qt::ArrowType arrow, const char* accessibleName, const char* name) {
  auto* button = Utils::Forms::Named(new QToolButton(parent), name);
  button->setArrowType(arrow);
  button->setAccessibleName(QString::fromUtf8(accessibleName));
  // While a button is held, auto-repeat emits clicked again and again, and each emission is one
  // step.
  button->setAutoRepeat(true);
  // The focus stays in the edit, where typing and the Up and Down keys go on.
  button->setFocusPolicy(Qt::NoFocus);
  // The pair is as high as the edit beside it, so each button takes half of that.
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  button->setMinimumSize(8, 6);
  return button;
}

}  // namespace

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = (QAccessible::installFactory(UpDownAccessibleFactory), true);
  (void)factoryInstalled;
  FUpButton = NewArrow(this, Qt::UpArrow, kUpName, "UpButton");
  FDownButton = NewArrow(this, Qt::DownArrow, kDownName, "DownButton");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FUpButton);
  layout->addWidget(FDownButton);
  connect(FUpButton, &QToolButton::clicked, this, [this] { StepUp(); });
  connect(FDownButton, &QToolButton::clicked, this, [this] { StepDown(); });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

TUpDown::~TUpDown() = default;

void TUpDown::Associate(TIntEdit* edit) {
  // Associating the same edit again returns early, so that the filter and the connection are not
  // doubled.
  if (edit == FEdit) return;
  if (FEdit != nullptr) FEdit->removeEventFilter(this);
  // Drops the old edit's ValueChanged connection before a new edit is taken.
  disconnect(FEditValue);
  FEdit = edit;
  if (edit == nullptr) return;
  edit->installEventFilter(this);
  // The connection's context is this up-down, so the connection also ends when the up-down is
  // destroyed.
  FEditValue = connect(edit, &TIntEdit::ValueChanged, this, [this](int32_t value) {
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
  });
  updateGeometry();
}

// An increment of 0 or -5 becomes 1.
void TUpDown::SetIncrement(int32_t increment) { FIncrement = std::max(int32_t{1}, increment); }

int32_t TUpDown::GetPosition() const noexcept { return FEdit != nullptr ? FEdit->Value() : 0; }

bool TUpDown::StepUp() { return Step(true); }

bool TUpDown::StepDown() { return Step(false); }

bool TUpDown::MayStep() const {
  return FEdit != nullptr && isEnabled() && FEdit->isEnabled() && !FEdit->isReadOnly();
}

bool TUpDown::Step(bool up) {
  if (!MayStep()) return false;
  // A step goes from what the user sees: typed text is accepted first.
  if (!FEdit->Commit() || FEdit == nullptr) return false;
  const int32_t before = FEdit->Value();
  // For example, with value 98, range 0..100, increment 5, stepping up and no wrap, the value
  // stops at the end, 100.
  FEdit->SetValue(StepIntValue(before, FMin, FMax, FIncrement, up, FWrap));
  // True only if the value really moved; at an end without wrap, a step returns false.
  return FEdit != nullptr && FEdit->Value() != before;
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  // The type goes first: while the edit is being destroyed its events still pass here, and
  // it must not be looked at as a TIntEdit any more.
  if (event->type() == QEvent::KeyPress && watched == FEdit) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is masked out, so the keypad's arrow keys count as plain, while Shift+Up
    // or Ctrl+Up go on to the edit.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      Step(key->key() == Qt::Key_Up);
      // The key is consumed, so the edit does not also handle it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QSize TUpDown::sizeHint() const {
  const int height = FEdit != nullptr ? FEdit->sizeHint().height() : 22;
  // Twice as high as wide, at least 16 wide; without an edit the height is 22, 22 * 2 / 3 = 14, so
  // the width becomes 16.
  return QSize(std::max(16, height * 2 / 3), height);
}
