// Drag-and-drop and clipboard for list boxes, and tool tips for list views.
#include <QAbstractItemView>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <vector>

#include "util/forms.h"
#include "util/util_texts.h"

namespace Utils {

namespace {

// The clipboard text is built in a buffer of this size, of which items may use the first
// kClipboardItemBytes, leaving room for the out-of-space note.
constexpr qsizetype kClipboardBufferBytes = 65500;
constexpr qsizetype kClipboardItemBytes = 65000;

constexpr int kTipWakeUpDelayMs = 1;
constexpr int kTipDisplayTimeMs = 5000;
constexpr char kTipFilterName[] = "ListViewTooltips";

bool IsMultiSelect(const QListWidget* box) {
  const auto mode = box->selectionMode();
  return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
}

QClipboard* Clipboard() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::clipboard();
}

int RowAt(const QListWidget* box, int x, int y) {
  const QListWidgetItem* item = box->itemAt(x, y);
  return item != nullptr ? box->row(item) : -1;
}

void MoveWithinBox(QListWidget* box, int x, int y) {
  const int from = box->currentRow();
  if (from < 0 || box->count() == 0) return;
  int to = RowAt(box, x, y);
  if (to < 0) to = box->count() - 1;
  QListWidgetItem* item = box->takeItem(from);
  box->insertItem(to, item);
  // In an extended-selection box making the item current would clear the other selections.
  if (IsMultiSelect(box))
    item->setSelected(true);
  else
    box->setCurrentRow(to);
}

void CopyBetweenBoxes(QListWidget* target, QListWidget* source, int x, int y) {
  int to = RowAt(target, x, y);
  if (to < 0) to = target->count();
  std::vector<QListWidgetItem*> selected;
  for (int i = 0; i < source->count(); ++i)
    if (source->item(i)->isSelected()) selected.push_back(source->item(i));
  for (QListWidgetItem* item : selected) {
    target->insertItem(to, item->clone());
    item->setSelected(false);
  }
  if (!IsMultiSelect(source) && !selected.empty()) source->setCurrentRow(-1);
}

// Shows a view's item tool tips with its own timing. Qt asks for a tip only after the
// application-wide wake-up delay of the style; this filter asks for it kTipWakeUpDelayMs
// after the mouse comes to an item, and shows it for kTipDisplayTimeMs instead of Qt's
// length-dependent time. It also answers Qt's own later request, so the timing stays ours.
class TListViewTips final : public QObject {
public:
  explicit TListViewTips(QAbstractItemView* view) : QObject(view), FView(view), FViewport(view->viewport()) {
    setObjectName(QLatin1String(kTipFilterName));
    FWakeUp.setSingleShot(true);
    FWakeUp.setInterval(kTipWakeUpDelayMs);
    QObject::connect(&FWakeUp, &QTimer::timeout, this, [this] { ShowTip(FPending); });
    FViewport->setMouseTracking(true);
    FViewport->installEventFilter(this);
  }

protected:
  // Compares with the viewport kept from the start: while the view is being destroyed, its
  // viewport still sends events, and the view can no longer be asked for it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (FViewport.isNull() || watched != FViewport.data()) return false;
    switch (event->type()) {
      case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() == Qt::NoButton) Hovered(mouse->position().toPoint());
        break;
      }
      case QEvent::HoverMove: Hovered(static_cast<QHoverEvent*>(event)->position().toPoint()); break;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
      case QEvent::Wheel: FWakeUp.stop(); break;
      case QEvent::ToolTip: ShowTip(static_cast<QHelpEvent*>(event)->pos()); return true;
      default: break;
    }
    return false;
  }

private:
  void Hovered(QPoint pos) {
    const QModelIndex index = FView->indexAt(pos);
    // Moving within the item whose tip is up keeps it; anything else asks anew.
    if (index.isValid() && index == FShown && QToolTip::isVisible()) return;
    FPending = pos;
    FWakeUp.start();
  }

  void ShowTip(QPoint pos) {
    if (FViewport.isNull() || FView->viewport() != FViewport) return;
    const QModelIndex index = FView->indexAt(pos);
    const QString text = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    FShown = index;
    if (text.isEmpty()) {
      QToolTip::hideText();
      return;
    }
    QToolTip::showText(FViewport->mapToGlobal(pos), text, FViewport, FView->visualRect(index), kTipDisplayTimeMs);
  }

  QAbstractItemView* FView;
  QPointer<QWidget> FViewport;
  QTimer FWakeUp;
  QPoint FPending;
  QPersistentModelIndex FShown;
};

}  // namespace

void LBDragDrop(QObject* target, QObject* source, int x, int y) {
  auto* targetBox = qobject_cast<QListWidget*>(target);
  auto* sourceBox = qobject_cast<QListWidget*>(source);
  if (targetBox == nullptr || sourceBox == nullptr) return;
  if (targetBox == sourceBox)
    MoveWithinBox(targetBox, x, y);
  else
    CopyBetweenBoxes(targetBox, sourceBox, x, y);
}

void CopyFromListbox(QListWidget* box, bool selectedOnly, bool cut) {
  QClipboard* clipboard = Clipboard();
  if (box == nullptr || clipboard == nullptr) return;
  QByteArray text;
  std::vector<int> copied;
  for (int i = 0; i < box->count(); ++i) {
    const QListWidgetItem* item = box->item(i);
    if (selectedOnly && !item->isSelected()) continue;
    const QByteArray bytes = item->text().toUtf8();
    if (text.size() + bytes.size() + 2 > kClipboardItemBytes) {
      text += UtilTexts::kOutOfSpace;
      break;
    }
    text += bytes;
    text += "\r\n";
    copied.push_back(i);
  }
  clipboard->setText(QString::fromUtf8(text));
  // Only what reached the clipboard is cut, so items that did not fit are never lost.
  if (cut)
    for (auto it = copied.rbegin(); it != copied.rend(); ++it) delete box->takeItem(*it);
}

void PasteToListbox(QListWidget* box) {
  QClipboard* clipboard = Clipboard();
  if (box == nullptr || clipboard == nullptr) return;
  const QMimeData* mime = clipboard->mimeData();
  if (mime == nullptr || !mime->hasText()) return;
  // A line cut by the limit has no CR, so it is dropped with the text after the last CR;
  // this also keeps a UTF-8 sequence split by the limit out of the box.
  const QByteArray text = mime->text().toUtf8().left(kClipboardBufferBytes);
  const int position = std::max(box->currentRow(), 0);
  qsizetype start = 0;
  for (qsizetype cr = text.indexOf('\r'); cr >= 0; cr = text.indexOf('\r', start)) {
    box->insertItem(position, QString::fromUtf8(text.constData() + start, cr - start));
    start = cr + 1;
    if (start < text.size() && text.at(start) == '\n') ++start;
  }
}

void EnableTooltipsForListView(QAbstractItemView* view) {
  if (view == nullptr) return;
  if (view->findChild<QObject*>(QLatin1String(kTipFilterName), Qt::FindDirectChildrenOnly) != nullptr) return;
  new TListViewTips(view);
}

}  // namespace Utils
