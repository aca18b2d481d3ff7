// The candump log line: parsing and formatting, both by hand so that a line costs no
// allocation (the interface name fits the string's inline buffer).
#include "plugins/trace/can_log.h"

#include <cstring>

#include "plugins/trace/can_log_internal.h"

namespace CanLog {

namespace Detail {

namespace {

// The 11-bit standard and 29-bit extended CAN identifier ranges.
constexpr uint32_t kStandardMask = 0x7FFu;
constexpr uint32_t kExtendedMask = 0x1FFFFFFFu;
// Seconds are read with at most 18 digits, so that they always fit an int64_t.
constexpr int kMaxSecondsDigits = 18;
// FrameProblem rejects seconds at or above this, so a frame that is written can always be read
// back.
constexpr int64_t kSecondsLimit = 1000000000000000000;  // 10^18

// Reasons are returned as static strings, and a null return means no problem.
const char* const kMissingTimeStamp = "missing time stamp";
const char* const kBadTimeStamp = "bad time stamp";
const char* const kOneSpace = "fields must be separated by one space";
const char* const kMissingInterface = "missing interface";
const char* const kBadInterface = "bad interface name";
const char* const kLongInterface = "interface name longer than 15 characters";
const char* const kMissingFrame = "missing frame";
const char* const kMissingHash = "missing '#'";
const char* const kBadIdentifier = "bad identifier";
const char* const kIdentifierRange = "identifier out of range";
const char* const kCanFd = "CAN FD frames are not supported";
const char* const kCanXl = "CAN XL frames are not supported";
const char* const kBadData = "bad data";
const char* const kOddDigits = "odd number of hex digits";
const char* const kTooMuchData = "more than 8 data bytes";
const char* const kBadDlc = "bad DLC (a DLC 9..F follows 8 data bytes)";
const char* const kBadRemoteLength = "bad remote length (0..8)";
const char* const kRemoteError = "error frames cannot be remote";
const char* const kTrailing = "trailing characters";

// The frame field: <id>#<data>, <id>#R[<n>], either with an optional _<dlc>.
const char* ParseFrameField(const char* p, const char* const end, TLogFrame& frame) {
  // Everything before the first '#' is the identifier, 1 to 8 hex digits, so the value cannot
  // overflow uint32_t.
  const auto* hash = static_cast<const char*>(std::memchr(p, '#', static_cast<size_t>(end - p)));
  if (hash == nullptr) return kMissingHash;
  const size_t idDigits = static_cast<size_t>(hash - p);
  if (idDigits == 0 || idDigits > 8) return kBadIdentifier;
  uint32_t id = 0;
  for (const char* q = p; q != hash; ++q) {
    const uint8_t v = HexValue(*q);
    if (v == kNotHex) return kBadIdentifier;
    id = id << 4 | v;
  }
  // CAN XL: a priority of 3 digits (5 with the virtual network identifier), then the flags
  // as 2 hex digits and a colon: <vcid><prio>#<flags>:<sdt>:<af>#<data>.
  if ((idDigits == 3 || idDigits == 5) && end - hash > 3 && HexValue(hash[1]) != kNotHex &&
      HexValue(hash[2]) != kNotHex && hash[3] == ':')
    return kCanXl;
  // Only 3 digits (standard) or 8 digits (extended or error) are accepted: "7FF#" is standard,
  // "00000123#" extended, and "12#" is rejected.
  if (idDigits != 3 && idDigits != 8) return kBadIdentifier;
  const char* q = hash + 1;
  // A second '#' directly after the first marks a CAN FD frame.
  if (q != end && *q == '#') return kCanFd;

  frame.Error = false;
  if (idDigits == 3) {
    // Three digits can still exceed 11 bits; "800#" is out of range.
    if (id > kStandardMask) return kIdentifierRange;
    frame.Extended = false;
  } else if ((id & kErrorFlag) != 0) {
    // The other flag bits (remote, extended) never appear in an error frame's identifier.
    if ((id & ~(kErrorFlag | kExtendedMask)) != 0) return kIdentifierRange;
    frame.Error = true;
    frame.Extended = false;
    id &= kExtendedMask;
  } else {
    if (id > kExtendedMask) return kIdentifierRange;
    frame.Extended = true;
  }
  frame.Id = id;
  // Data and Dlc are cleared first, so a frame with fewer than 8 bytes carries no stale bytes.
  frame.Data.fill(0);
  frame.Dlc = 0;

  if (q != end && *q == 'R') {
    if (frame.Error) return kRemoteError;
    frame.Remote = true;
    frame.Length = 0;
    // An optional single digit after 'R' gives the requested length: "R" alone is 0, "R8" is 8,
    // and "R9" fails.
    if (++q != end && *q != '_') {
      const uint8_t n = HexValue(*q);
      if (n > 8) return kBadRemoteLength;
      frame.Length = n;
      ++q;
    }
  } else {
    frame.Remote = false;
    // "11.22.33" and "112233" both give 3 bytes. "1.22" fails with odd digits, and ".11" or
    // "11..22" fails as bad data.
    uint8_t count = 0;
    while (q != end && *q != '_') {
      // A single '.' may stand between two bytes.
      if (*q == '.' && count > 0) ++q;
      if (q == end) return kBadData;
      const uint8_t high = HexValue(*q);
      if (high == kNotHex) return kBadData;
      // Checked only after a hex digit is seen, so exactly 8 bytes pass and a ninth is reported as
      // too much data.
      if (count == 8) return kTooMuchData;
      if (q + 1 == end || q[1] == '_' || q[1] == '.') return kOddDigits;
      const uint8_t low = HexValue(q[1]);
      if (low == kNotHex) return kBadData;
      frame.Data[count++] = static_cast<uint8_t>(high << 4 | low);
      q += 2;
    }
    frame.Length = count;
  }

  // The _<dlc> suffix is valid only after exactly 8 bytes (or R8) and must be 9..F;
  // "…#1122334455667788_C" gives Length 8 and Dlc 12.
  if (q != end && *q == '_') {
    if (frame.Length != 8 || q + 1 == end) return kBadDlc;
    const uint8_t dlc = HexValue(q[1]);
    if (dlc < 9 || dlc > 15) return kBadDlc;
    frame.Dlc = dlc;
    q += 2;
  }
  return q == end ? nullptr : kTrailing;
}

}  // namespace

// Collects the digits least significant first, then writes them reversed after zero padding: (42,
// 6) writes "000042". Twenty digits hold any uint64_t. No terminator is written; the result points
// past the last character.
char* PutDecimal(char* out, uint64_t value, int minDigits) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = minDigits - n; pad > 0; --pad) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Writes exactly `digits` hex digits, most significant first, and drops higher bits: (0x1234, 3)
// writes "234".
char* PutHex(char* out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0xF];
  return out;
}

