/*
 * These helpers read and write integer text in hexadecimal or decimal against a TIntRange, map a
 * position onto a pixel or step count, and step a value within limits with optional wraparound.
 * Parsing trims spaces, takes a sign and a "$" or "0x" prefix, saturates long digit runs, and
 * returns a status with a user-readable message.
 */
#include "host/components/int_text.h"

#include <algorithm>
#include <limits>

namespace {

// User-visible texts of the integer edit. The first matches the wording of the utility
// package's own integer conversion error.
constexpr const char* kNotANumberTail = "' is not a valid integer value.";
constexpr const char* kRangeHead = "Value must be between ";
constexpr const char* kRangeMiddle = " and ";
constexpr const char* kRangeTail = ".";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 exceeds every radix used, so the digit loop stops at any other character.
  return 99;
}

}  // namespace

int32_t TIntRange::Low() const noexcept {
  // Minimum = Maximum = 0 means no limit, the full int32_t range. Otherwise the bounds may be
  // given in either order.
  if (Minimum == 0 && Maximum == 0) return std::numeric_limits<int32_t>::min();
  return std::min(Minimum, Maximum);
}

int32_t TIntRange::High() const noexcept {
  if (Minimum == 0 && Maximum == 0) return std::numeric_limits<int32_t>::max();
  return std::max(Minimum, Maximum);
}

int32_t TIntRange::Clamp(int32_t value) const noexcept { return std::clamp(value, Low(), High()); }

TIntParseResult ParseIntText(const std::string& text, int32_t base, TIntRange range) {
  TIntParseResult result;
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;

  size_t i = begin;
  bool negative = false;
  // The sign comes before any prefix: "-$1F" reads as -31.
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int radix = base == nbHex ? 16 : 10;
  if (i < end && text[i] == '$') {
    radix = 16;
    ++i;
  } else if (i + 1 < end && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    radix = 16;
    i += 2;
  }

  // The magnitude saturates just above what 32 bits hold, so that a long run of digits is
  // still a number (out of range) and never wraps into the range.
  constexpr int64_t kSaturated = int64_t{1} << 33;
  int64_t magnitude = 0;
  const size_t firstDigit = i;
  for (; i < end; ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= radix) break;
    magnitude = std::min(kSaturated, magnitude * radix + digit);
  }
  // No digits (as in "", "-" or "$") or a trailing non-digit (as in "12g") means not a number. The
  // message quotes the text untrimmed.
  if (i == firstDigit || i != end) {
    result.Status = TIntParseStatus::NotANumber;
    result.Message = "'" + text + kNotANumberTail;
    return result;
  }

  const int64_t value = negative ? -magnitude : magnitude;
  // The comparison is done in 64 bits, so a saturated magnitude is always out of range, while
  // "-2147483648" still fits.
  if (value < range.Low() || value > range.High()) {
    result.Status = TIntParseStatus::OutOfRange;
    // The bounds in the message are shown in the caller's base.
    result.Message = kRangeHead + FormatIntText(range.Low(), base) + kRangeMiddle +
                     FormatIntText(range.High(), base) + kRangeTail;
    return result;
  }
  result.Status = TIntParseStatus::Ok;
  result.Value = static_cast<int32_t>(value);
  return result;
}

std::string FormatIntText(int32_t value, int32_t base) {
  // Through 64 bits, so that the most negative value has a magnitude.
  int64_t magnitude = value;
  const bool negative = magnitude < 0;
  if (negative) magnitude = -magnitude;
  const int radix = base == nbHex ? 16 : 10;
  std::string digits;
  do {
    digits.push_back("0123456789ABCDEF"[magnitude % radix]);
    magnitude /= radix;
  } while (magnitude != 0);
  // The '-' is appended last and the reverse moves it to the front: -26 in hexadecimal builds
  // "A1-" and returns "-1A".
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

int32_t BarFillExtent(int32_t minimum, int32_t maximum, int32_t position, int32_t extent) noexcept {
  // An empty or inverted range, or no extent, fills nothing.
  if (maximum <= minimum || extent <= 0) return 0;
  const int64_t span = int64_t{maximum} - minimum;
  const int64_t offset = int64_t{std::clamp(position, minimum, maximum)} - minimum;
  // The product is taken in 64 bits and truncated: 0..100 at position 25 over 1800 gives 450.
  return static_cast<int32_t>(offset * extent / span);
}

int32_t StepIntValue(int32_t value, int32_t minimum, int32_t maximum, int32_t increment, bool up, bool wrap) noexcept {
  const int32_t low = std::min(minimum, maximum);
  const int32_t high = std::max(minimum, maximum);
  // The bounds may come in either order, and the step is at least 1. Range 0..10 with value 9 and
  // increment 5 upward reaches 14, which returns 0 with wrap and 10 without.
  const int64_t step = std::max(int32_t{1}, increment);
  const int64_t next = int64_t{std::clamp(value, low, high)} + (up ? step : -step);
  if (next > high) return wrap ? low : high;
  if (next < low) return wrap ? high : low;
  return static_cast<int32_t>(next);
}
