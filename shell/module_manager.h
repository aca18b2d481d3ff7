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

namespace Cv_tree {
class TRegistryTree;
}

namespace Shell {

// The key below which the plug-ins store their project state: "/Root/Config".
inline constexpr const char* kPluginStateRoot = "/Root/Config";
inline constexpr uint32_t kWrongVersionHelpContext = 100110;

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

protected:
  std::vector<TModuleInfo> FModules;
  std::vector<TPluginInfo> FPlugins;

private:
  std::function<void(int)> FVerbHandler;
  uint32_t FRefCount = 1;
};

}  // namespace Shell
