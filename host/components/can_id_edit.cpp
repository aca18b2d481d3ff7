/*
 * TCANId_Edit adds two flags to an integer edit. Each setter that changes a flag goes through
 * StatesChanged, which reserves right margin for the tag, rewrites the accessible-name suffix,
 * repaints and emits OnChange. Value changes reach OnChange through the ValueChanged connection,
 * so one signal covers both. The shortcut keys are claimed during ShortcutOverride so that they
 * arrive in keyPressEvent. The context menu switches the flags through the same setters.
 */
#include "host/components/can_id_edit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <memory>

namespace {

// Texts of the identifier edit.
constexpr const char* kExtendedEntry = "&Extended";
constexpr const char* kRemoteEntry = "&Remote";
constexpr const char* kExtendedTag = "ext";
constexpr const char* kRemoteTag = "rtr";
constexpr const char* kExtendedNameSuffix = ", extended";
constexpr const char* kRemoteNameSuffix = ", remote";

const QKeySequence kExtendedKey(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
const QKeySequence kRemoteKey(Qt::CTRL | Qt::SHIFT | Qt::Key_R);

// keyCombination carries the modifiers, so the comparison with the two sequences includes
// Ctrl+Shift.
QKeySequence SequenceOf(const QKeyEvent* event) { return QKeySequence(event->keyCombination()); }

// Room between the text and the tag, and after the tag, in pixels.
constexpr int kTagGap = 4;

}  // namespace

TCANId_Edit::TCANId_Edit(QWidget* parent) : TIntEdit(parent) {
  SetMinimum(0);
  SetMaximum(kDefaultMaximum);
  connect(this, &TIntEdit::ValueChanged, this, [this] { emit OnChange(); });
}

TCANId_Edit::~TCANId_Edit() = default;

// Setting the current state changes nothing and emits no OnChange.
void TCANId_Edit::SetExtended(bool extended) {
  if (extended == FExtended) return;
  FExtended = extended;
  StatesChanged();
}

void TCANId_Edit::SetRemote(bool remote) {
  if (remote == FRemote) return;
  FRemote = remote;
  StatesChanged();
}

void TCANId_Edit::StatesChanged() {
  const QString tag = Tag();
  // The right text margin holds the tag plus a gap before and after it, so typed text never runs
  // under the tag. With no tag the margin is zero.
  const int tagWidth = tag.isEmpty() ? 0 : fontMetrics().horizontalAdvance(tag) + 2 * kTagGap;
  setTextMargins(0, 0, tagWidth, 0);
  UpdateAccessibleName();
  update();
  emit OnChange();
}

QString TCANId_Edit::Tag() const {
  QString tag;
  // With both flags on, the tag reads "ext rtr".
  if (FExtended) tag += QLatin1String(kExtendedTag);
  if (FRemote) {
    if (!tag.isEmpty()) tag += QLatin1Char(' ');
    tag += QLatin1String(kRemoteTag);
  }
  return tag;
}

void TCANId_Edit::UpdateAccessibleName() {
  QString name = accessibleName();
  // Only the suffix this edit appended last time is removed, so the name the window gave survives.
  // For example, "RXM0, extended" with FNameSuffix ", extended" goes back to "RXM0", and turning
  // both flags on gives "RXM0, extended, remote".
  if (!FNameSuffix.isEmpty() && name.endsWith(FNameSuffix)) name.chop(FNameSuffix.size());
  if (name.isEmpty() && parentWidget() != nullptr) {
    // Without a name of its own a widget is named by its label; the suffix needs that name
    // written out, or it would stand alone.
    for (const QLabel* label : parentWidget()->findChildren<QLabel*>()) {
      if (label->buddy() == this) {
        // A buddy label "&Mask:" yields "Mask".
        name = label->text().remove(QLatin1Char('&')).trimmed();
        if (name.endsWith(QLatin1Char(':'))) name.chop(1);
        break;
      }
    }
  }
  FNameSuffix.clear();
  if (FExtended) FNameSuffix += QLatin1String(kExtendedNameSuffix);
  if (FRemote) FNameSuffix += QLatin1String(kRemoteNameSuffix);
  // The name is set only when it differs from the current one.
  if (name + FNameSuffix != accessibleName()) setAccessibleName(name + FNameSuffix);
}

bool TCANId_Edit::UserMaySwitch() const { return isEnabled() && !isReadOnly(); }

QMenu* TCANId_Edit::CreateContextMenu() {
  QMenu* menu = createStandardContextMenu();
  menu->addSeparator();
  // Each entry calls the same setter as code does, so a menu choice updates the tag and name and
  // emits OnChange. The shortcut on the action shows its key in the menu, while keyPressEvent
  // handles the key itself.
  const auto addEntry = [&](const char* text, bool checked, const QKeySequence& key, void (TCANId_Edit::*set)(bool)) {
    QAction* entry = menu->addAction(QString::fromUtf8(text));
    entry->setCheckable(true);
    entry->setChecked(checked);
    entry->setShortcut(key);
    entry->setEnabled(UserMaySwitch());
    connect(entry, &QAction::triggered, this, [this, set](bool on) { (this->*set)(on); });
  };
  addEntry(kExtendedEntry, FExtended, kExtendedKey, &TCANId_Edit::SetExtended);
  addEntry(kRemoteEntry, FRemote, kRemoteKey, &TCANId_Edit::SetRemote);
  return menu;
}

bool TCANId_Edit::event(QEvent* event) {
  // The two shortcuts belong to the focused edit, before any of the window's.
  if (event->type() == QEvent::ShortcutOverride) {
    const QKeySequence pressed = SequenceOf(static_cast<QKeyEvent*>(event));
    // Accepting the override makes Qt deliver these keys to the edit as key presses instead of
    // firing a window shortcut.
    if (pressed == kExtendedKey || pressed == kRemoteKey) {
      event->accept();
      return true;
    }
  }
  return TIntEdit::event(event);
}

void TCANId_Edit::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed = SequenceOf(event);
  if (pressed == kExtendedKey || pressed == kRemoteKey) {
    if (UserMaySwitch()) {
      if (pressed == kExtendedKey)
        SetExtended(!FExtended);
      else
        SetRemote(!FRemote);
    }
    // The keys are consumed even when the user may not switch, so they reach no other handler.
    event->accept();
    return;
  }
  TIntEdit::keyPressEvent(event);
}

void TCANId_Edit::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is deleted once exec returns.
  const std::unique_ptr<QMenu> menu(CreateContextMenu());
  menu->exec(event->globalPos());
}

void TCANId_Edit::paintEvent(QPaintEvent* event) {
  TIntEdit::paintEvent(event);
  const QString tag = Tag();
  if (tag.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
  QStyleOptionFrame option;
  initStyleOption(&option);
  // The contents rectangle is pulled in by kTagGap on the right, and the tag is right-aligned
  // inside it.
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(0, 0, -kTagGap, 0);
  painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, tag);
}
