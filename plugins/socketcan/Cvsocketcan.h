// Unit Cvsocketcan: the package entry points of cvsocketcan.bpl, the Linux CAN interface
// package. The package exports them by name as extern "C" functions (Cvsocketcan.cpp); they
// live here so that tests can call them directly.
//
// User-interface thread only.
#pragma once

#include <span>

#include "host/kernel/Cvkernel.h"
#include "plugins/socketcan/cvsocketcan_export.h"

namespace Cvsocketcan {

inline constexpr GUID kSocketCanPluginGuid = *ParseGUID("{78E3466B-F149-4B66-8D6F-14CA7A83573C}");

// The package's window classes: TSocketCanWindow.
CVSOCKETCAN_EXPORT std::span<const TPluginWindowClass* const> WindowClasses();

// As every package's RegisterParent (TCVPluginModule::RegisterParent) with WindowClasses();
// E_FAIL and *plugin null before the package is initialised.
CVSOCKETCAN_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin);
// *plugin receives the module's ICVPlugin with one reference, or null when there is no module.
CVSOCKETCAN_EXPORT void GetPlugin(ICVPlugin** plugin);
// The first call creates the module; every call is counted.
CVSOCKETCAN_EXPORT void Initialize();
// Undoes one Initialize; the last one removes the package's window classes from the kernel's
// registry and releases the module. Calls without a matching Initialize do nothing.
CVSOCKETCAN_EXPORT void Finalize() noexcept;

}  // namespace Cvsocketcan
