// The run-time diagnostics: the lines as scripts read them (in any locale), the resident memory
// taken from the right line of /proc/PID/status, the worst probe lateness per period, and the
// recorder writing a line a second on the clock seam.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/kernel/core/message.h"
#include "shell/diagnostics.h"
#include "tests/support/test_environment.h"
#include "util/clock.h"

namespace {

using Shell::TDiagnosticsRecord;
using std::chrono::milliseconds;

// Each case lists the figures in the order they appear on the line. Seconds get three decimals,
// the two delays one decimal each, and an unknown resident size prints as a dash. 0.9996 rounds to
// 1.000 and 99.96 to 100.0.
TEST(Diagnostics, FormatsLinesWithAPointInEveryLocale) {
  CvTest::TTempDirectory temp;
  const struct {
    const char* name;
    TDiagnosticsRecord record;
    std::string line;
  } cases[] = {
      {"all figures", {12.0034, 42, 3.14, 2.04, 81234}, "12.003 42 3.1 2.0 81234\n"},
      {"rounding up", {0.9996, 0, 99.96, 99.95, 0}, "1.000 0 100.0 100.0 0\n"},
      {"resident memory unknown", {1.5, 7, 0.0, 0.0, std::nullopt}, "1.500 7 0.0 0.0 -\n"},
  };
  // The same expected lines must come out under the C locale and under a locale whose decimal
  // separator is a comma, so the formatting must not take its decimal point from the process
  // locale.
  CvTest::InCAndCommaLocales(temp.Path(), [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Shell::FormatDiagnosticsRecord(c.record), c.line);
    }
  });
}

