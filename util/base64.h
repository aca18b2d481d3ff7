// Base64 of RFC 4648 (part of unit Utils; include "util/Utils.h"). Pure functions; none
// throws except on memory exhaustion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/cv32utilcore_export.h"

namespace Utils {

// The Base64 of the bytes of `s` ("+" and "/" as the last two digits, "=" padding), as one
// line. "" gives "".
CV32UTILCORE_EXPORT std::string Base64Encode(const std::string& s);

// Decodes `text` up to its first NUL byte into a new buffer of text.size() bytes (which the
// decoded bytes never exceed) and sets `length` to the number of bytes written. Characters
// outside the alphabet (line breaks, spaces, anything else) are skipped. "=" shifts the
// pending group without counting, so a final group of two or three digits decodes correctly
// only with its padding: "QQ==" gives "A", "QQ" a single zero byte.
CV32UTILCORE_EXPORT void Base64DecodeBuffer(const std::string& text, std::unique_ptr<uint8_t[]>& buffer,
                                            int32_t& length);

// Base64DecodeBuffer's bytes as a string, ending before the first zero byte.
CV32UTILCORE_EXPORT std::string Base64Decode(const std::string& text);

// Strict decoding for stored data: accepts only the canonical form that Base64Encode writes (a
// length that is a multiple of 4, alphabet digits only, "=" only as the last one or two
// characters, zero bits where the padding drops them), so every byte string has exactly one
// spelling. On success `bytes` receives all decoded bytes (zero bytes included) and the result
// is true; otherwise false, with `bytes` unspecified.
CV32UTILCORE_EXPORT bool Base64DecodeCanonical(std::string_view text, std::string& bytes);

}  // namespace Utils
