#include "host/kernel/core/plugin_module.h"

#include <algorithm>
#include <vector>

namespace {

// Every module alive in the process, so that a main program that goes away can be taken out
// of them (ForgetMainProgram). User-interface thread only, like everything here.
std::vector<TCVPluginModule*>& LiveModules() {
  static std::vector<TCVPluginModule*> modules;
  return modules;
}

}  // namespace

TCVPluginModule::TCVPluginModule(const GUID& pluginGuid) noexcept : FGuid(pluginGuid) {
  try {
    LiveModules().push_back(this);
  } catch (...) {
    // Out of memory: the module works; only ForgetMainProgram cannot reach it.
  }
}

TCVPluginModule::~TCVPluginModule() {
  std::erase(LiveModules(), this);
  if (FMainProgram != nullptr) FMainProgram->Release();
}

void TCVPluginModule::ForgetMainProgram(const ICVMainProgram* mainProgram) noexcept {
  for (TCVPluginModule* module : LiveModules())
    if (module->FMainProgram == mainProgram) module->FMainProgram = nullptr;
}

HRESULT TCVPluginModule::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ICVPlugin) {
    // Both answers are the same pointer: ICVPlugin begins with the IUnknown slots.
    *object = static_cast<ICVPlugin*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

uint32_t TCVPluginModule::AddRef() { return ++FRefCount; }

uint32_t TCVPluginModule::Release() {
  const uint32_t count = --FRefCount;
  if (count == 0) delete this;
  return count;
}

bool TCVPluginModule::SaveState(Cv_tree::TRegistryTree&, const std::string&) { return true; }

bool TCVPluginModule::RestoreState(Cv_tree::TRegistryTree&, const std::string&) { return true; }

bool TCVPluginModule::RestoreDefaults() { return true; }

uint32_t TCVPluginModule::GetInterfaceVersion() { return kCVPluginInterfaceVersion; }

int32_t TCVPluginModule::GetPluginData(void*, int32_t) { return 0; }

GUID TCVPluginModule::GetPluginGUID() { return FGuid; }

int32_t TCVPluginModule::GetStatus() { return 0; }

bool TCVPluginModule::SaveAppState() { return true; }

HRESULT TCVPluginModule::RegisterParent(const std::string& packageName, IUnknown* mainProgram, ICVPlugin** plugin,
                                        std::span<const TPluginWindowClass* const> windowClasses) {
  if (plugin != nullptr) {
    *plugin = this;
    AddRef();
  }
  void* found = nullptr;
  if (mainProgram == nullptr || FAILED(mainProgram->QueryInterface(IID_ICVMainProgram, &found)) || found == nullptr)
    return E_FAIL;
  ICVMainProgram* program = static_cast<ICVMainProgram*>(found);
  if (FMainProgram != nullptr) FMainProgram->Release();
  FMainProgram = program;

  const GUID guid = GetPluginGUID();
  // The main program checks the interface version here; a refusal is its business (it tells the
  // user), and it still expects the classes, so registration goes on.
  program->RegisterPlugin(guid, this);
  for (const TPluginWindowClass* windowClass : windowClasses) program->RegisterWindowClass(packageName, guid, windowClass);
  return S_OK;
}
