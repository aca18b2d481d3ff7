/*
 * Converts transmit rows to and from hexadecimal text, checks them, builds their frames and times
 * the periodic ones. TTransmitList keeps the rows in a vector. Add, Duplicate, SetRunning and
 * Restore each go through Update, which anchors a row's slots when the row turns active. TakeDue
 * and NextDue then read those anchors: the window calls TakeDue when its timer fires and NextDue
 * to arm the next wakeup. Save and Restore map the rows onto numbered registry keys and read them
 * back with the same parsers the table's edits use.
 */
#include "plugins/trace/transmit_list.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "host/tree/Cv_tree.h"
#include "plugins/trace/trace_texts.h"

namespace Trace {
namespace {

namespace TransmitTexts = trace_texts::TransmitTexts;

// The value of one hexadecimal digit in either case, or -1 for any other character, which the data
// parser reports as not hexadecimal.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only blanks and tabs are stripped; other white space stays and then fails the parse.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Keys count from 1, so row index 0 is stored under "Rows/Row1".
std::string RowKey(const std::string& path, size_t index) { return path + "/Rows/Row" + std::to_string(index + 1); }

}  // namespace

std::string TransmitIdText(const TTransmitRow& row) {
  char text[16];
  // The buffer holds eight digits and the terminator; a standard identifier of at most 0x7FF
  // always fits three digits, for example 0x7F becomes "07F".
  std::snprintf(text, sizeof text, row.Extended ? "%08X" : "%03X", row.Id);
  return text;
}

bool ParseTransmitId(std::string_view text, bool extended, uint32_t& id, std::string& reason) {
  text = Trimmed(text);
  // Only a prefix followed by at least one digit is stripped. A bare "0x" is kept, so from_chars
  // reads just the "0", stops at the "x", and the end check refuses it.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole trimmed text must be consumed, so "7FG" or "12 34" is refused; an empty text counts
  // as bad as well. A value beyond 32 bits sets the error code and is refused the same way.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    reason = TransmitTexts::kBadIdText;
    return false;
  }
  // The range follows the row's kind: "800" is refused for a standard row but accepted for an
  // extended one.
  if (value > (extended ? kMaxExtendedId : kMaxStandardId)) {
    reason = extended ? TransmitTexts::kExtendedIdRange : TransmitTexts::kStandardIdRange;
    return false;
  }
  id = value;
  return true;
}

std::string TransmitDataText(const TTransmitRow& row) {
  std::string text;
  // At most Length bytes and never past the array; a length of 0 gives an empty text.
  for (size_t i = 0; i < row.Length && i < row.Data.size(); ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", row.Data[i]);
    text += pair;
  }
  return text;
}

// Pairs are built from a pending high digit, so blanks may fall only between pairs: "DE AD" and
// "DEAD" both give DE AD with count 2, while "D E" is refused. An empty text succeeds with count
// 0. Nothing is written to `data` or `count` unless the whole text parses.
bool ParseTransmitData(std::string_view text, std::array<uint8_t, 8>& data, uint8_t& count, std::string& reason) {
  std::array<uint8_t, 8> bytes{};
  size_t n = 0;
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (high >= 0) {
        reason = TransmitTexts::kDataPairs;
        return false;
      }
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) {
      reason = TransmitTexts::kDataNotHex;
      return false;
    }
    if (high < 0) {
      high = digit;
      continue;
    }
    // A ninth complete pair is refused; eight pairs fill the array exactly.
    if (n == bytes.size()) {
      reason = TransmitTexts::kDataTooLong;
      return false;
    }
    bytes[n++] = static_cast<uint8_t>(high << 4 | digit);
    high = -1;
  }
  // An odd number of digits leaves a high digit pending at the end, for example "ABC".
  if (high >= 0) {
    reason = TransmitTexts::kDataPairs;
    return false;
  }
  data = bytes;
  count = static_cast<uint8_t>(n);
  return true;
}

