// cvmcpic.bpl: the evaluation-board plug-in package. Its exports are the entry points the main
// program binds by name; the package's logic lives in libcvmcpicbase (Cvmcpic, Cvmcpic_base and
// the window units), which also defines the data exports mcpicModule, linGatewayActive and
// linGatewayBase (found through this package's handle).
#include "plugins/mcpic/Cvmcpic.h"
#include "util/package_info.h"

#define CVMCPIC_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const TCvPackageUnit kUnits[] = {
    {"Cvmcpic", kCvPackageUnit},
    {"Cvmcpic_base", 0},
    {"mcpic_mainwin", 0},
    {"mcpic_can", 0},
    {"mcpic_config", 0},
    {"mcpic_phys", 0},
    {"mcpic_filt", 0},
    {"mcpic_rxwin", 0},
    {"mcpic_txwin", 0},
    {"mcpic_status", 0},
    {"mcpic_opt", 0},
    {"mcpic_evalMCU1", 0},
    {"mcpic_evalMCU2", 0},
    {"mcpic_evalMCU3", 0},
};

// The package initialises itself when it is loaded and finalises itself when it is unloaded
// (dlclose) or the process ends, so that it works whether or not the loader calls Initialize and
// Finalize; the counter in Cvmcpic keeps explicit calls balanced with these.
//
// A static object rather than a destructor function: its destructor runs with the other static
// destructors, in reverse order of construction. Touching the kernel's class registry first
// makes sure the registry is constructed before this object and so destroyed after it, since
// finalisation removes the package's classes from it.
struct TPackageLifetime {
  TPackageLifetime() {
    (void)RegisteredPluginClasses();
    Cvmcpic::Initialize();
  }
  ~TPackageLifetime() { Cvmcpic::Finalize(); }
  TPackageLifetime(const TPackageLifetime&) = delete;
  TPackageLifetime& operator=(const TPackageLifetime&) = delete;
};
const TPackageLifetime gLifetime;

}  // namespace

CV_PACKAGE_INFO(4, 0, 0, 1, kCvRunOnly, "Evaluation board plug-in", kUnits);

CVMCPIC_PACKAGE_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin) {
  return Cvmcpic::RegisterParent(packageName, mainProgram, plugin);
}

CVMCPIC_PACKAGE_EXPORT void GetPlugin(ICVPlugin** plugin) { Cvmcpic::GetPlugin(plugin); }

CVMCPIC_PACKAGE_EXPORT void Initialize() { Cvmcpic::Initialize(); }

CVMCPIC_PACKAGE_EXPORT void Finalize() { Cvmcpic::Finalize(); }
