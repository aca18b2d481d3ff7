// The CAN log over a million frames: reading with `cvlog stats` (the built program), with the
// log reader in this process, with a plain fgets + sscanf loop and with the CAN tools'
// log2asc (when installed); writing with the log writer and with fprintf per frame. Prints a
// table of times, frames per second and ratios. Goals: cvlog stats >= 5 M frames/s, the
// writer >= 3 M frames/s.
//
//   can_log_bench [DIR]   (the log goes to a temporary folder in DIR, default $TMPDIR or /tmp)
//
// Every figure is the best of three runs; the file is in the page cache after the first, so
// the reading figures measure parsing, not the disk.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/trace/can_log.h"

// The process environment, handed to every spawned program so it runs with the same variables as
// this one.
extern char** environ;

namespace {

// Every rate is kFrames divided by a time, and main exits with 1 unless the in-process reader
// counts exactly this many frames.
constexpr uint64_t kFrames = 1000000;
constexpr int kRuns = 3;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

// Best of kRuns of `run`, which answers its own time (or a negative one when it failed).
double Best(const std::function<double()>& run) {
  // A single failed run makes the whole figure -1, so a failure is never hidden behind a good run.
  double best = -1;
  for (int i = 0; i < kRuns; ++i) {
    const double t = run();
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// A bus as a recording sees it: mostly standard identifiers of a few dozen periodic
// messages, some extended (J1939-like), every length, a few remote frames, two interfaces,
// 50..250 us between frames.
std::vector<CanLog::TLogFrame> MakeFrames() {
  // A fixed seed gives the same frames, and so the same log bytes, on every run, which keeps
  // figures comparable between runs.
  std::mt19937 rng(20261208);
  std::vector<uint32_t> standard(40), extended(12);
  for (auto& id : standard) id = rng() % 0x800;
  // Setting these high bits puts every extended identifier above 0x7FF, out of the 11-bit range
  // the standard ones use.
  for (auto& id : extended) id = 0x18000000 | (rng() % 0x00FFFFFF);
  std::vector<CanLog::TLogFrame> frames(kFrames);
  int64_t micros = 1436509052LL * 1000000;
  for (auto& f : frames) {
    // rng() % 201 is 0..200, so the gap is 50..250 us inclusive.
    micros += 50 + rng() % 201;
    // The running microsecond count is split for the log's "sec.usec" stamp: 1000000123 gives 1000
    // s and 123 us.
    f.Seconds = micros / 1000000;
    f.Micros = static_cast<uint32_t>(micros % 1000000);
    f.Interface = rng() % 5 == 0 ? "can1" : "can0";
    f.Extended = rng() % 4 == 0;
    f.Id = f.Extended ? extended[rng() % extended.size()] : standard[rng() % standard.size()];
    f.Remote = rng() % 64 == 0;
    // Lengths are 0..8; a remote frame keeps its length but gets no data bytes.
    f.Length = static_cast<uint8_t>(rng() % 9);
    for (uint8_t k = 0; k < f.Length && !f.Remote; ++k) f.Data[k] = static_cast<uint8_t>(rng());
  }
  return frames;
}

// Runs a program with its standard output in `outFile` (or /dev/null); the wall time, or -1
// when it cannot be started or fails.
double RunProgram(const std::vector<std::string>& args, const std::string& outFile, bool searchPath) {
  // posix_spawn takes non-const char* arguments, so the strings are copied to have writable
  // buffers.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output of the child is opened write-only, created and truncated; an empty name sends
  // it to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = TClock::now();
  pid_t pid = 0;
  // posix_spawnp searches PATH for a bare name such as log2asc; posix_spawn runs the given path as
  // it is.
  const int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // The time covers start-up, the whole run and exit, since the clock stops only after waitpid
  // returns.
  waitpid(pid, &status, 0);
  const double t = Seconds(start);
  // A non-zero exit or a death by signal counts as failure, which Best turns into -1 for the whole
  // figure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

bool InPath(const char* program) {
  const char* path = std::getenv("PATH");
  // An unset PATH is read as empty, so no directory is tried and the answer is false.
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The baseline reader: what one writes without thinking of speed.
double ReadWithSscanf(const std::string& path, uint64_t& frames) {
  const auto start = TClock::now();
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) return -1;
  char line[4200];
  frames = 0;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    long long sec = 0;
    unsigned usec = 0;
    char device[16], text[64];
    // A line without all four fields (stamp, interface, "id#data") is skipped without being
    // counted.
    if (std::sscanf(line, "(%lld.%u) %15s %63s", &sec, &usec, device, text) != 4) continue;
    char* hash = std::strchr(text, '#');
    if (hash == nullptr) continue;
    *hash = 0;
    const unsigned long id = std::strtoul(text, nullptr, 16);
    uint8_t data[8];
    unsigned length = 0;
    if (hash[1] != 'R')
      while (length < 8 && std::sscanf(hash + 1 + 2 * length, "%2hhx", &data[length]) == 1) ++length;
    if (id <= 0x1FFFFFFF && length <= 8) ++frames;
  }
  std::fclose(in);
  return Seconds(start);
}

double ReadWithReader(const std::string& path, uint64_t& frames) {
  const auto start = TClock::now();
  CanLog::TLogReader reader;
  std::string error;
  if (!reader.Open(path, error)) return -1;
  CanLog::TLogFrame frame;
  frames = 0;
  CanLog::TLogReader::TResult result;
  while ((result = reader.Next(frame)) == CanLog::TLogReader::Frame) ++frames;
  return result == CanLog::TLogReader::End ? Seconds(start) : -1;
}

struct TWriteTimes {
  // -1 marks a time that was not measured because a step failed.
  double Writes = -1, Total = -1;
};

TWriteTimes WriteWithWriter(const std::string& path, const std::vector<CanLog::TLogFrame>& frames) {
  TWriteTimes t;
  const auto start = TClock::now();
  CanLog::TLogWriter writer;
  std::string error;
  if (!writer.Open(path, false, error)) return t;
  for (const auto& f : frames)
    if (!writer.Write(f, error)) return t;
  // Writes excludes Close; Total adds it. A failing Close discards both times.
  t.Writes = Seconds(start);
  if (!writer.Close(error)) return TWriteTimes{};
  t.Total = Seconds(start);
  return t;
}

TWriteTimes WriteWithFprintf(const std::string& path, const std::vector<CanLog::TLogFrame>& frames) {
  TWriteTimes t;
  const auto start = TClock::now();
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return t;
  for (const auto& f : frames) {
    if (f.Extended)
      std::fprintf(out, "(%010lld.%06u) %s %08X#", static_cast<long long>(f.Seconds), f.Micros, f.Interface.c_str(),
                   f.Id);
    else
      std::fprintf(out, "(%010lld.%06u) %s %03X#", static_cast<long long>(f.Seconds), f.Micros, f.Interface.c_str(),
                   f.Id);
    if (f.Remote) {
      // With a non-zero length this prints "R" and the length; with zero, "R" alone, and the
      // unused argument is ignored.
      std::fprintf(out, f.Length > 0 ? "R%u\n" : "R\n", f.Length);
    } else {
      for (uint8_t k = 0; k < f.Length; ++k) std::fprintf(out, "%02X", f.Data[k]);
      std::fprintf(out, "\n");
    }
  }
  t.Writes = Seconds(start);
  // Flushing before fdatasync puts all buffered lines on disk, so Total includes the sync the
  // "with fclose (fdatasync)" row names.
  std::fflush(out);
  fdatasync(fileno(out));
  std::fclose(out);
  t.Total = Seconds(start);
  return t;
}

void Row(const char* name, double seconds, double referenceSeconds) {
  if (seconds < 0) {
    std::printf("  %-38s %10s %12s %8s\n", name, "failed", "-", "-");
    return;
  }
  // The ratio is the reference time over this time; above 1 is faster. A 100 ms row against a 200
  // ms reference gives 2.00 and 10.00 M/s.
  std::printf("  %-38s %7.1f ms %9.2f M/s %8.2f\n", name, seconds * 1e3, static_cast<double>(kFrames) / seconds / 1e6,
              referenceSeconds > 0 ? referenceSeconds / seconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  // The folder comes from the argument, else a non-empty TMPDIR, else /tmp.
  std::string base = argc > 1 ? argv[1] : (tmp != nullptr && *tmp != 0 ? tmp : "/tmp");
  std::string dir = base + "/cvlog-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in dir's own buffer, so dir then names the created folder.
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string log = dir + "/bench.log", naive = dir + "/fprintf.log", statsOut = dir + "/stats.txt";
  const std::vector<CanLog::TLogFrame> frames = MakeFrames();

  TWriteTimes writer, naiveTimes;
  // Each run rewrites both files. Best Writes and best Total are kept apart, so the two may come
  // from different runs.
  for (int i = 0; i < kRuns; ++i) {
    const TWriteTimes w = WriteWithWriter(log, frames), p = WriteWithFprintf(naive, frames);
    if (w.Writes < 0 || p.Writes < 0) {
      std::fprintf(stderr, "writing %s or %s failed\n", log.c_str(), naive.c_str());
      return 1;
    }
    if (writer.Writes < 0 || w.Writes < writer.Writes) writer.Writes = w.Writes;
    if (writer.Total < 0 || w.Total < writer.Total) writer.Total = w.Total;
    if (naiveTimes.Writes < 0 || p.Writes < naiveTimes.Writes) naiveTimes.Writes = p.Writes;
    if (naiveTimes.Total < 0 || p.Total < naiveTimes.Total) naiveTimes.Total = p.Total;
  }
  const auto size = std::filesystem::file_size(log);
  auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // Equal bytes show the fprintf format writes the same log text as the writer, so both write rows
  // measure identical output.
  const bool sameBytes = contents(log) == contents(naive);

  const double stats = Best([&] { return RunProgram({CVLOG_PATH, "stats", log}, statsOut, false); });
  std::ifstream statsText(statsOut);
  std::string firstLine;
  std::getline(statsText, firstLine);
  // The first line must match exactly, padding included; any other text, or a failed cvlog,
  // reports WRONG.
  const bool statsCounted = firstLine == "frames             " + std::to_string(kFrames);

  uint64_t readerFrames = 0, sscanfFrames = 0;
  const double reader = Best([&] { return ReadWithReader(log, readerFrames); });
  const double sscanfTime = Best([&] { return ReadWithSscanf(log, sscanfFrames); });
  const bool haveLog2asc = InPath("log2asc");
  // The interface names match the two that MakeFrames uses.
  auto runLog2asc = [&] { return RunProgram({"log2asc", "-I", log, "-O", "/dev/null", "can0", "can1"}, "", true); };
  const double log2ascTime = haveLog2asc ? Best(runLog2asc) : -1;

  std::printf("CAN log benchmark: %" PRIu64 " frames, %.1f MB candump log, best of %d runs\n\n", kFrames,
              static_cast<double>(size) / 1e6, kRuns);
  std::printf("  %-38s %10s %12s %8s\n", "reading", "time", "frames/s", "ratio");
  // cvlog stats is its own reference, so its ratio is 1.00 and the other reading rows are measured
  // against it.
  Row("cvlog stats (the program)", stats, stats);
  Row("TLogReader in this process", reader, stats);
  Row("fgets + sscanf", sscanfTime, stats);
  if (haveLog2asc)
    Row("log2asc -I FILE -O /dev/null can0 can1", log2ascTime, stats);
  else
    std::printf("  %-38s not installed: skipped\n", "log2asc");
  std::printf("\n  writing\n");
  Row("TLogWriter: Write calls", writer.Writes, writer.Writes);
  Row("TLogWriter: with Close (fdatasync)", writer.Total, writer.Writes);
  Row("fprintf per frame", naiveTimes.Writes, writer.Writes);
  Row("fprintf: with fclose (fdatasync)", naiveTimes.Total, writer.Writes);
  std::printf("\n  ratio: speed against the first row of its group (above 1 is faster)\n");

  // A failed cvlog run leaves stats at -1; the rate is then 0 and the goal reads MISSED.
  const double statsRate = stats > 0 ? static_cast<double>(kFrames) / stats : 0;
  const double writeRate = static_cast<double>(kFrames) / writer.Writes;
  std::printf("  checks: cvlog stats counted %s; TLogReader %" PRIu64 ", sscanf %" PRIu64
              " frames; the fprintf file %s the writer's\n",
              statsCounted ? "all frames" : "WRONG", readerFrames, sscanfFrames,
              sameBytes ? "is byte for byte" : "DIFFERS from");
  std::printf("  goals: cvlog stats >= 5 M frames/s: %s; TLogWriter >= 3 M frames/s: %s\n",
              statsRate >= 5e6 ? "met" : "MISSED", writeRate >= 3e6 ? "met" : "MISSED");

  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing, so it cannot change the exit
  // status.
  std::filesystem::remove_all(dir, ec);
  // Only the cvlog count and the reader count decide the exit status; the sscanf count, the byte
  // comparison and the goals are printed only.
  return statsCounted && readerFrames == kFrames ? 0 : 1;
}
