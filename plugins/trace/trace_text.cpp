/*
 * Turns trace frames and identifier filters into text: it parses and prints the filter text, gives
 * each view column's cell text, writes the shown frames as CSV and joins rows as tab-separated
 * text. ParseIdFilter splits the text into items (SplitItems), reads each item's two ends
 * (ParseItem, ParseEndpoint) and stops at the first error. IdFilterText goes the other way through
 * IdKeyText. CellText dispatches to one helper per column. ExportCsv walks the store's shown
 * positions, builds the whole file in memory and hands it to ReplaceFileDurably. Error texts are
 * trace_texts formats whose "%1" is filled with the offending text.
 */
#include "plugins/trace/trace_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "host/kernel/core/message.h"
#include "plugins/trace/trace_texts.h"
#include "util/durable_file.h"

namespace Trace {

using namespace trace_texts;

namespace {

// Only the first "%1" is replaced; a format without one comes back unchanged.
std::string Fill(std::string_view format, std::string_view part) {
  std::string text(format);
  const std::size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, part);
  return text;
}

// Digits are collected least significant first and then written in reverse, and eight of them
// cover any 32-bit value. The do-while writes "0" for zero. Example: 0x1F with minDigits 3
// collects "F1", adds one '0' of padding and appends "01F".
void AppendHex(std::string& out, uint32_t value, int minDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buffer[8];
  int count = 0;
  do {
    buffer[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = count; i < minDigits; ++i) out += '0';
  while (count > 0) out += buffer[--count];
}

// Seconds with three decimals: 12345 gives "12.345" and 7 gives "0.007".
std::string Milliseconds(uint32_t ms) {
  std::string text = std::to_string(ms / 1000);
  const uint32_t fraction = ms % 1000;
  text += '.';
  text += static_cast<char>('0' + fraction / 100);
  text += static_cast<char>('0' + fraction / 10 % 10);
  text += static_cast<char>('0' + fraction % 10);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The filter text's items: commas and blanks separate them, except that blanks next to a "-"
// belong to the range ("100 - 1FF" is one item).
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A run of blanks is handled at once, and i is set so that the loop's ++i lands on the first
    // non-blank. A run that follows or precedes a "-" is dropped, which turns "100 - 1FF" into
    // "100-1FF". Any other run falls through and ends the item, since c is still the blank.
    if (IsBlank(c)) {
      std::size_t next = i;
      while (next < text.size() && IsBlank(text[next])) ++next;
      const bool joinsRange = (!item.empty() && item.back() == '-') || (next < text.size() && text[next] == '-');
      i = next - 1;
      if (joinsRange) continue;
    }
    if (IsBlank(c) || c == ',') {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

struct TEndpoint {
  TIdKey Key = 0;
  std::string Error;  // empty when the endpoint is an identifier
};

// One identifier: hexadecimal digits, an optional "0x" before them and an optional "x" after
// them for an extended identifier. Nullopt when it is not of that form at all.
std::optional<TEndpoint> ParseEndpoint(std::string_view text) {
  // The "x" suffix is taken off before the "0x" prefix, so "0x100x" reads as extended 100, and a
  // lone "x" is left empty and gives nullopt.
  const bool extended = !text.empty() && (text.back() == 'x' || text.back() == 'X');
  if (extended) text.remove_suffix(1);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  bool tooLarge = false;
  for (const char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    // This is set as soon as a further shift would carry the value past 29 bits, so long digit
    // strings cannot wrap round to a small value. Example: "100000000" holds 0x10000000 after
    // eight digits, and the ninth digit sets it.
    tooLarge = tooLarge || value > (kExtendedIdMask >> 4);
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  TEndpoint endpoint;
  // An end that is out of range is still returned, with its Error set, so ParseItem names that
  // end's own text instead of calling the whole item unreadable.
  if (extended) {
    if (tooLarge || value > kExtendedIdMask) endpoint.Error = kNotExtendedText;
    endpoint.Key = value | kExtendedKeyBit;
  } else {
    if (tooLarge || value > kStandardIdMask) endpoint.Error = kNotStandardText;
    endpoint.Key = value;
  }
  return endpoint;
}

// One item as a range, or the error that names it.
std::string ParseItem(const std::string& item, TIdRange& range) {
  // Without a dash, both ends read the whole item, which gives a one-identifier range. "-100"
  // leaves an empty first end, and a second dash ends up in lastText; both fail as not an item.
  const std::size_t dash = item.find('-');
  const std::string_view whole(item);
  const std::string_view firstText = whole.substr(0, dash);
  const std::string_view lastText = dash == std::string::npos ? whole : whole.substr(dash + 1);
  const std::optional<TEndpoint> first = ParseEndpoint(firstText);
  const std::optional<TEndpoint> last = ParseEndpoint(lastText);
  if (!first || !last) return Fill(kNotAnItemText, item);
  if (!first->Error.empty()) return Fill(first->Error, firstText);
  if (!last->Error.empty()) return Fill(last->Error, lastText);
  // The checks run in a fixed order: unreadable, first end out of range, last end out of range,
  // mixed kinds, reversed. Both keys carry the same extended bit by this point, so the reversed
  // check is plain value order.
  if ((first->Key & kExtendedKeyBit) != (last->Key & kExtendedKeyBit)) return Fill(kMixedRangeText, item);
  if (first->Key > last->Key) return Fill(kReversedRangeText, item);
  range = {first->Key, last->Key};
  return {};
}

}  // namespace

// The first bad item clears Ranges and returns with Ok false. Empty or blank text yields no items,
// so it is Ok with no ranges.
TIdFilterParse ParseIdFilter(const std::string& text) {
  TIdFilterParse parse;
  for (const std::string& item : SplitItems(text)) {
    TIdRange range;
    parse.Error = ParseItem(item, range);
    if (!parse.Error.empty()) {
      parse.Ranges.clear();
      return parse;
    }
    parse.Ranges.push_back(range);
  }
  parse.Ok = true;
  return parse;
}

// A one-identifier range is written once. IdKeyText pads standard keys to three digits and
// extended keys to eight plus "x", which ParseEndpoint reads back.
std::string IdFilterText(const std::vector<TIdRange>& ranges) {
  std::string text;
  for (const TIdRange& range : ranges) {
    if (!text.empty()) text += ", ";
    text += IdKeyText(range.First);
    if (range.Last != range.First) text += '-' + IdKeyText(range.Last);
  }
  return text;
}

// A column beyond the known ones gets an empty header.
std::string ColumnHeader(TTraceColumn column) { return column < kTraceColumnCount ? kColumnHeaders[column] : ""; }

// Relative time subtracts in uint32, so a stamp that wrapped past 2^32 still gives the elapsed
// milliseconds. Delta mode is empty for an identifier's first frame.
std::string TimeText(const TTraceFrame& frame, TTimeMode mode, uint32_t firstTimeStamp) {
  switch (mode) {
    case tmRelative:
      return Milliseconds(frame.TimeStamp - firstTimeStamp);
    case tmDelta:
      return frame.DeltaMs == kNoDelta ? std::string() : Milliseconds(frame.DeltaMs);
    default:
      return Milliseconds(frame.TimeStamp);
  }
}

std::string DirectionText(const TTraceFrame& frame) { return frame.Transmitted() ? kTransmittedText : kReceivedText; }

std::string IdText(const TTraceFrame& frame) { return IdKeyText(frame.Key()); }

std::string IdKeyText(TIdKey key) {
  std::string text;
  if ((key & kExtendedKeyBit) != 0) {
    AppendHex(text, key & ~kExtendedKeyBit, 8);
    text += 'x';
  } else {
    AppendHex(text, key, 3);
  }
  return text;
}

std::string FlagsText(const TTraceFrame& frame) {
  std::string text;
  const auto add = [&text](bool present, const char* flag) {
    if (!present) return;
    if (!text.empty()) text += ' ';
    text += flag;
  };
  add((frame.Flags & kfRemote) != 0, kRemoteFlag);
  add((frame.Flags & kfErrorFrame) != 0, kErrorFlag);
  // Hardware and software overruns share one flag text.
  add((frame.Flags & (kfHwOverrun | kfSwOverrun)) != 0, kOverrunFlag);
  return text;
}

std::string LengthText(const TTraceFrame& frame) { return std::to_string(frame.Dlc); }

std::string DataText(const TTraceFrame& frame) {
  std::string text;
  // A remote frame shows no bytes even when Dlc is nonzero. The min guards against a Dlc above 8.
  if ((frame.Flags & kfRemote) != 0) return text;
  const std::size_t count = std::min<std::size_t>(frame.Dlc, frame.Data.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    AppendHex(text, frame.Data[i], 2);
  }
  return text;
}

// The cycle is a plain count of milliseconds, unlike the seconds that Milliseconds writes.
std::string CycleText(uint32_t cycleMs) { return cycleMs == kNoDelta ? std::string() : std::to_string(cycleMs); }

std::string CellText(TTraceColumn column, const TTraceFrame& frame, const TCellContext& context) {
  switch (column) {
    case tcTime:
      return TimeText(frame, context.TimeMode, context.FirstTimeStamp);
    case tcDirection:
      return DirectionText(frame);
    case tcId:
      return IdText(frame);
    case tcFlags:
      return FlagsText(frame);
    case tcLength:
      return LengthText(frame);
    case tcData:
      return DataText(frame);
    case tcCount:
      // Count and Cycle need a row in the context, as in by-identifier mode; without one they are
      // empty.
      return context.Row ? std::to_string(context.Row->Count) : std::string();
    case tcCycle:
      return context.Row ? CycleText(context.Row->CycleMs) : std::string();
    case tcFormatter:
      return context.FormatterText;
  }
  // Reached only for a column value outside the enumerators.
  return {};
}

std::string CsvField(const std::string& text) {
  const char lead = text.empty() ? '\0' : text[0];
  // A text that starts with =, +, - or @ is quoted and gets an apostrophe after the opening quote,
  // so a spreadsheet reads it as text rather than as a formula: "-5" becomes "'-5" in quotes.
  // Inner quotes are doubled: a"b becomes "a""b".
  const bool formula = lead == '=' || lead == '+' || lead == '-' || lead == '@';
  if (!formula && text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string field = formula ? "\"'" : "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string ExportCsv(const std::string& path, const TTraceStore& store, TColumnMask columns, TTimeMode timeMode,
                      const std::string& formatterHeader, const TFormatterText& formatter) {
  // Count and Cycle are left out even when selected, because the context below never gets a row
  // and they would always be empty.
  std::vector<TTraceColumn> exported;
  for (int i = 0; i < kTraceColumnCount; ++i) {
    const auto column = static_cast<TTraceColumn>(i);
    if ((columns & ColumnBit(column)) != 0 && column != tcCount && column != tcCycle) exported.push_back(column);
  }
  // The formatter is called once per frame, and only when its column is exported. A null formatter
  // gives empty cells.
  const bool formatted = (columns & ColumnBit(tcFormatter)) != 0;

  std::string contents;
  const auto addLine = [&contents, &exported](const auto& cellOf) {
    for (std::size_t i = 0; i < exported.size(); ++i) {
      if (i > 0) contents += ',';
      contents += CsvField(cellOf(exported[i]));
    }
    contents += "\r\n";
  };
  addLine([&formatterHeader](TTraceColumn column) {
    return column == tcFormatter ? formatterHeader : ColumnHeader(column);
  });
  TCellContext context;
  context.TimeMode = timeMode;
  context.FirstTimeStamp = store.FirstTimeStamp().value_or(0);
  // Positions whose frame has left the ring give null and are skipped.
  for (uint64_t position = store.ShownFirst(); position < store.ShownEnd(); ++position) {
    const TTraceFrame* frame = store.ShownFrame(position);
    if (!frame) continue;
    if (formatted) context.FormatterText = formatter ? formatter(*frame) : std::string();
    addLine([&](TTraceColumn column) { return CellText(column, *frame, context); });
  }

  // Success is signalled by an empty string; otherwise the result's message for the path is
  // returned.
  const Utils::TFileReplaceResult result = Utils::ReplaceFileDurably(path, contents);
  return result.Ok ? std::string() : result.Message(path);
}

// Cells are joined by tabs and rows end in '\n'.
std::string RowsAsText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const std::vector<std::string>& cells : rows) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += '\t';
      // A tab or line break inside a cell would split it into cells or rows of its own.
      for (const char c : cells[i]) text += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
    text += '\n';
  }
  return text;
}

}  // namespace Trace
