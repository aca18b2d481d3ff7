// Text of integer edits and extents of bars, without the toolkit: what TIntEdit accepts and
// shows, and how much of a TColorBar is filled. Pure functions, any thread, never throw.
#pragma once

#include <cstdint>
#include <string>

#include "host/components/cvcomponents_export.h"

// The number base of an integer edit. The values 0 and 1 are the class-wide base argument
// (0 hexadecimal, 1 decimal); nbGlobal makes an edit follow the class-wide base.
enum TNumberBase : int32_t { nbHex = 0, nbDecimal = 1, nbGlobal = 2 };

// The range an integer edit accepts. Minimum = Maximum = 0 means no limit beyond the 32-bit
// range, so that an edit without a range still takes every value; a range with
// Maximum < Minimum accepts the values between the two as if they were given in order.
struct TIntRange {
  int32_t Minimum = 0;
  int32_t Maximum = 0;
  int32_t Low() const noexcept;
  int32_t High() const noexcept;
  int32_t Clamp(int32_t value) const noexcept;
};

enum class TIntParseStatus { Ok, NotANumber, OutOfRange };

// The outcome of reading an edit's text: the value when Status is Ok, else the message the
// user is shown.
struct TIntParseResult {
  TIntParseStatus Status = TIntParseStatus::NotANumber;
  int32_t Value = 0;
  std::string Message;
};

// Reads `text` in `base` (nbHex or nbDecimal; anything else counts as decimal). Accepted:
// white space around, an optional sign, then digits of the base; a "0x", "0X" or "$" prefix
// after the sign makes the digits hexadecimal in either base. The value must lie in `range`.
CVCOMPONENTS_EXPORT TIntParseResult ParseIntText(const std::string& text, int32_t base, TIntRange range);

// The text an edit shows for `value`: decimal digits, or upper-case hexadecimal digits without
// prefix; a negative value has a leading "-" in both bases.
CVCOMPONENTS_EXPORT std::string FormatIntText(int32_t value, int32_t base);

// How many of `extent` pixels a bar from `minimum` to `maximum` fills at `position` (clamped
// into the range first). A range with Maximum <= Minimum fills nothing.
CVCOMPONENTS_EXPORT int32_t BarFillExtent(int32_t minimum, int32_t maximum, int32_t position, int32_t extent) noexcept;

// One step of an up-down control from `value` by `increment` (up when `up`, else down) within
// the range `minimum`..`maximum` (taken in order when given reversed). A value outside the
// range is first brought into it. A step beyond an end stops at that end, or with `wrap` goes
// on at the other end. An increment below 1 counts as 1; nothing overflows.
CVCOMPONENTS_EXPORT int32_t StepIntValue(int32_t value, int32_t minimum, int32_t maximum, int32_t increment, bool up,
                                         bool wrap) noexcept;
