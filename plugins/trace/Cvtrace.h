// Unit Cvtrace: the package entry points of cvtrace.bpl, the message-view
// package. The package exports them by name as extern "C" functions
// (Cvtrace.cpp); they live here so that tests can call them directly.
//
// User-interface thread only.
#pragma once

#include <span>

#include "host/kernel/Cvkernel.h"
#include "plugins/trace/cvtrace_export.h"

namespace Cvtrace {

inline constexpr GUID kTracePluginGuid = *ParseGUID("{49A5DC1B-6866-45E2-BDF5-330945A97A2F}");

// The package's window classes: TTraceWindow.
CVTRACE_EXPORT std::span<const TPluginWindowClass* const> WindowClasses();

// As every package's RegisterParent (TCVPluginModule::RegisterParent) with
// WindowClasses(); E_FAIL and *plugin null before the package is initialised.
CVTRACE_EXPORT HRESULT RegisterParent(const char* packageName, IUnknown* mainProgram, ICVPlugin** plugin);
// *plugin receives the module's ICVPlugin with one reference, or null when
// there is no module.
CVTRACE_EXPORT void GetPlugin(ICVPlugin** plugin);
// The first call creates the module; every call is counted.
CVTRACE_EXPORT void Initialize();
// Undoes one Initialize; the last one removes the package's window classes from
// the kernel's registry and releases the module. Calls without a matching
// Initialize do nothing.
CVTRACE_EXPORT void Finalize() noexcept;

}  // namespace Cvtrace
