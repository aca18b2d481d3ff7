// A package without "RegisterParent": the module manager must close it again without a word.
// Its "Initialize" reports to the test program, which shows whether it was (wrongly) run.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void Initialize() {
  using TEvent = void (*)(const char*);
  if (auto event = reinterpret_cast<TEvent>(dlsym(RTLD_DEFAULT, "CvShellTestEvent"))) event("cvnoreg:Initialize");
}
