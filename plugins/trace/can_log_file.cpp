// The log reader and writer: plain POSIX file descriptors and one block buffer each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "plugins/trace/can_log.h"
#include "plugins/trace/can_log_internal.h"

namespace CanLog {

namespace {

std::string SystemText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Why a file that opened is no log file: only regular files can be read to their end without
// waiting on someone else, and cut back after a failed write.
const char* FileTypeProblem(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (S_ISFIFO(st.st_mode)) return "is a pipe (FIFO), not a file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  return nullptr;
}

// Opens without waiting (a FIFO without a peer would block in open) and refuses anything but
// a regular file; the descriptor is blocking again on success and `st` describes the file.
int OpenRegularFile(const std::string& path, int flags, struct stat& st, std::string& error) {
  // The type is looked at before opening too, for a clear message where opening a FIFO for
  // writing would fail with "No such device or address".
  if (::stat(path.c_str(), &st) == 0) {
    if (const char* type = FileTypeProblem(st)) {
      error = path + ": " + type;
      errno = 0;
      return -1;
    }
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int err = errno;
    error = path + ": " + SystemText(err);
    errno = err;
    return -1;
  }
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = SystemText(errno);
  } else if (const char* type = FileTypeProblem(st)) {
    problem = type;
  } else {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) problem = SystemText(errno);
  }
  if (!problem.empty()) {
    ::close(fd);
    error = path + ": " + problem;
    errno = 0;
    return -1;
  }
  return fd;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLogReader

TLogReader::TLogReader() = default;

TLogReader::~TLogReader() { Close(); }

bool TLogReader::Open(const std::string& path, std::string& error, TLogFormat format) {
  Close();
  struct stat st {};
  const int fd = OpenRegularFile(path, O_RDONLY, st, error);
  if (fd < 0) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (!FBuffer) FBuffer = std::make_unique<char[]>(kBufferSize);
  FFd = fd;
  FFormat = format;
  FFileSize = static_cast<uint64_t>(st.st_size);
  return Rewind();
}

void TLogReader::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FBegin = FEnd = 0;
  FLine = FConsumed = FFileSize = 0;
  FError.clear();
}

bool TLogReader::Rewind() {
  if (FFd < 0 || ::lseek(FFd, 0, SEEK_SET) != 0) return false;
  FBegin = FEnd = 0;
  FEof = FSkipping = FHeaderSeen = false;
  FReadError = 0;
  FLine = FConsumed = 0;
  FError.clear();
  return true;
}

bool TLogReader::Fill() {
  for (;;) {
    const ssize_t n = ::read(FFd, FBuffer.get() + FEnd, kBufferSize - FEnd);
    if (n > 0) {
      FEnd += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      FEof = true;
      return true;
    }
    if (errno != EINTR) {
      FReadError = errno;
      FEof = true;
      return false;
    }
  }
}

TLogReader::TLineResult TLogReader::NextLine(std::string_view& line) {
  for (;;) {
    char* const start = FBuffer.get() + FBegin;
    const size_t available = FEnd - FBegin;
    const auto* newline = static_cast<char*>(std::memchr(start, '\n', available));
    if (FSkipping) {
      // The rest of a line that was too long: dropped block by block, never collected.
      if (newline == nullptr) {
        FConsumed += available;
        FBegin = FEnd = 0;
        if (FEof) return lrEnd;
        if (!Fill()) return lrReadError;
        continue;
      }
      const size_t rest = static_cast<size_t>(newline - start) + 1;
      FConsumed += rest;
      FBegin += rest;
      FSkipping = false;
      continue;
    }
    if (newline != nullptr) {
      const size_t length = static_cast<size_t>(newline - start);
      FBegin += length + 1;
      FConsumed += length + 1;
      ++FLine;
      if (length > kMaxLineLength) return lrTooLong;
      line = std::string_view(start, length);
      return lrLine;
    }
    if (available > kMaxLineLength) {
      ++FLine;
      FSkipping = true;
      return lrTooLong;
    }
    if (FEof) {
      if (available == 0) return lrEnd;
      // Writers end every line with a newline: bytes after the last one are what a writer that
      // was stopped got out of a line, which may read as another valid frame ("123#DEADBE" of
      // "123#DEADBEEF").
      FBegin = FEnd;
      FConsumed += available;
      ++FLine;
      return lrCut;
    }
    // A partial line of at most kMaxLineLength bytes moves to the front; the rest of the
    // block takes the next read.
    if (FBegin > 0) {
      std::memmove(FBuffer.get(), start, available);
      FBegin = 0;
      FEnd = available;
    }
    if (!Fill()) return lrReadError;
  }
}

TLogReader::TResult TLogReader::Refuse(const char* reason) {
  FError = "line " + std::to_string(FLine) + ": " + reason;
  return Bad;
}

