#include "shell/project_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/tree/Cv_tree.h"
#include "util/Utils.h"

namespace Shell {
namespace {

TWriteFaultInjector& FaultInjector() {
  static TWriteFaultInjector injector;
  return injector;
}

int InjectedError(TWriteStep step) {
  const TWriteFaultInjector& injector = FaultInjector();
  return injector ? injector(step) : 0;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

// The file can be opened for reading as a regular file. Checked before the tree reads it, so
// that a missing file, a directory or a device is "Can't open" rather than "damaged".
bool CanOpenRegularFile(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

}  // namespace

std::string FilePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ext;
  return name.substr(0, dot) + ext;
}

bool LoadTreeFile(Cv_tree::TRegistryTree& tree, const std::string& key, const std::string& file,
                  TLoadFailure& failure) {
  const std::string quoted = Quoted(file);
  if (!CanOpenRegularFile(file)) {
    failure = {CannotOpenFileText(quoted), kHelpCannotOpen};
    return false;
  }
  try {
    if (tree.LoadKey(key, file)) return true;
    failure = {CannotOpenFileText(quoted), kHelpCannotOpen};
  } catch (const Cv_tree::ECVTreeVersion& e) {
    failure = {WrongFileVersionText(quoted, e.Message()), kHelpWrongVersion};
  } catch (const Cv_tree::ECVTree& e) {
    failure = {DamagedFileText(quoted, e.Message()), kHelpDamaged};
  } catch (const Cv_tree::ERegistryTree&) {
    failure = {DamagedFileText(quoted), kHelpDamaged};
  } catch (const EReadError&) {
    failure = {UnreadableFileText(quoted), kHelpUnreadable};
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    failure = {CannotOpenFileText(quoted), kHelpCannotOpen};
  }
  return false;
}

std::string OpenFailedText(const std::string& file) { return FailedToOpenProjectText(Quoted(file)); }

bool IsTemplateFileName(const std::string& file) {
  const std::string name = FilePart(file);
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return ext == ".cvt";
}

bool FileIsReadOnly(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CanSaveInPlace(const std::string& fileName, bool readOnly, bool fromTemplate) {
  if (fileName.empty() || readOnly || fromTemplate) return false;
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return !FileIsReadOnly(fileName);
}

void SetWriteFaultInjector(TWriteFaultInjector injector) { FaultInjector() = std::move(injector); }

TWriteResult WriteTreeFile(const Cv_tree::TRegistryTree& tree, const std::string& key, const std::string& target) {
  TWriteResult result;
  const auto fail = [&result](TWriteStep step, std::string message) {
    result.Ok = false;
    result.Step = step;
    result.Message = std::move(message);
    return result;
  };
  std::string dir = DirectoryPart(target);
  if (dir.empty()) dir = ".";

  // The temporary file lives next to the target, so that the final rename stays on one file
  // system and is atomic.
  std::string temporary;
  if (const int injected = InjectedError(TWriteStep::TemporaryFile); injected != 0) {
    errno = injected;
  } else {
    errno = 0;
    temporary = Utils::GetTemporaryFile(dir);
  }
  if (temporary.empty())
    return fail(TWriteStep::TemporaryFile, ErrorCreatingTemporaryText(Quoted(dir), Reason(errno)));
  const auto removeTemporary = [&temporary] { ::unlink(temporary.c_str()); };

  // SaveKey checks every write and flushes the file to the disk before it answers.
  try {
    if (const int injected = InjectedError(TWriteStep::Write); injected != 0)
      throw EInOutError("Cannot save " + Quoted(temporary) + ": write failed: " + Reason(injected) + ".");
    tree.SaveKey(key, temporary);
  } catch (const std::bad_alloc&) {
    removeTemporary();
    throw;
  } catch (const std::exception& e) {
    removeTemporary();
    return fail(TWriteStep::Write, ErrorWritingText(Quoted(target), e.what()));
  }

  const std::string backup = Utils::MakeBackupFileName(target);
  struct stat info {};
  const bool targetExisted = ::lstat(target.c_str(), &info) == 0;
  // The new file keeps the old one's permissions: a project the user made private stays so.
  if (targetExisted && S_ISREG(info.st_mode)) ::chmod(temporary.c_str(), info.st_mode & 07777);
  int backupError = InjectedError(TWriteStep::Backup);
  if (backupError == 0) {
    errno = 0;
    if (!Utils::MakeBackupFile(target)) backupError = errno != 0 ? errno : EIO;
  }
  if (backupError != 0) {
    removeTemporary();
    return fail(TWriteStep::Backup, ErrorCreatingBackupText(Quoted(backup), Reason(backupError)));
  }
  const bool backupMade = targetExisted && backup != target;

  int renameError = InjectedError(TWriteStep::Rename);
  if (renameError == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) renameError = errno;
  if (renameError != 0) {
    // The old file is its backup now: put it back where the user expects it.
    if (backupMade) ::rename(backup.c_str(), target.c_str());
    removeTemporary();
    return fail(TWriteStep::Rename, ErrorRenamingText(Quoted(temporary), Quoted(target), Reason(renameError)));
  }

  int syncError = InjectedError(TWriteStep::SyncDirectory);
  if (syncError == 0) syncError = SyncDirectory(dir);
  if (syncError != 0)
    return fail(TWriteStep::SyncDirectory,
                ErrorFlushingFolderText(Quoted(dir), Quoted(target), Reason(syncError)));
  return result;
}

TCloseDecision DecideClose(const TCloseState& s) noexcept {
  if (!s.ProjectOpen || s.NoSave || !(s.LayoutModified || s.ConfigModified)) return TCloseDecision::Close;
  const bool layoutCovered = !s.LayoutModified || s.AutoSaveLayout;
  const bool configCovered = !s.ConfigModified || s.AutoSaveConfig;
  if (s.CanSaveInPlace && layoutCovered && configCovered) return TCloseDecision::AutoSave;
  return TCloseDecision::Ask;
}

std::string SaveChangesQuestion(const std::string& projectFileName) {
  const std::string name = projectFileName.empty() ? kUntitledProject : FilePart(projectFileName);
  return SaveChangesText(name);
}

std::string ProjectCaption(const std::string& mainTitle, bool projectOpen, const std::string& projectFileName,
                           const std::string& templateFileName) {
  if (!projectOpen) return mainTitle;
  return mainTitle + " - " + FilePart(projectFileName) + " [" + FilePart(templateFileName) + "]";
}

std::string ReopenCaption(int index, const std::string& entry) { return "&" + std::to_string(index) + " " + entry; }

std::vector<std::string> MemStatLines(int64_t blocks, int64_t bytes) {
  char size[64];
  std::snprintf(size, sizeof size, "AllocMemSize = %8.3f KB", static_cast<double>(bytes) / 1024.0);
  return {"AllocMemCount = " + std::to_string(blocks) + " blocks", size};
}

}  // namespace Shell
