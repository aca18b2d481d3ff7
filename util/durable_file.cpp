#include "util/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace Utils {

namespace {

TFileReplaceResult Failure(const char* step, int error) {
  TFileReplaceResult r;
  r.Ok = false;
  r.Step = step;
  r.Error = error;
  r.Reason = std::strerror(error);
  return r;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data, int& error) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) {
      error = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool SyncDirectory(const std::string& dir, int& error) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync directories
  if (!ok) error = errno;
  ::close(fd);
  return ok;
}

}  // namespace

std::string TFileReplaceResult::Message(const std::string& path) const {
  if (Ok) return {};
  return "Cannot save \"" + path + "\": " + Step + " failed: " + Reason + ".";
}

TFileReplaceResult ReplaceFileDurably(const std::string& path, std::string_view contents,
                                      const TFileReplaceOptions& options) noexcept {
  try {
    const std::string dir = DirectoryOf(path);
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) return Failure("open the file", EISDIR);

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failure("create the temporary file", errno);

    int error = 0;
    const char* step = nullptr;
    if (existed) {
      if (::fchmod(fd, old.st_mode & 07777) != 0) {
        error = errno;
        step = "set the file mode";
      }
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      if (::fchmod(fd, 0666 & ~mask) != 0) {
        error = errno;
        step = "set the file mode";
      }
    }
    if (step == nullptr && !WriteAll(fd, contents, error)) step = "write";
    if (step == nullptr && ::fsync(fd) != 0) {
      error = errno;
      step = "flush";
    }
    if (::close(fd) != 0 && step == nullptr) {
      error = errno;
      step = "close";
    }
    if (step != nullptr) {
      ::unlink(temp.c_str());
      return Failure(step, error);
    }

    const bool backup = existed && !options.BackupName.empty();
    if (backup && ::rename(path.c_str(), options.BackupName.c_str()) != 0) {
      error = errno;
      ::unlink(temp.c_str());
      return Failure("make the backup", error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      error = errno;
      ::unlink(temp.c_str());
      // Put the old file back under its own name.
      if (backup) ::rename(options.BackupName.c_str(), path.c_str());
      return Failure("rename", error);
    }
    // The rename is done: the new contents are in place. A directory that cannot be
    // flushed is still reported, because the change may not survive a power failure.
    if (!SyncDirectory(dir, error)) return Failure("flush the directory", error);
    return {};
  } catch (...) {
    return Failure("prepare", ENOMEM);
  }
}

}  // namespace Utils
