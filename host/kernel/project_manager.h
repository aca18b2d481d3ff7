// TProjectManager: the plug-in windows of the open project, their wiring, and their storage in
// the project tree.
//
// The shell creates the single object ProjectManager (a window, objectName "ProjectManager",
// caption "Project Manager") owned by the main window and tells it the main window, which then
// owns every plug-in window the manager creates.
//
// The project's windows, wiring and storage are a TProjectModel (host/kernel/core/project_model.h,
// which also gives the storage layout); this window is its view and implements what the model
// needs of the windows.
//
// The window lists the project's windows with their ports and connections (WindowTree), the
// in-ports a selected out-port can feed, checked when connected (TargetList), and the buttons
// ConnectBtn, DisconnectBtn and CloseWindowBtn.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/kernel/core/kernel_texts.h"
#include "host/kernel/cv32krnl_export.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class TPluginWindow;
class TProjectModel;

namespace Cv_tree {
class TRegistryTree;
}

class CV32KRNL_EXPORT TProjectManager : public QWidget {
public:
  // A top-level window owned by `owner`; becomes ProjectManager when there is none yet.
  explicit TProjectManager(QWidget* owner);
  // Clears ProjectManager when it is this one. The windows are the main window's and stay.
  ~TProjectManager() override;

  TProjectManager(const TProjectManager&) = delete;
  TProjectManager& operator=(const TProjectManager&) = delete;

  // The owner of the windows the manager creates (may be null).
  void SetMainWindow(QWidget* mainWindow);
  QWidget* MainWindow() const;

  // ---- Projects -----------------------------------------------------------------------------

  // Replaces the keys "Windows" and "Wiring" below `path` with the project's windows and
  // connections (layout in project_model.h), each window's own SaveState writing below its
  // "State" key.
  void SaveProject(Cv_tree::TRegistryTree& tree, const std::string& path);
  // Replaces the project's windows with those stored below `path`: closes the current ones,
  // creates each stored window (owned by the main window, hidden), restores caption, options and
  // layout, connects the stored wiring, lets each window restore its state (RestoreState; for a
  // window without a "State" key CreateState), shows the windows stored as visible, and ends
  // with Setup of every window, then Start of every window. A class that cannot be created is
  // reported in one message box through the dialog seam (texts above) and kept as a
  // placeholder (TProjectModel::Restore). Damaged values never throw: they give defaults or are
  // skipped.
  void RestoreProject(Cv_tree::TRegistryTree& tree, const std::string& path);
  // Closes every window of the project (UnmergeMenu, then destroyed) and forgets placeholders.
  void CloseProject();
  // Forgets `window` (no-op for a window the project does not hold). Called by the kernel when a
  // window goes away, and by the shell.
  void RemoveWindow(TPluginWindow* window);

  // ---- Windows ------------------------------------------------------------------------------

  // Adds a new window of the registered class `className`, as the View menu does: an existing
  // window of the class with pwoSingleInstance is brought to the front and answered instead;
  // otherwise the window is created, merged into the main menu, wired by kind to the project
  // (unless pwoNoDefaultWiring), set up, started, told kVerbStartRun while the menu manager's
  // running flag is set, and shown (application-modal with pwoDialog). Marks the configuration
  // modified. Null when the class is unknown or its factory fails (then nothing changes).
  TPluginWindow* AddWindow(const std::string& className);
  // Adds a window created elsewhere, wired by kind like a new one (no Setup/Start, not shown).
  // False when it is null or already in the project.
  bool AdoptWindow(TPluginWindow* window);
  // Unmerges and destroys a window of the project. Not from inside that window's own code; a
  // window closes itself with close() and pwoDialog, or deleteLater().
  void CloseWindow(TPluginWindow* window);
  // The project's windows in project order (placeholders excluded).
  std::vector<TPluginWindow*> Windows() const;
  // Class names of the placeholders, in project order.
  std::vector<std::string> MissingClasses() const;

  // ---- Wiring -------------------------------------------------------------------------------

  // Connects out-port `outIndex` of `from` to in-port `inIndex` of `to` (both of the project).
  // False when a window or port does not exist or the connection exists already.
  bool Connect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex);
  // Removes that connection; false when it does not exist.
  bool Disconnect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex);
  bool IsConnected(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) const;

  // Rebuilds the lists now. They are also rebuilt on showing, and shortly after every change
  // made through the manager.
  void Refresh();

protected:
  void showEvent(QShowEvent* event) override;

private:
  class TWindows;

  // Follows `window` so that the model forgets it when it is destroyed.
  void Track(TPluginWindow* window);
  void ScheduleRefresh();
  void FillTargets();
  void OnTargetChanged(QListWidgetItem* item);
  void SelectedOutPort(TPluginWindow*& window, int& index) const;
  void SelectedTarget(TPluginWindow*& window, int& index) const;
  void ConnectSelected(bool connect);
  void CloseSelected();

  QPointer<QWidget> FMainWindow;
  std::unique_ptr<TWindows> FWindows;
  std::unique_ptr<TProjectModel> FModel;
  bool FRefreshScheduled = false;
  bool FFilling = false;

  QTreeWidget* FWindowTree = nullptr;
  QListWidget* FTargetList = nullptr;
  QPushButton* FConnectBtn = nullptr;
  QPushButton* FDisconnectBtn = nullptr;
  QPushButton* FCloseWindowBtn = nullptr;
};

// The single project manager, created by the shell; null before and after.
extern CV32KRNL_EXPORT TProjectManager* ProjectManager;
