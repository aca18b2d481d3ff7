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

TFileReplaceResult Failure(TReplaceStep id, const char* step, int error, const std::string& temporary = {}) {
  TFileReplaceResult r;
  r.Ok = false;
  r.FailedStep = id;
  r.Step = step;
  r.Error = error;
  r.Reason = std::strerror(error);
  r.Temporary = temporary;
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

// Closes a descriptor on every way out; a lock held on it goes with it.
struct TCloser {
  int& Fd;
  ~TCloser() {
    if (Fd >= 0) ::close(Fd);
  }
};

// 0666 less the umask, as open(2) gives a new file.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The backup of the old file. It is made as a second name of the old file (a hard link under
// a temporary name, renamed over the backup name), so that the file keeps its own name until
// the final rename replaces it in one step: a save killed in between leaves the old file where
// it was. Only where the file system has no hard links is the old file renamed to the backup
// name instead, which leaves a moment without the file.
class TBackup {
public:
  TBackup() = default;
  TBackup(const TBackup&) = delete;
  TBackup& operator=(const TBackup&) = delete;
  ~TBackup() {
    if (FLockFd >= 0) ::close(FLockFd);
  }

  // Makes the backup of `path` under `backupName`; 0 or the errno of the failure.
  int Make(const std::string& path, const std::string& backupName) {
    std::string link;
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      link = path + kTempInfix + RandomSuffix();
      error = ::link(path.c_str(), link.c_str()) == 0 ? 0 : errno;
      if (error != EEXIST) break;
    }
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV) {
      if (::rename(path.c_str(), backupName.c_str()) != 0) return errno;
      FBackupName = backupName;
      FMoved = true;
      return 0;
    }
    if (error != 0) return error;
    // Locked like a temporary file, so that another save of the file leaves the link alone; a
    // lock held elsewhere on the old file only leaves the link unguarded.
    FLockFd = ::open(link.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (FLockFd >= 0) ::flock(FLockFd, LOCK_EX | LOCK_NB);
    if (::rename(link.c_str(), backupName.c_str()) != 0) {
      error = errno;
      ::unlink(link.c_str());
      return error;
    }
    // A rename between two names of one file does nothing: when the backup already was the old
    // file, the link name is still there.
    ::unlink(link.c_str());
    FBackupName = backupName;
    return 0;
  }

  // After a failed final rename: the old file stays (or is put back) under its own name and the
  // backup made of it is removed; the older backup it replaced is gone.
  void Undo(const std::string& path) {
    if (FBackupName.empty()) return;
    if (FMoved)
      ::rename(FBackupName.c_str(), path.c_str());
    else
      ::unlink(FBackupName.c_str());
  }

private:
  std::string FBackupName;  // set once the backup is made
  bool FMoved = false;
  int FLockFd = -1;
};

}  // namespace

std::string TFileReplaceResult::Message(const std::string& path) const {
  if (Ok) return {};
  return "Cannot save \"" + path + "\": " + Step + " failed: " + Reason + ".";
}

TFileReplaceResult ReplaceFileDurably(const std::string& path, std::string_view contents,
                                      const TFileReplaceOptions& options) noexcept {
  try {
    const auto injected = [&options](TReplaceStep step) { return options.InjectFault ? options.InjectFault(step) : 0; };
    const std::string dir = DirectoryOf(path);
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) return Failure(TReplaceStep::Prepare, "open the file", EISDIR);
    if (const int error = injected(TReplaceStep::Prepare)) return Failure(TReplaceStep::Prepare, "prepare", error);

    RemoveStaleTemporaries(dir, FileNameOf(path));
    // Unnamed until complete, where the file system allows; else named at once.
    std::string temp;
    if (const int error = injected(TReplaceStep::CreateTemporary))
      return Failure(TReplaceStep::CreateTemporary, "create the temporary file", error);
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
      temp = path + kTempInfix + "XXXXXX";
      fd = ::mkostemp(temp.data(), O_CLOEXEC);
      if (fd < 0) temp.clear();
    }
    if (fd < 0) return Failure(TReplaceStep::CreateTemporary, "create the temporary file", errno);
    // Held until the save is over: a later save removes the temporary only when this is gone.
    ::flock(fd, LOCK_EX);
    TCloser closer{fd};

    int error = 0;
    TReplaceStep failed = TReplaceStep::SetMode;
    const char* step = nullptr;
    // Runs one step unless a step before failed or the seam fails it; `body` answers false with
    // errno (or `error`) set.
    const auto run = [&](TReplaceStep id, const char* text, const auto& body) {
      if (step != nullptr) return;
      error = injected(id);
      if (error == 0 && body()) return;
      if (error == 0) error = errno != 0 ? errno : EIO;
      failed = id;
      step = text;
    };
    const mode_t mode = existed ? old.st_mode & 07777 : NewFileMode();
    run(TReplaceStep::SetMode, "set the file mode", [&] { return ::fchmod(fd, mode) == 0; });
    run(TReplaceStep::Write, "write", [&] { return WriteAll(fd, contents, error); });
    run(TReplaceStep::Flush, "flush", [&] { return ::fsync(fd) == 0; });
    if (unnamed)
      run(TReplaceStep::NameTemporary, "name the temporary file", [&] { return LinkUnnamed(fd, path, temp, error); });
    if (step != nullptr) {
      const std::string named = temp;
      if (!temp.empty()) ::unlink(temp.c_str());
      return Failure(failed, step, error, named);
    }

    TBackup backup;
    if (!options.BackupName.empty() && options.BackupName != path) {
      error = injected(TReplaceStep::Backup);
      if (error == 0 && existed) error = backup.Make(path, options.BackupName);
      if (error != 0) {
        ::unlink(temp.c_str());
        return Failure(TReplaceStep::Backup, "make the backup", error, temp);
      }
    }
    error = injected(TReplaceStep::Rename);
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
      ::unlink(temp.c_str());
      backup.Undo(path);
      return Failure(TReplaceStep::Rename, "rename", error, temp);
    }
    // The rename is done: the new contents are in place. A directory that cannot be
    // flushed is still reported, because the change may not survive a power failure.
    error = injected(TReplaceStep::SyncDirectory);
    if (error == 0) SyncDirectory(dir, error);
    if (error != 0) return Failure(TReplaceStep::SyncDirectory, "flush the directory", error);
    return {};
  } catch (...) {
    return Failure(TReplaceStep::Prepare, "prepare", ENOMEM);
  }
}

}  // namespace Utils
