/*
 * Implements the register map as a QTableView over a private table model that owns the rows and
 * the column layout. Public setters forward to the model's Change, which copies the row, applies
 * an edit and signals dataChanged only when a field differs. Structural changes to the row count
 * or the shown columns go through insert, remove or reset notifications, and each is followed by
 * FitColumns, which sizes the sections from the font. A double click or Space, Return or Enter
 * leads to InvertByUser, which raises OnBitChange only when a read-write bit actually flipped.
 * Moving the pointer or the current cell raises OnBitHint for bit cells.
 */
#include "host/components/register_map.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <vector>

// The rows as a table model: the view draws and navigates it, and screen readers read it as
// a table. The arithmetic lives in TRegisterRow and TRegisterColumns.
class TRegisterMapModel : public QAbstractTableModel {
public:
  // FView supplies the palette and font the cells use; as QObject parent it also deletes the model
  // with the view.
  explicit TRegisterMapModel(QWidget* view) : QAbstractTableModel(view), FView(view) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : FColumns.Count();
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // Rows beyond the vector are rejected before it is indexed.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TRegisterRow& row = FRows[static_cast<size_t>(index.row())];
    // bit is -1 for the name and value columns; the branches below test for that before asking the
    // row about the bit.
    const int32_t bit = FColumns.BitAt(index.column());
    const bool isName = FColumns.IsName(index.column());
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
        if (isName) return QString::fromStdString(row.Name);
        if (FColumns.IsValue(index.column())) return QString::fromStdString(row.ValueText());
        // Any remaining column is a bit cell; an undefined bit yields empty text.
        return QString::fromStdString(row.BitText(bit));
      case Qt::AccessibleDescriptionRole:
        if (bit >= 0) return QString::fromStdString(row.BitDescription(bit));
        // Name and value cells describe themselves by their column heading.
        return QString::fromStdString(FColumns.HeaderText(index.column()));
      case Qt::TextAlignmentRole:
        return isName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
      case Qt::BackgroundRole:
        // Name and value cells keep the default background; three palette brushes mark writable,
        // read-only and unimplemented bits.
        if (bit < 0) return {};
        switch (row.BitKind(bit)) {
          case rbReadWrite: return FView->palette().brush(QPalette::Base);
          case rbReadOnly: return FView->palette().brush(QPalette::Button);
          case rbUndefined: return FView->palette().brush(QPalette::Mid);
        }
        return {};
      case Qt::ForegroundRole:
        if (bit >= 0 && row.BitKind(bit) == rbReadOnly) return FView->palette().brush(QPalette::ButtonText);
        return {};
      case Qt::FontRole:
        // Read-only digits differ in shape as well as in background, for those who cannot
        // tell the two greys apart.
        if (bit >= 0 && row.BitKind(bit) == rbReadOnly) {
          QFont font = FView->font();
          font.setItalic(true);
          return font;
        }
        return {};
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromStdString(FColumns.HeaderText(section));
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without ItemIsEditable the view never opens an editor; bits change only through
    // TRegisterMap's own handlers.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }

  int32_t Count() const { return static_cast<int32_t>(FRows.size()); }
  // Rows are added or removed at the end only, so existing rows keep their names, values and
  // masks; a new row starts with value 0 and all bits read-write.
  void SetCount(int32_t count) {
    const int32_t old = Count();
    if (count > old) {
      // For example, growing from 2 to 5 rows announces rows 2 to 4 before the vector grows.
      beginInsertRows(QModelIndex(), old, count - 1);
      FRows.resize(static_cast<size_t>(count));
      endInsertRows();
    } else if (count < old) {
      beginRemoveRows(QModelIndex(), count, old - 1);
      FRows.resize(static_cast<size_t>(count));
      endRemoveRows();
    }
  }

  const TRegisterRow* Row(int32_t row) const {
    return row >= 0 && row < Count() ? &FRows[static_cast<size_t>(row)] : nullptr;
  }
  // Runs `change` on the row and redraws it when it changed.
  template <class F>
  void Change(int32_t row, F change) {
    if (row < 0 || row >= Count()) return;
    TRegisterRow& target = FRows[static_cast<size_t>(row)];
    // The copy lets the comparison below detect an edit that changed nothing, so setting the same
    // value twice raises no redraw.
    const TRegisterRow before = target;
    change(target);
    if (target.Name == before.Name && target.Value == before.Value && target.Undefined == before.Undefined &&
        target.ReadOnly == before.ReadOnly)
      return;
    // The whole row is redrawn, since the value cell depends on every bit.
    emit dataChanged(index(row, 0), index(row, FColumns.Count() - 1));
  }

