// Run-time diagnostics of cv32, off unless the environment variable CORVANE_DIAGNOSTICS names a
// file. While on, the program appends one line a second to that file:
//
//   SECONDS LIVE DELAY_MS HELD_MS RSS_KB
//
// seconds since recording started (three decimals), the kernel messages alive
// (TKFMessage::LiveCount), the event loop's worst delay in milliseconds since the line before, the
// worst of the same delays less the time the thread stood ready for a processor (both with one
// decimal), and the resident memory in kB (VmRSS, "-" when unreadable). A heading line starting
// with "#" comes first. Soak runs (scripts/soak) read it.
//
// The delay is the lateness of a probe: a single-shot callback on the clock seam, due
// kDelayProbeInterval after it was armed and re-armed each time it runs. With the Qt clock the
// probe is a precise Qt timer, so it waits exactly as the controller's poll timer and every other
// timer does: whatever holds the user-interface thread for d ms makes a probe at least d -
// kDelayProbeInterval late, and nothing else does. On a loaded machine the thread also waits for a
// processor, which the kernel counts (/proc/thread-self/schedstat); the held delay leaves that wait
// out and so is what the program itself holds up, running or blocked. Without the count the held
// delay is the whole delay.
//
// Toolkit-free. User-interface thread only (the live-message counter is not thread-safe).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/clock.h"

namespace Shell {

inline constexpr const char* kDiagnosticsVariable = "CORVANE_DIAGNOSTICS";
inline constexpr const char* kDiagnosticsHeading = "# seconds live_messages worst_delay_ms worst_held_ms rss_kb\n";
inline constexpr std::chrono::milliseconds kDelayProbeInterval{5};
inline constexpr std::chrono::milliseconds kDiagnosticsPeriod{1000};

// The figures of one line.
struct TDiagnosticsRecord {
  double Seconds = 0;
  int64_t LiveMessages = 0;
  double WorstDelayMs = 0;
  double WorstHeldMs = 0;
  std::optional<int64_t> ResidentKb;
};

// The line of `record`, newline included: "12.003 42 3.1 2.0 81234\n".
std::string FormatDiagnosticsRecord(const TDiagnosticsRecord& record);

// The VmRSS figure of a /proc/PID/status text in kB; none when the line is missing or garbled.
std::optional<int64_t> ParseResidentKb(std::string_view statusText);
// This process's VmRSS; none when /proc cannot be read.
std::optional<int64_t> ReadOwnResidentKb();

// The time a thread stood ready for a processor, the second figure of a /proc/.../schedstat text
// (nanoseconds); none when garbled.
std::optional<std::chrono::nanoseconds> ParseRunQueueWait(std::string_view schedstatText);

// Reads the run-queue wait of the thread that constructs it, keeping the file open between reads.
class TRunQueueClock {
public:
  TRunQueueClock() noexcept;
  ~TRunQueueClock();
  TRunQueueClock(const TRunQueueClock&) = delete;
  TRunQueueClock& operator=(const TRunQueueClock&) = delete;
  // The wait so far; none when the kernel does not count it.
  std::optional<std::chrono::nanoseconds> Waited() noexcept;

private:
  int FFile;
};

// Collects probe lateness and cuts it into periods.
class TDelayAggregator {
public:
  TDelayAggregator(Utils::TClockTime start, std::chrono::milliseconds period) noexcept
      : FStart(start), FPeriodStart(start), FPeriod(period) {}

  // A probe due at `due` ran at `ran`, its thread having stood ready for a processor for `waited`
  // since it was armed; one that ran early counts as on time.
  void ProbeRan(Utils::TClockTime due, Utils::TClockTime ran,
                std::chrono::nanoseconds waited = std::chrono::nanoseconds(0)) noexcept;
  // Once a period or more has passed since the last record (or the start): the record up to `now`,
  // with the worst lateness seen meanwhile and the live count given, and the next period begins at
  // `now`. Otherwise none.
  std::optional<TDiagnosticsRecord> TakeRecord(Utils::TClockTime now, int64_t liveMessages) noexcept;

private:
  Utils::TClockTime FStart;
  Utils::TClockTime FPeriodStart;
  std::chrono::milliseconds FPeriod;
  std::chrono::nanoseconds FWorst{0};
  std::chrono::nanoseconds FWorstHeld{0};
};

// Runs the probe on Utils::Clock() and appends the lines to a file. A write that fails ends the
// recording with one message on standard error; the program carries on.
class TDiagnosticsRecorder {
public:
  // Opens `path` for appending and writes the heading; none, with `error` set to a message naming
  // the file and the reason, when it cannot be opened.
  static std::unique_ptr<TDiagnosticsRecorder> Start(const std::string& path, std::string& error);
  ~TDiagnosticsRecorder();
  TDiagnosticsRecorder(const TDiagnosticsRecorder&) = delete;
  TDiagnosticsRecorder& operator=(const TDiagnosticsRecorder&) = delete;

  // False once a write failed.
  bool Recording() const noexcept { return FFile != nullptr; }

private:
  TDiagnosticsRecorder(std::FILE* file, std::string path);
  void Arm();
  void ProbeRan();
  bool Write(const std::string& text);

  std::FILE* FFile;
  std::string FPath;
  TDelayAggregator FDelays;
  Utils::TClockTime FDue{};
  TRunQueueClock FRunQueue;
  std::chrono::nanoseconds FWaitedAtArm{0};
  Utils::TClockTimer FProbe;
};

// The recorder that CORVANE_DIAGNOSTICS asks for: none when the variable is unset or empty, and
// none, after one message on standard error, when its file cannot be opened.
std::unique_ptr<TDiagnosticsRecorder> StartDiagnosticsFromEnvironment();

}  // namespace Shell
