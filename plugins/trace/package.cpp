/*
 * Registers the trace package's three window classes with the host through one TPackageModule,
 * which is built with the package's identifier and the WindowClasses list. The exported entry
 * points below all forward to that single module, so they share its state.
 */
#include "plugins/trace/Cvtrace.h"

#include "host/kernel/package_module.h"

#include "plugins/trace/log_player_window.h"
#include "plugins/trace/trace_window.h"
#include "plugins/trace/transmit_window.h"

namespace Cvtrace {

namespace {

TPackageModule& Package() {
  // This is a function-local static, so the module is built by whichever entry point is called
  // first.
  static TPackageModule package(kTracePluginGuid, &WindowClasses);
  return package;
}

}  // namespace

std::span<const TPluginWindowClass* const> WindowClasses() {
  static const TPluginWindowClass* const classes[] = {&trace_window::TTraceWindowClass,
                                                      &transmit_window::TTransmitWindowClass,
                                                      &log_player_window::TLogPlayerWindowClass};
  return classes;
}

HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  return Package().RegisterParent(packageName, mainProgram, plugin);
}

void GetPlugin(ICVPlugin** plugin) { Package().GetPlugin(plugin); }

void Initialize() { Package().Initialize(); }

void Finalize() noexcept { Package().Finalize(); }

}  // namespace Cvtrace
