/*
 * Implements the trace table model and the delegate that marks changed bytes. The model keeps a
 * snapshot of the store: the shown range in chronological mode, or the identifier list in
 * by-identifier mode, together with the generation counters the snapshot was taken at. Sync
 * compares those counters with the store's. It then either rebuilds everything or emits the narrow
 * row removals, insertions or dataChanged ranges. Cell texts are built on demand from the snapshot
 * through FrameAt and Trace::CellText. The delegate reads kChangedBytesRole back from the model
 * and paints the marked bytes itself.
 */
#include "plugins/trace/trace_model.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <exception>

#include "host/formatters/Msgfmt.h"
#include "host/kernel/core/message.h"
#include "plugins/trace/trace_texts.h"

namespace trace_model {

using namespace Trace;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Numeric columns are right-aligned, both in their cells and in their headers.
bool IsNumeric(TTraceColumn column) {
  return column == tcTime || column == tcLength || column == tcCount || column == tcCycle;
}

}  // namespace

TTraceModel::TTraceModel(TTraceStore& store, QObject* parent)
    : QAbstractTableModel(parent), FStore(store), FScratch(TKFCanMessage::Create()) {
  // The constructor takes the same snapshot that Rebuild takes, but without a model reset.
  UpdateShownColumns();
  FGeneration = FStore.ShownGeneration();
  FFirst = FStore.ShownFirst();
  FRows = static_cast<int>(FStore.ShownEnd() - FStore.ShownFirst());
  FIdGeneration = FStore.IdGeneration();
  FIds = FStore.ShownIds();
  // FIdRowOf maps each identifier back to its row, so Sync can turn changed identifiers into row
  // numbers.
  for (std::size_t i = 0; i < FIds.size(); ++i) FIdRowOf[FIds[i]] = static_cast<int>(i);
}

TTraceModel::~TTraceModel() { FScratch->Release(); }

int TTraceModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The count comes from the snapshot, not from the store, so views see a stable range between
  // Sync calls.
  return FMode == tmChronological ? FRows : static_cast<int>(FIds.size());
}

int TTraceModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

const TTraceFrame* TTraceModel::FrameAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  // A chronological row is the store position FFirst + row. A by-identifier row shows the last
  // frame of its identifier.
  if (FMode == tmChronological) return FStore.ShownFrame(FFirst + static_cast<uint64_t>(row));
  const TIdRow* idRow = FStore.Row(FIds[static_cast<std::size_t>(row)]);
  return idRow != nullptr ? &idRow->Last : nullptr;
}

std::string TTraceModel::FormatterText(const TTraceFrame& frame) const {
  if (FFormatter == nullptr) return {};
  // The one scratch message is refilled for each cell instead of creating a message per call.
  FScratch->Id = static_cast<int32_t>(frame.Id);
  FScratch->Dlc = frame.Dlc;
  FScratch->Flags = frame.Flags;
  FScratch->TimeStamp = frame.TimeStamp;
  FScratch->Channel = frame.Channel;
  FScratch->Data = frame.Data;
  std::string text;
  try {
    // A formatter that declines the frame gives an empty cell. Exceptions become the error text,
    // so painting continues.
    if (!FFormatter->FormatMsg(*FScratch, text)) return {};
  } catch (const std::exception& e) {
    return QString::fromUtf8(trace_texts::kFormatterErrorText).arg(QString::fromUtf8(e.what())).toStdString();
  } catch (...) {
    return QString::fromUtf8(trace_texts::kFormatterErrorText).arg(QStringLiteral("?")).toStdString();
  }
  return text;
}

std::string TTraceModel::FormatterHeader() const {
  if (FFormatter == nullptr) return {};
  std::string header = FFormatter->GetHeaderString();
  // A formatter with no header text is titled by its display name.
  return header.empty() ? FFormatter->GetDisplayName() : header;
}

std::string TTraceModel::CellText(int row, TTraceColumn column) const {
  const TTraceFrame* frame = FrameAt(row);
  if (frame == nullptr) return {};
  if (column == tcFormatter) return FormatterText(*frame);
  TCellContext context;
  context.TimeMode = FTimeMode;
  // Relative time modes measure from the store's first time stamp, and 0 is used while the store
  // has none.
  context.FirstTimeStamp = FStore.FirstTimeStamp().value_or(0);
  // By-identifier cells such as count and cycle also read the identifier's row.
  if (FMode == tmById) context.Row = FStore.Row(FIds[static_cast<std::size_t>(row)]);
  return Trace::CellText(column, *frame, context);
}

