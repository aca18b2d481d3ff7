/*
 * Loads plug-in packages as shared libraries for tests and registers each with one process-wide
 * main program. That main program answers interface queries and passes window-class registration
 * to TPluginWindow. LoadPackage calls the package's exported RegisterParent with it, puts the
 * returned plug-in back to its defaults, and releases it.
 */
#include "tests/support/package_loader.h"

#include <dlfcn.h>

namespace CvTest {

HRESULT TForwardingMainProgram::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Only IUnknown and ICVMainProgram are answered; any other interface clears *object.
  if (iid == IID_IUnknown || iid == IID_ICVMainProgram) {
    *object = static_cast<ICVMainProgram*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

bool TForwardingMainProgram::RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                                                 const TPluginWindowClass* windowClass) {
  return TPluginWindow::PluginRegisterClass(packageName, pluginGuid, windowClass);
}

std::string LoadPackage(const std::string& path) {
  // Never freed: a package's module keeps its main program until the process
  // ends.
  static auto* mainProgram = new TForwardingMainProgram;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Returns an empty string on success and a message naming the path otherwise. RTLD_NOW resolves
  // every symbol now, so an unresolved one fails here.
  if (handle == nullptr) return std::string("cannot load ") + path + ": " + dlerror();
  using TRegisterParent = HRESULT (*)(const char*, IUnknown*, ICVPlugin**);
  auto registerParent = reinterpret_cast<TRegisterParent>(dlsym(handle, "RegisterParent"));
  if (registerParent == nullptr) return path + " has no RegisterParent";
  ICVPlugin* plugin = nullptr;
  const HRESULT result = registerParent(path.c_str(), mainProgram, &plugin);
  // As on a fresh installation: the plug-in's settings at their defaults.
  if (plugin != nullptr) {
    // Defaults are restored whenever a plug-in comes back, even if RegisterParent did not return
    // S_OK.
    plugin->RestoreDefaults();
    plugin->Release();
  }
  return result == S_OK ? std::string() : path + ": RegisterParent failed";
}

}  // namespace CvTest