  const TRegisterColumns& Columns() const { return FColumns; }
  void SetColumns(TRegisterColumns columns) {
    // A change of columns shifts every column index, so the model is reset instead of updated cell
    // by cell.
    if (columns.Names == FColumns.Names && columns.Values == FColumns.Values) return;
    beginResetModel();
    FColumns = columns;
    endResetModel();
  }

  void RedrawAll() {
    // With no rows there is no valid index to name, so an empty map signals nothing.
    if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, FColumns.Count() - 1));
  }

private:
  QWidget* FView;
  std::vector<TRegisterRow> FRows;
  TRegisterColumns FColumns;
};

// Scroll bars are off and sections are fixed: the map sizes itself to show every row and column
// through sizeHint.
TRegisterMap::TRegisterMap(QWidget* parent) : QTableView(parent), FModel(new TRegisterMapModel(this)) {
  setModel(FModel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Tab leaves the map instead of moving from cell to cell.
  setTabKeyNavigation(false);
  setWordWrap(false);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The hint follows the pointer, which needs move events without a button held.
  setMouseTracking(true);
  // Hover events arrive at the viewport, so it needs tracking as well as the view.
  viewport()->setMouseTracking(true);
  // entered fires each time the pointer moves into another cell.
  connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex& index) { HintAt(index); });
  // Applies the default options, which builds the column layout and the widths.
  SetOptions(FOptions);
}

TRegisterMap::~TRegisterMap() = default;

void TRegisterMap::SetOptions(TRegisterMapOptions options) {
  FOptions = options;
  TRegisterColumns columns;
  columns.Names = options.Contains(grRegisterNames);
  columns.Values = options.Contains(grRegisterValues);
  FModel->SetColumns(columns);
  FitColumns();
}

int32_t TRegisterMap::GetRowCount() const noexcept { return FModel->Count(); }

void TRegisterMap::SetRowCount(int32_t count) {
  // A negative count becomes 0, and one above kMaxRows becomes kMaxRows.
  FModel->SetCount(std::clamp(count, int32_t{0}, kMaxRows));
  FitColumns();
}

std::string TRegisterMap::GetRegisterName(int32_t row) const {
  const TRegisterRow* r = FModel->Row(row);
  return r != nullptr ? r->Name : std::string();
}

void TRegisterMap::SetRegisterName(int32_t row, const std::string& name) {
  FModel->Change(row, [&](TRegisterRow& r) { r.Name = name; });
  // A longer name may widen the name column.
  FitColumns();
}

int32_t TRegisterMap::GetRegister(int32_t row) const {
  const TRegisterRow* r = FModel->Row(row);
  // An unknown row reads as 0, as its masks do below.
  return r != nullptr ? r->Value : 0;
}

void TRegisterMap::SetRegister(int32_t row, int32_t value) {
  // Only the low 8 bits are stored; for example, 0x1A5 becomes 0xA5.
  FModel->Change(row, [&](TRegisterRow& r) { r.Value = static_cast<uint8_t>(value & 0xFF); });
}

void TRegisterMap::SetUndefinedRegisterBits(int32_t row, int32_t mask) {
  FModel->Change(row, [&](TRegisterRow& r) { r.MakeUndefined(mask); });
}

void TRegisterMap::SetReadOnlyRegisterBits(int32_t row, int32_t mask) {
  FModel->Change(row, [&](TRegisterRow& r) { r.MakeReadOnly(mask); });
}

void TRegisterMap::SetReadWriteRegisterBits(int32_t row, int32_t mask) {
  FModel->Change(row, [&](TRegisterRow& r) { r.MakeReadWrite(mask); });
}

int32_t TRegisterMap::GetUndefinedRegisterBits(int32_t row) const {
  const TRegisterRow* r = FModel->Row(row);
  return r != nullptr ? r->Undefined : 0;
}

int32_t TRegisterMap::GetReadOnlyRegisterBits(int32_t row) const {
  const TRegisterRow* r = FModel->Row(row);
  return r != nullptr ? r->ReadOnly : 0;
}

int32_t TRegisterMap::GetReadWriteRegisterBits(int32_t row) const {
  const TRegisterRow* r = FModel->Row(row);
  return r != nullptr ? r->ReadWrite() : 0;
}

TRegisterBitKind TRegisterMap::GetBitKind(int32_t row, int32_t bit) const {
  const TRegisterRow* r = FModel->Row(row);
  // A row that does not exist reports undefined, as a bit outside 0..7 does.
  return r != nullptr ? r->BitKind(bit) : rbUndefined;
}

