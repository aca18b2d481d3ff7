#include "util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Utils {

namespace {

TFileReadResult Failure(TFileReadResult::TFault fault, int error = 0) {
  TFileReadResult r;
  r.Fault = fault;
  r.Error = error;
  if (error != 0) r.Reason = std::strerror(error);
  return r;
}

}  // namespace

std::string TFileReadResult::Message(const std::string& path, std::size_t maxSize) const {
  switch (Fault) {
    case frNone: return {};
    case frOpen: return "Cannot open \"" + path + "\": " + Reason;
    case frNotRegular: return "\"" + path + "\" is not a regular file";
    case frTooLarge: return "\"" + path + "\" is larger than " + std::to_string(maxSize) + " bytes";
    case frRead: return "Cannot read \"" + path + "\": " + Reason;
  }
  return {};
}

TFileReadResult ReadRegularFile(const std::string& path, std::size_t maxSize) {
  if (path.find('\0') != std::string::npos) return Failure(TFileReadResult::frOpen, EINVAL);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failure(TFileReadResult::frOpen, errno);
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Failure(TFileReadResult::frRead, errno);
  if (!S_ISREG(info.st_mode)) return Failure(TFileReadResult::frNotRegular);
  if (static_cast<std::size_t>(info.st_size) > maxSize) return Failure(TFileReadResult::frTooLarge);
  // Reads of a regular file do not block anyway; clearing the flag keeps them ordinary on
  // the file systems (some network ones) that would honour it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Failure(TFileReadResult::frRead, errno);

  TFileReadResult result;
  std::string& text = result.Text;
  // One byte more than the size, so that the end is seen without a second buffer.
  text.resize(std::min(static_cast<std::size_t>(info.st_size), maxSize) + 1);
  std::size_t length = 0;
  for (;;) {
    if (length == text.size()) {
      // The file grew after fstat: read on, but never past the limit.
      if (text.size() > maxSize) return Failure(TFileReadResult::frTooLarge);
      text.resize(std::min(text.size() * 2, maxSize + 1));
    }
    const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure(TFileReadResult::frRead, errno);
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > maxSize) return Failure(TFileReadResult::frTooLarge);
  text.resize(length);
  return result;
}

}  // namespace Utils
