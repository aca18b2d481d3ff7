// Number and text conversions of unit Utils.
//
// Integer arithmetic that may overflow (octal, hexadecimal and dotted numbers) is done in
// uint32_t so that it wraps around at 32 bits without undefined behaviour; the result is
// converted back to int32_t, which is a modular conversion since C++20.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "util/utils_core.h"

namespace Utils {

namespace {

// White space as the C locale defines it; checked by hand so the process locale (which
// Qt sets from the environment) cannot change what is accepted.
bool IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

bool IsLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpCase(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char LowCase(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Parses the strict decimal form; false for anything StrToInt rejects.
bool ParseInt32(const std::string& s, int32_t& out) noexcept {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == n) return false;
  // Magnitude in 64 bits; stop accumulating once past the 32-bit range so long digit runs
  // cannot overflow it.
  constexpr uint64_t limit = uint64_t{1} << 31;  // |INT32_MIN|
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    if (!IsDigit(s[i])) return false;
    if (magnitude <= limit) magnitude = magnitude * 10 + static_cast<uint64_t>(s[i] - '0');
  }
  if (negative) {
    if (magnitude > limit) return false;
    out = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > limit - 1) return false;
    out = static_cast<int32_t>(magnitude);
  }
  return true;
}

// A C locale for the final text-to-number step, so that "." is the decimal separator
// whatever locale the application runs in.
locale_t CLocale() noexcept {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Checks the accepted floating-point syntax and returns the number text without the
// surrounding white space; false when the text is not of that form.
bool FloatSyntax(const std::string& s, std::string& core) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsSpace(s[begin])) ++begin;
  while (end > begin && IsSpace(s[end - 1])) --end;
  size_t i = begin;
  if (i < end && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissaDigits = 0;
  while (i < end && IsDigit(s[i])) ++i, ++mantissaDigits;
  if (i < end && s[i] == '.') {
    ++i;
    while (i < end && IsDigit(s[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < end && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < end && IsDigit(s[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != end) return false;
  core.assign(s, begin, end - begin);
  return true;
}

// Evaluates the space-free text: split at the first operator of the loosest kind present.
long double Evaluate(const std::string& text);

long double EvaluateSide(const std::string& side) { return Evaluate(side.empty() ? std::string("0") : side); }

long double Evaluate(const std::string& text) {
  for (const char op : {'+', '-', '*', '/'}) {
    const size_t p = text.find(op);
    if (p == std::string::npos) continue;
    // The right side is cut to 255 characters; this also bounds the recursion depth.
    const std::string leftText = text.substr(0, p);
    const std::string rightText = text.substr(p + 1, 255);
    // Left before right: which conversion error is reported depends on it.
    const long double left = EvaluateSide(leftText);
    const long double right = EvaluateSide(rightText);
    switch (op) {
      case '+':
        return left + right;
      case '-':
        return left - right;
      case '*':
        return left * right;
      default:
        if (right == 0.0L) throw EZeroDivide("Floating point division by zero");
        return left / right;
    }
  }
  return StrToFloat(text);
}

}  // namespace

int32_t StrToInt(const std::string& s) {
  int32_t value = 0;
  if (!ParseInt32(s, value)) throw EConvertError("'" + s + "' is not a valid integer value");
  return value;
}

int32_t StrToIntDef(const std::string& s, int32_t def) noexcept {
  int32_t value = 0;
  return ParseInt32(s, value) ? value : def;
}

long double StrToFloat(const std::string& s) {
  std::string core;
  if (FloatSyntax(s, core)) {
    const locale_t loc = CLocale();
    if (loc != static_cast<locale_t>(nullptr)) {
      errno = 0;
      char* end = nullptr;
      const long double value = strtold_l(core.c_str(), &end, loc);
      // ERANGE also reports underflow; only an overflow to infinity is an error, a tiny
      // number simply becomes a denormal or zero.
      const bool overflow = errno == ERANGE && std::isinf(value);
      if (end == core.c_str() + core.size() && !overflow) return value;
    }
  }
  throw EConvertError("'" + s + "' is not a valid floating point value");
}

int32_t OctToInt(const std::string& s) {
  if (!s.empty() && s[0] != '0') return StrToInt(s);
  uint32_t result = 0;
  for (const char c : s) {
    if (c < '0' || c > '7') throw Exception("Not octal");
    result = result * 8u + static_cast<uint32_t>(c - '0');
  }
  return static_cast<int32_t>(result);
}

std::string OctToStr(int32_t value, int32_t width) {
  const uint32_t v = static_cast<uint32_t>(value);
  std::string digits(11, '0');
  digits[0] = static_cast<char>('0' + (v >> 30));
  for (int group = 0; group < 10; ++group) {
    const int shift = 27 - 3 * group;
    digits[static_cast<size_t>(group) + 1] = static_cast<char>('0' + ((v >> shift) & 7u));
  }
  if (width <= 0) return {};
  if (width < 11) return digits.substr(11 - static_cast<size_t>(width));
  return digits;
}

int32_t HexToInt(const std::string& s) noexcept {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  uint32_t result = 0;
  for (const char c : s) {
    const char up = UpCase(c);
    uint32_t position = 0;  // 1-based, 0 when absent
    for (uint32_t i = 0; i < 16; ++i) {
      if (kDigits[i] == up) {
        position = i + 1;
        break;
      }
    }
    // position - 1 is -1 for a non-digit: adding it wraps, as intended.
    result = result * 16u + position - 1u;
  }
  return static_cast<int32_t>(result);
}

int32_t Min(int32_t a, int32_t b) noexcept { return a < b ? a : b; }

int32_t Max(int32_t a, int32_t b) noexcept { return b < a ? a : b; }

std::string ExtractField(const std::string& s, int32_t index) {
  std::string result;
  int64_t field = 0;
  for (const char c : s) {
    if (field > index) break;
    if (c == ',')
      ++field;
    else if (field == index)
      result += c;
  }
  return result;
}

std::string CVNumberToText(int32_t n) {
  const uint32_t v = static_cast<uint32_t>(n);
  const char letter = n <= 65535 ? 'T' : 'R';
  return letter + std::to_string((v >> 8) & 0xFFu) + "." + std::to_string(v & 0xFFu);
}

std::string NumberToText(int32_t n, bool dotted) {
  if (dotted && n >= 0) return std::to_string(n / 8) + "." + std::to_string(n % 8);
  return std::to_string(n);
}

int32_t TextToNumber(const std::string& s, bool dotted) noexcept {
  const int32_t plain = StrToIntDef(s, 0);
  if (!dotted || plain < 0) return plain;
  const size_t point = s.find('.');
  if (point == std::string::npos) return static_cast<int32_t>(static_cast<uint32_t>(plain) * 8u);
  try {
    const uint32_t high = static_cast<uint32_t>(StrToIntDef(s.substr(0, point), 0));
    const uint32_t low = static_cast<uint32_t>(StrToIntDef(s.substr(point + 1, 255), 0));
    return static_cast<int32_t>(high * 8u + low);
  } catch (...) {  // only std::bad_alloc from the substrings
    return 0;
  }
}

std::string Pluralis(const std::string& word, int32_t count) { return count == 1 ? word : word + "s"; }

std::string MangleIdentifier(const std::string& s) {
  std::string result;
  bool startOfWord = true;
  for (const char c : s) {
    if (IsLetter(c) || IsDigit(c) || c == '_') {
      result += startOfWord ? UpCase(c) : LowCase(c);
      startOfWord = false;
    } else if (c != '\'') {
      startOfWord = true;
    }
  }
  if (result.empty()) return "bad_id";
  if (IsDigit(result[0])) return "bad_id_" + result;
  return result;
}

std::string MangleFileName(const std::string& s) { return MangleIdentifier(s).substr(0, 8); }

std::string SplitString(std::string& s, const std::string& delimiter) {
  s.erase(0, s.find_first_not_of(' '));
  // An empty delimiter is never found.
  const size_t p = delimiter.empty() ? std::string::npos : s.find(delimiter);
  if (p == std::string::npos || p == 0) {
    std::string result;
    result.swap(s);
    return result;
  }
  std::string result = s.substr(0, p);
  s.erase(0, p + 1);
  return result;
}

std::string EndStringWithEllipsis(const std::string& s, int32_t maxLen) {
  if (static_cast<int64_t>(s.size()) <= static_cast<int64_t>(maxLen)) return s;
  const int32_t keep = maxLen > 3 ? maxLen - 3 : 0;
  return s.substr(0, static_cast<size_t>(keep)) + "...";
}

int32_t Ceiling(double x) noexcept {
  const double v = std::trunc(x + 0.999999999999);
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

long double SimpleEvaluate(const std::string& text) {
  std::string compact;
  compact.reserve(text.size());
  for (const char c : text)
    if (c != ' ') compact += c;
  return Evaluate(compact);
}

std::string FormatV(const char* format, va_list args) {
  if (format == nullptr) return {};
  va_list measure;
  va_copy(measure, args);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(size));
  return text;
}

uint32_t Hashpjw(const std::string& s) noexcept {
  uint32_t h = 0;
  for (const char c : s) {
    h = (h << 4) + static_cast<unsigned char>(c);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h ^= g;
    }
  }
  return h;
}

bool IsValidUtf8(std::string_view s) noexcept {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i < length) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace Utils