TLogReader::TResult TLogReader::Next(TLogFrame& frame) {
  if (FFd < 0) return End;
  for (;;) {
    std::string_view line;
    switch (NextLine(line)) {
      case lrEnd:
        return End;
      case lrReadError:
        FError = "line " + std::to_string(FLine + 1) + ": " + SystemText(FReadError);
        return Bad;
      case lrTooLong:
        return Refuse("line longer than 4096 bytes");
      case lrCut:
        return Refuse("cut off at the end of the file (no newline)");
      case lrLine:
        break;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (FFormat == lfCsv && !FHeaderSeen) {
      // A spreadsheet may start the file with a UTF-8 byte order mark.
      if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      FHeaderSeen = true;
      if (line != kCsvHeader) return Refuse("missing CSV header (time,interface,id,extended,remote,error,dlc,data)");
      continue;
    }
    const char* reason = FFormat == lfCsv ? Detail::ParseCsvLine(line, frame) : Detail::ParseLogLine(line, frame);
    if (reason != nullptr) return Refuse(reason);
    return Frame;
  }
}

// ---------------------------------------------------------------------------------------------
// TLogWriter

TLogWriter::TLogWriter() = default;

TLogWriter::~TLogWriter() {
  std::string ignored;
  Close(ignored);
}

bool TLogWriter::Open(const std::string& path, bool append, std::string& error, TLogFormat format) {
  std::string ignored;
  Close(ignored);
  // Read access only serves to look at the last byte of a file appended to; a file that
  // may only be written is appended to without that look.
  struct stat st {};
  int fd = OpenRegularFile(path, O_RDWR | O_CREAT, st, error);
  if (fd < 0 && errno == EACCES) fd = OpenRegularFile(path, O_WRONLY | O_CREAT, st, error);
  if (fd < 0) return false;
  // Emptied only after the type check, so that a device or a FIFO is never touched.
  const off_t size = append ? ::lseek(fd, 0, SEEK_END) : (::ftruncate(fd, 0) == 0 ? 0 : -1);
  if (size < 0) {
    error = path + ": " + SystemText(errno);
    ::close(fd);
    return false;
  }
  FFd = fd;
  FPath = path;
  FFormat = format;
  FCommitted = static_cast<uint64_t>(size);
  FFrames = 0;
  FFailure.clear();
  FBuffer.clear();
  FBuffer.reserve(kBlockSize + 256);
  if (size > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n') FBuffer += '\n';
  } else if (format == lfCsv) {
    FBuffer.append(kCsvHeader);
    FBuffer += '\n';
  }
  return true;
}

void TLogWriter::Fail(int err, size_t written, std::string& error) {
  // Keep the whole lines of the part that reached the file, drop the piece of a line after.
  size_t keep = 0;
  if (written > 0) {
    const size_t lastNewline = FBuffer.rfind('\n', written - 1);
    keep = lastNewline == std::string::npos ? 0 : lastNewline + 1;
  }
  FFailure = FPath + ": cannot write: " + SystemText(err);
  if (keep != written && ::ftruncate(FFd, static_cast<off_t>(FCommitted + keep)) != 0)
    FFailure += " (and cannot cut the file back to its last whole line: " + SystemText(errno) + ")";
  FCommitted += keep;
  FBuffer.clear();
  error = FFailure;
}

bool TLogWriter::WriteOut(std::string& error) {
  size_t done = 0;
  while (done < FBuffer.size()) {
    const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    Fail(n < 0 ? errno : EIO, done, error);
    return false;
  }
  FCommitted += done;
  FBuffer.clear();
  return true;
}

bool TLogWriter::Write(const TLogFrame& frame, std::string& error) {
  if (FFd < 0) {
    error = "no log file is open";
    return false;
  }
  if (!FFailure.empty()) {
    error = FFailure;
    return false;
  }
  if (const char* problem = Detail::FrameProblem(frame)) {
    error = FPath + ": frame not written: " + problem;
    return false;
  }
  if (FFormat == lfCsv)
    AppendCsvLine(frame, FBuffer);
  else
    AppendLine(frame, FBuffer);
  ++FFrames;
  return FBuffer.size() < kBlockSize || WriteOut(error);
}

bool TLogWriter::Flush(std::string& error) {
  if (FFd < 0) {
    error = "no log file is open";
    return false;
  }
  if (!FFailure.empty()) {
    error = FFailure;
    return false;
  }
  if (!WriteOut(error)) return false;
  while (::fdatasync(FFd) != 0) {
    if (errno == EINTR) continue;
    // The kernel may have dropped the pages it could not write: nothing after this is sure.
    FFailure = FPath + ": cannot write to the disk: " + SystemText(errno);
    error = FFailure;
    return false;
  }
  return true;
}

bool TLogWriter::Close(std::string& error) {
  if (FFd < 0) return true;
  bool ok = Flush(error);
  if (::close(FFd) != 0 && ok) {
    error = FPath + ": cannot close: " + SystemText(errno);
    ok = false;
  }
  FFd = -1;
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FFailure.clear();
  return ok;
}

}  // namespace CanLog
