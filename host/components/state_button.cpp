/*
 * Implements TStateButton and makes it visible to screen readers through an accessible interface
 * handed out by a factory. The constructor installs that factory once per process, makes the
 * button checkable and forwards QAbstractButton::clicked as Clicked, so the checked state has
 * already moved when Clicked is raised. The accessible interface keeps no state of its own: it
 * reads the button's kind, caption and checked state each time it is asked.
 */
#include "host/components/state_button.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class TStateButtonAccessible : public QAccessibleWidget {
public:
  explicit TStateButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Button()->isChecked();
    // Only a bkHeld button reports pressed, and only while it is checked; a bkToggle button never
    // reports pressed.
    state.pressed = Button()->Kind() == TStateButton::bkHeld && Button()->isChecked();
    return state;
  }

  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    // The caption is used only when no accessible name is set, and every '&' is removed, so "&Run"
    // reads "Run".
    if (t == QAccessible::Name && text.isEmpty()) text = Button()->text().remove(QLatin1Char('&'));
    return text;
  }

  QStringList actionNames() const override { return QStringList(Action()) << QAccessibleWidget::actionNames(); }

  void doAction(const QString& name) override {
    if (name != Action()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    // click() takes the same path as the user's click, so Clicked is raised; a disabled button
    // ignores the action.
    if (Button()->isEnabled()) Button()->click();
  }

private:
  TStateButton* Button() const { return static_cast<TStateButton*>(widget()); }
  QString Action() const { return Button()->Kind() == TStateButton::bkToggle ? toggleAction() : pressAction(); }
};

// The factory is asked for every class of a widget's chain, so answering "TStateButton" serves
// TLEDButton and TOvalButton.
QAccessibleInterface* StateButtonAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TStateButton") && object != nullptr && object->isWidgetType())
    return new TStateButtonAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

TStateButton::TStateButton(TKind kind, QWidget* parent) : QAbstractButton(parent), FKind(kind) {
  // The static's initializer runs once, so only the first button constructed installs the factory.
  static const bool factoryInstalled = (QAccessible::installFactory(StateButtonAccessibleFactory), true);
  (void)factoryInstalled;
  setCheckable(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // QAbstractButton moves the checked state on before it emits clicked.
  connect(this, &QAbstractButton::clicked, this, [this] { emit Clicked(); });
}

TStateButton::~TStateButton() = default;

void TStateButton::SetCaption(const std::string& caption) {
  setText(QString::fromStdString(caption));
  updateGeometry();
}
