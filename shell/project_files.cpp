/*
 * Implements the project file helpers that the main window calls: file name splitting, loading a
 * tree file with one user message per kind of failure, the read-only and in-place checks, the
 * durable save, the close decision and the window texts. LoadTreeFile checks the file before the
 * tree reads it, then turns each exception into a text and a help context. WriteTreeFile formats
 * the key into text first, then hands it to Utils::ReplaceFileDurably and turns the step that
 * failed into a TWriteStep and a message. The one piece of shared state is the static fault
 * injector: SetWriteFaultInjector replaces it, and every replace step consults it.
 */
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
#include "util/durable_file.h"

namespace Shell {
namespace {

// A function-local static, so the injector exists on first use, whichever of SetWriteFaultInjector
// or InjectedError runs first.
TWriteFaultInjector& FaultInjector() {
  static TWriteFaultInjector injector;
  return injector;
}

// An empty std::function tests false, so without a seam every step gets 0, meaning no injected
// error.
int InjectedError(TWriteStep step) {
  const TWriteFaultInjector& injector = FaultInjector();
  return injector ? injector(step) : 0;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The file can be opened for reading as a regular file. Checked before the tree reads it, so
// that a missing file, a directory or a device is "Can't open" rather than "damaged".
bool CanOpenRegularFile(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The stat above checks only the type; opening the file also checks that its permissions allow
  // reading.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

std::string FilePart(const std::string& path) {
  // Example: "/home/p/a.cvc" gives "a.cvc"; "a.cvc" has no slash and comes back whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // Example: "/a.cvc" gives "/", while "p/a.cvc" gives "p".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder, not the file. Example: "dir.v2/proj" gives
  // "dir.v2/proj.cvc", and "a.cvt" gives "a.cvc".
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
    // LoadKey answering false without throwing is reported like an unopenable file.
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
    // Rethrown here because the std::exception handler below would otherwise swallow it.
    throw;
  } catch (const std::exception&) {
    failure = {CannotOpenFileText(quoted), kHelpCannotOpen};
  }
  return false;
}

std::string OpenFailedText(const std::string& file) { return FailedToOpenProjectText(Quoted(file)); }

bool IsTemplateFileName(const std::string& file) {
  const std::string name = FilePart(file);
  // A name shorter than 4 characters cannot end in ".cvt". Example: "x.CVT" lowers to ".cvt" and
  // gives true.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return ext == ".cvt";
}

bool FileIsReadOnly(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  // Any write bit clears the attribute. Mode 0444 gives true and 0644 gives false; a file that
  // cannot be stat'ed is not read-only.
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CanSaveInPlace(const std::string& fileName, bool readOnly, bool fromTemplate) {
  if (fileName.empty() || readOnly || fromTemplate) return false;
  struct stat info {};
  // A missing file or a directory cannot be saved in place, even when its name is known.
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
  // A bare file name has no directory, so "." names the folder in the messages.
  if (dir.empty()) dir = ".";

  std::string text;
  try {
    text = tree.FormatKey(key);
  } catch (const Cv_tree::ERegistryTree& e) {
    // Formatting fails before any file is touched, so nothing on disk changes.
    return fail(TWriteStep::Write,
                ErrorWritingText(Quoted(target), "Cannot save " + Quoted(target) + ": " + e.Message()));
  }

  // The old file keeps its name until the new one replaces it in one rename, so that a save
  // cut short at any moment leaves the complete old or the complete new project.
  Utils::TFileReplaceOptions options;
  const std::string backup = Utils::MakeBackupFileName(target);
  // The backup name is set only when it differs from the target.
  if (backup != target) options.BackupName = backup;
  // The lambda captures nothing and reads the global injector each time a step is called, so a
  // seam set after this point still takes effect.
  options.InjectFault = [](Utils::TReplaceStep step) {
    switch (step) {
      case Utils::TReplaceStep::CreateTemporary:
        return InjectedError(TWriteStep::TemporaryFile);
      case Utils::TReplaceStep::Write:
        return InjectedError(TWriteStep::Write);
      case Utils::TReplaceStep::Backup:
        return InjectedError(TWriteStep::Backup);
      case Utils::TReplaceStep::Rename:
        return InjectedError(TWriteStep::Rename);
      case Utils::TReplaceStep::SyncDirectory:
        return InjectedError(TWriteStep::SyncDirectory);
      default:
        return 0;
    }
  };
  const Utils::TFileReplaceResult written = Utils::ReplaceFileDurably(target, text, options);
  // On success the result keeps its default Ok = true.
  if (written.Ok) return result;
  switch (written.FailedStep) {
    case Utils::TReplaceStep::CreateTemporary:
      return fail(TWriteStep::TemporaryFile, ErrorCreatingTemporaryText(Quoted(dir), written.Reason));
    case Utils::TReplaceStep::Backup:
      return fail(TWriteStep::Backup, ErrorCreatingBackupText(Quoted(backup), written.Reason));
    case Utils::TReplaceStep::Rename:
      return fail(TWriteStep::Rename, ErrorRenamingText(Quoted(written.Temporary), Quoted(target), written.Reason));
    case Utils::TReplaceStep::SyncDirectory:
      return fail(TWriteStep::SyncDirectory, ErrorFlushingFolderText(Quoted(dir), Quoted(target), written.Reason));
    // The Write step and any other unlisted step end here.
    default:
      return fail(TWriteStep::Write, ErrorWritingText(Quoted(target), written.Message(target)));
  }
}

TCloseDecision DecideClose(const TCloseState& s) noexcept {
  // Example: with the layout modified and AutoSaveLayout set, the config unmodified and in-place
  // saving possible, the answer is AutoSave; without in-place saving it is Ask.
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
  // Example: "Main - p.cvc [t.cvt]"; without a template the brackets stay empty.
  return mainTitle + " - " + FilePart(projectFileName) + " [" + FilePart(templateFileName) + "]";
}

// Example: index 0 and "/p/a.cvc" give "&0 /p/a.cvc".
std::string ReopenCaption(int index, const std::string& entry) { return "&" + std::to_string(index) + " " + entry; }

std::vector<std::string> MemStatLines(int64_t blocks, int64_t bytes) {
  char size[64];
  // Example: 1536 bytes give "AllocMemSize =    1.500 KB", since %8.3f pads the number to 8
  // characters.
  std::snprintf(size, sizeof size, "AllocMemSize = %8.3f KB", static_cast<double>(bytes) / 1024.0);
  return {"AllocMemCount = " + std::to_string(blocks) + " blocks", size};
}

}  // namespace Shell
