// cvlog: checks, summarises and converts CAN logs.
//
//   cvlog check FILE        exit 0 when every line is a frame, else 1 and "FILE: line N: reason"
//   cvlog stats FILE        counts, identifiers, time span and rate as aligned text
//   cvlog convert IN OUT    candump log <-> CSV by file name; OUT appears complete or not at all
//
// A file whose name ends in ".csv" is CSV, any other a candump log. Exit status: 0 success,
// 1 a bad log or a failed file operation, 2 a usage error.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "plugins/trace/can_log.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: cvlog check FILE\n"
    "       cvlog stats FILE\n"
    "       cvlog convert IN OUT\n"
    "       cvlog --help\n"
    "\n"
    "Checks, summarises and converts CAN logs: candump log files (as candump -l writes them),\n"
    "or CSV when a file name ends in .csv.\n"
    "\n"
    "  check FILE       reads the whole log; on the first bad line prints it and exits 1\n"
    "  stats FILE       frames, identifiers, extended, remote and error frames, the first and\n"
    "                   last time stamp and the frames per second over that span\n"
    "  convert IN OUT   writes the frames of IN to OUT in the format OUT's name gives;\n"
    "                   OUT is replaced only when the whole log was converted\n"
    "\n"
    "CSV columns: time,interface,id,extended,remote,error,dlc,data (hex data, no separators).\n"
    "Exit status: 0 success, 1 a bad log or a file error, 2 a usage error.\n";
const char* const kSameFile = "%s and %s are the same file\n";
const char* const kCannotReplace = "%s: cannot replace it: %s\n";
const char* const kStdoutFailed = "cvlog: cannot write the output\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "cvlog: %s\n\n%s", problem, kUsage);
  return kExitUsage;
}

// Only the last four characters decide: a '.' and then three characters that OR-ing with 0x20
// turns into "csv", which lowers ASCII capitals, so "run.CSV" and ".csv" are CSV while
// "run.csv.bak" and "csv" are candump logs.
CanLog::TLogFormat FormatOf(const std::string& path) {
  const size_t n = path.size();
  if (n >= 4 && path[n - 4] == '.') {
    std::string ext = path.substr(n - 3);
    for (char& c : ext) c = static_cast<char>(c | 0x20);
    if (ext == "csv") return CanLog::lfCsv;
  }
  return CanLog::lfCandump;
}

// On failure the reader's error text is printed to standard error as it comes, alone on a line,
// with no path added here.
bool OpenReader(CanLog::TLogReader& reader, const std::string& path) {
  std::string error;
  if (reader.Open(path, error, FormatOf(path))) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

// The path is put before the reader's own error text. It returns the failure status so callers can
// return it directly.
int ReportBadLine(const std::string& path, const CanLog::TLogReader& reader) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), reader.Error().c_str());
  return kExitFailed;
}

// Frames are read and dropped. Only the first bad line is reported, because Bad ends the loop at
// once.
int Check(const std::string& path) {
  CanLog::TLogReader reader;
  if (!OpenReader(reader, path)) return kExitFailed;
  CanLog::TLogFrame frame;
  for (;;) {
    switch (reader.Next(frame)) {
      case CanLog::TLogReader::Frame:
        break;
      case CanLog::TLogReader::End:
        return kExitOk;
      case CanLog::TLogReader::Bad:
        return ReportBadLine(path, reader);
    }
  }
}

// What `stats` counts. Identifiers are those of data and remote frames (an error frame's
// class bits are none); a standard and an extended identifier of equal value count apart.
struct TStats {
  // Remote is counted apart from the other flags, so a remote error frame counts in both Remote
  // and Errors. Extended counts only frames that are not error frames.
  uint64_t Frames = 0, Extended = 0, Remote = 0, Errors = 0;
  // A 2048-bit set of standard identifiers kept as 32 words of 64 bits, so an identifier must be
  // below 2048. Example: 0x123 = 291 lands in word 291 >> 6 = 4, bit 291 & 63 = 35.
  std::array<uint64_t, 2048 / 64> StandardIds{};
  std::unordered_set<uint32_t> ExtendedIds;
  // The pairs compare by seconds first and then by microseconds, so (5, 999999) < (6, 0).
  std::pair<int64_t, uint32_t> First{0, 0}, Last{0, 0};  // earliest and latest time stamp

  // The first frame sets both First and Last, whatever the zero-initialised values held. Later
  // frames only widen the range, so out-of-order time stamps still give the true earliest and
  // latest.
  void Add(const CanLog::TLogFrame& frame) {
    const std::pair<int64_t, uint32_t> time{frame.Seconds, frame.Micros};
    if (Frames == 0 || time < First) First = time;
    if (Frames == 0 || time > Last) Last = time;
    ++Frames;
    if (frame.Remote) ++Remote;
    if (frame.Error) {
      ++Errors;
    } else if (frame.Extended) {
      ++Extended;
      ExtendedIds.insert(frame.Id);
    } else {
      StandardIds[frame.Id >> 6] |= uint64_t{1} << (frame.Id & 63);
    }
  }

  // Distinct extended identifiers plus the set bits of the standard bitmap.
  uint64_t Identifiers() const {
    uint64_t n = ExtendedIds.size();
    for (const uint64_t bits : StandardIds) n += static_cast<uint64_t>(__builtin_popcountll(bits));
    return n;
  }
};

// The microseconds are padded to six digits, so (12, 5) prints "12.000005".
std::string TimeText(const std::pair<int64_t, uint32_t>& time) {
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%06u", static_cast<long long>(time.first), time.second);
  return text;
}

