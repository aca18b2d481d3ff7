/*
 * Measures how long the user-interface thread's event loop is held, and appends one line of
 * figures per period to a file. TDiagnosticsRecorder arms a single-shot probe on the clock seam.
 * When the probe runs, its lateness and the run-queue wait since arming (from TRunQueueClock) go
 * to TDelayAggregator, which keeps the worst of each until TakeRecord closes a period. The
 * recorder then adds the live-message count and the resident size from /proc, formats the line
 * without the locale and re-arms. Start is the one way to create a recorder: it writes the heading
 * and arms the first probe.
 */
#include "shell/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "host/kernel/core/message.h"

namespace Shell {

namespace {

// The C library's number formatting follows the locale the application object sets, which may use a
// decimal comma; the file is read by scripts, so its numbers never do.
void AppendFixed(std::string& out, double value, int decimals) {
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed, decimals);
  // result.ptr marks the end of the characters written, so only they are appended and no
  // terminator is needed.
  out.append(buffer, result.ptr);
}

void AppendInteger(std::string& out, int64_t value) {
  char buffer[24];
  // 24 characters hold any int64_t in decimal, since the longest, the minimum with its sign, has
  // 20.
  const std::to_chars_result result = std::to_chars(std::begin(buffer), std::end(buffer), value);
  out.append(buffer, result.ptr);
}

double Milliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

std::string FormatDiagnosticsRecord(const TDiagnosticsRecord& record) {
  std::string line;
  AppendFixed(line, record.Seconds, 3);
  line += ' ';
  AppendInteger(line, record.LiveMessages);
  line += ' ';
  AppendFixed(line, record.WorstDelayMs, 1);
  line += ' ';
  AppendFixed(line, record.WorstHeldMs, 1);
  line += ' ';
  // An unreadable resident size prints "-", so the line keeps five fields for scripts.
  if (record.ResidentKb.has_value())
    AppendInteger(line, *record.ResidentKb);
  else
    line += '-';
  line += '\n';
  return line;
}

std::optional<int64_t> ParseResidentKb(std::string_view statusText) {
  constexpr std::string_view kKey = "VmRSS:";
  size_t pos = 0;
  while (pos < statusText.size()) {
    size_t end = statusText.find('\n', pos);
    if (end == std::string_view::npos) end = statusText.size();
    std::string_view line = statusText.substr(pos, end - pos);
    pos = end + 1;
    // Only the first line starting with the key counts; if that line is garbled, the answer is
    // none and no later line is tried.
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    int64_t value = 0;
    const std::from_chars_result result = std::from_chars(line.data(), line.data() + line.size(), value);
    if (result.ec != std::errc() || result.ptr == line.data()) return std::nullopt;
    // The number must be followed by exactly " kB": "VmRSS:   81234 kB" gives 81234, while
    // "81234kB" gives none.
    if (std::string_view(result.ptr, line.data() + line.size() - result.ptr) != " kB") return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<int64_t> ReadOwnResidentKb() {
  std::ifstream file("/proc/self/status");
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return ParseResidentKb(text.str());
}

std::optional<std::chrono::nanoseconds> ParseRunQueueWait(std::string_view schedstatText) {
  // The wait is the field after the first space; a text starting with a space gives none.
  const size_t space = schedstatText.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  const char* first = schedstatText.data() + space + 1;
  const char* last = schedstatText.data() + schedstatText.size();
  int64_t value = 0;
  const std::from_chars_result result = std::from_chars(first, last, value);
  // The number must end the text or be followed by a space, so "5 12 3" yields 12 ns and "5 12x"
  // yields none.
  if (result.ec != std::errc() || result.ptr == first || (result.ptr != last && *result.ptr != ' '))
    return std::nullopt;
  return std::chrono::nanoseconds(value);
}

// ---- TRunQueueClock --------------------------------------------------------------------------

TRunQueueClock::TRunQueueClock() noexcept : FFile(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}

TRunQueueClock::~TRunQueueClock() {
  if (FFile >= 0) ::close(FFile);
}

// A read from offset 0 gives the figures anew each time, without reopening the file.
std::optional<std::chrono::nanoseconds> TRunQueueClock::Waited() noexcept {
  if (FFile < 0) return std::nullopt;
  char buffer[128];
  const ssize_t length = ::pread(FFile, buffer, sizeof buffer - 1, 0);
  if (length <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<size_t>(length));
  // The kernel ends the line with a newline, which the parser would reject as trailing text.
  if (text.ends_with('\n')) text.remove_suffix(1);
  return ParseRunQueueWait(text);
}

// ---- TDelayAggregator ------------------------------------------------------------------------

void TDelayAggregator::ProbeRan(Utils::TClockTime due, Utils::TClockTime ran,
                                std::chrono::nanoseconds waited) noexcept {
  const auto late = std::chrono::duration_cast<std::chrono::nanoseconds>(ran - due);
  // An early probe has negative lateness; since the maximum starts at zero, it counts as on time.
  FWorst = std::max(FWorst, late);
  // Example: a probe 12 ms late whose thread waited 9 ms for a processor counts 3 ms held.
  FWorstHeld = std::max(FWorstHeld, late - waited);
}

std::optional<TDiagnosticsRecord> TDelayAggregator::TakeRecord(Utils::TClockTime now, int64_t liveMessages) noexcept {
  if (now - FPeriodStart < FPeriod) return std::nullopt;
  TDiagnosticsRecord record;
  record.Seconds = std::chrono::duration<double>(now - FStart).count();
  record.LiveMessages = liveMessages;
  record.WorstDelayMs = Milliseconds(FWorst);
  record.WorstHeldMs = Milliseconds(FWorstHeld);
  // The next period starts at this probe's actual time, not at the planned end, so late probes
  // stretch periods.
  FPeriodStart = now;
  FWorst = std::chrono::nanoseconds(0);
  FWorstHeld = std::chrono::nanoseconds(0);
  return record;
}

// ---- TDiagnosticsRecorder --------------------------------------------------------------------

std::unique_ptr<TDiagnosticsRecorder> TDiagnosticsRecorder::Start(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    error = "cannot open the diagnostics file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<TDiagnosticsRecorder> recorder(new TDiagnosticsRecorder(file, path));
  // If the heading fails, destroying the recorder closes the file; Arm has not run yet.
  if (!recorder->Write(kDiagnosticsHeading)) {
    error = "cannot write the diagnostics file " + path;
    return nullptr;
  }
  recorder->Arm();
  return recorder;
}

TDiagnosticsRecorder::TDiagnosticsRecorder(std::FILE* file, std::string path)
    : FFile(file), FPath(std::move(path)), FDelays(Utils::Clock().Now(), kDiagnosticsPeriod) {}

TDiagnosticsRecorder::~TDiagnosticsRecorder() {
  FProbe.Cancel();
  if (FFile != nullptr) std::fclose(FFile);
}

void TDiagnosticsRecorder::Arm() {
  // The total wait is read at arming, so ProbeRan can take the difference. Without the kernel
  // count it is zero, and the held delay equals the whole delay.
  FWaitedAtArm = FRunQueue.Waited().value_or(std::chrono::nanoseconds(0));
  FDue = Utils::Clock().Now() + kDelayProbeInterval;
  FProbe = Utils::Clock().RunAfter(kDelayProbeInterval, [this] { ProbeRan(); });
}

void TDiagnosticsRecorder::ProbeRan() {
  const Utils::TClockTime now = Utils::Clock().Now();
  const std::optional<std::chrono::nanoseconds> waited = FRunQueue.Waited();
  FDelays.ProbeRan(FDue, now, waited.has_value() ? *waited - FWaitedAtArm : std::chrono::nanoseconds(0));
  // TakeRecord is asked after every probe, about every 5 ms, but gives a record only once a period
  // has passed.
  if (std::optional<TDiagnosticsRecord> record = FDelays.TakeRecord(now, TKFMessage::LiveCount())) {
    record->ResidentKb = ReadOwnResidentKb();
    if (!Write(FormatDiagnosticsRecord(*record))) {
      std::fprintf(stderr, "cv32: cannot write the diagnostics file %s: %s; diagnostics end\n", FPath.c_str(),
                   std::strerror(errno));
      // A failed write closes and nulls the file and returns before Arm, so probing stops and
      // Recording() turns false.
      std::fclose(FFile);
      FFile = nullptr;
      return;
    }
  }
  Arm();
}

// Each line is flushed at once, so that a reader sees it while the program runs and a crash loses
// no more than the current second.
bool TDiagnosticsRecorder::Write(const std::string& text) {
  return std::fputs(text.c_str(), FFile) >= 0 && std::fflush(FFile) == 0;
}

std::unique_ptr<TDiagnosticsRecorder> StartDiagnosticsFromEnvironment() {
  const char* path = std::getenv(kDiagnosticsVariable);
  // An unset and an empty variable both mean off.
  if (path == nullptr || *path == '\0') return nullptr;
  std::string error;
  std::unique_ptr<TDiagnosticsRecorder> recorder = TDiagnosticsRecorder::Start(path, error);
  if (!recorder) std::fprintf(stderr, "cv32: %s\n", error.c_str());
  return recorder;
}

}  // namespace Shell
