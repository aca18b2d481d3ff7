// Loads a real plug-in package into a test process the way the main program
// does: dlopen, then RegisterParent with a main program that passes the window
// classes on to the kernel.
#pragma once

#include <string>

#include "host/kernel/Cvkernel.h"

namespace CvTest {

// A main program that accepts every plug-in and registers its window classes
// with the kernel.
class TForwardingMainProgram : public ICVMainProgram {
public:
  virtual ~TForwardingMainProgram() = default;
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  bool RegisterPlugin(const GUID&, ICVPlugin*) override { return true; }
  int32_t GetMainProgramVersion() override { return 1; }
  bool RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                           const TPluginWindowClass* windowClass) override;
  int32_t Reserved6() override { return 0; }
  int32_t Reserved7() override { return 0; }
  bool ExecuteVerb(int32_t) override { return true; }
};

// Loads the package at `path`, registers it and resets its plug-in's settings
// to their defaults; the package stays loaded until the process ends (the
// kernel's registry calls its factories). Empty on success, else what failed.
std::string LoadPackage(const std::string& path);

}  // namespace CvTest
