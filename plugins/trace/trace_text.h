// The message view's texts, without the toolkit: what each column shows for a frame, the
// lines "Copy" puts on the clipboard, and the CSV export.
//
// Pure functions (ExportCsv writes a file); any thread; never throw except std::bad_alloc.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/trace/trace_store.h"

namespace Trace {

// The columns a view can show, in their order on screen. Count and Cycle exist only in
// by-identifier mode; Formatter only while a formatter is chosen.
enum TTraceColumn : uint8_t { tcTime, tcDirection, tcId, tcFlags, tcLength, tcData, tcCount, tcCycle, tcFormatter };
inline constexpr int kTraceColumnCount = 9;

// A set of columns: bit i for the column of ordinal i.
using TColumnMask = uint32_t;
inline constexpr TColumnMask ColumnBit(TTraceColumn column) noexcept { return TColumnMask{1} << column; }
inline constexpr TColumnMask kAllColumns = (TColumnMask{1} << kTraceColumnCount) - 1;

enum TTimeMode : uint8_t { tmAbsolute, tmRelative, tmDelta };

// Column headers: "Time", "Dir", "ID", "Flags", "DLC", "Data", "Count", "Cycle (ms)", and for
// tcFormatter the formatter's header (given by the caller).
std::string ColumnHeader(TTraceColumn column);

// Seconds with three decimals ("12.345"). Absolute: the frame's time stamp. Relative: since
// `firstTimeStamp` (the first frame since Clear; time stamps wrap at 2^32 ms, so the
// difference is taken modulo 2^32). Delta: the frame's DeltaMs, empty for kNoDelta.
std::string TimeText(const TTraceFrame& frame, TTimeMode mode, uint32_t firstTimeStamp);
// "Rx" or "Tx" (kfTransmitted).
std::string DirectionText(const TTraceFrame& frame);
// Upper-case hexadecimal: three digits for a standard identifier ("07F"), eight and an "x"
// for an extended one ("18FF0001x").
std::string IdText(const TTraceFrame& frame);
std::string IdKeyText(TIdKey key);
// "RTR", "ERR" and "OVR" (hardware or software overrun) as present, separated by blanks.
std::string FlagsText(const TTraceFrame& frame);
// The length code in decimal.
std::string LengthText(const TTraceFrame& frame);
// The first Dlc bytes as upper-case hexadecimal pairs separated by blanks; empty for a remote
// frame.
std::string DataText(const TTraceFrame& frame);
// A cycle time in milliseconds ("10"), empty for kNoDelta.
std::string CycleText(uint32_t cycleMs);

// The text of one cell. Count and Cycle come from `row` (empty without one); Formatter from
// `formatterText`.
struct TCellContext {
  TTimeMode TimeMode = tmAbsolute;
  uint32_t FirstTimeStamp = 0;
  const TIdRow* Row = nullptr;
  std::string FormatterText;
};
std::string CellText(TTraceColumn column, const TTraceFrame& frame, const TCellContext& context);

// One CSV field: quoted (with doubled quotes) when it holds a comma, quote, CR or LF, or
// starts with "=", "+", "-" or "@" (so that a spreadsheet never runs it as a formula; the
// leading character is then kept after a single quote inside the quotes).
std::string CsvField(const std::string& text);

// Writes the shown frames of `store` (chronological order) to `path` as CSV: a header line of
// the columns in `columns` (tcCount and tcCycle ignored; tcFormatter under `formatterHeader`),
// then one line per frame, lines ending in "\r\n". `formatter` gives the formatter column's
// text (called only when tcFormatter is in `columns`; an exception it throws passes through
// and no file is written). The file appears complete or not at all (Utils::ReplaceFileDurably);
// the answer is empty on success, else the message for the user, which names the file and the
// reason.
using TFormatterText = std::function<std::string(const TTraceFrame&)>;
std::string ExportCsv(const std::string& path, const TTraceStore& store, TColumnMask columns, TTimeMode timeMode,
                      const std::string& formatterHeader, const TFormatterText& formatter);

// Tab-separated text of the given cells per row, rows ending in "\n" (what Copy puts on the
// clipboard; the caller supplies each row's cells).
std::string RowsAsText(const std::vector<std::vector<std::string>>& rows);

}  // namespace Trace
