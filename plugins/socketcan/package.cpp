#include "plugins/socketcan/Cvsocketcan.h"

#include <utility>

#include "plugins/socketcan/socketcan_window.h"

namespace Cvsocketcan {

namespace {

class TSocketCanModule final : public TCVPluginModule {
public:
  TSocketCanModule() noexcept : TCVPluginModule(kSocketCanPluginGuid) {}

private:
  ~TSocketCanModule() override = default;
};

TSocketCanModule* gModule = nullptr;
int gInitCount = 0;

}  // namespace

std::span<const TPluginWindowClass* const> WindowClasses() {
  static const TPluginWindowClass* const classes[] = {&socketcan_window::TSocketCanWindowClass};
  return classes;
}

HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  if (gModule == nullptr) {
    if (plugin != nullptr) *plugin = nullptr;
    return E_FAIL;
  }
  return gModule->RegisterParent(packageName != nullptr ? packageName : "", mainProgram, plugin, WindowClasses());
}

void GetPlugin(ICVPlugin** plugin) {
  if (plugin == nullptr) return;
  *plugin = gModule;
  if (gModule != nullptr) gModule->AddRef();
}

void Initialize() {
  if (gInitCount++ > 0) return;
  gModule = new TSocketCanModule;
}

void Finalize() noexcept {
  if (gInitCount == 0 || --gInitCount > 0) return;
  try {
    PluginUnregisterClasses(kSocketCanPluginGuid);
  } catch (...) {
    // Unregistering only erases entries; nothing of it is worth ending the unload for.
  }
  // Holders of the ICVPlugin interface (the main program) keep the module alive until they
  // release it.
  TSocketCanModule* module = std::exchange(gModule, nullptr);
  if (module != nullptr) module->Release();
}

}  // namespace Cvsocketcan
