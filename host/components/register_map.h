// TRegisterMap: rows of 8-bit registers, each shown as its name, its eight bit cells (bit 7
// on the left … bit 0 on the right) and its value in hexadecimal, for windows that show and
// edit a controller's registers bit by bit.
//
// Rows: SetRowCount gives the number of rows (new rows: empty name, value 0, all bits
// read-write). Every row-addressed call ignores a row outside 0..GetRowCount()-1 and a bit
// outside 0..7; such getters return 0 (an empty name, rbUndefined for a bit kind). Values and
// masks use the low 8 bits of their argument.
//
// Bit kinds (register_bits.h): each bit is read-write, read-only or undefined. Each of
// SetUndefinedRegisterBits, SetReadOnlyRegisterBits and SetReadWriteRegisterBits gives the
// bits in its mask that kind and leaves the other bits of the row as they are. Read-write
// cells are drawn on the edit background, read-only cells in italics on the button face,
// undefined cells greyed without a digit.
//
// The user: with grInvertOnDoubleclick in the options, a double click on a read-write bit
// cell inverts that bit, and so do Space and Return on the current cell (the arrow keys move
// the current cell). Undefined and read-only bits never change by the user's hand, and without
// the option the map is display-only. Each inversion the user makes is followed by OnBitChange;
// changes made by code (SetRegister and the like) raise no signal.
//
// Hints: OnBitHint(row, bit) follows the pointer: it is raised when the pointer moves onto a
// bit cell (once per cell entered), and when the current cell moves onto a bit cell (arrow
// keys, clicks). The name and value cells raise no hint.
//
// Accessibility: the map is a QTableView over a model of its rows, so screen readers meet a
// table with column headings ("Register", "7" … "0", "Value") whose cells read the name, the
// bit ("1", "0", empty for an undefined bit; the cell's description tells the bit number and
// kind, e.g. "Bit 7, read-only") and the value ("0F"). Tab leaves the map.
//
// User-interface thread only.
#pragma once

#include <QTableView>

#include <cstdint>
#include <string>

#include "host/components/cvcomponents_export.h"
#include "host/components/register_bits.h"
#include "util/Sets.h"

// Options of a register map (TRegisterMap::SetOptions).
enum TRegisterMapOption {
  grRegisterNames,        // 0: show the name column
  grRegisterValues,       // 1: show the value column (hexadecimal)
  grInvertOnDoubleclick,  // 2: the user may invert read-write bits (double click, Space, Return)
};
using TRegisterMapOptions = Utils::TSet<TRegisterMapOption>;

class TRegisterMapModel;

class CVCOMPONENTS_EXPORT TRegisterMap : public QTableView {
  Q_OBJECT
public:
  // The largest row count SetRowCount takes; larger counts are cut to it.
  static constexpr int32_t kMaxRows = 256;

  // No rows; options grRegisterNames and grRegisterValues.
  explicit TRegisterMap(QWidget* parent = nullptr);
  ~TRegisterMap() override;

  TRegisterMapOptions GetOptions() const noexcept { return FOptions; }
  void SetOptions(TRegisterMapOptions options);

  int32_t GetRowCount() const noexcept;
  // Sets the number of rows (negative counts as 0, at most kMaxRows). Rows kept keep their
  // contents; added rows are new rows.
  void SetRowCount(int32_t count);

  std::string GetRegisterName(int32_t row) const;
  void SetRegisterName(int32_t row, const std::string& name);

  // The row's value, 0..255.
  int32_t GetRegister(int32_t row) const;
  void SetRegister(int32_t row, int32_t value);

  void SetUndefinedRegisterBits(int32_t row, int32_t mask);
  void SetReadOnlyRegisterBits(int32_t row, int32_t mask);
  void SetReadWriteRegisterBits(int32_t row, int32_t mask);
  // The masks as they stand now (each bit is in exactly one of the three).
  int32_t GetUndefinedRegisterBits(int32_t row) const;
  int32_t GetReadOnlyRegisterBits(int32_t row) const;
  int32_t GetReadWriteRegisterBits(int32_t row) const;
  TRegisterBitKind GetBitKind(int32_t row, int32_t bit) const;

  // Redraws the map. The setters above redraw what they change already.
  void Repaint();

  // Where a bit cell lies in the viewport's coordinates; empty for a cell outside the map.
  QRect BitCellRect(int32_t row, int32_t bit) const;

  QSize sizeHint() const override;
  // Every row and column stays in sight: the map never scrolls, so its layout keeps the window
  // at least this large.
  QSize minimumSizeHint() const override;

signals:
  // After the user inverted `bit` of `row`.
  void OnBitChange(int32_t row, int32_t bit);
  // The pointer or the current cell moved onto the cell of `bit` of `row`.
  void OnBitHint(int32_t row, int32_t bit);

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  // The user's inversion of the bit at `index`, if the options and the bit's kind allow it.
  bool InvertByUser(const QModelIndex& index);
  void HintAt(const QModelIndex& index);
  void FitColumns();

  TRegisterMapModel* FModel = nullptr;
  TRegisterMapOptions FOptions{grRegisterNames, grRegisterValues};
};
