// The CSV form of a log line (layout in can_log.h). The reader takes what a spreadsheet may
// make of our own files: any field quoted, identifiers without leading zeros, fewer decimals.
#include "plugins/trace/can_log.h"
#include "plugins/trace/can_log_internal.h"

namespace CanLog {

namespace Detail {

namespace {

// ParseCsvLine gives each of the eight fields its own scratch buffer, so a quoted field's unquoted
// text stays valid while later fields are split.
constexpr int kFieldCount = 8;
// Long enough for any field that can be valid; longer quoted fields are refused.
constexpr size_t kScratchSize = 32;

const char* const kFieldCountReason = "expected 8 fields: time,interface,id,extended,remote,error,dlc,data";
const char* const kBadField = "bad CSV field";

// Only a comma or a quote makes the writer quote a name, and NextField undoes exactly that
// quoting.
bool NeedsQuotes(const std::string& text) { return text.find_first_of(",\"") != std::string::npos; }

// One field from `p` on, unquoted into `scratch` when it is quoted. `last` tells whether the
// line ends after it. False for a malformed field.
bool NextField(const char*& p, const char* end, char* scratch, std::string_view& field, bool& last) {
  // Inside quotes a doubled quote gives one quote and a single quote closes the field. "a""b"
  // unquotes to a"b. Anything but a comma or the line's end after the closing quote is refused
  // further down.
  if (p != end && *p == '"') {
    ++p;
    size_t n = 0;
    for (;;) {
      if (p == end) return false;
      if (*p == '"') {
        if (p + 1 == end || p[1] != '"') {
          ++p;
          break;
        }
        ++p;
      }
      // A quoted field longer than the scratch buffer after unquoting is refused here, before its
      // contents are checked.
      if (n == kScratchSize) return false;
      scratch[n++] = *p++;
    }
    field = std::string_view(scratch, n);
  } else {
    // An unquoted field is a view into the line itself. A quote inside it is malformed.
    const char* start = p;
    while (p != end && *p != ',') {
      if (*p == '"') return false;
      ++p;
    }
    field = std::string_view(start, static_cast<size_t>(p - start));
  }
  // A line ending in a comma ("...,0,") gives one more call, which returns an empty field with
  // last set. That is how a remote frame's empty data field is read.
  last = p == end;
  if (last) return true;
  if (*p != ',') return false;
  ++p;
  return true;
}

// Up to 18 digits of seconds, so the value cannot overflow int64. A 19th digit stops the loop and
// is then refused as "not a point". Decimals are scaled to microseconds: "12.5" gives 5 × 10^5 =
// 500000. "12" is taken, "12." is not.
const char* ParseTime(std::string_view text, TLogFrame& frame) {
  size_t i = 0;
  int64_t seconds = 0;
  while (i < text.size() && IsDigit(text[i]) && i < 18) seconds = seconds * 10 + (text[i++] - '0');
  if (i == 0) return "bad time stamp";
  uint32_t micros = 0;
  if (i < text.size()) {
    if (text[i++] != '.') return "bad time stamp";
    const size_t decimals = text.size() - i;
    if (decimals == 0 || decimals > 6) return "bad time stamp";
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return "bad time stamp";
      micros = micros * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    for (size_t d = decimals; d < 6; ++d) micros *= 10;
  }
  frame.Seconds = seconds;
  frame.Micros = micros;
  return nullptr;
}

bool ParseFlag(std::string_view text, bool& flag) {
  if (text.size() != 1 || (text[0] != '0' && text[0] != '1')) return false;
  flag = text[0] == '1';
  return true;
}

}  // namespace

// The time is stored into `frame` before the later fields are checked, so a refused line leaves
// the frame partly overwritten.
const char* ParseCsvLine(std::string_view line, TLogFrame& frame) {
  char scratch[kFieldCount][kScratchSize];
  std::string_view fields[kFieldCount];
  const char* p = line.data();
  const char* const end = p + line.size();
  bool last = false;
  for (int i = 0; i < kFieldCount; ++i) {
    if (last) return kFieldCountReason;
    if (!NextField(p, end, scratch[i], fields[i], last)) return kBadField;
  }
  // A line with more than eight fields is refused with the same reason as one with fewer.
  if (!last) return kFieldCountReason;

  if (const char* reason = ParseTime(fields[0], frame)) return reason;

  const std::string_view name = fields[1];
  if (name.empty()) return "missing interface";
  if (name.size() > kMaxInterfaceLength) return "interface name longer than 15 characters";
  for (const char c : name)
    if (!IsNameByte(c)) return "bad interface name";

  const std::string_view idText = fields[2];
  // At most 8 hex digits, so the shifts fit in 32 bits. Leading zeros are optional: "7" reads as
  // 0x007.
  if (idText.empty() || idText.size() > 8) return "bad identifier";
  uint32_t id = 0;
  for (const char c : idText) {
    const uint8_t v = HexValue(c);
    if (v == kNotHex) return "bad identifier";
    id = id << 4 | v;
  }

  bool extended = false, remote = false, error = false;
  if (!ParseFlag(fields[3], extended) || !ParseFlag(fields[4], remote) || !ParseFlag(fields[5], error))
    return "bad flag (0 or 1 expected)";
  if (error && (extended || remote)) return "error frames are neither extended nor remote";
  // An error frame's class bits use the 29-bit range. A standard identifier of 800 with extended 0
  // is out of range.
  if (id > (extended || error ? 0x1FFFFFFFu : 0x7FFu)) return "identifier out of range";

  const std::string_view dlcText = fields[6];
  if (dlcText.empty() || dlcText.size() > 2) return "bad dlc";
  unsigned dlc = 0;
  for (const char c : dlcText) {
    if (!IsDigit(c)) return "bad dlc";
    dlc = dlc * 10 + static_cast<unsigned>(c - '0');
  }
  // The DLC column accepts 0..15. For example, 12 gives Length 8 and keeps Dlc 12 at the end. For
  // a remote frame it is the length requested, and the data field must still be empty.
  if (dlc > 15) return "bad dlc";
  const size_t length = dlc > 8 ? 8 : dlc;

  const std::string_view data = fields[7];
  // The data is cleared first so bytes beyond Length are zero, as a parsed frame promises.
  frame.Data.fill(0);
  if (remote) {
    if (!data.empty()) return "remote frames carry no data";
  } else {
    if (data.size() % 2 != 0) return "odd number of hex digits";
    if (data.size() > 16) return "more than 8 data bytes";
    if (data.size() != 2 * length) return "data length does not match the dlc";
    for (size_t i = 0; i < length; ++i) {
      const uint8_t high = HexValue(data[2 * i]), low = HexValue(data[2 * i + 1]);
      if (high == kNotHex || low == kNotHex) return "bad data";
      frame.Data[i] = static_cast<uint8_t>(high << 4 | low);
    }
  }

  // The remaining fields are stored only once every check has passed. The direction is cleared
  // because the CSV form has none.
  frame.Interface.assign(name.data(), name.size());
  frame.Id = id;
  frame.Extended = extended;
  frame.Remote = remote;
  frame.Error = error;
  frame.Length = static_cast<uint8_t>(length);
  frame.Dlc = static_cast<uint8_t>(dlc > 8 ? dlc : 0);
  frame.Direction = 0;
  return nullptr;
}

}  // namespace Detail

void AppendCsvLine(const TLogFrame& frame, std::string& out) {
  using namespace Detail;
  char head[32];
  // Negative seconds are written as 0 and microseconds are capped at 999999, so even a frame
  // ValidFrame refuses still gives a line with a well-formed time.
  char* p = PutDecimal(head, frame.Seconds < 0 ? 0 : static_cast<uint64_t>(frame.Seconds), 1);
  *p++ = '.';
  p = PutDecimal(p, frame.Micros > 999999 ? 999999 : frame.Micros, 6);
  *p++ = ',';
  out.append(head, static_cast<size_t>(p - head));
  if (NeedsQuotes(frame.Interface)) {
    out += '"';
    for (const char c : frame.Interface) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  } else {
    out.append(frame.Interface);
  }

  char tail[48];
  p = tail;
  *p++ = ',';
  // The identifier is masked to the width it is written in. Error frames always get 8 digits,
  // matching the 29-bit range the reader allows them.
  p = frame.Error || frame.Extended ? PutHex(p, frame.Id & 0x1FFFFFFFu, 8) : PutHex(p, frame.Id & 0x7FFu, 3);
  for (const bool flag : {frame.Extended, frame.Remote, frame.Error}) {
    *p++ = ',';
    *p++ = flag ? '1' : '0';
  }
  *p++ = ',';
  const size_t length = frame.Length > 8 ? 8 : frame.Length;
  // The DLC column shows Dlc only beside 8 bytes. Length 8 with Dlc 12 writes "12"; Length 4 with
  // Dlc 12 writes "4".
  p = PutDecimal(p, length == 8 && frame.Dlc >= 9 && frame.Dlc <= 15 ? frame.Dlc : length, 1);
  *p++ = ',';
  if (!frame.Remote) p = PutBytes(p, frame.Data.data(), length);
  *p++ = '\n';
  out.append(tail, static_cast<size_t>(p - tail));
}

// Builds the line through AppendCsvLine, then drops the newline it appended.
std::string FormatCsvLine(const TLogFrame& frame) {
  std::string line;
  line.reserve(64);
  AppendCsvLine(frame, line);
  line.pop_back();
  return line;
}

// Turns the parser's static reason into the caller's string, leaving `reason` untouched on
// success.
bool ParseCsvLine(std::string_view line, TLogFrame& frame, std::string& reason) {
  const char* problem = Detail::ParseCsvLine(line, frame);
  if (problem != nullptr) reason = problem;
  return problem == nullptr;
}

}  // namespace CanLog