QVariant TTraceModel::data(const QModelIndex& index, int role) const {
  // Indexes outside the current snapshot give no data.
  if (!index.isValid() || index.column() >= columnCount() || index.row() >= rowCount()) return {};
  const TTraceColumn column = FShown[static_cast<std::size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return Q(CellText(index.row(), column));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (IsNumeric(column) ? Qt::AlignRight : Qt::AlignLeft));
    case kChangedBytesRole:
      // Only the data column in by-identifier mode carries a mask. A 0 tells the delegate to paint
      // normally.
      if (FMode == tmById && column == tcData) {
        const TIdRow* idRow = FStore.Row(FIds[static_cast<std::size_t>(index.row())]);
        return idRow != nullptr ? static_cast<unsigned>(idRow->ChangedBytes) : 0u;
      }
      return 0u;
    default:
      return {};
  }
}

QVariant TTraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const TTraceColumn column = FShown[static_cast<std::size_t>(section)];
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (IsNumeric(column) ? Qt::AlignRight : Qt::AlignLeft));
  if (role != Qt::DisplayRole) return {};
  return Q(column == tcFormatter ? FormatterHeader() : ColumnHeader(column));
}

std::vector<std::vector<std::string>> TTraceModel::RowTexts(const std::vector<int>& rows) const {
  std::vector<std::vector<std::string>> texts;
  texts.reserve(rows.size());
  for (const int row : rows) {
    std::vector<std::string> cells;
    cells.reserve(FShown.size());
    // Cells follow the shown column order, so copied text lines up with the view.
    for (const TTraceColumn column : FShown) cells.push_back(CellText(row, column));
    texts.push_back(std::move(cells));
  }
  return texts;
}

void TTraceModel::UpdateShownColumns() {
  // By identifier the count and cycle time go before the data, so that the widest column
  // stays at the right where it may be cut.
  static constexpr TTraceColumn kOrder[] = {tcTime,  tcDirection, tcId,   tcFlags,    tcLength,
                                            tcCount, tcCycle,     tcData, tcFormatter};
  static_assert(std::size(kOrder) == kTraceColumnCount);
  FShown.clear();
  for (const TTraceColumn column : kOrder) {
    // Example: with every bit set, chronological mode and no formatter, FShown becomes time,
    // direction, id, flags, length, data.
    if ((FColumnMask & ColumnBit(column)) == 0) continue;
    if ((column == tcCount || column == tcCycle) && FMode != tmById) continue;
    if (column == tcFormatter && FFormatter == nullptr) continue;
    FShown.push_back(column);
  }
}

// This is a full reset: the columns are recomputed and both snapshots are retaken. Pending changed
// identifiers are dropped because the reset already shows their current state.
void TTraceModel::Rebuild() {
  beginResetModel();
  UpdateShownColumns();
  FGeneration = FStore.ShownGeneration();
  FFirst = FStore.ShownFirst();
  // The count is capped at INT_MAX because Qt row numbers are int.
  FRows = static_cast<int>(std::min<uint64_t>(FStore.ShownEnd() - FStore.ShownFirst(), INT_MAX));
  FIdGeneration = FStore.IdGeneration();
  FIds = FStore.ShownIds();
  FIdRowOf.clear();
  for (std::size_t i = 0; i < FIds.size(); ++i) FIdRowOf[FIds[i]] = static_cast<int>(i);
  (void)FStore.TakeChangedIds();
  endResetModel();
}