// ParseResidentKb takes only the line whose key is exactly VmRSS and whose unit is kB, wherever it
// sits: first, among other lines, or last without a newline. VmHWM and VmSize are never taken, and
// a longer key, another unit or a missing number give no value.
TEST(Diagnostics, FiguresOfProc) {
  const std::string head = "Name:\tcv32\nVmPeak:\t  900000 kB\nVmSize:\t  800000 kB\nVmHWM:\t   70000 kB\n";
  const struct {
    const char* name;
    std::string status;
    std::optional<int64_t> kb;
  } cases[] = {
      {"among the other sizes", head + "VmRSS:\t   61234 kB\nRssAnon:\t   50000 kB\n", 61234},
      {"last line without a newline", head + "VmRSS:\t61234 kB", 61234},
      {"first line", "VmRSS: 5 kB\nVmHWM: 9 kB\n", 5},
      {"missing", head + "RssAnon:\t   50000 kB\n", std::nullopt},
      {"no number", head + "VmRSS:\t kB\n", std::nullopt},
      {"another unit", head + "VmRSS:\t 61234 MB\n", std::nullopt},
      {"a longer key", head + "VmRSSX:\t 61234 kB\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell::ParseResidentKb(c.status), c.kb);
  }
  // The run-queue wait is the second of the three schedstat figures.
  const struct {
    const char* name;
    std::string schedstat;
    std::optional<int64_t> ns;
  } waits[] = {
      {"three figures", "6720985 25041360 3", 25041360},
      {"two figures", "6720985 25041360", 25041360},
      {"one figure", "6720985", std::nullopt},
      {"not a number", "6720985 x 3", std::nullopt},
      {"a number run into text", "6720985 25041360x 3", std::nullopt},
  };
  // Only the first two figures are needed, so a missing third still gives the wait. A second
  // figure with text run into it is refused rather than read as its leading digits.
  for (const auto& c : waits) {
    SCOPED_TRACE(c.name);
    const std::optional<std::chrono::nanoseconds> wait = Shell::ParseRunQueueWait(c.schedstat);
    // Presence is asserted first so the value is dereferenced only when both sides hold one; the
    // wait is compared as a count of nanoseconds.
    ASSERT_EQ(wait.has_value(), c.ns.has_value());
    if (wait) {
      EXPECT_EQ(wait->count(), *c.ns);
    }
  }
  // This process has a resident size, and its thread's wait never goes back.
  const std::optional<int64_t> own = Shell::ReadOwnResidentKb();
  ASSERT_TRUE(own.has_value());
  EXPECT_GT(*own, 0);
  // Two reads of this thread's run-queue wait in a row must both succeed, and the second must not
  // be below the first.
  Shell::TRunQueueClock runQueue;
  const std::optional<std::chrono::nanoseconds> before = runQueue.Waited();
  ASSERT_TRUE(before.has_value());
  const std::optional<std::chrono::nanoseconds> after = runQueue.Waited();
  ASSERT_TRUE(after.has_value());
  EXPECT_GE(*after, *before);
}

// The aggregator keeps, for each 1000 ms period from the start, two maxima: the largest lateness
// (run time less due time) and, separately, the largest lateness less the processor wait. A record
// is given only once the period has ended at the asked time, and its Seconds is that time since
// the start.
TEST(Diagnostics, WorstDelayPerPeriod) {
  const Utils::TClockTime start = Utils::TClockTime{} + std::chrono::hours(1);
  const auto at = [&](int ms) { return start + milliseconds(ms); };
  Shell::TDelayAggregator delays(start, milliseconds(1000));
  const struct {
    const char* name;
    int due, ran, waited;         // a probe's due and run times, ms after the start; its wait for a processor
    int now;                      // then a record is asked for at this time
    std::optional<double> worst;  // the record's delay; none: no record yet
    double held;                  // the record's worst delay less the wait
    double seconds;
  } steps[] = {
      {"late probes, period not over", 5, 25, 0, 500, std::nullopt, 0, 0},
      {"a longer lateness, mostly waiting for a processor", 505, 545, 30, 999, std::nullopt, 0, 0},
      {"the period's worst of each", 1000, 1002, 0, 1000, 40.0, 20.0, 1.0},
      {"the next period starts from nothing", 1005, 1006, 0, 2000, 1.0, 1.0, 2.0},
      {"an early probe counts as on time", 2010, 2004, 3, 3000, 0.0, 0.0, 3.0},
      {"a stall longer than a period ends in one record", 3005, 5505, 2000, 5505, 2500.0, 500.0, 5.505},
      {"the next period counts from that record", 5510, 5511, 0, 6400, std::nullopt, 0, 0},
  };
  // In the first period the lateness is 20, 40 and 2 ms; less the waits it is 20, 10 and 2. So the
  // record at 1000 gives 40 and 20. The 2 ms probe ran at 1002 but was fed before the record was
  // taken, so it falls into this record; the next record shows only 1. The stall due at 3005 runs
  // at 5505 and yields one record of 2500 and 500 at 5.505 s. The next period then ends at 6505,
  // so asking at 6400 gives none.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    delays.ProbeRan(at(s.due), at(s.ran), milliseconds(s.waited));
    // The live message count comes from the caller and appears in the record unchanged.
    const std::optional<TDiagnosticsRecord> record = delays.TakeRecord(at(s.now), 17);
    ASSERT_EQ(record.has_value(), s.worst.has_value());
    if (!record) continue;
    EXPECT_DOUBLE_EQ(record->WorstDelayMs, *s.worst);
    EXPECT_DOUBLE_EQ(record->WorstHeldMs, s.held);
    EXPECT_DOUBLE_EQ(record->Seconds, s.seconds);
    EXPECT_EQ(record->LiveMessages, 17);
  }
}

