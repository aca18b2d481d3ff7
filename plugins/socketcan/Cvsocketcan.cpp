// cvsocketcan.bpl: the Linux CAN interface package. Its exports are the entry points the
// main program binds by name; the package's logic lives in libcvsocketcanbase.
#include "plugins/socketcan/Cvsocketcan.h"
#include "util/package_info.h"

#define CVSOCKETCAN_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const TCvPackageUnit kUnits[] = {
    {"Cvsocketcan", kCvPackageUnit},
    {"socketcan_window", 0},
};

// As in every package: initialised on load and finalised on unload whether or not the loader
// calls Initialize and Finalize; touching the class registry first makes it outlive this object.
struct TPackageLifetime {
  TPackageLifetime() {
    (void)RegisteredPluginClasses();
    Cvsocketcan::Initialize();
  }
  ~TPackageLifetime() { Cvsocketcan::Finalize(); }
  TPackageLifetime(const TPackageLifetime&) = delete;
  TPackageLifetime& operator=(const TPackageLifetime&) = delete;
};
const TPackageLifetime gLifetime;

}  // namespace

CV_PACKAGE_INFO(4, 0, 0, 1, kCvRunOnly, "SocketCAN channel", kUnits);

CVSOCKETCAN_PACKAGE_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  return Cvsocketcan::RegisterParent(packageName, mainProgram, plugin);
}

CVSOCKETCAN_PACKAGE_EXPORT void GetPlugin(ICVPlugin** plugin) { Cvsocketcan::GetPlugin(plugin); }

CVSOCKETCAN_PACKAGE_EXPORT void Initialize() { Cvsocketcan::Initialize(); }

CVSOCKETCAN_PACKAGE_EXPORT void Finalize() { Cvsocketcan::Finalize(); }