bool TTraceModel::Sync() {
  if (FMode == tmById) {
    // A new identifier generation or shown generation means rows were added, reordered or
    // restarted, so only a reset is correct.
    if (FStore.IdGeneration() != FIdGeneration || FStore.ShownGeneration() != FGeneration) {
      Rebuild();
      return true;
    }
    int low = INT_MAX;
    int high = -1;
    // Changed identifiers are folded into one span. Example: rows 3 and 7 changed, so a single
    // dataChanged covers rows 3 to 7 across all columns.
    for (const TIdKey key : FStore.TakeChangedIds()) {
      const auto it = FIdRowOf.find(key);
      if (it == FIdRowOf.end()) continue;
      low = std::min(low, it->second);
      high = std::max(high, it->second);
    }
    if (high >= 0 && columnCount() > 0) emit dataChanged(index(low, 0), index(high, columnCount() - 1));
    return false;
  }

  (void)FStore.TakeChangedIds();
  if (FStore.ShownGeneration() != FGeneration) {
    Rebuild();
    return true;
  }
  const uint64_t first = FStore.ShownFirst();
  const uint64_t end = FStore.ShownEnd();
  const uint64_t oldEnd = FFirst + static_cast<uint64_t>(FRows);
  // Rows whose frames left the ring go from the top first, so that the rows
  // kept keep their frames; then the new frames are added at the bottom.
  if (first > FFirst) {
    // Example: FFirst 100 with FRows 50 gives oldEnd 150. If the store's first position is 120, 20
    // rows are removed, leaving FFirst 120 and FRows 30. If the first position is 200, removal
    // stops at 50 rows and FFirst then jumps to 200.
    const int removed = static_cast<int>(std::min<uint64_t>(first, oldEnd) - FFirst);
    if (removed > 0) {
      beginRemoveRows({}, 0, removed - 1);
      FRows -= removed;
      FFirst += static_cast<uint64_t>(removed);
      endRemoveRows();
    }
    FFirst = first;
  }
  const uint64_t shownEnd = FFirst + static_cast<uint64_t>(FRows);
  if (end <= shownEnd) return false;
  // The count is capped so FRows stays within int. Continuing the example, an end of 180 against
  // shownEnd 150 inserts rows 30 to 59.
  const int added = static_cast<int>(std::min<uint64_t>(end - shownEnd, INT_MAX - FRows));
  if (added <= 0) return false;
  beginInsertRows({}, FRows, FRows + added - 1);
  FRows += added;
  endInsertRows();
  return true;
}

void TTraceModel::SetMode(TTraceMode mode) {
  if (mode == FMode) return;
  FMode = mode;
  // Switching modes changes what a row means and which columns exist, so the model is reset.
  Rebuild();
}

void TTraceModel::SetTimeMode(TTimeMode mode) {
  if (mode == FTimeMode) return;
  FTimeMode = mode;
  // Only the time column depends on the time mode, so only that column is refreshed, without a
  // reset.
  const auto it = std::find(FShown.begin(), FShown.end(), tcTime);
  if (it != FShown.end() && rowCount() > 0) {
    const int section = static_cast<int>(it - FShown.begin());
    emit dataChanged(index(0, section), index(rowCount() - 1, section));
  }
}

void TTraceModel::SetColumns(TColumnMask mask) {
  // Bits outside kAllColumns are dropped before the comparison, so they never trigger a reset.
  mask &= kAllColumns;
  if (mask == FColumnMask) return;
  FColumnMask = mask;
  Rebuild();
}

void TTraceModel::SetFormatter(TStdMessageFormatter* formatter) {
  // This always rebuilds, because the formatter column may appear or disappear.
  FFormatter = formatter;
  Rebuild();
}

void TTraceModel::FormatterChanged() {
  // The rows and columns stay the same, so headers and cells are refreshed in place instead of
  // resetting.
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---- TDataBytesDelegate
// ---------------------------------------------------------------------

void TDataBytesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A mask of 0 means any other column or no changed byte, and the stock painting is used.
  const unsigned changed = index.data(kChangedBytesRole).toUInt();
  if (changed == 0) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  // The style draws the background, selection and focus with the text removed. The bytes are then
  // drawn by hand below.
  opt.text.clear();
  const QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

  // The text as the style would place it, byte by byte, with a marker behind
  // each byte that differs from the identifier's previous frame.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
  const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
  const QFontMetrics metrics(opt.font);
  painter->save();
  painter->setFont(opt.font);
  const bool selected = (opt.state & QStyle::State_Selected) != 0;
  painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  int x = area.left();
  const QStringList bytes = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (int i = 0; i < bytes.size(); ++i) {
    const int width = metrics.horizontalAdvance(bytes[i]);
    // Bit i marks byte i, and only the first 8 bytes have bits. Example: mask 0x05 highlights
    // bytes 0 and 2. Marked bytes get a fixed background one pixel wider on each side and black
    // text, whether or not the row is selected.
    if (i < 8 && (changed & (1u << i)) != 0) {
      painter->fillRect(QRect(x - 1, area.top() + 2, width + 2, area.height() - 4), QColor(255, 214, 102));
      painter->setPen(QColor(Qt::black));
    } else {
      painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    }
    painter->drawText(QRect(x, area.top(), width, area.height()), Qt::AlignLeft | Qt::AlignVCenter, bytes[i]);
    // Each byte advances by its width plus one space, so runs of spaces in the text collapse to
    // single gaps.
    x += width + metrics.horizontalAdvance(QLatin1Char(' '));
  }
  painter->restore();
}

}  // namespace trace_model
