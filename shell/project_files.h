// Project files without the window system: loading a file into the project tree with the
// user's message for each kind of failure, the rule for saving in place, the close decision,
// the write path with its backup, and the texts of the project commands.
//
// Nothing here shows a dialog; the main window (projects.cpp) shows what these functions
// answer. Plain C++ and POSIX, user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell_texts.h"

namespace Cv_tree {
class TRegistryTree;
}

namespace Shell {

// ---- Names, texts and help contexts --------------------------------------------------------

inline constexpr const char* kConfigRoot = "/Root/Config";
inline constexpr const char* kDesktopKey = "/Root/Config/CorvaneProj/Desktop";
inline constexpr const char* kTemplateKey = "/Root/Config/CorvaneTemplate";
inline constexpr const char* kUseHexValue = "/Root/Config/Global/UseHex";
inline constexpr const char* kTemplateValue = "/Root/Config/Template";
inline constexpr const char* kProjMgrLayoutKey = "ProjMgr";

inline constexpr const char* kProjectsMRU = "ProjectsMRU";
inline constexpr const char* kLastSaveDirValue = "LastSaveDir";
inline constexpr const char* kDefaultProjectName = "project1.cvc";

inline constexpr const char* kProjectExt = "cvc";
inline constexpr const char* kTemplateExt = "cvt";

inline constexpr int32_t kHelpUnreadable = 100040;
inline constexpr int32_t kHelpWrongVersion = 100050;
inline constexpr int32_t kHelpDamaged = 100060;
inline constexpr int32_t kHelpCannotOpen = 100070;
inline constexpr int32_t kHelpSaveChanges = 100080;
inline constexpr int32_t kHelpOpenFailed = 100090;


// ---- File names ----------------------------------------------------------------------------

// The text after the last "/" (the whole name without one).
std::string FilePart(const std::string& path);
// The text before the last "/" ("" without one; "/" for a file in the root).
std::string DirectoryPart(const std::string& path);
// `name` with the extension of its file part (from its last ".") replaced by `ext` (which
// starts with "."), or `ext` appended when the file part has none.
std::string ChangeFileExt(const std::string& name, const std::string& ext);

// True for a template's file name: its extension is ".cvt" in any letter case.
bool IsTemplateFileName(const std::string& file);

// ---- Loading -------------------------------------------------------------------------------

// The user's message for a failed load: its text and help context.
struct TLoadFailure {
  std::string Text;
  int32_t HelpContext = 0;
};

// Loads `file` into `tree` below `key` (LoadKey). On failure answers false and the message
// for the failure: not JSON → "I don't understand the contents of …" (100040), another
// version → "File … has wrong version. (…)" (100050), damaged structure → "File … is
// damaged. (…)" (100060), any other tree error → "File … is damaged." (100060), anything
// else (a missing or unreadable file, a directory, a read error) → "Can't open file …"
// (100070). The tree is unchanged on failure. Never throws but for memory exhaustion.
bool LoadTreeFile(Cv_tree::TRegistryTree& tree, const std::string& key, const std::string& file,
                  TLoadFailure& failure);

// "Failed to open project \"<file>\"." (help context kHelpOpenFailed).
std::string OpenFailedText(const std::string& file);

// ---- Saving --------------------------------------------------------------------------------

// True when the file exists and carries the read-only attribute: no write permission bit is
// set for anyone. The mode is asked rather than access(2), which grants root every file.
bool FileIsReadOnly(const std::string& file);

// The in-place rule: the project has a file name, was not opened read-only, is not from a
// template, and its file exists as a regular file without the read-only attribute.
bool CanSaveInPlace(const std::string& fileName, bool readOnly, bool fromTemplate);

// The steps of WriteTreeFile, in order.
enum class TWriteStep { TemporaryFile, Write, Backup, Rename, SyncDirectory };

struct TWriteResult {
  bool Ok = true;
  TWriteStep Step = TWriteStep::TemporaryFile;  // the step that failed
  std::string Message;                          // the user's text: what failed and why
};

// Writes everything below `key` of `tree` to `target` through Utils::ReplaceFileDurably: a
// temporary file in the target's directory receives the tree (written, checked and flushed to
// disk), the old target is kept as its backup (Utils::MakeBackupFileName) by a second name,
// the temporary file is renamed to the target, and the directory is flushed. The target is
// never missing meanwhile: a save killed at any moment leaves the complete old or the complete
// new file, and what it left behind is removed by the next save. The new file gets the old
// one's permissions. Any failure removes the temporary file and leaves the old file (a failed
// rename also removes the backup made for it); the message names the step and the system's
// reason ("Error creating backup file", "Error renaming file"). A failure to flush the
// directory after the rename is reported although the new file is in place, since its name
// might not survive a crash. Never throws but for memory exhaustion.
TWriteResult WriteTreeFile(const Cv_tree::TRegistryTree& tree, const std::string& key, const std::string& target);

// Test seam: called before each step with its name; a non-zero answer is taken as that
// step's errno and the step fails without being done. An empty function removes the seam.
using TWriteFaultInjector = std::function<int(TWriteStep step)>;
void SetWriteFaultInjector(TWriteFaultInjector injector);

// ---- Closing -------------------------------------------------------------------------------

enum class TCloseDecision {
  Close,     // nothing to save (no project, NoSave, or not modified)
  AutoSave,  // save in place without asking
  Ask,       // ask "Save changes to …?"
};

struct TCloseState {
  bool ProjectOpen = false;
  bool NoSave = false;
  bool LayoutModified = false;
  bool ConfigModified = false;
  bool CanSaveInPlace = false;
  bool AutoSaveLayout = false;
  bool AutoSaveConfig = false;
};

// Autosave needs an in-place save and the autosave option of every pending kind of change.
TCloseDecision DecideClose(const TCloseState& state) noexcept;

// "Save changes to <file part of the project name>?", "project (untitled)" without one.
std::string SaveChangesQuestion(const std::string& projectFileName);

// ---- Main window texts ---------------------------------------------------------------------

// The caption: the main title alone, or with a project open "%s - %s [%s]" (main title, file
// part of the project file name, file part of the template file name).
std::string ProjectCaption(const std::string& mainTitle, bool projectOpen, const std::string& projectFileName,
                           const std::string& templateFileName);

// The "&Reopen" entry i (from 0): "&%d %s".
std::string ReopenCaption(int index, const std::string& entry);

// The "Mem Stat" lines: "AllocMemCount = %d blocks" and "AllocMemSize = %8.3f KB" (bytes / 1024).
std::vector<std::string> MemStatLines(int64_t blocks, int64_t bytes);

}  // namespace Shell
