// TMainForm: the main window of cv32 and the shell's run-time state — start-up after the
// command line, the menus and actions of the main window, the deferred second start-up
// phase, keyboard window cycling and the orderly shutdown.
//
// The module manager (FModuleMgr) is created in InitializeMainWindow and loads the plug-in
// packages there; calls to it are guarded because a window whose creation stopped early has
// none. Project documents are in projects.cpp, their toolkit-free parts in project_files.h.
//
// Component names (objectName and accessible description) are the design's: the actions
// FileNewAction … HelpAboutAction, and for the menus and items without design names
// "FileMenu", "EditMenu", "ViewMenu", "WindowMenu", "DebugMenu", "HelpMenu", "ReopenMenu",
// "InternetMenu" and the items named below. User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/shell_texts.h"
#include "shell/window_cycling.h"

class QAction;
class QMenu;
class QSessionManager;
class TPluginWindow;
namespace Cv_tree {
class TRegistryTree;
}

namespace Shell {

class TSplashScreen;
// The module manager; TMainForm owns it.
class TModuleMgr;

inline constexpr int kMainFormHelpContext = 110000;
// The items of File > "&Reopen": the first entries of the recent-projects list.
inline constexpr int kReopenEntries = 5;
// The help commands of the application's help handler.
inline constexpr unsigned short kHelpCommandContext = 1;
inline constexpr unsigned short kHelpCommandQuit = 2;
inline constexpr unsigned short kHelpCommandContents = 3;
inline constexpr unsigned short kHelpCommandHelpOnHelp = 4;
inline constexpr unsigned short kHelpCommandPartialKey = 261;

// What start-up does after CompleteStartup.
enum class TCompleteStartupResult { Continue, Quit };

// The application's help handler: 1 the help context `data`, 3 the contents, 4 the page on
// using help, 261 the index; when the viewer reports failure, the fallback help
// (Htmlhelpapi::DesperateHelp). Every other command counts as done. Returns true.
bool ApplicationHelp(unsigned short command, intptr_t data);

// The main title: the machine-wide "Desktop\MainTitle", default "Corvane for Windows".
std::string MainTitle();

// The new-project dialog is offered: "Desktop\DisableOpenDlg" is 0 (default) in both the
// user's and the machine-wide settings.
bool NewProjectDialogEnabled();

// Builds the main window for `commandLine`, shows it and runs the application's event loop;
// returns main's exit code. When the user declines to go on after a plug-in package failed to
// load, returns 0 without showing the window or saving anything. The application object
// must exist.
int RunMainWindow(const TCommandLine& commandLine);

class TMainForm : public QMainWindow {
public:
  // Builds the window and its menus, then runs main window creation: the splash screen, the
  // help file and InitializeMainWindow. An exception there (such as a splash module without
  // "TSplashForm") is shown as an unhandled exception and the remaining steps do not run.
  explicit TMainForm(const TCommandLine& commandLine, QWidget* parent = nullptr);
  ~TMainForm() override;

  // True when the user answered "No" to going on after a plug-in package failed to load.
  // Start-up stopped there: the window is half built, must not be shown, and saves nothing
  // when it is destroyed. The caller ends the program (exit code 0).
  bool LoadDeclined() const { return FLoadDeclined; }

  // ---- Run-time state, in the design's order ----------------------------------------------
  std::unique_ptr<Cv_tree::TRegistryTree> ProjectTree;
  std::string FProjectFileName;
  std::string FTemplateFileName;
  std::string FTemplateLongName;
  std::string FTemplateShortName;
  std::string FTemplateIcon;
  bool FReadOnly = false;
  bool FKeyboardHook = false;  // the window-cycling filter is installed on the application
  std::string FCmdLineProjectFile;
  bool FFromTemplate = false;
  bool FFirstShow = false;
  bool FProjectOpen = false;
  uint32_t FSplashStartTime = 0;
  // The module manager, a child of this window; created in InitializeMainWindow.
  TModuleMgr* FModuleMgr = nullptr;
  // NoSave as the command line left it ("-NOSAVE"): closing a project returns to it, and a
  // template's NoSave adds to it.
  bool FCommandLineNoSave = false;

  // True while a command of this window runs (a project operation or a Run command); one
  // that shows a dialog or lets events through must not have a second started inside it.
  bool CommandRunning() const { return FCommandDepth > 0; }
  // Called once the second start-up phase has finished and the program goes on running
  // (not when the user quit a start-up dialog).
  void SetStartupCompleteHandler(std::function<void()> handler) { FStartupComplete = std::move(handler); }

  // The last part of main window creation: settings and layout, kernel dispatch, menus, the
  // project manager, the module manager and its packages, help and the keyboard hook.
  void InitializeMainWindow();
  // The second start-up phase, run once after the first showing: start-up dialogs, project
  // choice, tips, then run verb 4 to every plug-in window. Quit when the user quit a
  // start-up dialog; the caller then ends the program with exit code 0 and saves nothing.
  TCompleteStartupResult CompleteStartup();
  // ExecuteVerb(verb) on every plug-in window owned by this window, in child order.
  void ExecuteVerbAll(int verb);
  // The plug-in windows owned by this window, in child order.
  std::vector<TPluginWindow*> PluginWindows() const;

