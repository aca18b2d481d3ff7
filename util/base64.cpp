/*
 * Converts between bytes and Base64 text in four ways. Base64Encode writes padded text.
 * Base64DecodeBuffer decodes leniently into a raw buffer, and Base64Decode turns that buffer into
 * a string that ends at the first zero byte. Base64DecodeCanonical decodes strictly, so that each
 * byte string has one spelling. All decoders read digits through DigitValue, which inverts
 * kDigits.
 */
#include "util/base64.h"

#include <cstring>
#include <limits>

namespace Utils {

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a Base64 digit, or -1 for any other character.
int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(const std::string& s) {
  std::string out;
  // Four digits per started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8 characters.
  out.reserve((s.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= s.size(); i += 3) {
    // Three bytes are packed into 24 bits and cut into four 6-bit digits from the top.
    const uint32_t group = uint32_t{static_cast<uint8_t>(s[i])} << 16 | uint32_t{static_cast<uint8_t>(s[i + 1])} << 8 |
                           uint32_t{static_cast<uint8_t>(s[i + 2])};
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += kDigits[group >> 6 & 63];
    out += kDigits[group & 63];
  }
  const size_t rest = s.size() - i;
  if (rest > 0) {
    uint32_t group = uint32_t{static_cast<uint8_t>(s[i])} << 16;
    if (rest == 2) group |= uint32_t{static_cast<uint8_t>(s[i + 1])} << 8;
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    // One left-over byte gives two digits and "==", two give three digits and "=": "A" (0x41)
    // makes group 0x410000, written "QQ==".
    out += rest == 2 ? kDigits[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

void Base64DecodeBuffer(const std::string& text, std::unique_ptr<uint8_t[]>& buffer, int32_t& length) {
  const size_t size = text.size();
  buffer = std::make_unique<uint8_t[]>(size);
  uint8_t* const out = buffer.get();
  size_t written = 0;
  // Every group of four digits gives three bytes and a final group of two or three gives
  // one or two, so the output never outgrows the text; the checks hold that line anyway.
  auto emit = [&](uint32_t byte) {
    if (written < size) out[written++] = static_cast<uint8_t>(byte);
  };
  uint32_t accumulator = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '\0') break;
    if (c == '=') {
      // "=" shifts in six zero bits without counting a digit: after "QQ" the accumulator is 0x410,
      // and the two "=" raise it to 0x410000.
      accumulator = accumulator << 6 & 0xFFFFFF;
      continue;
    }
    const int value = DigitValue(c);
    if (value < 0) continue;
    accumulator = (accumulator << 6 | static_cast<uint32_t>(value)) & 0xFFFFFF;
    if (++count == 4) {
      emit(accumulator >> 16);
      emit(accumulator >> 8 & 0xFF);
      emit(accumulator & 0xFF);
      count = 0;
    }
  }
  // A trailing group of two digits yields one byte and three yield two; a lone digit yields
  // nothing.
  if (count >= 2) emit(accumulator >> 16);
  if (count == 3) emit(accumulator >> 8 & 0xFF);
  length = written > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                : static_cast<int32_t>(written);
}

std::string Base64Decode(const std::string& text) {
  std::unique_ptr<uint8_t[]> buffer;
  int32_t length = 0;
  Base64DecodeBuffer(text, buffer, length);
  const auto* bytes = reinterpret_cast<const char*>(buffer.get());
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(length)));
}

bool Base64DecodeCanonical(std::string_view text, std::string& bytes) {
  // An empty text passes and leaves bytes empty.
  if (text.size() % 4 != 0) return false;
  bytes.clear();
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int padding = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int digit = 0;
      // "=" counts as padding only in the third or fourth place of the last group; anywhere else
      // DigitValue rejects it.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
      } else {
        digit = DigitValue(c);
        // A digit after padding fails, so "QQ=Q" is refused.
        if (digit < 0 || padding > 0) return false;
      }
      // Padding adds six zero bits, so the group always holds 24 bits before the bytes are taken.
      group = group << 6 | static_cast<uint32_t>(digit);
    }
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    // Bits that the padding drops must be zero, or two spellings would give one value.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) return false;
  }
  return true;
}

}  // namespace Utils