std::string TransmitRowError(const TTransmitRow& row) {
  // The checks run in this order, so only the first failing one is reported.
  if (row.Id > (row.Extended ? kMaxExtendedId : kMaxStandardId))
    return row.Extended ? TransmitTexts::kExtendedIdRange : TransmitTexts::kStandardIdRange;
  if (row.Length > 8) return TransmitTexts::kLengthRange;
  if (row.PeriodMs > kMaxTransmitPeriodMs) return TransmitTexts::kPeriodRange;
  return {};
}

TCANMessage TransmitFrame(const TTransmitRow& row) {
  TCANMessage frame;
  frame.Id = static_cast<int32_t>(row.Id);
  frame.Dlc = row.Length;
  frame.Flags = (row.Extended ? kfExtended : 0) | (row.Remote ? kfRemote : 0);
  // A remote frame carries no data; its Dlc still states how many bytes it asks for.
  if (!row.Remote) frame.Data = row.Data;
  return frame;
}

// ---- TTransmitList -----------------------------------------------------------------------

size_t TTransmitList::Add(const TTransmitRow& row, TTransmitTime now) {
  // Sent and Active are reset so Update sees the row turn active and anchors its slots at `now`.
  TTransmitRow added = row;
  added.Sent = 0;
  added.Active = false;
  FRows.push_back(added);
  Update(FRows.size() - 1, now);
  return FRows.size() - 1;
}

size_t TTransmitList::Duplicate(size_t index, TTransmitTime now) {
  // at() throws for an index out of range. The copy goes in right after the source, so every later
  // row moves down one index.
  TTransmitRow copy = FRows.at(index);
  copy.Sent = 0;
  copy.Active = false;
  FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(index) + 1, copy);
  Update(index + 1, now);
  return index + 1;
}

void TTransmitList::Remove(size_t index) {
  // An index out of range is ignored.
  if (index < FRows.size()) FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(index));
}

void TTransmitList::SetRunning(bool running, TTransmitTime now) {
  FRunning = running;
  // Each row is updated, since the running state decides activity only for rows whose Periodic
  // toggle is off.
  for (size_t i = 0; i < FRows.size(); ++i) Update(i, now);
}

bool TTransmitList::ShouldBeActive(const TTransmitRow& row) const {
  // A row with period 0 or an invalid row is never active, so TakeDue never divides by a zero
  // period.
  return row.PeriodMs > 0 && TransmitRowError(row).empty() && (row.Periodic || (FRunning && row.Enabled));
}

TTransmitTime TTransmitList::SlotTime(const TTransmitRow& row, uint64_t slot) {
  return row.Anchor + std::chrono::milliseconds(static_cast<int64_t>(slot * row.PeriodMs));
}

// Only an inactive-to-active change moves the anchor. A row that stays active keeps its slots even
// when its period is edited; only NextSlot, counted from the old anchor, sets where they fall.
void TTransmitList::Update(size_t index, TTransmitTime now) {
  TTransmitRow& row = FRows.at(index);
  const bool active = ShouldBeActive(row);
  if (active && !row.Active) {
    // The first frame goes at once; the slots follow from here.
    row.Anchor = now;
    row.NextSlot = 0;
  }
  row.Active = active;
}

std::vector<size_t> TTransmitList::TakeDue(TTransmitTime now) {
  std::vector<size_t> due;
  for (size_t i = 0; i < FRows.size(); ++i) {
    TTransmitRow& row = FRows[i];
    // Slot 0 lies at the anchor, so a row that has just become active is due at once.
    if (!row.Active || SlotTime(row, row.NextSlot) > now) continue;
    due.push_back(i);
    ++row.Sent;
    // The next slot after `now`: slots the timer was too late for are skipped.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - row.Anchor).count();
    // For example, with a period of 100 ms and `now` 250 ms after the anchor, NextSlot becomes 3,
    // due at anchor + 300; the slots at 100 and 200 are not sent.
    row.NextSlot = static_cast<uint64_t>(elapsed) / row.PeriodMs + 1;
  }
  return due;
}

