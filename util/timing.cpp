#include "util/timing.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace Utils {

namespace {

using std::chrono::steady_clock;

constexpr double kSecondsPerDay = 86400.0;
// Well above the rounding error of a date-time near today (under 1 µs), far below a second.
constexpr double kWholeSecondTolerance = 1e-4;

// Counter value at the last ResetTime, in steady_clock nanoseconds. Atomic so that a reading
// on another thread is never a torn value.
std::atomic<int64_t> gTimeBase{0};

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t NanosecondsSinceReset() {
  const int64_t base = gTimeBase.load(std::memory_order_relaxed);
  // Unsigned, so a reset racing with this reading gives a wrong count, never an overflow.
  return static_cast<uint64_t>(SteadyNanoseconds()) - static_cast<uint64_t>(base);
}

// The local date and time now as a date-time, to the millisecond.
double LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  const long offset = localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
  const double localSeconds = static_cast<double>(seconds + offset) + static_cast<double>(ms - seconds * 1000) / 1000.0;
  return localSeconds / kSecondsPerDay + kUnixEpochDateTime;
}

// The counters count from the moment the library is loaded.
struct TTimeBaseAtLoad {
  TTimeBaseAtLoad() { ResetTime(); }
};
const TTimeBaseAtLoad gTimeBaseAtLoad;

}  // namespace

int32_t GetUnixTime() { return ConvertToUnixTime(LocalNow()); }

int32_t ConvertToUnixTime(double t) {
  const double seconds = (t - kUnixEpochDateTime) * kSecondsPerDay;
  if (std::isnan(seconds)) return 0;
  const double nearest = std::round(seconds);
  const double whole = std::fabs(seconds - nearest) < kWholeSecondTolerance ? nearest : std::trunc(seconds);
  if (whole >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (whole <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

double ConvertFromUnixTime(int32_t s) { return static_cast<double>(s) / kSecondsPerDay + kUnixEpochDateTime; }

void ResetTime() { gTimeBase.store(SteadyNanoseconds(), std::memory_order_relaxed); }

uint32_t GetCurrentTime10us() { return static_cast<uint32_t>(NanosecondsSinceReset() / 10'000); }

uint32_t GetCurrentTime1ms() { return static_cast<uint32_t>(NanosecondsSinceReset() / 1'000'000); }

}  // namespace Utils