// A bad line aborts before anything is printed, so no partial statistics appear.
int Stats(const std::string& path) {
  CanLog::TLogReader reader;
  if (!OpenReader(reader, path)) return kExitFailed;
  TStats stats;
  CanLog::TLogFrame frame;
  for (bool done = false; !done;) {
    switch (reader.Next(frame)) {
      case CanLog::TLogReader::Frame:
        stats.Add(frame);
        break;
      case CanLog::TLogReader::End:
        done = true;
        break;
      case CanLog::TLogReader::Bad:
        return ReportBadLine(path, reader);
    }
  }

  // The microsecond difference may be negative: from (10, 900000) to (12, 100000) gives 2 +
  // (-800000 / 1e6) = 1.2 s. With no frames both pairs are zero and the span is 0.
  const double span = static_cast<double>(stats.Last.first - stats.First.first) +
                      (static_cast<double>(stats.Last.second) - static_cast<double>(stats.First.second)) / 1e6;
  std::string first = "-", last = "-", spanText = "-", rate = "-";
  if (stats.Frames > 0) {
    first = TimeText(stats.First);
    last = TimeText(stats.Last);
    char text[48];
    std::snprintf(text, sizeof text, "%.6f s", span);
    spanText = text;
    // A rate needs a positive span. A single frame, or frames that all share one time stamp, leave
    // "-".
    if (span > 0) {
      std::snprintf(text, sizeof text, "%.1f", static_cast<double>(stats.Frames) / span);
      rate = text;
    }
  }
  const std::pair<const char*, std::string> rows[] = {
      {"frames", std::to_string(stats.Frames)},
      {"identifiers", std::to_string(stats.Identifiers())},
      {"extended frames", std::to_string(stats.Extended)},
      {"remote frames", std::to_string(stats.Remote)},
      {"error frames", std::to_string(stats.Errors)},
      {"first time stamp", first},
      {"last time stamp", last},
      {"time span", spanText},
      {"frames per second", rate},
  };
  // The longest label, "frames per second", has 17 characters, so padding to 19 puts every value
  // in the same column.
  for (const auto& [label, value] : rows) std::printf("%-19s%s\n", label, value.c_str());
  // Failed buffered writes, such as a closed pipe or a full disk, only show up at the flush. They
  // turn into exit status 1 instead of a silent success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs(kStdoutFailed, stderr);
    return kExitFailed;
  }
  return kExitOk;
}

// Identity by device and inode catches hard links and different spellings of one path. When either
// stat fails, for instance because OUT does not exist yet, they count as different.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The frames go to a temporary file beside OUT, renamed over OUT at the end, so that a bad
// line or a full disk never leaves a half-converted OUT behind.
int Convert(const std::string& in, const std::string& out) {
  if (SameFile(in, out)) {
    std::fprintf(stderr, kSameFile, in.c_str(), out.c_str());
    return kExitFailed;
  }
  CanLog::TLogReader reader;
  if (!OpenReader(reader, in)) return kExitFailed;
  // The temporary sits in OUT's folder so the rename stays within one file system, and the process
  // id keeps concurrent runs apart: OUT "b.csv" with pid 4242 gives "b.csv.cvlog-4242.tmp".
  const std::string temporary = out + ".cvlog-" + std::to_string(::getpid()) + ".tmp";
  CanLog::TLogWriter writer;
  std::string error;
  // The format comes from OUT's name, not the temporary's. The temporary ends in ".tmp" and would
  // otherwise always be written as a candump log.
  if (!writer.Open(temporary, false, error, FormatOf(out))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitFailed;
  }
  // Every failure after the writer opened goes through here: it closes the writer, ignoring any
  // close error, and deletes the temporary, so OUT is left as it was.
  auto fail = [&](int code) {
    std::string ignored;
    writer.Close(ignored);
    ::unlink(temporary.c_str());
    return code;
  };
  CanLog::TLogFrame frame;
  for (bool done = false; !done;) {
    switch (reader.Next(frame)) {
      case CanLog::TLogReader::Frame:
        if (!writer.Write(frame, error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          return fail(kExitFailed);
        }
        break;
      case CanLog::TLogReader::End:
        done = true;
        break;
      case CanLog::TLogReader::Bad:
        ReportBadLine(in, reader);
        return fail(kExitFailed);
    }
  }
  // Close has to succeed before the rename. Otherwise data lost at the final flush would still be
  // renamed over OUT.
  if (!writer.Close(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return fail(kExitFailed);
  }
  // The rename replaces OUT in one step. errno is read as an argument, before fprintf runs.
  if (::rename(temporary.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, kCannotReplace, out.c_str(), std::strerror(errno));
    return fail(kExitFailed);
  }
  return kExitOk;
}

}  // namespace

// The command must come first. "--help" is recognised only there, and any arguments after it are
// ignored.
int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  const std::string_view command = argv[1];
  const int operands = argc - 2;
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "check" || command == "stats") {
    if (operands != 1) return Usage("give one file");
    return command == "check" ? Check(argv[2]) : Stats(argv[2]);
  }
  if (command == "convert") {
    if (operands != 2) return Usage("give the input and the output file");
    return Convert(argv[2], argv[3]);
  }
  // The unknown command is echoed in quotes so that an empty or blank argument is still visible.
  const std::string problem = "unknown command \"" + std::string(command) + "\"";
  return Usage(problem.c_str());
}