void TRegisterMap::Repaint() {
  FModel->RedrawAll();
  // The viewport is scheduled for a repaint even when the map has no rows.
  viewport()->update();
}

QRect TRegisterMap::BitCellRect(int32_t row, int32_t bit) const {
  const int32_t column = FModel->Columns().ColumnOf(bit);
  // An unknown row or a bit outside 0..7 gives an empty rectangle.
  if (FModel->Row(row) == nullptr || column < 0) return {};
  return visualRect(FModel->index(row, column));
}

QSize TRegisterMap::sizeHint() const {
  const int frame = 2 * frameWidth();
  const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
  // The width is the sum of the fixed sections; the height reserves at least one row, so an empty
  // map keeps a visible body, and the frame is added on both sides.
  return QSize(horizontalHeader()->length() + frame,
               header + verticalHeader()->defaultSectionSize() * std::max<int32_t>(1, GetRowCount()) + frame);
}

// Equal to the hint, because with the scroll bars off any less room would hide cells.
QSize TRegisterMap::minimumSizeHint() const { return sizeHint(); }

void TRegisterMap::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  // Only the left button inverts; the cell comes from the event position, and InvertByUser checks
  // the option and the bit's kind.
  if (event->button() == Qt::LeftButton) InvertByUser(indexAt(event->position().toPoint()));
}

void TRegisterMap::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool invertKey = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
  // The keys invert only without modifiers, with the invert option on and with a current cell;
  // otherwise they go on to the table's own handling.
  if (invertKey && event->modifiers() == Qt::NoModifier && FOptions.Contains(grInvertOnDoubleclick) &&
      currentIndex().isValid()) {
    InvertByUser(currentIndex());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TRegisterMap::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Moving the current cell by keyboard raises the same hint as hovering.
  HintAt(current);
}

bool TRegisterMap::InvertByUser(const QModelIndex& index) {
  // The option gates the change here, and the bit's kind gates it inside the row; a name or value
  // column gives bit -1, which the row treats as undefined.
  if (!index.isValid() || !FOptions.Contains(grInvertOnDoubleclick)) return false;
  const int32_t row = index.row();
  const int32_t bit = FModel->Columns().BitAt(index.column());
  bool inverted = false;
  // Change redraws the row only if the value actually flipped.
  FModel->Change(row, [&](TRegisterRow& r) { inverted = r.InvertByUser(bit); });
  // The signal follows the redraw, so a handler that reads the map sees the new value.
  if (inverted) emit OnBitChange(row, bit);
  return inverted;
}

void TRegisterMap::HintAt(const QModelIndex& index) {
  if (!index.isValid()) return;
  const int32_t bit = FModel->Columns().BitAt(index.column());
  // Name and value cells give no hint.
  if (bit >= 0) emit OnBitHint(index.row(), bit);
}

void TRegisterMap::FitColumns() {
  const QFontMetrics metrics(font());
  // Each cell gets two spaces' width plus 4 pixels beyond its widest text.
  const int padding = 2 * metrics.horizontalAdvance(QLatin1Char(' ')) + 4;
  const TRegisterColumns& columns = FModel->Columns();
  int nameWidth = metrics.horizontalAdvance(QString::fromStdString(columns.HeaderText(0)));
  // The name column is as wide as its heading or the longest register name, whichever is wider.
  for (int32_t row = 0; row < GetRowCount(); ++row)
    nameWidth = std::max(nameWidth, metrics.horizontalAdvance(QString::fromStdString(GetRegisterName(row))));
  const int bitWidth = std::max(metrics.horizontalAdvance(QStringLiteral("0")), metrics.horizontalAdvance(QStringLiteral("7"))) + padding;
  // The value column fits both "FF" and the heading of the last column.
  const int valueWidth =
      std::max(metrics.horizontalAdvance(QStringLiteral("FF")),
               metrics.horizontalAdvance(QString::fromStdString(columns.HeaderText(columns.Count() - 1))));
  horizontalHeader()->setMinimumSectionSize(bitWidth);
  for (int32_t column = 0; column < columns.Count(); ++column) {
    int width = bitWidth;
    if (columns.IsName(column)) width = nameWidth + padding;
    if (columns.IsValue(column)) width = valueWidth + padding;
    horizontalHeader()->resizeSection(column, width);
  }
  verticalHeader()->setMinimumSectionSize(1);
  // The row height is the font's line height plus 4 pixels; sizeHint multiplies it by the row
  // count.
  verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
  // Layouts must re-read sizeHint, which depends on the new section widths and row height.
  updateGeometry();
}
