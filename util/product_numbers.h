// Product (EAN-13) and serial numbers between their printed form and the 5-byte packed
// form stored in device memories (part of unit Utils; include "util/Utils.h").
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/cv32utilcore_export.h"

namespace Utils {

// Unsigned 40-bit numbers, least significant byte first.
using PackedEAN = std::array<uint8_t, 5>;
using PackedSerialNumber = std::array<uint8_t, 5>;

// "ppp-qqqq-rrrrr-K". Throws Exception("EAN number too short") unless exactly 16 characters.
CV32UTILCORE_EXPORT PackedEAN StringToEAN(const std::string& s);
CV32UTILCORE_EXPORT std::string EANToString(const PackedEAN& ean);
CV32UTILCORE_EXPORT PackedEAN SeparateNumbersToEAN(int32_t prefix, int32_t producer, int32_t product) noexcept;
CV32UTILCORE_EXPORT void EANToSeparateNumbers(const PackedEAN& ean, int32_t& prefix, int32_t& producer,
                                              int32_t& product) noexcept;
CV32UTILCORE_EXPORT std::array<uint8_t, 5> ProductIdToPartialEAN(int32_t prefix, int32_t producer) noexcept;
CV32UTILCORE_EXPORT int32_t PartialEANToPrefix(const std::array<uint8_t, 5>& bytes) noexcept;
CV32UTILCORE_EXPORT int32_t PartialEANToProducer(const std::array<uint8_t, 5>& bytes) noexcept;
CV32UTILCORE_EXPORT bool CheckEANNumber(const std::string& s) noexcept;
CV32UTILCORE_EXPORT void MakeEANCheckDigit(std::string& s);
CV32UTILCORE_EXPORT PackedSerialNumber StringToSerialNumber(const std::string& s) noexcept;
CV32UTILCORE_EXPORT int64_t SerialNumberToNum(const PackedSerialNumber& sn) noexcept;
CV32UTILCORE_EXPORT PackedSerialNumber NumToSerialNumber(int64_t n) noexcept;

}  // namespace Utils
