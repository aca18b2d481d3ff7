// Globally unique identifiers and COM-style result codes of the kernel.
//
// A GUID names a plug-in, a window class's plug-in and every interface (IID_ICVPlugin ...).
// Its text form is the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": upper-case
// hexadecimal when written, either case when read. Projects and the application registry
// store plug-ins under that text, so both directions are exact inverses.
#pragma once

#include "host/kernel/core/cvkernelcore_export.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// 16 bytes in the classic layout: Data1 is the first group of the text, Data2 and Data3 the
// next two, Data4[0..1] the fourth group and Data4[2..7] the last one.
// Aggregate: `GUID g{0x5F4AD7C1, 0x5E93, 0x11D2, {0xBC, 0xE1, 0x00, 0x60, 0x08, 0x98, 0x30, 0xAD}};`
// The all-zero value (GUID{}) is the "null" GUID.
struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};

  // Member-wise comparison: Data1, then Data2, Data3, Data4 byte by byte.
  friend constexpr bool operator==(const GUID&, const GUID&) = default;
  friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16, "GUID must keep its 16-byte layout");

// Parses the registry text form: exactly 38 characters, braces, 8-4-4-4-12 hexadecimal digits
// of either case with dashes between the groups; no blanks, nothing before or after.
// Returns no value for any other text. Usable in constant expressions. Never throws.
constexpr std::optional<GUID> ParseGUID(std::string_view text) noexcept;

// Parses `text` as ParseGUID does. On success stores the value in `guid` and returns true;
// on failure returns false and leaves `guid` unchanged. Never throws.
CVKERNELCORE_EXPORT bool StringToGUID(std::string_view text, GUID& guid) noexcept;

// The registry text form with upper-case digits, e.g. "{5F4AD7C1-5E93-11D2-BCE1-0060089830AD}".
CVKERNELCORE_EXPORT std::string GUIDToString(const GUID& guid);

// True for the all-zero GUID.
constexpr bool IsNullGUID(const GUID& guid) noexcept { return guid == GUID{}; }

// COM-style result: negative values are failures.
using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) noexcept { return hr < 0; }

// Hash for unordered containers keyed by GUID.
template <>
struct std::hash<GUID> {
  std::size_t operator()(const GUID& g) const noexcept {
    // FNV-1a over the 16 bytes in text order: cheap, and every byte takes part.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint64_t byte) { h = (h ^ byte) * 0x100000001b3ull; };
    for (int shift = 24; shift >= 0; shift -= 8) mix((g.Data1 >> shift) & 0xFF);
    mix(g.Data2 >> 8); mix(g.Data2 & 0xFF);
    mix(g.Data3 >> 8); mix(g.Data3 & 0xFF);
    for (uint8_t b : g.Data4) mix(b);
    return static_cast<std::size_t>(h);
  }
};

// ---- implementation of the constexpr parser -------------------------------------------------

namespace cvkernel_detail {

constexpr int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `count` hex digits at `pos`; false when any of them is not a hex digit.
constexpr bool ReadHex(std::string_view text, std::size_t pos, std::size_t count, uint32_t& out) noexcept {
  uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  out = value;
  return true;
}

}  // namespace cvkernel_detail

constexpr std::optional<GUID> ParseGUID(std::string_view text) noexcept {
  using cvkernel_detail::ReadHex;
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return std::nullopt;
  GUID g;
  uint32_t v = 0;
  if (!ReadHex(text, 1, 8, v)) return std::nullopt;
  g.Data1 = v;
  if (!ReadHex(text, 10, 4, v)) return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, v)) return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  // Data4: two bytes in the fourth group, six in the last.
  constexpr std::size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}
