// The body of the plug-in packages built only for the module manager's tests. Each scenario's
// source defines what its package does, then includes this file:
//
//   CV_TEST_GUID       the plug-in GUID (registry form)
//   CV_TEST_CLASS      the window class it registers
//   CV_TEST_VERSION    the interface version it reports (default 0x10000)
//   CV_TEST_RESULT     what its RegisterParent answers after registering (default S_OK)
//
// With the environment variable CVTEST_INITIALIZE_THROWS set, "Initialize" throws an
// EConvertError, as a package whose unit initialisation fails would.
//
// Every call the main program makes to it is reported, as "<package file part>:<call>", to the
// function "CvShellTestEvent" of the test program when the program exports one.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "host/kernel/Cvkernel.h"
#include "util/package_info.h"
#include "host/tree/Cv_tree.h"

#define CVTEST_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef CV_TEST_VERSION
#define CV_TEST_VERSION 0x10000
#endif
#ifndef CV_TEST_RESULT
#define CV_TEST_RESULT S_OK
#endif

namespace {

// The file part of this package's file name, as the main program found it.
std::string PackageName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PackageName), &info) == 0 || info.dli_fname == nullptr) return "?";
  const std::string file = info.dli_fname;
  return file.substr(file.find_last_of('/') + 1);
}

void Report(const std::string& call) {
  using TEvent = void (*)(const char*);
  if (auto event = reinterpret_cast<TEvent>(dlsym(RTLD_DEFAULT, "CvShellTestEvent")))
    event((PackageName() + ":" + call).c_str());
}

class TTestWindow : public TPluginWindow {
public:
  using TPluginWindow::TPluginWindow;
};

const TPluginWindowClass kWindowClass = TPluginWindowClass::Of<TTestWindow>(CV_TEST_CLASS);

class TTestModule : public TCVPluginModule {
public:
  TTestModule() : TCVPluginModule(*ParseGUID(CV_TEST_GUID)) {}
  uint32_t GetInterfaceVersion() override { return CV_TEST_VERSION; }
  bool SaveState(Cv_tree::TRegistryTree&, const std::string& path) override {
    Report("SaveState " + path);
    return true;
  }
  bool RestoreState(Cv_tree::TRegistryTree&, const std::string& path) override {
    Report("RestoreState " + path);
    return true;
  }
  bool SaveAppState() override {
    Report("SaveAppState");
    return true;
  }
  bool RestoreDefaults() override {
    Report("RestoreDefaults");
    return true;
  }
};

TTestModule* gModule = nullptr;

const TCvPackageUnit kUnits[] = {{"test_package", kCvMainUnit | kCvPackageUnit}, {"Helpers", 0}, {"Weak", kCvWeakUnit}};

}  // namespace

CV_PACKAGE_INFO(9, 8, 7, 6, kCvRunOnly | kCvDesignOnly, "Test package", kUnits);

CVTEST_EXPORT void Initialize() {
  Report("Initialize");
  if (std::getenv("CVTEST_INITIALIZE_THROWS") != nullptr) throw EConvertError("'x' is not a valid integer value");
  gModule = new TTestModule;
}

CVTEST_EXPORT void Finalize() {
  Report("Finalize");
  if (gModule != nullptr) gModule->Release();
  gModule = nullptr;
}

CVTEST_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  const std::string name = packageName != nullptr ? packageName : "";
  Report("RegisterParent");
  if (gModule == nullptr) return E_FAIL;
  static const TPluginWindowClass* const classes[] = {&kWindowClass};
  const HRESULT result = gModule->RegisterParent(name, mainProgram, plugin, classes);
  return result != S_OK ? result : CV_TEST_RESULT;
}
