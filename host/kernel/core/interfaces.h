// The plug-in interfaces between the main program and a plug-in package.
//
// They are plain abstract classes whose virtual functions sit in the slot order the binding
// relies on: the three IUnknown slots first (QueryInterface, AddRef, Release), then each
// interface's own slots in the order declared here. Never reorder, insert or remove a virtual
// function: packages built against an older header call by slot.
//
// Reference rules are COM's: a successful QueryInterface and an interface handed out through
// an out-parameter carry one reference that the receiver releases. Everything runs on the
// user-interface thread; reference counts need not be atomic.
#pragma once

#include "host/kernel/core/cvkernelcore_export.h"
#include "host/kernel/core/guid.h"

#include <cstdint>
#include <string>

namespace Cv_tree {
class TRegistryTree;
}

// The window-class descriptor defined by the kernel's window part (host/kernel). The core only
// passes pointers to it along: a plug-in hands one per window class to
// ICVMainProgram::RegisterWindowClass, which the main program forwards to PluginRegisterClass.
class TPluginWindowClass;

// Identifiers of the three interfaces, exported by the kernel.
extern CVKERNELCORE_EXPORT const GUID IID_IUnknown;        // {00000000-0000-0000-C000-000000000046}
extern CVKERNELCORE_EXPORT const GUID IID_ICVPlugin;       // {5F4AD7C1-5E93-11D2-BCE1-0060089830AD}
extern CVKERNELCORE_EXPORT const GUID IID_ICVMainProgram;  // {5F4AD7C2-5E93-11D2-BCE1-0060089830AD}

// The interface version a plug-in must report from GetInterfaceVersion to be accepted.
inline constexpr uint32_t kCVPluginInterfaceVersion = 0x10000;

// Base of every interface.
class CVKERNELCORE_EXPORT IUnknown {
public:
  // Slot 0. Stores the interface `iid` of this object in *object with one added reference and
  // answers S_OK; stores null and answers E_NOINTERFACE for an interface the object lacks;
  // answers E_POINTER when `object` is null.
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  // Slot 1. Adds one reference; answers the new count (informational only).
  virtual uint32_t AddRef() = 0;
  // Slot 2. Drops one reference; the object may free itself when the count reaches zero.
  // Answers the new count (informational only).
  virtual uint32_t Release() = 0;

protected:
  // Interfaces are never deleted through: the object frees itself in Release.
  ~IUnknown() = default;
};

// The plug-in side: one object per plug-in package (TCVPluginModule and its descendants).
class CVKERNELCORE_EXPORT ICVPlugin : public IUnknown {
public:
  // Slot 3. Stores the plug-in's project-wide state in `tree` below the key `path`
  // ("/Root/Config/Plugin/{GUID}"). True on success.
  virtual bool SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) = 0;
  // Slot 4. Reads back what SaveState stored (or application-wide settings). True on success.
  virtual bool RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) = 0;
  // Slot 5. The interface version the plug-in was built for; the main program accepts exactly
  // kCVPluginInterfaceVersion.
  virtual uint32_t GetInterfaceVersion() = 0;
  // Slot 6. Copies up to `size` bytes of plug-in-defined data into `buffer`; answers the number
  // of bytes copied (0 when the plug-in has none or `buffer` is null).
  virtual int32_t GetPluginData(void* buffer, int32_t size) = 0;
  // Slot 7. The plug-in's identity.
  virtual GUID GetPluginGUID() = 0;
  // Slot 8. A plug-in-defined status word; 0 means "nothing to report".
  virtual int32_t GetStatus() = 0;
  // Slot 9. Stores application-wide settings (called when a project closes). True on success.
  virtual bool SaveAppState() = 0;
  // Slot 10. Sets every setting to its default. True on success.
  virtual bool RestoreDefaults() = 0;

protected:
  ~ICVPlugin() = default;
};

// The main program side, implemented by the module manager. Its reference counting is the
// module manager's own: the object is never freed through this interface.
class CVKERNELCORE_EXPORT ICVMainProgram : public IUnknown {
public:
  // Slot 3. Registers a plug-in; the main program keeps a reference to `plugin`. False when
  // the plug-in is refused (wrong interface version).
  virtual bool RegisterPlugin(const GUID& pluginGuid, ICVPlugin* plugin) = 0;
  // Slot 4. Version of the main program's side of the binding; the shell answers 1.
  virtual int32_t GetMainProgramVersion() = 0;
  // Slot 5. Makes `windowClass` of the package `packageName` creatable from the kernel's
  // menus (PluginRegisterClass) and registers its help keyword. True when registered.
  virtual bool RegisterWindowClass(const std::string& packageName, const GUID& pluginGuid,
                                   const TPluginWindowClass* windowClass) = 0;
  // Slots 6 and 7. No meaning is defined; the shell answers 0.
  virtual int32_t Reserved6() = 0;
  virtual int32_t Reserved7() = 0;
  // Slot 8. Executes `verb` on every plug-in window (1 start run, 2 stop run, 4 start-up done).
  // True when executed.
  virtual bool ExecuteVerb(int32_t verb) = 0;

protected:
  ~ICVMainProgram() = default;
};
