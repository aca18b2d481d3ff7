// The message view's table model over a TTraceStore, and the delegate that
// marks changed data bytes.
//
// The model reads the store in batches: Sync() (the window calls it a few times
// a second) turns what happened since the last call into row removals at the
// top and insertions at the bottom (chronological), changed rows (by
// identifier), or a reset when the store started over. Between two calls the
// model keeps showing the rows of the last one, so frames can arrive at any
// rate without a signal per frame.
//
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/trace/cvtrace_export.h"
#include "plugins/trace/trace_store.h"
#include "plugins/trace/trace_text.h"

class TKFCanMessage;
class TStdMessageFormatter;

namespace trace_model {

enum TTraceMode : uint8_t { tmChronological, tmById };

// The data column's changed-byte mask (by-identifier mode), an unsigned
// integer.
inline constexpr int kChangedBytesRole = Qt::UserRole + 1;

class CVTRACE_EXPORT TTraceModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TTraceModel(Trace::TTraceStore& store, QObject* parent = nullptr);
  ~TTraceModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Brings the rows up to date with the store (see above). Answers whether rows
  // were added.
  bool Sync();

  TTraceMode Mode() const noexcept { return FMode; }
  void SetMode(TTraceMode mode);
  Trace::TTimeMode TimeMode() const noexcept { return FTimeMode; }
  void SetTimeMode(Trace::TTimeMode mode);
  // The columns the user wants; the model shows those that exist in the mode
  // (Count and Cycle only by identifier, the formatter's only with a
  // formatter).
  Trace::TColumnMask Columns() const noexcept { return FColumnMask; }
  void SetColumns(Trace::TColumnMask mask);
  // The formatter whose text fills the formatter column, or null; not owned.
  void SetFormatter(TStdMessageFormatter* formatter);
  // The formatter's settings changed: its header and every text are read again.
  void FormatterChanged();

  // The column shown at `section`.
  Trace::TTraceColumn ColumnAt(int section) const { return FShown.at(static_cast<std::size_t>(section)); }
  const std::vector<Trace::TTraceColumn>& ShownColumns() const noexcept { return FShown; }
  // The frame of `row`, or null when the store no longer holds it.
  const Trace::TTraceFrame* FrameAt(int row) const;
  // The texts of `rows`' shown cells (for Copy).
  std::vector<std::vector<std::string>> RowTexts(const std::vector<int>& rows) const;
  // The formatter column's text of `frame` (empty without a formatter); a
  // formatter that throws gives the error text.
  std::string FormatterText(const Trace::TTraceFrame& frame) const;
  std::string FormatterHeader() const;

private:
  void Rebuild();
  void UpdateShownColumns();
  std::string CellText(int row, Trace::TTraceColumn column) const;

  Trace::TTraceStore& FStore;
  TTraceMode FMode = tmChronological;
  Trace::TTimeMode FTimeMode = Trace::tmAbsolute;
  Trace::TColumnMask FColumnMask = Trace::kAllColumns;
  std::vector<Trace::TTraceColumn> FShown;
  TStdMessageFormatter* FFormatter = nullptr;
  TKFCanMessage* FScratch = nullptr;  // the frame handed to the formatter

  // Chronological: the store's shown positions FFirst .. FFirst + FRows - 1 are
  // the rows.
  uint64_t FGeneration = 0;
  uint64_t FFirst = 0;
  int FRows = 0;
  // By identifier: the rows' identifiers as of the last Sync.
  uint64_t FIdGeneration = 0;
  std::vector<Trace::TIdKey> FIds;
  std::unordered_map<Trace::TIdKey, int> FIdRowOf;
};

// Paints the data column with the bytes kChangedBytesRole marks in the
// highlight colour.
class CVTRACE_EXPORT TDataBytesDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace trace_model
