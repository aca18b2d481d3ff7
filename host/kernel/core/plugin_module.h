// TCVPluginModule: the plug-in object a package derives its module from.
//
// It implements ICVPlugin with the behaviour every plug-in inherits: its identity (the GUID
// given to the constructor), the interface version kCVPluginInterfaceVersion, defaults for the
// state operations, and the package side of "RegisterParent", which obtains and keeps the main
// program's ICVMainProgram and registers the plug-in and its window classes.
//
// Lifetime: reference counted (not atomic: user-interface thread only). A new module holds one
// reference owned by its creator — normally the package's global module variable, released by
// the package's finalisation. Every interface handed out carries a reference of its own. The
// module frees itself when the last reference goes; never delete it (the destructor is
// protected).
#pragma once

#include "host/kernel/core/cvkernelcore_export.h"
#include "host/kernel/core/guid.h"
#include "host/kernel/core/interfaces.h"

#include <cstdint>
#include <span>
#include <string>

class CVKERNELCORE_EXPORT TCVPluginModule : public ICVPlugin {
public:
  explicit TCVPluginModule(const GUID& pluginGuid) noexcept;

  // IUnknown. QueryInterface answers this object for IID_IUnknown and IID_ICVPlugin, E_POINTER
  // for a null `object` and E_NOINTERFACE (with *object null) for anything else; derived modules
  // offering more interfaces override it and call this version last.
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ICVPlugin, declared in the order of the module's own virtual operations.
  // Default: stores nothing; true.
  bool SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // Default: reads nothing; true.
  bool RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) override;
  // Default: nothing to reset; true.
  bool RestoreDefaults() override;
  // kCVPluginInterfaceVersion (0x10000).
  uint32_t GetInterfaceVersion() override;
  // Default: no plug-in data; copies nothing and answers 0.
  int32_t GetPluginData(void* buffer, int32_t size) override;
  // The GUID given to the constructor.
  GUID GetPluginGUID() override;
  // Default: 0.
  int32_t GetStatus() override;
  // Default: stores nothing; true.
  bool SaveAppState() override;

  // The package side of the export "RegisterParent", in this order: (1) *plugin receives this
  // module's ICVPlugin with one reference (when `plugin` is not null); (2) `mainProgram` is
  // asked for IID_ICVMainProgram — on failure (or a null `mainProgram`) the answer is E_FAIL and
  // nothing else happens; (3) the interface is kept (replacing one kept before); (4)
  // RegisterPlugin(GetPluginGUID(), this); (5) RegisterWindowClass(packageName, GetPluginGUID(),
  // class) for each of `windowClasses` in order; (6) S_OK. A refused plug-in (RegisterPlugin
  // false) still registers its classes, as the main program expects.
  HRESULT RegisterParent(const std::string& packageName, IUnknown* mainProgram, ICVPlugin** plugin,
                         std::span<const TPluginWindowClass* const> windowClasses);

  // The main program interface kept by RegisterParent, or null before. No reference is added.
  ICVMainProgram* MainProgram() const noexcept { return FMainProgram; }

  // Takes `mainProgram` out of every live module that keeps it, without releasing it: the main
  // program calls this as it is destroyed, so that no module later releases or calls a main
  // program that is gone (a module outlives its main program when its package stays loaded).
  static void ForgetMainProgram(const ICVMainProgram* mainProgram) noexcept;

  // The current reference count (diagnostics and tests).
  uint32_t RefCount() const noexcept { return FRefCount; }

protected:
  // Releases the kept main program interface.
  virtual ~TCVPluginModule();

private:
  GUID FGuid;
  uint32_t FRefCount = 1;
  ICVMainProgram* FMainProgram = nullptr;
};
