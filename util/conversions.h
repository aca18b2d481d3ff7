// Number and text conversions of the utility package (part of unit Utils; include
// "util/Utils.h"). All are pure functions on the calling thread; only the ones that say
// so throw.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/cv32utilcore_export.h"

namespace Utils {

// Strict decimal conversion used wherever text must be a whole number: optional leading
// white space, an optional sign, decimal digits, nothing after them, in the 32-bit range.
// Throws EConvertError ("'x' is not a valid integer value") otherwise.
CV32UTILCORE_EXPORT int32_t StrToInt(const std::string& s);
// As StrToInt, returning `def` instead of throwing.
CV32UTILCORE_EXPORT int32_t StrToIntDef(const std::string& s, int32_t def) noexcept;
// Floating-point text with "." as decimal separator: optional white space around, optional
// sign, digits with an optional fraction, optional exponent. No hexadecimal floats, no
// "inf" or "nan". Throws EConvertError ("'x' is not a valid floating point value").
CV32UTILCORE_EXPORT long double StrToFloat(const std::string& s);

// A leading "0" (or empty text) means octal; anything else is decimal text.
// Throws Exception("Not octal") for a non-octal digit, EConvertError for bad decimal text.
CV32UTILCORE_EXPORT int32_t OctToInt(const std::string& s);
// The value as unsigned 32 bits in 11 octal digits, cut to the last `width` of them.
CV32UTILCORE_EXPORT std::string OctToStr(int32_t value, int32_t width);
// Hexadecimal digits, no validation: a non-digit counts as -1. 32-bit wrap-around.
CV32UTILCORE_EXPORT int32_t HexToInt(const std::string& s) noexcept;
CV32UTILCORE_EXPORT int32_t Min(int32_t a, int32_t b) noexcept;
CV32UTILCORE_EXPORT int32_t Max(int32_t a, int32_t b) noexcept;
// Comma-separated field `index` (from 0), untrimmed; empty past the last field.
CV32UTILCORE_EXPORT std::string ExtractField(const std::string& s, int32_t index);
// "T1.2" / "R3.5": letter, bits 15-8, point, bits 7-0.
CV32UTILCORE_EXPORT std::string CVNumberToText(int32_t n);
CV32UTILCORE_EXPORT std::string NumberToText(int32_t n, bool dotted);
CV32UTILCORE_EXPORT int32_t TextToNumber(const std::string& s, bool dotted) noexcept;
CV32UTILCORE_EXPORT std::string Pluralis(const std::string& word, int32_t count);
CV32UTILCORE_EXPORT std::string MangleIdentifier(const std::string& s);
CV32UTILCORE_EXPORT std::string MangleFileName(const std::string& s);
// Takes the first token off `s` (leading spaces of `s` are dropped first).
CV32UTILCORE_EXPORT std::string SplitString(std::string& s, const std::string& delimiter);
CV32UTILCORE_EXPORT std::string EndStringWithEllipsis(const std::string& s, int32_t maxLen);
// x + 0.999999999999 truncated toward zero; NaN gives 0 and results beyond the 32-bit
// range are clamped to it.
CV32UTILCORE_EXPORT int32_t Ceiling(double x) noexcept;
// Four operators, no parentheses, "+" loosest then "-", "*", "/", each grouping to the right.
// Throws EConvertError for a number it cannot read and EZeroDivide for a division by zero.
CV32UTILCORE_EXPORT long double SimpleEvaluate(const std::string& text);
// printf-style formatting into a string; a null format gives the empty string.
CV32UTILCORE_EXPORT std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// True when `s` is valid UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF (exactly what a strict JSON parser accepts inside strings).
CV32UTILCORE_EXPORT bool IsValidUtf8(std::string_view s) noexcept;
// PJW (ELF) hash over the bytes as unsigned values.
CV32UTILCORE_EXPORT uint32_t Hashpjw(const std::string& s) noexcept;

// Tells the user, through the dialog seam, that a function is not there yet.
CV32UTILCORE_EXPORT void NotImplemented();
// Shows "Internal error" through the dialog seam; with `raise`, then throws Exception("").
CV32UTILCORE_EXPORT void InternalError(bool raise);

}  // namespace Utils
