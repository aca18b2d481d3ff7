// A library that a package needs and that itself carries the plug-in exports. A package that
// needs it but has no "RegisterParent" of its own is no plug-in: none of these may be called
// for it. Each call is reported to the test program.
#include <dlfcn.h>

namespace {

void Report(const char* call) {
  using TEvent = void (*)(const char*);
  if (auto event = reinterpret_cast<TEvent>(dlsym(RTLD_DEFAULT, "CvShellTestEvent"))) event(call);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int CvRequiredValue() { return 42; }

extern "C" __attribute__((visibility("default"))) void Initialize() { Report("cvreqbase:Initialize"); }

extern "C" __attribute__((visibility("default"))) long RegisterParent(const char*, void*, void** plugin) {
  Report("cvreqbase:RegisterParent");
  if (plugin != nullptr) *plugin = nullptr;
  return 0;
}
