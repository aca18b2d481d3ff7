#include "util/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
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

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The new contents are written to a file without a name (O_TMPFILE) and get one only once
// they are complete, right before the rename; where the file system has no unnamed files, a
// named one is made at once. Either way the name is "<file>.cvtmp-XXXXXX", and the save holds
// an exclusive lock on it until it is done.
constexpr const char* kTempInfix = ".cvtmp-";
constexpr size_t kTempSuffixLength = 6;

// Removes what saves of `name` that were killed left behind: files of the temporary pattern
// whose lock nobody holds (a save still running holds its own).
void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = name + kTempInfix;
  while (const dirent* entry = ::readdir(d)) {
    const std::string entryName = entry->d_name;
    if (entryName.size() != prefix.size() + kTempSuffixLength || entryName.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string stale = dir + "/" + entryName;
    const int fd = ::open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(stale.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random(std::random_device{}());
  std::string suffix;
  for (size_t i = 0; i < kTempSuffixLength; ++i) suffix += kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

// Gives the unnamed file `fd` the name `temp` (a fresh "<path>.cvtmp-XXXXXX").
bool LinkUnnamed(int fd, const std::string& path, std::string& temp, int& error) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + kTempInfix + RandomSuffix();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  error = errno;
  return false;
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

    RemoveStaleTemporaries(dir, FileNameOf(path));
    // Unnamed until complete, where the file system allows; else named at once.
    std::string temp;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
      temp = path + kTempInfix + "XXXXXX";
      fd = ::mkostemp(temp.data(), O_CLOEXEC);
    }
    if (fd < 0) return Failure("create the temporary file", errno);
    // Held until the save is over: a later save removes the temporary only when this is gone.
    ::flock(fd, LOCK_EX);
    // Closes the temporary file on every way out; the lock goes with it.
    struct TCloser {
      int& Fd;
      ~TCloser() {
        if (Fd >= 0) ::close(Fd);
      }
    } closer{fd};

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
    if (step == nullptr && unnamed && !LinkUnnamed(fd, path, temp, error)) step = "name the temporary file";
    if (step != nullptr) {
      if (!temp.empty()) ::unlink(temp.c_str());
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
