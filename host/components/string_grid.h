// TStringGrid: rows and columns of text cells for display, as a character display (two lines
// of eight characters, one per cell) is shown.
//
// Cells: RowCount × ColCount, each holding a text (UTF-8), empty at first. SetCell and Cell
// ignore a cell outside the grid (Cell then returns ""); Cell returns exactly the text given.
// Counts below 0 are taken as 0 and above kMaxCount as kMaxCount; cells kept keep their texts.
// All columns are as wide as the widest text given needs, at least one character of the grid's
// font (they narrow again only when a count or the font changes), and the grid never scrolls:
// sizeHint and minimumSizeHint show every cell. A character display sets a fixed-pitch font
// with setFont; the cells follow the font.
//
// The user cannot edit or select cells. Screen readers meet a table whose cells read their
// texts. User-interface thread only.
#pragma once

#include <QTableWidget>

#include <cstdint>
#include <string>

#include "host/components/cvcomponents_export.h"

class CVCOMPONENTS_EXPORT TStringGrid : public QTableWidget {
  Q_OBJECT
public:
  static constexpr int32_t kMaxCount = 256;

  // A grid of `rows` × `columns` empty cells.
  explicit TStringGrid(int32_t rows = 1, int32_t columns = 1, QWidget* parent = nullptr);
  ~TStringGrid() override;

  int32_t RowCount() const { return rowCount(); }
  void SetRowCount(int32_t rows);
  int32_t ColCount() const { return columnCount(); }
  void SetColCount(int32_t columns);

  std::string Cell(int32_t row, int32_t column) const;
  void SetCell(int32_t row, int32_t column, const std::string& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void changeEvent(QEvent* event) override;

private:
  // Sizes rows and columns to the font and the widest text.
  void FitCells();

  // Pixels the widest text of a cell needs.
  int FTextWidth = 0;
};
