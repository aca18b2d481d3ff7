// Unit Cvmcpic: the package entry points of cvmcpic.bpl. The package exports them by name as
// extern "C" functions (Cvmcpic.cpp); they live here so that tests can call them directly.
//
// User-interface thread only.
#pragma once

#include <span>

#include "host/kernel/Cvkernel.h"
#include "plugins/mcpic/cvmcpicbase_export.h"

namespace Cvmcpic {

// The package's window classes in registration order: TMCPicConfigWindow, TMCPicFilterWindow,
// TMCPicMainWindow, TMCPicPhysicalWindow, TMCPicReceiveWindow, TMCPicStatusWindow,
// TMCPicTransmitWindow, TMCPicCanController, TMCPicOptionsForm, TMCPicEvalMCU1, TMCPicEvalMCU2,
// TMCPicEvalMCU3.
CVMCPICBASE_EXPORT std::span<const TPluginWindowClass* const> WindowClasses();

// Registers the plug-in with the main program: *plugin receives the module's ICVPlugin (one
// reference); `mainProgram` is asked for ICVMainProgram (E_FAIL and nothing registered when it
// lacks it); the interface is kept in the module; RegisterPlugin with the plug-in GUID; then
// RegisterWindowClass(packageName, GUID, class) for each of WindowClasses(); S_OK. Before the
// package is initialised (no module) *plugin receives null and the answer is E_FAIL.
CVMCPICBASE_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin);
// *plugin receives the module's ICVPlugin with one reference, or null when there is no module.
CVMCPICBASE_EXPORT void GetPlugin(ICVPlugin** plugin);
// The package's initialisation: the first call creates the module (Cvmcpic_base::InitializeUnit)
// and registers the LIN identifier formatter TSimpleMCPFormatter; every call is counted.
CVMCPICBASE_EXPORT void Initialize();
// Undoes one Initialize. The last one unregisters the formatter, removes the package's window
// classes from the kernel's registry (the registry would otherwise call into an unloaded package) and releases the
// module. Calls without a matching Initialize do nothing.
CVMCPICBASE_EXPORT void Finalize() noexcept;

}  // namespace Cvmcpic
