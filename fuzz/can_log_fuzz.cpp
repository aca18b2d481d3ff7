// Feeds arbitrary bytes to the CAN log parsers, line by line, and to the reader as a file.
// Whatever reads as a frame must be valid and format to a line that reads back to the same
// frame (and formats to the same line again); what does not must say why. The reader must
// come to the end, one line per answer, and account for every byte.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugins/trace/can_log.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckLine(std::string_view line, CanLog::TLogFormat format) {
  const bool csv = format == CanLog::lfCsv;
  CanLog::TLogFrame frame, again;
  std::string reason;
  if (!(csv ? CanLog::ParseCsvLine(line, frame, reason) : CanLog::ParseLine(line, frame, reason))) {
    Require(!reason.empty());
    return;
  }
  Require(CanLog::ValidFrame(frame, reason));
  const std::string text = csv ? CanLog::FormatCsvLine(frame) : CanLog::FormatLine(frame);
  Require(csv ? CanLog::ParseCsvLine(text, again, reason) : CanLog::ParseLine(text, again, reason));
  Require(again == frame);
  Require((csv ? CanLog::FormatCsvLine(again) : CanLog::FormatLine(again)) == text);
}

void CheckReader(std::string_view input, CanLog::TLogFormat format) {
  const int fd = memfd_create("can_log_fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = write(fd, input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  CanLog::TLogReader reader;
  std::string error;
  Require(reader.Open("/proc/self/fd/" + std::to_string(fd), error, format));
  Require(reader.FileSize() == written);
  size_t lines = 1;
  for (const char c : input) lines += c == '\n';
  CanLog::TLogFrame frame;
  std::string reason;
  for (size_t answers = 0;; ++answers) {
    Require(answers <= lines);
    const CanLog::TLogReader::TResult result = reader.Next(frame);
    Require(reader.LineNumber() <= lines && reader.BytesRead() <= reader.FileSize());
    if (result == CanLog::TLogReader::End) break;
    if (result == CanLog::TLogReader::Frame) Require(CanLog::ValidFrame(frame, reason));
    if (result == CanLog::TLogReader::Bad) Require(reader.Error().rfind("line ", 0) == 0);
  }
  Require(reader.BytesRead() == reader.FileSize());
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    for (size_t start = 0; start <= input.size();) {
      size_t end = input.find('\n', start);
      if (end == std::string_view::npos) end = input.size();
      CheckLine(input.substr(start, end - start), CanLog::lfCandump);
      CheckLine(input.substr(start, end - start), CanLog::lfCsv);
      start = end + 1;
    }
    CheckReader(input, CanLog::lfCandump);
    CheckReader(input, CanLog::lfCsv);
  } catch (...) {
    std::abort();
  }
  return 0;
}
