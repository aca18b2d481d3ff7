// Unix time and elapsed-time counters (part of unit Utils; include "util/Utils.h", or
// "util/utils_core.h" in toolkit-free code). None of these throws. Date-times are day counts
// since 30 December 1899, the fraction being the time of day.
#pragma once

#include <cstdint>

#include "util/cv32utilcore_export.h"

namespace Utils {

// Day count of 1 January 1970.
inline constexpr double kUnixEpochDateTime = 25569.0;

// Waits at least `ms` milliseconds on the clock seam (Utils::Clock().Wait): with the Qt clock
// the Qt events of the calling thread (when a QCoreApplication exists) are processed over and
// over until the time is up, so timers, input and repaints run meanwhile and the caller must
// expect re-entrant event handling. Returns the milliseconds that passed on that clock; 0 at
// once for 0.
CV32UTILCORE_EXPORT uint32_t delayMS(uint32_t ms);

// The local date and time now, as seconds since 1970-01-01 00:00 (local time, not UTC).
CV32UTILCORE_EXPORT int32_t GetUnixTime();
// (t - 25569) * 86400 truncated toward zero; a value within 0.1 ms of a whole second counts
// as that second, so that floating-point rounding in `t` does not cost a second and
// ConvertToUnixTime(ConvertFromUnixTime(s)) == s. NaN gives 0; results beyond the 32-bit
// range are clamped to it.
CV32UTILCORE_EXPORT int32_t ConvertToUnixTime(double t);
// s / 86400 + 25569.
CV32UTILCORE_EXPORT double ConvertFromUnixTime(int32_t s);

// Restarts both counters at 0. Runs once when the library loads.
CV32UTILCORE_EXPORT void ResetTime();
// Time since the last ResetTime on a monotonic clock, in units of 10 µs and of 1 ms: the low
// 32 bits of the count, so they wrap (after about 11.9 hours and 49.7 days). Compare
// readings by unsigned subtraction. Any thread.
CV32UTILCORE_EXPORT uint32_t GetCurrentTime10us();
CV32UTILCORE_EXPORT uint32_t GetCurrentTime1ms();

}  // namespace Utils