  // ---- Project documents (projects.cpp) ---------------------------------------------------
  // Every message goes through the dialog seam. None of these throws.

  // File New: CloseProject, then the new-project dialog (unless "DisableOpenDlg") and its
  // choice, or a new empty project.
  void NewProject();
  // File Open: CloseProject, the open dialog, then OpenProject with the choice.
  void OpenProjectDialog();
  // Opens `fileName` (path macros expanded) into a fresh project; on failure shows the load
  // message and "Failed to open project ..." and leaves no project open. A template file keeps
  // its description as the one Save As Template writes. True on success.
  bool OpenProject(const std::string& fileName, bool readOnly);
  // Applies a template file to the project tree and restores the project from it; silent on
  // failure. The project stays untitled.
  void ApplyTemplate(const std::string& fileName);
  // A fresh tree, no file names, project open, configuration not modified.
  void NewEmptyProject();
  // Save in place when the in-place rule allows, else as SaveProjectFileAs. True when saved.
  bool SaveProjectFile();
  // Asks a name (save dialog) and writes the project there. True when saved.
  bool SaveProjectFileAs();
  // Asks a name (template filter) and writes the project as a template. True when saved.
  bool SaveAsTemplate();
  // The in-place rule for the current project.
  bool CanSaveProjectInPlace() const;
  // Saves or asks as the project's state requires, then closes it. False when closing was
  // refused (Cancel, or a save that failed).
  bool CloseProject();
  // Caption, application title and the enabled state of "Save &As..." and "&Close".
  void UpdateTitle();
  // Fills the "&Reopen" entries from "ProjectsMRU" (done when the submenu opens).
  void UpdateReopenMenu();
  // Chooses "&Reopen" entry `index`.
  void ReopenClick(int index);

  // ---- Main window commands ----------------------------------------------------------------
  // Verb 1 or 2 to every plug-in window in child order; then the Run actions and the menu
  // manager's running flag follow (other verbs change neither).
  void RunVerb(int verb);
  // "Mem Stat": the text window with the allocation counters.
  void MemStatClick();
  // "Fix Template": the template description editor on the project tree. On OK the project's
  // configuration counts as modified, and the description becomes the one Save As Template
  // writes.
  void FixTemplateClick();

  // The close request (File Exit, close box, log-off): true when the window may close.
  bool CloseQuery();
  // The session manager's log-off query: runs the close request; on consent the window is
  // closed (saving as on File Exit) and true is answered.
  bool QueryEndSession();

  // Brings the next (or previous) window of the cycling table to the front.
  void CycleWindows(bool backwards);

  // Runs the welcome dialog's "Look in the online help" and Help > Contents.
  void HelpContents();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void customEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateActionsAndMenus();
  void RunMainWindowCreation();
  void FillInternetMenu();
  void ShowDebugItems(bool debug);
  void ViewMenuPopup();
  void ProjectManagerItemClick();
public:
  void MeasurementSetupClick();
  void PurgeWSClick();

private:
  // Writes the project to `fileName` as project or template; on success takes the new name.
  bool WriteProject(const std::string& fileName, bool asTemplate);
  // Asks a file name through the save dialog; false when cancelled.
  bool AskSaveName(const char* filter, const char* defaultExt, std::string& fileName);
  // The part of OpenProject that restores the loaded tree: menus, plug-in states, project
  // manager layout, windows.
  void RestoreProjectFromTree();
  void ResetProjectTree();
  void AddToRecentLists(const std::string& fileName);
  void ShowLoadFailure(const std::string& text, int32_t helpContext);
  void TipOfTheDayClick();
  void AboutClick();
  void FormClose();
  void InstallKeyboardHook();
  void RemoveKeyboardHook();
  QAction* NewAction(const TMenuText& text);
  QMenu* NewMenu(const TMenuText& text, QWidget* parent);

  // Counts the commands running for the lifetime of a TCommandScope.
  class TCommandScope {
  public:
    explicit TCommandScope(TMainForm& form) : FForm(form) { ++FForm.FCommandDepth; }
    ~TCommandScope() { --FForm.FCommandDepth; }
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;

  private:
    TMainForm& FForm;
  };

  std::unique_ptr<TSplashScreen> FSplash;
  int FCommandDepth = 0;
  std::function<void()> FStartupComplete;
  TWindowCycler FCycler;
  QPointer<QWidget> FProjectManager;
  bool FClosed = false;
  bool FLoadDeclined = false;

  QMenu* FFileMenu = nullptr;
  QMenu* FEditMenu = nullptr;
  QMenu* FViewMenu = nullptr;
  QMenu* FWindowMenu = nullptr;
  QMenu* FDebugMenu = nullptr;
  QMenu* FHelpMenu = nullptr;
  QMenu* FReopenMenu = nullptr;
  QMenu* FInternetMenu = nullptr;
  QAction* FSaveAsTemplateItem = nullptr;
  QAction* FProjectManagerItem = nullptr;
  QAction* FModuleManagerItem = nullptr;
  QAction* FFileCloseAction = nullptr;
  QAction* FFileSaveAsAction = nullptr;
  QAction* FHelpContentsAction = nullptr;
  QAction* FRunStartAction = nullptr;
  QAction* FRunStopAction = nullptr;
};

}  // namespace Shell
