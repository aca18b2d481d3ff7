// TProjectModel: the plug-in windows of the open project, their wiring, and their storage in
// the project tree — without the toolkit. The project manager's window (project_manager.h) is
// its view; the kernel's Qt part implements IProjectWindows for it.
//
// Project storage, below the path given to Save/Restore ("/Root/Config"):
//
//   Windows/                  one key per stored window, in project order
//     Window<id>/             <id>: a decimal number unique in the project, kept across saves
//       Class    string       registered class name ("TMCPicMainWindow")
//       Plugin   string       plug-in GUID in registry form
//       Package  string       package name the class was registered with (information only)
//       Caption  string       window caption
//       Options  integer      option set, bit i for TPluginWindowOption ordinal i
//       Form/                 layout: Left, Top, Width, Height, State, Visible
//                             (SaveFormToRegistryTree)
//       State/                the window's own SaveState/RestoreState key
//   Wiring/                   one key per connection; present (maybe empty) in every saved project
//     Link<n>/                n = 0, 1, ...
//       From     integer      id of the window with the out-port
//       Out      integer      out-port index
//       To       integer      id of the window with the in-port
//       In       integer      in-port index
//
// Windows with pwoNotStored, and windows not created from a registered class, are not stored,
// nor are their connections. A window whose class no loaded plug-in registers (or whose factory
// fails) is kept as a placeholder holding its saved keys, and so are the connections from and to
// it; saving the project writes them back unchanged. A project without a "Wiring" key (written
// by hand) is wired by kind, as if its windows had been added one by one.
//
// Windows are handles here: TPluginWindow is the Qt part's window class, declared but never
// defined in the core. The model only compares them and hands them to IProjectWindows; the
// connections themselves are the windows' ports (TMessagePort, TMessageQueue). A window leaves
// the model through Remove, which its owner calls when the window goes away.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/kernel/core/cvkernelcore_export.h"
#include "host/kernel/core/guid.h"
#include "host/kernel/core/window_options.h"

class TMessagePort;
class TMessageQueue;
class TPluginWindow;

namespace Cv_tree {
class TRegistryTree;
}

// What the model needs of the windows. The kernel's Qt part implements it over TPluginWindow and
// the window-class registry; a window handed in is always one the model holds.
class CVKERNELCORE_EXPORT IProjectWindows {
public:
  // What a project stores of the class a window was created from. An empty ClassName: the
  // window was created otherwise and is not stored.
  struct TClassRecord {
    std::string ClassName;
    GUID PluginGUID;
    std::string PackageName;
  };

  // True when a plug-in class `className` is registered.
  virtual bool HasClass(const std::string& className) = 0;
  // A new window of that class, owned by the main window and not shown; null when the class's
  // factory gives none. Passes on what the factory throws.
  virtual TPluginWindow* CreateWindow(const std::string& className) = 0;

  // The window's ports, as its GetInportCount/GetInports/GetOutportCount/GetOutports.
  virtual int InportCount(TPluginWindow* window) = 0;
  virtual TMessageQueue* Inport(TPluginWindow* window, int index) = 0;
  virtual int OutportCount(TPluginWindow* window) = 0;
  virtual TMessagePort* Outport(TPluginWindow* window, int index) = 0;

  virtual TPluginWindowOptions Options(TPluginWindow* window) = 0;
  virtual void SetOptions(TPluginWindow* window, TPluginWindowOptions options) = 0;
  virtual TClassRecord ClassRecord(TPluginWindow* window) = 0;
  virtual std::string Caption(TPluginWindow* window) = 0;
  virtual void SetCaption(TPluginWindow* window, const std::string& caption) = 0;

  // The window's layout as the values of key `key` (SaveFormToRegistryTree). Restoring hides
  // the window and answers whether it was stored as visible, and whether it had to be moved
  // or resized to lie on the screen.
  struct TRestoredLayout {
    bool Visible = true;
    bool Moved = false;
  };
  virtual void SaveLayout(TPluginWindow* window, Cv_tree::TRegistryTree& tree, const std::string& key) = 0;
  virtual TRestoredLayout RestoreLayout(TPluginWindow* window, Cv_tree::TRegistryTree& tree,
                                        const std::string& key) = 0;
  // The window's own settings below key `key`: its SaveState, RestoreState and CreateState.
  virtual void SaveState(TPluginWindow* window, Cv_tree::TRegistryTree& tree, const std::string& key) = 0;
  virtual void RestoreState(TPluginWindow* window, Cv_tree::TRegistryTree& tree, const std::string& key) = 0;
  virtual void CreateState(TPluginWindow* window, Cv_tree::TRegistryTree& tree, const std::string& key) = 0;