// Splits on newlines: a final newline adds no empty line, and a last line without one is still
// kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The manual clock is installed for the test's scope, so the recorder's one-second probe runs only
// when Advance moves time. The file already holds a line, which must survive: the recorder appends
// after it, first the heading and then one line per elapsed second.
TEST(Diagnostics, RecorderAppendsALineASecond) {
  CvTest::TTempDirectory temp;
  Utils::TManualClock clock;
  const Utils::TClockInstaller installer(clock);
  const std::string path = temp.Path() + "/diagnostics.txt";
  CvTest::WriteFileBytes(path, "earlier run\n");

  std::string error;
  std::unique_ptr<Shell::TDiagnosticsRecorder> recorder = Shell::TDiagnosticsRecorder::Start(path, error);
  ASSERT_TRUE(recorder) << error;
  // 1500 ms passes one probe, at 1000 ms, which runs before the message below exists; hence live -
  // 1 in the first record.
  clock.Advance(milliseconds(1500));
  TKFMessage* held = TKFMessage::Create();
  const int64_t live = TKFMessage::LiveCount();
  // Now at 3100 ms: the probes at 2000 and 3000 ms run while the held message is still alive.
  clock.Advance(milliseconds(1600));
  // Read while the recorder still runs: every line is in the file as soon as it is made.
  const std::vector<std::string> lines = Lines(CvTest::ReadFileBytes(path));
  held->Release();
  // Five lines: the earlier one, the heading and three records. The resident column after each
  // prefix varies from run to run and is not checked.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "earlier run");
  EXPECT_EQ(lines[1] + "\n", Shell::kDiagnosticsHeading);
  // The manual clock runs every probe on time; the probe is re-armed each time it runs.
  const std::string prefixes[] = {"1.000 " + std::to_string(live - 1) + " 0.0 0.0 ",
                                  "2.000 " + std::to_string(live) + " 0.0 0.0 ",
                                  "3.000 " + std::to_string(live) + " 0.0 0.0 "};
  for (size_t i = 0; i < std::size(prefixes); ++i) {
    SCOPED_TRACE(prefixes[i]);
    EXPECT_TRUE(lines[i + 2].starts_with(prefixes[i])) << lines[i + 2];
  }
  // Destroying the recorder must cancel its armed probe, leaving nothing scheduled on the clock.
  recorder.reset();
  EXPECT_EQ(clock.PendingCount(), 0u) << "the probe outlives its recorder";
}

// Open failures name the path and the system's reason. /dev/full opens but refuses the heading, so
// its message carries no reason. A failed start must leave no probe armed.
TEST(Diagnostics, FilesThatCannotBeWritten) {
  CvTest::TTempDirectory temp;
  Utils::TManualClock clock;
  const Utils::TClockInstaller installer(clock);
  const struct {
    const char* name;
    std::string path;
    std::string error;
  } cases[] = {
      {"missing folder", temp.Path() + "/missing/diagnostics.txt",
       "cannot open the diagnostics file " + temp.Path() + "/missing/diagnostics.txt: No such file or directory"},
      {"a folder", temp.Path(), "cannot open the diagnostics file " + temp.Path() + ": Is a directory"},
      {"a full disk", "/dev/full", "cannot write the diagnostics file /dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(Shell::TDiagnosticsRecorder::Start(c.path, error), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(clock.PendingCount(), 0u) << "a probe runs without a file";
  }
}

// Diagnostics start only when the variable names a file; unset and empty both give no recorder.
// The recorder started for the path is not kept, so it is destroyed at once, leaving the file with
// the heading alone and no probe pending.
TEST(Diagnostics, OffUnlessTheVariableNamesAFile) {
  CvTest::TTempDirectory temp;
  Utils::TManualClock clock;
  const Utils::TClockInstaller installer(clock);
  ASSERT_EQ(::unsetenv(Shell::kDiagnosticsVariable), 0);
  EXPECT_EQ(Shell::StartDiagnosticsFromEnvironment(), nullptr);
  ASSERT_EQ(::setenv(Shell::kDiagnosticsVariable, "", 1), 0);
  EXPECT_EQ(Shell::StartDiagnosticsFromEnvironment(), nullptr);
  const std::string path = temp.Path() + "/d.txt";
  ASSERT_EQ(::setenv(Shell::kDiagnosticsVariable, path.c_str(), 1), 0);
  EXPECT_NE(Shell::StartDiagnosticsFromEnvironment(), nullptr);
  ::unsetenv(Shell::kDiagnosticsVariable);
  EXPECT_EQ(CvTest::ReadFileBytes(path), Shell::kDiagnosticsHeading);
  EXPECT_EQ(clock.PendingCount(), 0u);
}

}  // namespace
