// The entry points a package shares when its plug-in module needs nothing beyond
// TCVPluginModule: the module made by the first Initialize, every Initialize counted, and on
// the last Finalize the package's window classes unregistered and the module released.
// A package keeps one TPackageModule and forwards its exported functions to it.
//
// User-interface thread only.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "host/kernel/Cvkernel.h"

class TPackageModule {
public:
  using TWindowClasses = std::span<const TPluginWindowClass* const> (*)();

  TPackageModule(const GUID& pluginGuid, TWindowClasses windowClasses) noexcept
      : FGuid(pluginGuid), FWindowClasses(windowClasses) {}

  // TCVPluginModule::RegisterParent with the package's window classes; E_FAIL and *plugin
  // null before the package is initialised.
  HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
    if (FModule == nullptr) {
      if (plugin != nullptr) *plugin = nullptr;
      return E_FAIL;
    }
    return FModule->RegisterParent(packageName != nullptr ? packageName : "", mainProgram, plugin, FWindowClasses());
  }

  // *plugin receives the module's ICVPlugin with one reference, or null without a module.
  void GetPlugin(ICVPlugin** plugin) {
    if (plugin == nullptr) return;
    *plugin = FModule;
    if (FModule != nullptr) FModule->AddRef();
  }

  void Initialize() {
    if (FInitCount++ > 0) return;
    FModule = new TModule(FGuid);
  }

  // Calls without a matching Initialize do nothing.
  void Finalize() noexcept {
    if (FInitCount == 0 || --FInitCount > 0) return;
    try {
      PluginUnregisterClasses(FGuid);
    } catch (...) {
      // Unregistering only erases entries; nothing of it is worth ending the unload for.
    }
    // Holders of the ICVPlugin interface (the main program) keep the module alive until they
    // release it.
    TCVPluginModule* module = std::exchange(FModule, nullptr);
    if (module != nullptr) module->Release();
  }

private:
  class TModule final : public TCVPluginModule {
  public:
    using TCVPluginModule::TCVPluginModule;

  private:
    ~TModule() override = default;
  };

  GUID FGuid;
  TWindowClasses FWindowClasses;
  TCVPluginModule* FModule = nullptr;
  int FInitCount = 0;
};
