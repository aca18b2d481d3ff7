// TMenuManager: the plug-in entries of the main window's View and Window menus.
//
// The shell hands the single object MenuManager its owner form, its View and Window menus and
// the main menu bar. The manager then appends, below the shell's own View entries:
//
//   ─────────
//   one submenu per plug-in package (titled with the package's file name, "cvmcpic"), holding one
//     entry per registered window class that adds a new window of that class to the project;
//     classes registered without a package name get their entries directly in the View menu;
//   ─────────
//   one checkable entry per window of the project (its caption), checked while the window is
//     shown; choosing it hides or shows the window.
//
// and to the Window menu one entry per shown window of the project; choosing it brings the
// window to the front. Windows with pwoDialog or pwoNoMenuEntry get no entries.
//
// The manager only ever removes the actions it added. The windows listed are the project
// manager's (ProjectManager) or, without one, the plug-in windows owned by the owner form.
// Opening either menu updates it (UpdateViewMenu, UpdateWindowMenu).
//
// User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "host/kernel/cv32krnl_export.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TPluginWindow;

namespace Cv_tree {
class TRegistryTree;
}

class CV32KRNL_EXPORT TMenuManager {
public:
  TMenuManager();
  // Leaves the menus as they are: at process exit they may already be gone.
  ~TMenuManager();

  TMenuManager(const TMenuManager&) = delete;
  TMenuManager& operator=(const TMenuManager&) = delete;

  // The owner form (the main window): the owner of windows the View menu adds when there is no
  // project manager.
  void SetOwner(QWidget* owner);
  QWidget* Owner() const;
  // The View menu. Assigning another menu removes the entries added to the previous one.
  void SetViewMenu(QMenu* menu);
  QMenu* ViewMenu() const;
  // The Window menu, likewise.
  void SetWindowMenu(QMenu* menu);
  QMenu* WindowMenu() const;
  // Set while a run is going on (the shell's Start Run); a window added during a run receives
  // kVerbStartRun after its Start.
  void SetRunning(bool running) { FRunning = running; }
  bool GetRunning() const { return FRunning; }

  // The main menu bar, which windows merge their menus into.
  void SetMainMenu(QMenuBar* mainMenu);
  QMenuBar* MainMenu() const;

  // Rebuilds both menus for a project being opened. Nothing is read from `tree`: the entries
  // follow the registered classes and the project manager's windows.
  void BuildMenus(Cv_tree::TRegistryTree& tree, const std::string& path);
  // Removes every entry the manager added to both menus.
  void ClearMenus();
  // Brings the View menu up to date: the class submenus when classes were registered or removed
  // since, and the window entries (captions, check marks, windows added or gone).
  void UpdateViewMenu();
  // Rebuilds the Window menu's entries from the shown windows.
  void UpdateWindowMenu();
  // Remove the window's entry, if any.
  void RemoveFromViewMenu(TPluginWindow* window);
  void RemoveFromWindowMenu(TPluginWindow* window);

  // Adds a window of the registered class `className` as the View menu's class entries do:
  // through the project manager when there is one, else owned by the owner form and shown.
  // Answers the window (an existing one for a pwoSingleInstance class), null when the class
  // is unknown or its window cannot be created.
  TPluginWindow* AddWindowOfClass(const std::string& className);

private:
  struct TWindowEntry {
    QPointer<TPluginWindow> Window;
    QPointer<QAction> Action;
  };

  std::vector<TPluginWindow*> ListedWindows() const;
  void ClearViewMenu();
  void ClearWindowMenu();
  void BuildClassEntries();
  void RemoveEntry(std::vector<TWindowEntry>& entries, TPluginWindow* window);

  QPointer<QWidget> FOwner;
  QPointer<QMenu> FViewMenu;
  QPointer<QMenu> FWindowMenu;
  QPointer<QMenuBar> FMainMenu;
  bool FRunning = false;

  // What the class part added to the View menu (a separator, the package submenus, class
  // entries placed directly), and the separator in front of the window entries.
  std::vector<QPointer<QObject>> FClassActions;
  QPointer<QAction> FWindowSeparator;
  uint64_t FClassGeneration = 0;
  bool FClassesBuilt = false;
  std::vector<TWindowEntry> FViewEntries;
  std::vector<TWindowEntry> FWindowEntries;
};

// The single menu manager; exists from the library's load to the process's end.
extern CV32KRNL_EXPORT TMenuManager* const MenuManager;