std::optional<TTransmitTime> TTransmitList::NextDue() const {
  std::optional<TTransmitTime> next;
  for (const TTransmitRow& row : FRows) {
    if (!row.Active) continue;
    const TTransmitTime at = SlotTime(row, row.NextSlot);
    // The earliest slot over every active row; empty when no row is active, and the window then
    // stops its timer.
    if (!next || at < *next) next = at;
  }
  return next;
}

void TTransmitList::Save(Cv_tree::TRegistryTree& tree, const std::string& path) const {
  // Deleting the old key first drops rows beyond the current count left by an earlier, longer
  // list.
  if (tree.KeyExists(path + "/Rows")) tree.DeleteKey(path + "/Rows");
  tree.CreateKey(path + "/Rows");
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TTransmitRow& row = FRows[i];
    const std::string key = RowKey(path, i);
    tree.WriteString(key + "/Id", TransmitIdText(row));
    tree.WriteInteger(key + "/Extended", row.Extended ? 1 : 0);
    tree.WriteInteger(key + "/Remote", row.Remote ? 1 : 0);
    tree.WriteInteger(key + "/Length", row.Length);
    // All eight bytes are written whatever the length, so bytes beyond Length survive a save and a
    // restore.
    TTransmitRow all = row;
    all.Length = 8;
    tree.WriteString(key + "/Data", TransmitDataText(all));
    tree.WriteInteger(key + "/Period", static_cast<int32_t>(row.PeriodMs));
    tree.WriteInteger(key + "/Enabled", row.Enabled ? 1 : 0);
    tree.WriteInteger(key + "/Periodic", row.Periodic ? 1 : 0);
  }
}

int TTransmitList::Restore(const Cv_tree::TRegistryTree& tree, const std::string& path, TTransmitTime now) {
  FRows.clear();
  int dropped = 0;
  if (!tree.KeyExists(path + "/Rows")) return 0;
  // Rows in the order of their numbers ("Row10" after "Row9"), whatever order the file kept.
  std::vector<std::string> names = tree.GetKeyNames(path + "/Rows");
  const auto number = [](const std::string& name) {
    // The number follows the three-letter prefix. A name of three characters or fewer, or one with
    // no digits there, counts as 0; stable_sort keeps such ties in the order the tree gave.
    return name.size() > 3 ? std::strtoul(name.c_str() + 3, nullptr, 10) : 0UL;
  };
  std::stable_sort(names.begin(), names.end(),
                   [&number](const std::string& a, const std::string& b) { return number(a) < number(b); });
  for (const std::string& name : names) {
    const std::string key = path + "/Rows/" + name;
    TTransmitRow row;
    std::string reason;
    row.Extended = tree.ReadIntegerDef(key + "/Extended", 0) != 0;
    row.Remote = tree.ReadIntegerDef(key + "/Remote", 0) != 0;
    // A missing Length or Period reads as -1 and drops the row.
    const int32_t length = tree.ReadIntegerDef(key + "/Length", -1);
    const int32_t period = tree.ReadIntegerDef(key + "/Period", -1);
    uint8_t count = 0;
    // The parsed data count is not used; the stored Length decides how many bytes the row sends.
    if (!ParseTransmitId(tree.ReadStringDef(key + "/Id", ""), row.Extended, row.Id, reason) ||
        !ParseTransmitData(tree.ReadStringDef(key + "/Data", ""), row.Data, count, reason) || length < 0 ||
        length > 8 || period < 0 || static_cast<uint32_t>(period) > kMaxTransmitPeriodMs) {
      ++dropped;
      continue;
    }
    row.Length = static_cast<uint8_t>(length);
    row.PeriodMs = static_cast<uint32_t>(period);
    row.Enabled = tree.ReadIntegerDef(key + "/Enabled", 1) != 0;
    row.Periodic = tree.ReadIntegerDef(key + "/Periodic", 0) != 0;
    // Add resets the timing and anchors active rows at `now`, so restored Periodic rows start at
    // once.
    Add(row, now);
  }
  return dropped;
}

}  // namespace Trace
