/*
 * Converts between GUIDs and their registry text; parsing goes through the constexpr ParseGUID,
 * and formatting writes each field as fixed-width upper-case hex.
 */
#include "host/kernel/core/guid.h"

bool StringToGUID(std::string_view text, GUID& guid) noexcept {
  const std::optional<GUID> parsed = ParseGUID(text);
  if (!parsed) return false;
  guid = *parsed;
  return true;
}

std::string GUIDToString(const GUID& guid) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(38);
  auto put = [&text](uint32_t value, int digits) {
    // Digits come out most significant first, with leading zeros kept: for 8 digits the shift runs
    // 28, 24 … 0.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text.push_back(kHex[(value >> shift) & 0xF]);
  };
  text.push_back('{');
  put(guid.Data1, 8);
  text.push_back('-');
  put(guid.Data2, 4);
  text.push_back('-');
  put(guid.Data3, 4);
  text.push_back('-');
  put(guid.Data4[0], 2);
  put(guid.Data4[1], 2);
  text.push_back('-');
  for (std::size_t i = 2; i < 8; ++i) put(guid.Data4[i], 2);
  text.push_back('}');
  return text;
}
