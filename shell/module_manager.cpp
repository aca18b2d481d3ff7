#include "shell/module_manager.h"

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"

#include <cstdio>

namespace Shell {

std::string PluginStatePath(const GUID& pluginGuid) {
  return std::string(kPluginStateRoot) + "/Plugin/" + GUIDToString(pluginGuid);
}

std::string WrongVersionText(const GUID& pluginGuid, uint32_t version) {
  char version8[16];
  std::snprintf(version8, sizeof version8, "%08x", version);
  return "I am sorry but plugin " + GUIDToString(pluginGuid) + " has wrong version.\r\n(The version is 0x" +
         version8 + ".)";
}

TModuleMgr::TModuleMgr(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("ModuleMgr"));
  setWindowTitle(QStringLiteral("Modules"));
}

TModuleMgr::~TModuleMgr() {
  // The plug-ins' references go before the packages would be unloaded at process end.
  for (TPluginInfo& info : FPlugins)
    if (info.Plugin != nullptr) info.Plugin->Release();
  FPlugins.clear();
}

HRESULT TModuleMgr::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ICVMainProgram) {
    *object = static_cast<ICVMainProgram*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

uint32_t TModuleMgr::AddRef() { return ++FRefCount; }

uint32_t TModuleMgr::Release() { return FRefCount > 1 ? --FRefCount : 1; }

bool TModuleMgr::RegisterPlugin(const GUID& pluginGuid, ICVPlugin* plugin) {
  if (plugin == nullptr) return false;
  const uint32_t version = plugin->GetInterfaceVersion();
  if (version != kCVPluginInterfaceVersion) {
    Utils::MessageDlg(WrongVersionText(pluginGuid, version), Utils::mtError, {Utils::mbOK},
                      kWrongVersionHelpContext);
    return false;
  }
  plugin->AddRef();
  FPlugins.push_back({pluginGuid, plugin});
  return true;
}

int32_t TModuleMgr::GetMainProgramVersion() { return 1; }

bool TModuleMgr::RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                                     const TPluginWindowClass* windowClass) {
  TPluginWindow::PluginRegisterClass(packageName, pluginGuid, windowClass);
  Htmlhelpapi::HelpRegisterALink(TPluginWindow::GetPluginClassPath(windowClass));
  return true;
}

int32_t TModuleMgr::Reserved6() { return 0; }

int32_t TModuleMgr::Reserved7() { return 0; }

bool TModuleMgr::ExecuteVerb(int32_t verb) {
  if (FVerbHandler) FVerbHandler(verb);
  return true;
}

void TModuleMgr::SavePluginStates(Cv_tree::TRegistryTree& tree) {
  for (const TPluginInfo& info : FPlugins) info.Plugin->SaveState(tree, PluginStatePath(info.Guid));
}

void TModuleMgr::RestorePluginStates(Cv_tree::TRegistryTree& tree) {
  for (const TPluginInfo& info : FPlugins) info.Plugin->RestoreState(tree, PluginStatePath(info.Guid));
}

void TModuleMgr::SavePluginAppStates() {
  for (const TPluginInfo& info : FPlugins) info.Plugin->SaveAppState();
}

}  // namespace Shell
