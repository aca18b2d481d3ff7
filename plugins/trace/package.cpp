#include "plugins/trace/Cvtrace.h"

#include "plugins/trace/log_player_window.h"
#include "plugins/trace/trace_window.h"
#include "plugins/trace/transmit_window.h"

namespace Cvtrace {

namespace {

class TtraceModule final : public TCVPluginModule {
public:
  TtraceModule() noexcept : TCVPluginModule(kTracePluginGuid) {}

private:
  ~TtraceModule() override = default;
};

TtraceModule* gModule = nullptr;
int gInitCount = 0;

}  // namespace

std::span<const TPluginWindowClass* const> WindowClasses() {
  static const TPluginWindowClass* const classes[] = {&trace_window::TTraceWindowClass,
                                                      &transmit_window::TTransmitWindowClass,
                                                      &log_player_window::TLogPlayerWindowClass};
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
  gModule = new TtraceModule;
}

void Finalize() noexcept {
  if (gInitCount == 0 || --gInitCount > 0) return;
  try {
    PluginUnregisterClasses(kTracePluginGuid);
  } catch (...) {
    // Unregistering only erases entries; nothing of it is worth ending the
    // unload for.
  }
  // Holders of the ICVPlugin interface (the main program) keep the module alive
  // until they release it.
  TtraceModule* module = std::exchange(gModule, nullptr);
  if (module != nullptr) module->Release();
}

}  // namespace Cvtrace
