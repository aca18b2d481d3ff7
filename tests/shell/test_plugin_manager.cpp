/*
 * Builds a module manager once per process and registers the test plug-in with it. It loads the
 * plug-in's shared library and calls its RegisterParent entry with the manager as the parent
 * program.
 */
#include "tests/shell/test_plugin_manager.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "host/kernel/Cvkernel.h"
#include "shell/module_manager.h"

namespace CvTest {

Shell::TModuleMgr* TestPluginModuleManager() {
  // Function-local static, made on the first call. The library handle is not closed, so the
  // plug-in's code stays loaded while the manager lives.
  static Shell::TModuleMgr* manager = [] {
    auto* m = new Shell::TModuleMgr(nullptr);
    void* handle = dlopen(CV_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    using TRegisterParent = HRESULT (*)(const char*, IUnknown*, ICVPlugin**);
    // A failed load leaves the manager without the plug-in; the failure is recorded with dlerror's
    // text.
    auto registerParent = handle != nullptr ? reinterpret_cast<TRegisterParent>(dlsym(handle, "RegisterParent")) : nullptr;
    if (registerParent != nullptr) {
      ICVPlugin* plugin = nullptr;
      registerParent(CV_TEST_PLUGIN, static_cast<ICVMainProgram*>(m), &plugin);
      // The interface returned by registration is released at once; only the registration itself
      // is kept.
      if (plugin != nullptr) plugin->Release();
    }
    return m;
  }();
  return manager;
}

}  // namespace CvTest
