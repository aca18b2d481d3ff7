// TModuleMgr: the module manager of cv32. It finds the plug-in packages in the module
// directory, loads them, lets each register itself and its window classes through the
// ICVMainProgram interface, keeps the loaded modules and the registered plug-ins until the
// process ends, and forwards the project-level save, restore and close calls to every plug-in.
//
// The object is a form owned by the main window (caption "Modules": the module exclusion
// editor, shown from View > Module Manager). It is the main program interface every plug-in
// window sees; its reference counting is the form's own, so it is never freed through the
// interface.
//
// User-interface thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/kernel/core/Cvkernelcore.h"
#include "shell/shell_texts.h"
#include "util/Sysutils.h"

class QListWidget;
class QPushButton;

// A plug-in package could not be loaded or initialised; the message is the user's text.
class EPackageError : public Exception {
public:
  using Exception::Exception;
  ~EPackageError() override;
};

namespace Cv_tree {
class TRegistryTree;
}

namespace Shell {

// The key below which the plug-ins store their project state: "/Root/Config".
inline constexpr const char* kPluginStateRoot = "/Root/Config";
inline constexpr uint32_t kWrongVersionHelpContext = 100110;
inline constexpr int32_t kLoadErrorHelpContext = 100120;
// Where the plug-in packages are looked for, and the application-key section whose non-zero
// integers (named by lower-cased file name) exclude a package from loading.
inline constexpr const char* kPluginFilePattern = "$P/cv*.bpl";
inline constexpr const char* kPluginDirectory = "$P";
inline constexpr const char* kExcludeSection = "Modules\\Exclude";

// What start-up does after loading the plug-in packages.
enum class TLoadDecision {
  Continue,  // go on
  Quit       // the user declined to continue after a load error: end now with exit code 0
};

// One loaded package, in load order.
struct TModuleInfo {
  void* Handle = nullptr;  // the dlopen handle
  std::string FileName;    // full path of the package file
};

// One registered plug-in, in registration order. The interface holds one reference, released
// when the module manager goes (at the end of the process).
struct TPluginInfo {
  GUID Guid{};
  ICVPlugin* Plugin = nullptr;
};

// The project-state path of a plug-in: kPluginStateRoot + "/Plugin/" + GUID in registry form.
std::string PluginStatePath(const GUID& pluginGuid);

// The wrong-version message: "I am sorry but plugin {GUID} has wrong version.\r\n(The version
// is 0x%08x.)".
std::string WrongVersionText(const GUID& pluginGuid, uint32_t version);

// The user's texts of a failed load (LoadErrorText, InitErrorText, ContinueQuestion,
// OtherErrorQuestion) are in shell_texts.h.

// Discovery rule for one file name of the module directory, applied to the lower-cased name:
// false for the shell's own packages ("cv32…") and for names not ending in ".bpl".
bool IsPluginCandidate(const std::string& lowerName);
// The file names (no folder) in `directory` that match "cv*.bpl" without regard to case,
// sorted by their lower-cased form. Empty when the directory cannot be read.
std::vector<std::string> FindPluginFiles(const std::string& directory);
// True when the application-key section "Modules\Exclude" holds a non-zero REG_DWORD named
// `lowerName`; a value of any other type excludes nothing.
bool IsModuleExcluded(const std::string& lowerName);
// What the exclusion editor lists, in order: every loaded package file (checked), then one
// entry per value name of "Modules\Exclude" as the expansion of "$P/" plus that name's file
// part (unchecked).
struct TExclusionEntry {
  std::string FileName;
  bool Checked = false;
};
std::vector<TExclusionEntry> ExclusionEntries(const std::vector<TModuleInfo>& modules);
// Rewrites "Modules\Exclude": the section is emptied, then each unchecked entry's lower-cased
// file name (no folder) gets the REG_DWORD 1.
void SaveExclusions(const std::vector<TExclusionEntry>& entries);

class TModuleMgr : public QWidget, public ICVMainProgram {
public:
  explicit TModuleMgr(QWidget* owner = nullptr);
  ~TModuleMgr() override;
  TModuleMgr(const TModuleMgr&) = delete;
  TModuleMgr& operator=(const TModuleMgr&) = delete;

