// What the parts of the CAN log library share: character classes, hex and decimal digits,
// and the parsers that answer a static reason (nullptr for success), so that the reader's hot
// path never builds a string.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "plugins/trace/can_log.h"

namespace CanLog::Detail {

inline constexpr uint8_t kNotHex = 0xFF;

inline constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
  return table;
}();

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

inline uint8_t HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A byte of an interface name: anything but a space, a control character or DEL (Linux
// interface names cannot hold white space; other bytes, UTF-8 included, pass).
inline bool IsNameByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7F;
}

// Decimal with at least `minDigits` digits (zero-padded); returns the end.
char* PutDecimal(char* out, uint64_t value, int minDigits);
// `digits` hex digits of `value`, upper case; returns the end.
char* PutHex(char* out, uint32_t value, int digits);
// 2 hex digits per byte; returns the end.
char* PutBytes(char* out, const uint8_t* bytes, size_t count);

// The reason a frame cannot be written, or nullptr.
const char* FrameProblem(const TLogFrame& frame);
// The reason a line is refused, or nullptr with `frame` filled in.
const char* ParseLogLine(std::string_view line, TLogFrame& frame);
const char* ParseCsvLine(std::string_view line, TLogFrame& frame);

}  // namespace CanLog::Detail