char* PutBytes(char* out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    *out++ = kHexDigits[bytes[i] >> 4];
    *out++ = kHexDigits[bytes[i] & 0xF];
  }
  return out;
}

// Checks a frame built in code against the rules ParseLogLine enforces and answers the first one
// that fails.
const char* FrameProblem(const TLogFrame& frame) {
  if (frame.Seconds < 0 || frame.Seconds >= kSecondsLimit || frame.Micros > 999999) return kBadTimeStamp;
  if (frame.Interface.empty()) return kMissingInterface;
  if (frame.Interface.size() > kMaxInterfaceLength) return kLongInterface;
  for (const char c : frame.Interface)
    if (!IsNameByte(c)) return kBadInterface;
  if (frame.Error) {
    if (frame.Remote) return kRemoteError;
    if (frame.Extended) return "error frames are not extended frames";
  }
  // Error frames use the 29-bit range although they are not extended.
  if (frame.Id > (frame.Extended || frame.Error ? kExtendedMask : kStandardMask)) return kIdentifierRange;
  if (frame.Length > 8) return frame.Remote ? kBadRemoteLength : kTooMuchData;
  if (frame.Dlc != 0 && (frame.Dlc < 9 || frame.Dlc > 15 || frame.Length != 8)) return kBadDlc;
  // A Direction of 0 means none; no direction is written.
  if (frame.Direction != 0 && frame.Direction != 'R' && frame.Direction != 'T') return "bad direction";
  return nullptr;
}