  // The steps of a restored window's life: its menus merged into the main menu, shown, Setup,
  // Start. Any of them may close the window (the model then no longer holds it).
  virtual void MergeMenu(TPluginWindow* window) = 0;
  virtual void Show(TPluginWindow* window) = 0;
  virtual void Setup(TPluginWindow* window) = 0;
  virtual void Start(TPluginWindow* window) = 0;

protected:
  ~IProjectWindows() = default;
};

class CVKERNELCORE_EXPORT TProjectModel {
public:
  // One entry of the project: a window, or (Window null) a placeholder for a stored window
  // that could not be created, with the class it names.
  struct TEntryInfo {
    int32_t Id = 0;
    TPluginWindow* Window = nullptr;
    std::string ClassName;
  };

  // The result of creating a window: null Window with ClassKnown false when no class of that
  // name is registered, with Error the message of what the factory threw (empty when it gave
  // no window without throwing).
  struct TCreated {
    TPluginWindow* Window = nullptr;
    bool ClassKnown = false;
    std::string Error;
  };

  // `windows` must outlive the model.
  explicit TProjectModel(IProjectWindows& windows);
  ~TProjectModel();

  TProjectModel(const TProjectModel&) = delete;
  TProjectModel& operator=(const TProjectModel&) = delete;

  // ---- Windows ------------------------------------------------------------------------------

  // The project's entries in project order.
  std::vector<TEntryInfo> Entries() const;
  // The project's windows in project order (placeholders excluded).
  std::vector<TPluginWindow*> Windows() const;
  // Class names of the placeholders, in project order.
  std::vector<std::string> MissingClasses() const;
  bool Contains(const TPluginWindow* window) const;
  // The id of a window of the project, 0 when it is none.
  int32_t IdOf(const TPluginWindow* window) const;
  // The window of entry `id`; null for a placeholder or an id the project lacks.
  TPluginWindow* WindowOf(int32_t id) const;
  // The first window of class `className` (exact comparison) with pwoSingleInstance, or null.
  TPluginWindow* SingleInstance(const std::string& className) const;

  // Creates a window of class `className` through IProjectWindows; never throws.
  TCreated CreateWindow(const std::string& className);
  // Adds `window` with a new id and wires it by kind (unless it has pwoNoDefaultWiring). False
  // when it is null or already in the project.
  bool Add(TPluginWindow* window);
  // Forgets `window`; false when the project does not hold it. Its ports keep their
  // connections (they go with the window).
  bool Remove(const TPluginWindow* window);
  // Forgets entry `id`, a placeholder's saved keys included; false when there is none.
  bool RemoveEntry(int32_t id);
  // Empties the project (new ids start at 1 again) and hands back its windows in project
  // order, for the caller to close.
  std::vector<TPluginWindow*> Clear();

  // ---- Wiring -------------------------------------------------------------------------------

  // Port `index` of a window, null when the index is outside the window's count (so that a
  // damaged index never reaches MMgrNoSuchPort) or the window is null.
  TMessagePort* OutPort(TPluginWindow* window, int index) const;
  TMessageQueue* InPort(TPluginWindow* window, int index) const;
  // The index of `queue` among the in-ports of `window`, -1 when it is none of them.
  int InPortIndex(TPluginWindow* window, const TMessageQueue* queue) const;

  // Connects out-port `outIndex` of `from` to in-port `inIndex` of `to` (both of the project).
  // False when a window or port does not exist or the connection exists already.
  bool Connect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex);
  // Removes that connection; false when it does not exist.
  bool Disconnect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex);
  bool IsConnected(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) const;

  // ---- Storage ------------------------------------------------------------------------------

  // Replaces the keys "Windows" and "Wiring" below `path` with the project's windows and
  // connections (layout above).
  void Save(Cv_tree::TRegistryTree& tree, const std::string& path);
  // Fills the empty project (Clear first) with the windows stored below `path`: creates each
  // (kept as a placeholder when it cannot be), restores caption, options and layout, merges its
  // menus, connects the stored wiring (or wires by kind without a "Wiring" key), restores each
  // window's state (RestoreState; CreateState without a "State" key), shows the windows stored
  // as visible, then Setup of every window, then Start of every window. Damaged values never
  // throw: they give defaults or are skipped. Answers the report for the user — one line per
  // class that could not be created, then ProjectManagerTexts::kKeptNote — or "" when every
  // window was created.
  std::string Restore(Cv_tree::TRegistryTree& tree, const std::string& path);

private:
  struct TEntry;
  struct TLink {
    int32_t From, Out, To, In;
  };

  TEntry* FindEntry(const TPluginWindow* window) const;
  TEntry* FindEntry(int32_t id) const;
  void WireByKind(TPluginWindow* window);

  IProjectWindows& FWindows;
  std::vector<std::unique_ptr<TEntry>> FEntries;
  // Stored connections from or to a placeholder, written back on saving.
  std::vector<TLink> FParkedLinks;
  int32_t FNextId = 1;
};