  // ICVMainProgram. QueryInterface answers this object for IID_IUnknown and
  // IID_ICVMainProgram; AddRef and Release only count (the form owns itself).
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  // Accepts a plug-in whose GetInterfaceVersion() is exactly kCVPluginInterfaceVersion:
  // appends a TPluginInfo (with a reference of its own) and answers true. Any other version
  // shows WrongVersionText (OK, help context 100110) and answers false.
  bool RegisterPlugin(const GUID& pluginGuid, ICVPlugin* plugin) override;
  int32_t GetMainProgramVersion() override;  // 1
  // PluginRegisterClass with the same arguments, then the class's help keyword; true.
  bool RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                           const TPluginWindowClass* windowClass) override;
  int32_t Reserved6() override;  // 0
  int32_t Reserved7() override;  // 0
  // The verb handler (the main window's ExecuteVerbAll); true.
  bool ExecuteVerb(int32_t verb) override;

  // Discovery: every file of FindPluginFiles("$P") that passes IsPluginCandidate and is not
  // excluded is loaded with LoadPackage, in order. `splashText` (may be empty) is told each
  // candidate's lower-cased name and finally "Initializing...". Quit as soon as the user
  // declines to continue after a load error; the remaining packages are not loaded.
  TLoadDecision LoadModules(const std::function<void(const std::string&)>& splashText = {});
  // Loads one package file (full path): dlopen, "RegisterParent" (a library without it is
  // closed again silently), the package's "Initialize" export when present, RegisterParent,
  // then the module is kept and the plug-in's RestoreDefaults() runs. A failure of the error
  // hierarchy closes the library again (after taking back what the package registered during
  // this load) and asks "…Continue?" with Yes and No (help context 100120): Quit on No.
  // Exceptions outside the hierarchy pass on.
  TLoadDecision LoadPackage(const std::string& fileName);
  // Steps of LoadPackage without the question: throws EPackageError (or what the package
  // throws) on failure, after the cleanup described there.
  void LoadPackageOrThrow(const std::string& fileName);

  // What ExecuteVerb runs; the main window installs its ExecuteVerbAll.
  void SetVerbHandler(std::function<void(int)> handler) { FVerbHandler = std::move(handler); }

  // Project-level calls, each over the plug-ins in registration order.
  // Save: SaveState(tree, PluginStatePath(guid)) on every plug-in.
  void SavePluginStates(Cv_tree::TRegistryTree& tree);
  // Restore: RestoreState(tree, PluginStatePath(guid)) on every plug-in.
  void RestorePluginStates(Cv_tree::TRegistryTree& tree);
  // Close: SaveAppState() on every plug-in.
  void SavePluginAppStates();

  const std::vector<TModuleInfo>& Modules() const { return FModules; }
  const std::vector<TPluginInfo>& Plugins() const { return FPlugins; }

  // The exclusion editor: refills its check list from ExclusionEntries.
  void FillModuleList();
  // The "&Save" button: writes the unchecked entries through SaveExclusions.
  void SaveBtnClick();

protected:
  void showEvent(QShowEvent* event) override;

  std::vector<TModuleInfo> FModules;
  std::vector<TPluginInfo> FPlugins;

private:
  struct TLoadScope;
  std::function<void(int)> FVerbHandler;
  uint32_t FRefCount = 1;
  // While a package loads: what it registers, so that a failed load can take it back before
  // the library is closed.
  TLoadScope* FLoading = nullptr;
  QListWidget* FModuleList = nullptr;
  QPushButton* FSaveBtn = nullptr;
};

}  // namespace Shell