// Expects "(seconds.micros) interface frame" with an optional " R" or " T", each field separated
// by exactly one space. The time stamp and interface are stored only once the whole line has
// parsed.
const char* ParseLogLine(std::string_view line, TLogFrame& frame) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (p == end || *p != '(') return kMissingTimeStamp;
  ++p;
  const char* const digits = p;
  int64_t seconds = 0;
  while (p != end && IsDigit(*p) && p - digits < kMaxSecondsDigits) seconds = seconds * 10 + (*p++ - '0');
  // At least 8 characters must remain, for '.', six digits and ')', so the fixed six-digit loop
  // cannot run past the end.
  if (p == digits || end - p < 8 || *p != '.') return kBadTimeStamp;
  ++p;
  uint32_t micros = 0;
  for (int i = 0; i < 6; ++i, ++p) {
    if (!IsDigit(*p)) return kBadTimeStamp;
    micros = micros * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (*p++ != ')') return kBadTimeStamp;

  if (p == end) return kMissingInterface;
  if (*p != ' ') return kOneSpace;
  const char* const name = ++p;
  while (p != end && IsNameByte(*p)) ++p;
  const size_t nameLength = static_cast<size_t>(p - name);
  // The name ends at the first byte that is not a name byte; anything other than a space there
  // makes the interface bad.
  if (p != end && *p != ' ') return kBadInterface;
  if (nameLength == 0) return p == end ? kMissingInterface : kOneSpace;
  if (nameLength > kMaxInterfaceLength) return kLongInterface;
  if (p == end) return kMissingFrame;
  ++p;
  if (p == end) return kMissingFrame;
  if (*p == ' ') return kOneSpace;

  // The frame field ends at the next space, and only " R" or " T" may follow it.
  const auto* space = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
  const char* const frameEnd = space != nullptr ? space : end;
  if (const char* reason = ParseFrameField(p, frameEnd, frame)) return reason;
  frame.Direction = 0;
  if (space != nullptr) {
    if (end - space != 2 || (space[1] != 'R' && space[1] != 'T')) return kTrailing;
    frame.Direction = space[1];
  }
  frame.Seconds = seconds;
  frame.Micros = micros;
  frame.Interface.assign(name, nameLength);
  return nullptr;
}

}  // namespace Detail

// On failure only reason is written; it is left untouched when the frame is valid.
bool ValidFrame(const TLogFrame& frame, std::string& reason) {
  const char* problem = Detail::FrameProblem(frame);
  if (problem != nullptr) reason = problem;
  return problem == nullptr;
}

// Out-of-range values are clamped or masked rather than rejected, so any frame gives a well-formed
// line; ValidFrame reports what this hides.
void AppendLine(const TLogFrame& frame, std::string& out) {
  using namespace Detail;
  // The time stamp, then the interface (of any length), then the frame: the longest frame
  // field is 8 + 1 + 16 + 2 characters, with the direction and the newline 30.
  char head[32];
  char* p = head;
  *p++ = '(';
  // Seconds are padded to 10 digits: 5 s and 42 µs write "(0000000005.000042) ".
  p = PutDecimal(p, frame.Seconds < 0 ? 0 : static_cast<uint64_t>(frame.Seconds), 10);
  *p++ = '.';
  p = PutDecimal(p, frame.Micros > 999999 ? 999999 : frame.Micros, 6);
  *p++ = ')';
  *p++ = ' ';
  // The interface is appended directly because its length is not bounded here.
  out.append(head, static_cast<size_t>(p - head));
  out.append(frame.Interface);

  char tail[40];
  p = tail;
  *p++ = ' ';
  if (frame.Error)
    p = PutHex(p, (frame.Id & 0x1FFFFFFFu) | kErrorFlag, 8);
  else if (frame.Extended)
    p = PutHex(p, frame.Id & 0x1FFFFFFFu, 8);
  else
    p = PutHex(p, frame.Id & 0x7FFu, 3);
  *p++ = '#';
  const size_t length = frame.Length > 8 ? 8 : frame.Length;
  if (frame.Remote) {
    *p++ = 'R';
    // For lengths 0..8 the decimal digit equals the hex digit the parser reads back; length 0
    // writes a bare "R".
    if (length > 0) *p++ = static_cast<char>('0' + length);
  } else {
    p = PutBytes(p, frame.Data.data(), length);
  }
  // The DLC suffix is written only when it would parse back; any other Dlc is dropped.
  if (length == 8 && frame.Dlc >= 9 && frame.Dlc <= 15) {
    *p++ = '_';
    *p++ = kHexDigits[frame.Dlc];
  }
  if (frame.Direction == 'R' || frame.Direction == 'T') {
    *p++ = ' ';
    *p++ = frame.Direction;
  }
  *p++ = '\n';
  out.append(tail, static_cast<size_t>(p - tail));
}

std::string FormatLine(const TLogFrame& frame) {
  std::string line;
  line.reserve(64);
  AppendLine(frame, line);
  // AppendLine always ends with '\n', so pop_back removes exactly that.
  line.pop_back();
  return line;
}

bool ParseLine(std::string_view line, TLogFrame& frame, std::string& reason) {
  const char* problem = Detail::ParseLogLine(line, frame);
  if (problem != nullptr) reason = problem;
  return problem == nullptr;
}

}  // namespace CanLog
