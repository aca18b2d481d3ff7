// cvtrace.bpl: the message-view package. Its exports are the entry points the
// main program binds by name; the package's logic lives in libcvtracebase.
#include "plugins/trace/Cvtrace.h"
#include "util/package_info.h"

#define CVTRACE_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const TCvPackageUnit kUnits[] = {
    {"Cvtrace", kCvPackageUnit},
    {"trace_window", 0},
};

// As in every package: initialised on load and finalised on unload whether or
// not the loader calls Initialize and Finalize; touching the class registry
// first makes it outlive this object.
struct TPackageLifetime {
  TPackageLifetime() {
    (void)RegisteredPluginClasses();
    Cvtrace::Initialize();
  }
  ~TPackageLifetime() { Cvtrace::Finalize(); }
  TPackageLifetime(const TPackageLifetime&) = delete;
  TPackageLifetime& operator=(const TPackageLifetime&) = delete;
};
const TPackageLifetime gLifetime;

}  // namespace

CV_PACKAGE_INFO(4, 0, 0, 1, kCvRunOnly, "Message view", kUnits);

CVTRACE_PACKAGE_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  return Cvtrace::RegisterParent(packageName, mainProgram, plugin);
}

CVTRACE_PACKAGE_EXPORT void GetPlugin(ICVPlugin** plugin) { Cvtrace::GetPlugin(plugin); }

CVTRACE_PACKAGE_EXPORT void Initialize() { Cvtrace::Initialize(); }

CVTRACE_PACKAGE_EXPORT void Finalize() { Cvtrace::Finalize(); }
