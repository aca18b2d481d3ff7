/*
 * Implements TStringGrid as a QTableWidget of equal, fixed-size cells that cannot be edited or
 * selected. Each cell stores the given bytes under a user role beside the decoded text, so Cell
 * returns the input unchanged. FitCells finds the widest text and sizes every row and column to
 * it. The constructor, the count setters and font changes always call it, while SetCell calls it
 * only when its new text is wider than FTextWidth. sizeHint adds the header lengths to the frame,
 * so the whole grid shows without scrolling.
 */
#include "host/components/string_grid.h"

#include <QEvent>
#include <QHeaderView>

#include <algorithm>

namespace {

// The text as given, kept beside the text shown, so that Cell gives back exactly what
// SetCell took even where the bytes are no valid UTF-8.
constexpr int kGivenTextRole = Qt::UserRole;

// Room on either side of a cell's text.
constexpr int kPadding = 3;

// For example, -3 gives 0 and 300 gives kMaxCount, 256.
int32_t ClampCount(int32_t count) { return std::clamp(count, int32_t{0}, TStringGrid::kMaxCount); }

}  // namespace

TStringGrid::TStringGrid(int32_t rows, int32_t columns, QWidget* parent)
    : QTableWidget(ClampCount(rows), ClampCount(columns), parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setTabKeyNavigation(false);
  setWordWrap(false);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FitCells();
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::SetRowCount(int32_t rows) {
  setRowCount(ClampCount(rows));
  FitCells();
}

void TStringGrid::SetColCount(int32_t columns) {
  setColumnCount(ClampCount(columns));
  FitCells();
}

std::string TStringGrid::Cell(int32_t row, int32_t column) const {
  const QTableWidgetItem* cell = item(row, column);
  // A cell never set, or one outside the grid, has no item and gives an empty string.
  return cell != nullptr ? cell->data(kGivenTextRole).toByteArray().toStdString() : std::string();
}

void TStringGrid::SetCell(int32_t row, int32_t column, const std::string& text) {
  // Cells outside the grid are ignored before any item is created.
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  QTableWidgetItem* cell = item(row, column);
  if (cell == nullptr) {
    cell = new QTableWidgetItem();
    cell->setTextAlignment(Qt::AlignCenter);
    // Without ItemIsEditable and ItemIsSelectable, the user can neither edit nor select the cell.
    cell->setFlags(Qt::ItemIsEnabled);
    setItem(row, column, cell);
  }
  cell->setData(kGivenTextRole, QByteArray::fromStdString(text));
  cell->setText(QString::fromStdString(text));
  // Only a wider text needs wider columns; going through every cell on each call would make
  // filling a large grid quadratic.
  if (QFontMetrics(font()).horizontalAdvance(cell->text()) > FTextWidth) FitCells();
}

QSize TStringGrid::sizeHint() const {
  const int frame = 2 * frameWidth();
  return QSize(horizontalHeader()->length() + frame, verticalHeader()->length() + frame);
}

QSize TStringGrid::minimumSizeHint() const { return sizeHint(); }

void TStringGrid::changeEvent(QEvent* event) {
  QTableWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitCells();
}

void TStringGrid::FitCells() {
  const QFontMetrics metrics(font());
  // Starting from the width of 'W' keeps empty columns at least one character wide.
  FTextWidth = metrics.horizontalAdvance(QLatin1Char('W'));
  for (int row = 0; row < rowCount(); ++row)
    for (int column = 0; column < columnCount(); ++column)
      if (const QTableWidgetItem* cell = item(row, column))
        FTextWidth = std::max(FTextWidth, metrics.horizontalAdvance(cell->text()));
  // The grid lines take a pixel of each section.
  const int columnWidth = FTextWidth + 2 * kPadding + 1;
  // Font height, padding on both sides and the grid-line pixel; a font 13 pixels high gives 13 + 6
  // + 1 = 20.
  const int rowHeight = metrics.height() + 2 * kPadding + 1;
  // The minimum is lowered to 1 so that a computed size below the style's default minimum is not
  // raised.
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setDefaultSectionSize(columnWidth);
  verticalHeader()->setDefaultSectionSize(rowHeight);
  // The default size only applies to sections created later, so existing sections are resized one
  // by one.
  for (int column = 0; column < columnCount(); ++column) horizontalHeader()->resizeSection(column, columnWidth);
  for (int row = 0; row < rowCount(); ++row) verticalHeader()->resizeSection(row, rowHeight);
  // Tells the layout that sizeHint has changed.
  updateGeometry();
}
