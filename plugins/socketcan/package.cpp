/*
 * Exposes the package's entry points by forwarding each one to a single TPackageModule. That
 * module is created on first use with the package's identifier and the WindowClasses list.
 */
#include "plugins/socketcan/Cvsocketcan.h"

#include "host/kernel/package_module.h"

#include "plugins/socketcan/socketcan_window.h"

namespace Cvsocketcan {

namespace {

TPackageModule& Package() {
  static TPackageModule package(kSocketCanPluginGuid, &WindowClasses);
  return package;
}

}  // namespace

std::span<const TPluginWindowClass* const> WindowClasses() {
  // The array is static, so the span returned stays valid for the whole program.
  static const TPluginWindowClass* const classes[] = {&socketcan_window::TSocketCanWindowClass};
  return classes;
}

HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  return Package().RegisterParent(packageName, mainProgram, plugin);
}

void GetPlugin(ICVPlugin** plugin) { Package().GetPlugin(plugin); }

void Initialize() { Package().Initialize(); }

void Finalize() noexcept { Package().Finalize(); }

}  // namespace Cvsocketcan
