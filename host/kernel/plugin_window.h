// TPluginWindow: the base class of every plug-in window, and its option set.
//
// A plug-in window is a top-level window owned by the main window (its Qt parent, so it stays
// above the main window and is destroyed with it). It talks to other windows only through its
// ports: in-ports are message queues (TMessageQueue), out-ports are message ports
// (TMessagePort). The project manager (project_manager.h) creates windows from their registered
// classes (window_classes.h), wires their ports, stores them with the project and recreates
// them.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "host/kernel/core/Cvkernelcore.h"
#include "host/kernel/core/window_options.h"
#include "host/kernel/cv32krnl_export.h"

class QAction;
class QMenuBar;
class TPluginWindowClass;

namespace Cv_tree {
class TRegistryTree;
}

// Help commands of InvokeHelp.
inline constexpr unsigned short kHelpContext = 1;
inline constexpr unsigned short kHelpContents = 3;
inline constexpr unsigned short kHelpPartialKey = 261;

// Run verbs of ExecuteVerb.
inline constexpr int kVerbStartRun = 1;
inline constexpr int kVerbStopRun = 2;
inline constexpr int kVerbStartupDone = 4;

class CV32KRNL_EXPORT TPluginWindow : public QWidget {
  Q_OBJECT

public:
  // A top-level window owned by `owner` (normally the main window; may be null). Installs the
  // kernel's idle dispatch of messages (InstallMessageDispatch) when that has not happened yet.
  explicit TPluginWindow(QWidget* owner);
  // Leaves the project manager and the View and Window menus, then tells the main window that
  // the window is gone (SetWindowGoneHandler). The derived class's ports are already destroyed
  // here, which disconnects them.
  ~TPluginWindow() override;

  TPluginWindow(const TPluginWindow&) = delete;
  TPluginWindow& operator=(const TPluginWindow&) = delete;

  // ---- Virtual operations, in slot order ----------------------------------------------------

  // Number of in-ports; the base window has none (0).
  virtual int GetInportCount();
  // In-port `index` (0 ≤ index < GetInportCount()). The base window reports any index through
  // MMgrNoSuchPort and answers null; so should an override for an index it lacks.
  virtual TMessageQueue* GetInports(int index);
  // Number of out-ports; the base window has none (0).
  virtual int GetOutportCount();
  // Out-port `index`, as GetInports.
  virtual TMessagePort* GetOutports(int index);
  // Shows the hint of a menu item: its status tip in the status bar of the owner when the owner
  // is a main window with one. A null item clears the hint.
  virtual void DoHint(QAction* menuItem);
  // Runs a help command for the window: kHelpContext shows help context `helpData`
  // (DoHelpContext), kHelpContents the contents (DoHelpContents), kHelpPartialKey the index.
  // True when the command was handled.
  virtual bool InvokeHelp(unsigned short command, int helpData);
  // Sets the options (bits above kPluginWindowOptionMask are dropped). pwoDialog makes the
  // window free itself on closing and, while it is hidden, application-modal.
  virtual void SetOptions(TPluginWindowOptions options);
  virtual TPluginWindowOptions GetOptions();
  // Stores the window's own settings in `tree` below the key `path` (the project manager gives
  // each window a key of its own). The project manager itself stores the window's class,
  // caption, layout, options and connections, so the base version stores nothing; overrides
  // write their values and call it.
  virtual void SaveState(Cv_tree::TRegistryTree& tree, const std::string& path);
  // Writes the state of a window that has none stored yet (a window added to a project, or a
  // project written before the window stored anything). The base version calls SaveState.
  virtual void CreateState(Cv_tree::TRegistryTree& tree, const std::string& path);
  // Reads back what SaveState stored; missing or damaged values must give defaults. The base
  // version reads nothing; overrides call it first.
  virtual void RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path);
  // Adds the window's own menus to the main menu, and takes them away again. The base window
  // has no menus. The project manager merges when it creates a window and unmerges before it
  // closes one; so does the shell.
  virtual void MergeMenu(QMenuBar* mainMenu);
  virtual void UnmergeMenu(QMenuBar* mainMenu);
  // Called once the window's project is complete (all windows created and wired, their state
  // restored): Setup first on every window, then Start on every window. Base: nothing.
  virtual void Setup();
  virtual void Start();
  // Shows help context `context`; with pwoClassHelp the page of the class's keyword instead.
  virtual void DoHelpContext(int context);
  // Shows the help contents.
  virtual void DoHelpContents();
  // Run verbs: kVerbStartRun, kVerbStopRun, kVerbStartupDone. Base: nothing.
  virtual void ExecuteVerb(int verb);
  // Handler of the window's in-ports (bind it with TMessageQueue::SetHandler(this,
  // &TPluginWindow::MsgHandler)). It receives one reference and must release it exactly once;
  // the base version only releases it.
  virtual void MsgHandler(const TKFMessage* msg);

  // ---- Non-virtual operations ---------------------------------------------------------------

  // Whether the window is shown (also when minimised).
  bool GetVisible() const;
  // The help context F1 passes to InvokeHelp (0: none).
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int context) { FHelpContext = context; }

  // The registered class the window was created from (TPluginWindowClass::CreateWindow): its
  // name, plug-in GUID and package name. Empty for a window created otherwise; such a window is
  // not stored with a project.
  const std::string& ClassName() const { return FClassName; }
  const GUID& PluginGUID() const { return FPluginGuid; }
  const std::string& PackageName() const { return FPackageName; }

  // ---- Class operations ---------------------------------------------------------------------

  // Registers `windowClass` of the package `packageName` (a file name or a path; may be empty)
  // under the plug-in `pluginGuid`, so that the kernel's menus and projects can create its
  // windows. The registry keeps a copy; a class of the same name registered before is replaced.
  // False (nothing registered) for a null class or one without a name or factory.
  static bool PluginRegisterClass(const std::string& packageName, const GUID& pluginGuid,
                                  const TPluginWindowClass* windowClass);
  // The main program interface every window sees (the module manager's). No reference is
  // taken: the main program outlives all windows.
  static void SetMainProgram(ICVMainProgram* mainProgram);
  static ICVMainProgram* GetMainProgram();
  // The help keyword of a class: "<package>/<class name>", the package being the file name of
  // the registered package name without folder and extension ("cvmcpic/TMCPicMainWindow");
  // just the class name when the package name is empty. Accepts the class a plug-in registered
  // or the registry's copy; an unregistered class gives its bare class name, null "".
  static std::string GetPluginClassPath(const TPluginWindowClass* windowClass);

  // Called when a plug-in window goes away (from its destructor), with the window; only its
  // address may be used. The shell installs the handler that removes the window from the
  // project manager and the menus (the kernel already did both). Answers the previous one.
  using TWindowGoneHandler = std::function<void(TPluginWindow* window)>;
  static TWindowGoneHandler SetWindowGoneHandler(TWindowGoneHandler handler);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class TPluginWindowClass;

  TPluginWindowOptions FOptions;
  int FHelpContext = 0;
  std::string FClassName;
  GUID FPluginGuid;
  std::string FPackageName;
};
