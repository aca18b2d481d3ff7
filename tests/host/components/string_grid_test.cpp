// TStringGrid: cells keep exactly the texts given, cells outside the grid are ignored, every
// cell stays in sight, and screen readers read the cells as a table.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>

#include "host/components/string_grid.h"
#include "tests/support/qt_application.h"

namespace {

using CvTest::EnsureApplication;

// Checks TStringGrid through its own setters and through Qt's accessibility layer. The first test
// writes texts into a grid of 2 rows and 8 columns, some at coordinates outside it, and reads them
// back, then checks that out-of-range counts are clamped. The second test fills the grid one
// character per cell and reads it back as a screen reader would, as a table. It then makes three
// layout changes; after each it resizes the grid to its own minimum size hint and checks that
// every cell lies in the viewport and is large enough for its text. Both tests call
// EnsureApplication before making a widget.
TEST(TStringGrid, CellsKeepTheirTextsAndCellsOutsideAreIgnored) {
  EnsureApplication();
  TStringGrid grid(2, 8);
  const struct {
    const char* name;
    int32_t row, column;
    std::string text;
    bool kept;
  } cases[] = {
      {"first cell", 0, 0, "H", true},
      {"last cell", 1, 7, "!", true},
      {"a blank", 1, 0, " ", true},
      {"a byte that is no UTF-8", 0, 1, "\xE9", true},
      {"row past the end", 2, 0, "x", false},
      {"column past the end", 0, 8, "x", false},
      {"negative row", -1, 0, "x", false},
      {"negative column", 0, -1, "x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grid.SetCell(c.row, c.column, c.text);
    // A write outside the grid must leave nothing behind: Cell at the same bad coordinates returns
    // the empty string. That is why the expected value depends on kept.
    EXPECT_EQ(grid.Cell(c.row, c.column), c.kept ? c.text : "");
  }
  EXPECT_EQ(grid.Cell(1, 1), "") << "a cell never set";
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.ColCount(), 8);
  grid.SetRowCount(-3);
  // -3 rows is expected to clamp up to 0. 1 << 20 is 1048576 columns, expected to clamp down to
  // TStringGrid::kMaxCount, so that limit cannot exceed 1048576.
  grid.SetColCount(1 << 20);
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_EQ(grid.ColCount(), TStringGrid::kMaxCount);
}

TEST(TStringGrid, EveryCellIsInSightAndReadAsATable) {
  EnsureApplication();
  TStringGrid grid(2, 8);
  const std::string lines[] = {"Pot 1023", "PWM  512"};
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t column = 0; column < 8; ++column) grid.SetCell(row, column, lines[row].substr(column, 1));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&grid);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Table);
  QAccessibleTableInterface* table = accessible->tableInterface();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 2);
  ASSERT_EQ(table->columnCount(), 8);
  for (int row = 0; row < 2; ++row) {
    QString read;
    // Concatenating the accessible Name of each cell in a row rebuilds the line that was written,
    // so every cell must expose its text and nothing more.
    for (int column = 0; column < 8; ++column) read += table->cellAt(row, column)->text(QAccessible::Name);
    EXPECT_EQ(read, QString::fromStdString(lines[row]));
  }

  const struct {
    const char* name;
    void (*change)(TStringGrid&);
  } cases[] = {
      {"one character per cell", [](TStringGrid&) {}},
      {"a wider text", [](TStringGrid& g) { g.SetCell(0, 3, "WWWW"); }},
      {"a larger font", [](TStringGrid& g) {
         QFont font = g.font();
         font.setPointSize(font.pointSize() * 3);
         g.setFont(font);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(grid);
    // The grid is sized to its own minimum size hint before each check, so the checks below prove
    // that the hint grows with a wider text and with a larger font.
    grid.resize(grid.minimumSizeHint());
    grid.show();
    const QRect viewport = grid.viewport()->rect();
    const QFontMetrics metrics(grid.font());
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 8; ++column) {
        const QRect cell = grid.visualRect(grid.model()->index(row, column));
        EXPECT_TRUE(viewport.contains(cell)) << row << "," << column;
        // Each cell must be at least as wide as its text in the current font, such as "WWWW" at
        // row 0, column 3 after the second case, and at least one line of that font high.
        EXPECT_GE(cell.width(), metrics.horizontalAdvance(QString::fromStdString(grid.Cell(row, column))));
        EXPECT_GE(cell.height(), metrics.height());
      }
  }
}

}  // namespace
