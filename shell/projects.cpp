// Project documents and the main window's commands: TMainForm members declared in
// main_form.h. The decisions and the file work are in project_files.cpp and
// recent_documents.cpp; this file shows their results and drives the kernel's managers.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "shell/alloc_stats.h"
#include "shell/dialogs.h"
#include "shell/install.h"
#include "shell/main_form.h"
#include "shell/module_manager.h"
#include "shell/project_files.h"
#include "shell/recent_documents.h"
#include "shell/templates.h"
#include "util/Utils.h"

namespace Shell {
namespace {

constexpr const char* kProjectMimeType = Install::kConfigMimeType;

// The busy cursor for the lifetime of the object.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

std::string FirstRecentProject() {
  std::vector<std::string> list;
  Utils::ReadHistoryList(kProjectsMRU, list);
  return list.empty() ? std::string() : list.front();
}

}  // namespace

bool NewProjectDialogEnabled() {
  return Utils::GetUserRegistryInteger("Desktop", "DisableOpenDlg", 0) == 0 &&
         Utils::GetAppRegistryInteger("Desktop", "DisableOpenDlg", 0) == 0;
}

// ---- Tree and title -------------------------------------------------------------------------

void TMainForm::ResetProjectTree() {
  ProjectTree = std::make_unique<Cv_tree::TRegistryTree>();
  ProjectTree->CreateKey("/Root/Template");
  ProjectTree->CreateKey(kConfigRoot);
}

void TMainForm::UpdateTitle() {
  const std::string title = MainTitle();
  setWindowTitle(QString::fromStdString(ProjectCaption(title, FProjectOpen, FProjectFileName, FTemplateFileName)));
  QApplication::setApplicationName(QString::fromStdString(title));
  FFileSaveAsAction->setEnabled(FProjectOpen);
  FFileCloseAction->setEnabled(FProjectOpen);
  if (FProjectManager) FProjectManager->setWindowTitle(ProjectManagerTexts::kCaption);
}

void TMainForm::ShowLoadFailure(const std::string& text, int32_t helpContext) {
  Utils::MessageDlg(text, Utils::mtError, {Utils::mbOK, Utils::mbHelp}, helpContext);
}

void TMainForm::AddToRecentLists(const std::string& fileName) {
  Utils::AddToHistoryList(kProjectsMRU, fileName);
  // The desktop's list is a convenience: when it cannot be updated the project is still
  // open or saved, so this is only logged.
  const TRecentResult recent = AddToRecentDocuments(fileName, kProjectMimeType);
  if (!recent.Ok)
    std::fprintf(stderr, "cv32: the recently used documents were not updated: %s\n", recent.Error.c_str());
}

// ---- New, open, apply -----------------------------------------------------------------------

void TMainForm::NewEmptyProject() {
  ResetProjectTree();
  FProjectFileName.clear();
  FTemplateFileName.clear();
  FFromTemplate = false;
  FProjectOpen = true;
  Utils::GlobalState->SetConfigModified(false);
  UpdateTitle();
}

void TMainForm::NewProject() {
  const TCommandScope command(*this);
  if (!CloseProject()) return;
  if (!NewProjectDialogEnabled()) {
    NewEmptyProject();
    return;
  }
  const std::string previous = FirstRecentProject();
  int code = kNewProjectOpen;
  if (!ExecuteNewProjectDlg(this, MainTitle(), previous, code)) return;
  switch (code) {
    case kNewProjectTemplate: {
      const std::string templateFile = SelectTemplate(this);
      if (!templateFile.empty()) ApplyTemplate(templateFile);
      break;
    }
    case kNewProjectOpen: OpenProjectDialog(); break;
    case kNewProjectEmpty: NewEmptyProject(); break;
    case kNewProjectOpenPrevious:
      if (!previous.empty()) OpenProject(previous, false);
      break;
    default: break;  // the wizard does nothing
  }
}

void TMainForm::OpenProjectDialog() {
  const TCommandScope command(*this);
  if (!CloseProject()) return;
  std::string fileName = FirstRecentProject();
  bool readOnly = false;
  if (Utils::OpenFileDialog(this, kOpenFilter, kProjectExt, fileName, readOnly)) OpenProject(fileName, readOnly);
}

void TMainForm::RestoreProjectFromTree() {
  FRunStartAction->setEnabled(true);
  FRunStopAction->setEnabled(false);
  MenuManager->BuildMenus(*ProjectTree, kConfigRoot);
  if (FModuleMgr) FModuleMgr->RestorePluginStates(*ProjectTree);
  if (FProjectManager && Utils::RestoreFormFromRegistry(FProjectManager, kProjMgrLayoutKey, ""))
    FProjectManager->show();
  if (ProjectManager != nullptr) ProjectManager->RestoreProject(*ProjectTree, kConfigRoot);
}

bool TMainForm::OpenProject(const std::string& fileName, bool readOnly) {
  const TCommandScope command(*this);
  // A project opens stopped.
  FRunStartAction->setEnabled(true);
  FRunStopAction->setEnabled(false);
  std::string file = Utils::ExpandPath(fileName);
  // The recent lists and later saves need the full name, whatever the current folder then is.
  if (!file.empty() && file[0] != '/') {
    const std::string cwd = Utils::GetCurrentDir();
    if (!cwd.empty()) file = cwd + "/" + file;
  }
  FReadOnly = readOnly;
  bool opened = false;
  {
    TBusyCursor busy;
    try {
      // Into a tree of its own: a file that fails to load leaves the current one as it was.
      auto tree = std::make_unique<Cv_tree::TRegistryTree>();
      tree->CreateKey("/Root/Template");
      tree->CreateKey(kConfigRoot);
      TLoadFailure failure;
      if (!LoadTreeFile(*tree, kConfigRoot, file, failure)) {
        ShowLoadFailure(failure.Text, failure.HelpContext);
      } else {
        ProjectTree = std::move(tree);
        // A file with a template description is a template: the project gets its name with
        // ".cvc" so that the template itself is never overwritten.
        const std::string key = kTemplateKey;
        if (!ProjectTree->ReadStringDef(key + "/LongName", "").empty()) {
          FProjectFileName = ChangeFileExt(file, ".cvc");
          FFromTemplate = true;
          // The description is dropped from the tree below; held here, Save As Template writes it
          // back instead of an empty one that would take the template off the template list.
          FTemplateLongName = ProjectTree->ReadStringDef(key + "/LongName", "");
          FTemplateShortName = ProjectTree->ReadStringDef(key + "/ShortName", "");
          FTemplateIcon = ProjectTree->ReadStringDef(key + "/Icon", "");
        } else {
          FProjectFileName = file;
          FFromTemplate = false;
        }
        // The template is the base and the project's own values go over it, so that the
        // project file is read again after the template.
        const std::string baseTemplate = ProjectTree->ReadStringDef(kTemplateValue, "");
        bool loaded = true;
        if (!baseTemplate.empty()) {
          ApplyTemplate(baseTemplate);
          loaded = LoadTreeFile(*ProjectTree, kConfigRoot, file, failure);
          if (!loaded) ShowLoadFailure(failure.Text, failure.HelpContext);
        }
        if (loaded) {
          // The project keeps no template description of its own.
          ProjectTree->DeleteKey(kTemplateKey);
          // Menus, plug-in states, the project manager's layout and the windows.
          RestoreProjectFromTree();
          // Open and unchanged, with the project's number base and window layout.
          FProjectOpen = true;
          Utils::GlobalState->SetUseHexAsDefault(ProjectTree->ReadIntegerDef(kUseHexValue, 0) != 0);
          Utils::GlobalState->SetConfigModified(false);
          Cv_tree::RestoreFormFromRegistryTree(*ProjectTree, kDesktopKey, this, "");
          show();
          // A project opened from a template has no file yet to remember.
          if (!FFromTemplate) AddToRecentLists(file);
          opened = true;
        }
      }
    } catch (const std::exception& e) {
      Utils::MessageDlg(e.what(), Utils::mtError, {Utils::mbOK});
    }
  }
  // Every failure above ends in the same closing message.
  if (!opened) Utils::MessageDlg(OpenFailedText(file), Utils::mtError, {Utils::mbOK, Utils::mbHelp}, kHelpOpenFailed);
  UpdateTitle();
  return opened;
}

void TMainForm::ApplyTemplate(const std::string& fileName) {
  const TCommandScope command(*this);
  {
    TBusyCursor busy;
    FTemplateFileName = Utils::ExpandPath(fileName);
    if (!ProjectTree) ResetProjectTree();
    try {
      TLoadFailure failure;
      if (LoadTreeFile(*ProjectTree, kConfigRoot, FTemplateFileName, failure)) {
        RestoreProjectFromTree();
        Utils::GlobalState->SetConfigModified(false);
        Cv_tree::RestoreFormFromRegistryTree(*ProjectTree, kDesktopKey, this, "");
        show();
        FProjectOpen = true;
        const std::string key = kTemplateKey;
        FTemplateLongName = ProjectTree->ReadStringDef(key + "/LongName", "");
        FTemplateShortName = ProjectTree->ReadStringDef(key + "/ShortName", "");
        FTemplateIcon = ProjectTree->ReadStringDef(key + "/Icon", "");
        // "-NOSAVE" on the command line holds for the whole run, whatever a template says.
        Utils::GlobalState->NoSave = FCommandLineNoSave || ProjectTree->ReadIntegerDef(key + "/NoSave", 0) != 0;
      }
    } catch (const std::exception&) {
      // Applying a template fails silently; the project stays as far as it got.
    }
  }
  UpdateTitle();
}

// ---- Saving ---------------------------------------------------------------------------------

bool TMainForm::CanSaveProjectInPlace() const { return CanSaveInPlace(FProjectFileName, FReadOnly, FFromTemplate); }

bool TMainForm::SaveProjectFile() {
  const TCommandScope command(*this);
  // A template saved under its own name stays a template when it is saved again in place:
  // written as a project, it would lose its description and leave the template list.
  if (CanSaveProjectInPlace()) return WriteProject(FProjectFileName, IsTemplateFileName(FProjectFileName));
  return SaveProjectFileAs();
}

bool TMainForm::AskSaveName(const char* filter, const char* defaultExt, std::string& fileName) {
  std::string name = FProjectFileName.empty() ? std::string(kDefaultProjectName) : FProjectFileName;
  std::string dir = Utils::GetUserRegistryString("", kLastSaveDirValue, "");
  if (dir.empty()) dir = DirectoryPart(name);
  if (!Utils::SaveFileDialog(this, filter, defaultExt, name, dir)) return false;
  fileName = name;
  return true;
}

bool TMainForm::SaveProjectFileAs() {
  const TCommandScope command(*this);
  std::string fileName;
  if (!AskSaveName(kSaveFilter, kProjectExt, fileName)) return false;
  return WriteProject(fileName, false);
}

bool TMainForm::SaveAsTemplate() {
  const TCommandScope command(*this);
  std::string fileName;
  if (!AskSaveName(kTemplateSaveFilter, kTemplateExt, fileName)) return false;
  return WriteProject(fileName, true);
}

bool TMainForm::WriteProject(const std::string& fileName, bool asTemplate) {
  if (!ProjectTree) ResetProjectTree();
  TWriteResult result;
  {
    TBusyCursor busy;
    setWindowTitle(QString::fromStdString(MainTitle()));
    // The project's keys are gathered in a copy, which becomes the project tree only once it
    // is on disk: a failed save leaves the project exactly as it was.
    Cv_tree::TRegistryTree tree(*ProjectTree);
    try {
      Cv_tree::SaveFormToRegistryTree(tree, kDesktopKey, this, "");
      if (ProjectManager != nullptr) ProjectManager->SaveProject(tree, kConfigRoot);
      if (FModuleMgr) FModuleMgr->SavePluginStates(tree);
      const std::string key = kTemplateKey;
      if (asTemplate) {
        tree.WriteString(key + "/LongName", FTemplateLongName);
        tree.WriteString(key + "/ShortName", FTemplateShortName);
        tree.WriteString(key + "/Icon", FTemplateIcon);
      } else {
        tree.DeleteKey(key);
      }
      tree.WriteInteger(kUseHexValue, Utils::GlobalState->GetUseHexAsDefault() ? 1 : 0);
      result = WriteTreeFile(tree, kConfigRoot, fileName);
    } catch (const std::exception& e) {
      result.Ok = false;
      result.Message = ErrorSavingText("\"" + fileName + "\"", e.what());
    }
    if (result.Ok) *ProjectTree = std::move(tree);
  }
  if (!result.Ok) {
    UpdateTitle();
    Utils::MessageDlg(result.Message, Utils::mtError, {Utils::mbOK});
    return false;
  }
  Utils::GlobalState->SetLayoutModified(false);
  Utils::GlobalState->SetConfigModified(false);
  if (!asTemplate) AddToRecentLists(fileName);
  Utils::SetUserRegistryString("", kLastSaveDirValue, DirectoryPart(fileName));
  FProjectFileName = fileName;
  FFromTemplate = false;
  UpdateTitle();
  return true;
}

// ---- Closing --------------------------------------------------------------------------------

bool TMainForm::CloseProject() {
  const TCommandScope command(*this);
  try {
    Glstate::TGlobalState& state = *Utils::GlobalState;
    TCloseState closeState;
    closeState.ProjectOpen = FProjectOpen;
    closeState.NoSave = state.NoSave;
    closeState.LayoutModified = state.GetLayoutModified();
    closeState.ConfigModified = state.GetConfigModified();
    closeState.CanSaveInPlace = CanSaveProjectInPlace();
    closeState.AutoSaveLayout = state.AutoSaveLayout;
    closeState.AutoSaveConfig = state.AutoSaveConfig;
    switch (DecideClose(closeState)) {
      case TCloseDecision::Close: break;
      case TCloseDecision::AutoSave:
        if (!SaveProjectFile()) return false;
        break;
      case TCloseDecision::Ask: {
        const int answer = Utils::MessageDlg(SaveChangesQuestion(FProjectFileName), Utils::mtConfirmation,
                                             {Utils::mbYes, Utils::mbNo, Utils::mbCancel, Utils::mbHelp},
                                             kHelpSaveChanges);
        if (answer == Utils::mrYes) {
          if (!SaveProjectFile()) return false;
        } else if (answer != Utils::mrNo) {
          return false;  // Cancel, or the box closed without an answer
        }
        break;
      }
    }

    if (FModuleMgr) FModuleMgr->SavePluginAppStates();
    const bool wasOpen = FProjectOpen;
    if (wasOpen) {
      TBusyCursor busy;
      std::vector<QPointer<TPluginWindow>> windows;
      for (TPluginWindow* window : PluginWindows()) windows.emplace_back(window);
      for (const QPointer<TPluginWindow>& window : windows) {
        if (!window) continue;  // went with a window closed before it
        window->UnmergeMenu(menuBar());
        window->hide();
        MenuManager->RemoveFromViewMenu(window);
        MenuManager->RemoveFromWindowMenu(window);
        delete window.data();
      }
      MenuManager->ClearMenus();
    }
    if (ProjectManager != nullptr) ProjectManager->CloseProject();
    ResetProjectTree();
    FProjectFileName.clear();
    FTemplateFileName.clear();
    FTemplateLongName.clear();
    FTemplateShortName.clear();
    FTemplateIcon.clear();
    FProjectOpen = false;
    FFromTemplate = false;
    FReadOnly = false;
    state.NoSave = FCommandLineNoSave;
    UpdateTitle();
    if (wasOpen) QCoreApplication::processEvents();
    return true;
  } catch (const std::exception& e) {
    Utils::MessageDlg(e.what(), Utils::mtError, {Utils::mbOK});
    return false;
  }
}

// ---- Recent projects ------------------------------------------------------------------------

void TMainForm::UpdateReopenMenu() {
  std::vector<std::string> list;
  Utils::ReadHistoryList(kProjectsMRU, list);
  for (int i = 0; i < kReopenEntries; ++i) {
    QAction* item = FReopenMenu->findChild<QAction*>(QString("ReopenItem%1").arg(i));
    if (item == nullptr) continue;
    const bool present = static_cast<size_t>(i) < list.size();
    if (present) item->setText(QString::fromStdString(ReopenCaption(i, list[static_cast<size_t>(i)])));
    item->setVisible(present);
  }
}

void TMainForm::ReopenClick(int index) {
  const TCommandScope command(*this);
  std::vector<std::string> list;
  Utils::ReadHistoryList(kProjectsMRU, list);
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
  if (!CloseProject()) return;
  OpenProject(list[static_cast<size_t>(index)], false);
}

// ---- Main window commands -------------------------------------------------------------------

void TMainForm::RunVerb(int verb) {
  const TCommandScope command(*this);
  ExecuteVerbAll(verb);
  if (verb == kVerbStartRun) {
    FRunStartAction->setEnabled(false);
    FRunStopAction->setEnabled(true);
    MenuManager->SetRunning(true);
  } else if (verb == kVerbStopRun) {
    FRunStartAction->setEnabled(true);
    FRunStopAction->setEnabled(false);
    MenuManager->SetRunning(false);
  }
}

void TMainForm::MemStatClick() {
  TAllocStats stats;
  const bool counted = GetAllocStats(stats);
  std::vector<std::string> lines = MemStatLines(stats.Blocks, stats.Bytes);
  if (!counted) lines.emplace_back(kAllocationsNotCounted);
  ShowTextWindow(this, lines);
}

void TMainForm::FixTemplateClick() {
  const TCommandScope command(*this);
  if (!ProjectTree) ResetProjectTree();
  if (!ExecuteFixupTemplate(this, *ProjectTree)) return;
  // Save As Template writes the description this window holds over the tree's: holding the
  // edited one keeps the edit from being lost on the way to the template file.
  const std::string key = kTemplateKey;
  FTemplateIcon = ProjectTree->ReadStringDef(key + "/Icon", "");
  FTemplateShortName = ProjectTree->ReadStringDef(key + "/ShortName", "");
  FTemplateLongName = ProjectTree->ReadStringDef(key + "/LongName", "");
  // The description is part of the project now: closing offers to save it, and an autosave
  // writes it, like any other change of the project's configuration.
  Utils::GlobalState->SetConfigModified(true);
}

}  // namespace Shell
