// Product (EAN-13) and serial numbers of unit Utils: printed form <-> 5-byte packed form.
#include <cstdio>

#include "util/utils_core.h"

namespace Utils {

namespace {

constexpr int64_t kPrefixFactor = 1'000'000'000;  // prefix x 10^9
constexpr int64_t kProducerFactor = 100'000;      // producer x 10^5
constexpr int64_t kSerialFactor = 10'000'000;     // first 6 serial digits x 10^7

// Stores the low 40 bits of `value` least significant byte first. For every value in
// [0, 2^40) this is the little-endian 40-bit number the devices hold. Values outside that
// range do not fit; they are defined here as their two's-complement low 40 bits (so -1
// gives five 0xFF bytes and 2^40 + 7 gives 7, 0, 0, 0, 0).
std::array<uint8_t, 5> Pack(int64_t value) noexcept {
  const uint64_t v = static_cast<uint64_t>(value);
  std::array<uint8_t, 5> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return bytes;
}

// The 40-bit number held in the bytes, byte 4 the most significant.
uint64_t Unpack(const std::array<uint8_t, 5>& bytes) noexcept {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = value * 256 + bytes[i];
  return value;
}

int64_t EANValue(int32_t prefix, int32_t producer, int32_t product) noexcept {
  // At most 2^31 x 10^9 + 2^31 x 10^5 + 2^31 in magnitude: well inside int64_t.
  return int64_t{prefix} * kPrefixFactor + int64_t{producer} * kProducerFactor + int64_t{product};
}

// A group of the printed form read as a decimal number; 0 when it is not one.
int32_t Group(const std::string& s, size_t pos, size_t len) {
  return StrToIntDef(s.substr(pos, len), 0);
}

// The check digit for a text of at least 14 characters. The data digits sit at positions
// 1-3, 5-8 and 10-14 (1-based); the separators at 4 and 9 are skipped. Characters that
// are not digits count with their distance from "0", and the sum is reduced to 0-9 so the
// result is always a digit character.
char EANCheckDigit(const std::string& s) noexcept {
  static constexpr size_t kDataPositions[12] = {0, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13};
  int64_t sum = 0;
  for (size_t i = 0; i < 12; ++i) {
    const int64_t digit = int64_t{static_cast<unsigned char>(s[kDataPositions[i]])} - '0';
    sum += (i % 2 == 0) ? digit : 3 * digit;  // first, third, ... digit weight 1
  }
  const int64_t remainder = ((sum % 10) + 10) % 10;
  return static_cast<char>('0' + (10 - remainder) % 10);
}

}  // namespace

PackedEAN StringToEAN(const std::string& s) {
  if (s.size() != 16) throw Exception("EAN number too short");
  return Pack(EANValue(Group(s, 0, 3), Group(s, 4, 4), Group(s, 9, 5)));
}

std::string EANToString(const PackedEAN& ean) {
  int32_t prefix = 0;
  int32_t producer = 0;
  int32_t product = 0;
  EANToSeparateNumbers(ean, prefix, producer, product);
  // The prefix can reach 1099 for a 40-bit value; it then takes four characters, as the
  // "%3.3d" format gives, and the check digit still goes to position 16.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%3.3d-%4.4d-%5.5d- ", static_cast<int>(prefix), static_cast<int>(producer),
                static_cast<int>(product));
  std::string result(buffer);
  MakeEANCheckDigit(result);
  return result;
}

PackedEAN SeparateNumbersToEAN(int32_t prefix, int32_t producer, int32_t product) noexcept {
  return Pack(EANValue(prefix, producer, product));
}

void EANToSeparateNumbers(const PackedEAN& ean, int32_t& prefix, int32_t& producer, int32_t& product) noexcept {
  // Whole-number division: a floating-point split could round the producer group up into
  // the prefix.
  const int64_t value = static_cast<int64_t>(Unpack(ean));
  const int64_t p = value / kPrefixFactor;
  const int64_t rest = value - p * kPrefixFactor;
  const int64_t q = rest / kProducerFactor;
  prefix = static_cast<int32_t>(p);
  producer = static_cast<int32_t>(q);
  product = static_cast<int32_t>(rest - q * kProducerFactor);
}

std::array<uint8_t, 5> ProductIdToPartialEAN(int32_t prefix, int32_t producer) noexcept {
  return Pack(int64_t{prefix} * 10'000 + int64_t{producer});
}

namespace {
// Bytes 2-4 read most significant first; bytes 0 and 1 play no part.
int32_t PartialEANValue(const std::array<uint8_t, 5>& bytes) noexcept {
  return int32_t{bytes[2]} * 65'536 + int32_t{bytes[3]} * 256 + int32_t{bytes[4]};
}
}  // namespace

int32_t PartialEANToPrefix(const std::array<uint8_t, 5>& bytes) noexcept { return PartialEANValue(bytes) / 10'000; }

int32_t PartialEANToProducer(const std::array<uint8_t, 5>& bytes) noexcept { return PartialEANValue(bytes) % 10'000; }

bool CheckEANNumber(const std::string& s) noexcept { return s.size() == 16 && s[15] == EANCheckDigit(s); }

void MakeEANCheckDigit(std::string& s) {
  if (s.size() <= 14) return;
  if (s.size() == 15) s += ' ';
  s[15] = EANCheckDigit(s);
}

PackedSerialNumber StringToSerialNumber(const std::string& s) noexcept {
  try {
    std::string text = s;
    if (text.size() < 13) text.insert(0, 13 - text.size(), '0');
    return Pack(int64_t{Group(text, 0, 6)} * kSerialFactor + int64_t{Group(text, 6, 7)});
  } catch (...) {  // only std::bad_alloc from copying the text
    return PackedSerialNumber{};
  }
}

int64_t SerialNumberToNum(const PackedSerialNumber& sn) noexcept { return static_cast<int64_t>(Unpack(sn)); }

PackedSerialNumber NumToSerialNumber(int64_t n) noexcept {
  // Only the low 32 bits are kept; byte 4 stays 0.
  return Pack(static_cast<int64_t>(static_cast<uint64_t>(n) & 0xFFFF'FFFFu));
}

}  // namespace Utils
