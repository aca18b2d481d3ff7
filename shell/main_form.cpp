#include "shell/main_form.h"

#include <malloc.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "shell/application.h"
#include "shell/module_manager.h"
#include "shell/pack_list.h"
#include "shell/project_files.h"
#include "shell/splash_screen.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"
#include "util/clock.h"

#if CV_HAVE_DIALOGS
#include "shell/dialogs.h"
#endif
#if CV_HAVE_INSTALL
#include "shell/install.h"
#endif

namespace Shell {
namespace {

// Posted to the main window on its first showing; handling it runs CompleteStartup.
const QEvent::Type kCompleteStartupEvent = static_cast<QEvent::Type>(QEvent::User + 2);

uint32_t VirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_F6: return kVkF6;
    default: return 0;
  }
}

// Waits out the splash screen's minimum time while keeping it painted: the clock's wait
// processes events meanwhile.
void WaitPaintingSplash(uint32_t ms) { Utils::Clock().Wait(std::chrono::milliseconds(ms)); }

// The user declined to go on after a plug-in failed to load: the process ends here with exit
// code 0, saving nothing. _Exit rather than exit: the application object and this half-built
// window still live on main's stack, and running the static destructors under them could
// crash on the way out; every registry change is already committed, so nothing is lost.
[[noreturn]] void EndAfterDeclinedLoad() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

bool ApplicationHelp(unsigned short command, intptr_t data) {
  intptr_t result = 0;
  switch (command) {
    case kHelpCommandContext: {
      // Help contexts are 32-bit; anything wider is no context the help knows.
      const auto context = static_cast<int32_t>(std::clamp<intptr_t>(data, INT32_MIN, INT32_MAX));
      result = Htmlhelpapi::HtmlHelpContext(context);
      break;
    }
    case kHelpCommandContents: result = Htmlhelpapi::HtmlHelpShowContents(); break;
    case kHelpCommandHelpOnHelp: result = Htmlhelpapi::HtmlHelpShowHelp(); break;
    case kHelpCommandPartialKey: result = Htmlhelpapi::HtmlHelpShowIndex(); break;
    default: return true;
  }
  if (result == 0) Htmlhelpapi::DesperateHelp();
  return true;
}

std::string MainTitle() { return Utils::GetAppRegistryString("Desktop", "MainTitle", kDefaultMainTitle); }

// ---- Construction --------------------------------------------------------------------------

TMainForm::TMainForm(const TCommandLine& commandLine, QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setAccessibleDescription("MainForm");
  setWindowTitle("Main Program");
  FCmdLineProjectFile = commandLine.ProjectFile;
  FCommandLineNoSave = commandLine.NoSave || Utils::GlobalState->NoSave;
  CreateActionsAndMenus();
  Utils::SetMainForm(this);
  // The kernel tells the shell when a plug-in window goes away (only its address is valid).
  TPluginWindow::SetWindowGoneHandler([](TPluginWindow* window) {
    if (ProjectManager != nullptr) ProjectManager->RemoveWindow(window);
    MenuManager->RemoveFromViewMenu(window);
    MenuManager->RemoveFromWindowMenu(window);
  });
  try {
    RunMainWindowCreation();
  } catch (const std::exception& e) {
    ShowUnhandledException(&e);
  } catch (...) {
    ShowUnhandledException(nullptr);
  }
}

TMainForm::~TMainForm() {
  RemoveKeyboardHook();
  FSplash.reset();
  // Plug-in windows and the project manager go first, while the menus they are listed in
  // still exist. A window may take others with it: those are not released again.
  std::vector<QPointer<TPluginWindow>> windows;
  for (TPluginWindow* window : PluginWindows()) windows.emplace_back(window);
  for (const QPointer<TPluginWindow>& window : windows) delete window.data();
  delete FProjectManager.data();
  // The module manager goes with this window; the kernel must not hand it out afterwards.
  if (FModuleMgr != nullptr && TPluginWindow::GetMainProgram() == FModuleMgr) TPluginWindow::SetMainProgram(nullptr);
  TPluginWindow::SetWindowGoneHandler({});
  MenuManager->SetViewMenu(nullptr);
  MenuManager->SetWindowMenu(nullptr);
  MenuManager->SetMainMenu(nullptr);
  MenuManager->SetOwner(nullptr);
  if (Utils::GetMainForm() == this) Utils::SetMainForm(nullptr);
}

void TMainForm::RunMainWindowCreation() {
  FSplash = std::make_unique<TSplashScreen>();
  FSplashStartTime = Utils::GetCurrentTime1ms();
  FSplash->Show();
  FSplash->SetText("Loading...");
  Utils::SetApplicationHelpFile(Utils::ExpandPath("$H/CV32.CHM"));
  InitializeMainWindow();
}

QAction* TMainForm::NewAction(const char* name, const char* caption, const char* hint) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  if (hint != nullptr) {
    action->setStatusTip(hint);
    action->setToolTip(hint);
  }
  return action;
}

QMenu* TMainForm::NewMenu(const char* name, const char* caption, QWidget* parent) {
  auto* menu = new QMenu(caption, parent);
  menu->setObjectName(name);
  menu->setAccessibleName(QString(caption).remove('&'));
  menu->setAccessibleDescription(name);
  menu->menuAction()->setObjectName(QString(name) + "Item");
  return menu;
}

void TMainForm::CreateActionsAndMenus() {
  // Actions of the design, with their captions, hints and shortcuts.
  QAction* fileNew = NewAction("FileNewAction", "&New...", "Create a new project");
  fileNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  QAction* fileOpen = NewAction("FileOpenAction", "&Open...", "Open an existing project");
  fileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  FFileCloseAction = NewAction("FileCloseAction", "&Close", "Close the current project");
  QAction* fileSave = NewAction("FileSaveAction", "&Save...", "Save the current project");
  fileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  FFileSaveAsAction = NewAction("FileSaveAsAction", "Save &As...", "Save the current project with a new name");
  QAction* fileExit = NewAction("FileExitAction", "E&xit");
  fileExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  QAction* runStart = NewAction("RunStartRunning", "Start Run", "Start Running");
  runStart->setShortcut(QKeySequence(Qt::Key_F9));
  QAction* runStop = NewAction("RunStopRunning", "Stop Running", "Stop Running");
  runStop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
  FHelpContentsAction = NewAction("HelpContentsAction", "&Contents");
  QAction* helpIndex = NewAction("HelpIndexAction", "&Index");
  QAction* helpHowTo = NewAction("HelpHowToUseHelpAction", "How to &Use Help");
  QAction* helpAbout = NewAction("HelpAboutAction", "&About...");

  FRunStartAction = runStart;
  FRunStopAction = runStop;
  // Save As and Close follow the project (UpdateTitle); a run can be stopped once started.
  for (QAction* a : {FFileCloseAction, FFileSaveAsAction, runStop}) a->setEnabled(false);
  connect(fileNew, &QAction::triggered, this, [this] { NewProject(); });
  connect(fileOpen, &QAction::triggered, this, [this] { OpenProjectDialog(); });
  connect(FFileCloseAction, &QAction::triggered, this, [this] { CloseProject(); });
  connect(fileSave, &QAction::triggered, this, [this] { SaveProjectFile(); });
  connect(FFileSaveAsAction, &QAction::triggered, this, [this] { SaveProjectFileAs(); });
  connect(runStart, &QAction::triggered, this, [this] { RunVerb(kVerbStartRun); });
  connect(runStop, &QAction::triggered, this, [this] { RunVerb(kVerbStopRun); });
  // "How to Use Help" has no handler of the main window.
  helpHowTo->setEnabled(false);

  connect(fileExit, &QAction::triggered, this, [this] { close(); });
  connect(FHelpContentsAction, &QAction::triggered, this, [this] { HelpContents(); });
  connect(helpIndex, &QAction::triggered, this, [] { ApplicationHelp(kHelpCommandPartialKey, 0); });
  connect(helpAbout, &QAction::triggered, this, [this] { AboutClick(); });

  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");

  FFileMenu = NewMenu("FileMenu", "&File", bar);
  FFileMenu->addAction(fileNew);
  FFileMenu->addAction(fileOpen);
  FReopenMenu = NewMenu("ReopenMenu", "&Reopen", FFileMenu);
  for (int i = 0; i < kReopenEntries; ++i) {
    QAction* entry = FReopenMenu->addAction(QString("&%1").arg(i));
    entry->setObjectName(QString("ReopenItem%1").arg(i));
    entry->setVisible(false);
    connect(entry, &QAction::triggered, this, [this, i] { ReopenClick(i); });
  }
  connect(FReopenMenu, &QMenu::aboutToShow, this, [this] { UpdateReopenMenu(); });
  FFileMenu->addMenu(FReopenMenu);
  FFileMenu->addAction(FFileCloseAction);
  FFileMenu->addAction(fileSave);
  FFileMenu->addAction(FFileSaveAsAction);
  FSaveAsTemplateItem = NewAction("FileSaveAsTemplateItem", "Save As &Template...");
  connect(FSaveAsTemplateItem, &QAction::triggered, this, [this] { SaveAsTemplate(); });
  FFileMenu->addAction(FSaveAsTemplateItem);
  FFileMenu->addSeparator();
  FFileMenu->addAction(fileExit);
  bar->addMenu(FFileMenu);

  // The Edit entries carry no handler of the main window.
  FEditMenu = NewMenu("EditMenu", "&Edit", bar);
  const struct {
    const char *Name, *Caption, *Hint;
  } editItems[] = {{"EditCutItem", "Cu&t", "Cut to clipboard"},
                   {"EditCopyItem", "&Copy", "Copy to clipboard"},
                   {"EditPasteItem", "&Paste", "Paste from clipboard"}};
  for (const auto& item : editItems) {
    QAction* a = NewAction(item.Name, item.Caption, item.Hint);
    a->setEnabled(false);
    FEditMenu->addAction(a);
  }
  bar->addMenu(FEditMenu);

  FViewMenu = NewMenu("ViewMenu", "&View", bar);
  FProjectManagerItem = NewAction("ViewProjectManagerItem", "&Project Manager");
  FProjectManagerItem->setCheckable(true);
  connect(FProjectManagerItem, &QAction::triggered, this, [this] { ProjectManagerItemClick(); });
  FModuleManagerItem = NewAction("ViewModuleManagerItem", "&Module Manager");
  FModuleManagerItem->setEnabled(false);  // until the module manager exists
  connect(FModuleManagerItem, &QAction::triggered, this, [this] {
    if (FModuleMgr == nullptr) return;
    FModuleMgr->show();
    FModuleMgr->raise();
    FModuleMgr->activateWindow();
  });
  FViewMenu->addAction(FProjectManagerItem);
  FViewMenu->addAction(FModuleManagerItem);
  connect(FViewMenu, &QMenu::aboutToShow, this, [this] { ViewMenuPopup(); });
  bar->addMenu(FViewMenu);

  FWindowMenu = NewMenu("WindowMenu", "&Window", bar);
  connect(FWindowMenu, &QMenu::aboutToShow, this, [] { MenuManager->UpdateWindowMenu(); });
  bar->addMenu(FWindowMenu);

  FDebugMenu = NewMenu("DebugMenu", "Debug", bar);
  QAction* listPackages = NewAction("DebugListPackagesItem", "List Packages");
  QAction* memStat = NewAction("DebugMemStatItem", "Mem Stat");
  QAction* measurementSetup = NewAction("DebugMeasurementSetupItem", "Measurement Setup");
  QAction* purgeWS = NewAction("DebugPurgeWSItem", "Purge WS");
  QAction* fixTemplate = NewAction("DebugFixTemplateItem", "Fix Template");
  connect(listPackages, &QAction::triggered, this, [this] { ShowPackageList(this); });
  connect(memStat, &QAction::triggered, this, [this] { MemStatClick(); });
  connect(fixTemplate, &QAction::triggered, this, [this] { FixTemplateClick(); });
  connect(measurementSetup, &QAction::triggered, this, [this] { MeasurementSetupClick(); });
  connect(purgeWS, &QAction::triggered, this, [this] { PurgeWSClick(); });
  for (QAction* a : {listPackages, memStat, measurementSetup, purgeWS, fixTemplate}) FDebugMenu->addAction(a);
  bar->addMenu(FDebugMenu);

  FHelpMenu = NewMenu("HelpMenu", "&Help", bar);
  FHelpMenu->addAction(FHelpContentsAction);
  FHelpMenu->addAction(helpIndex);
  FHelpMenu->addSeparator();
  QAction* tip = NewAction("HelpTipItem", "&Tip of the day");
  connect(tip, &QAction::triggered, this, [this] { TipOfTheDayClick(); });
  FHelpMenu->addAction(tip);
  FHelpMenu->addSeparator();
  FInternetMenu = NewMenu("InternetMenu", "Inter&net", FHelpMenu);
  FHelpMenu->addMenu(FInternetMenu);
  FHelpMenu->addSeparator();
  FHelpMenu->addAction(helpAbout);
  bar->addMenu(FHelpMenu);
#if !CV_HAVE_DIALOGS
  tip->setEnabled(false);
  helpAbout->setEnabled(false);
#endif

  for (QAction* a : {fileNew, fileOpen, FFileCloseAction, fileSave, FFileSaveAsAction, fileExit, runStart, runStop,
                     FHelpContentsAction, helpIndex, helpHowTo, helpAbout})
    addAction(a);

  QToolBar* toolBar = addToolBar("Tools");
  toolBar->setObjectName("ToolBar");
  QStyle* st = style();
  fileNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
  fileOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  fileSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  runStart->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
  runStop->setIcon(st->standardIcon(QStyle::SP_MediaStop));
  FHelpContentsAction->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
  for (QAction* a : {fileNew, fileOpen, fileSave, runStart, runStop, FHelpContentsAction}) toolBar->addAction(a);

  statusBar()->setObjectName("StatusBar");
  ShowDebugItems(false);
}

void TMainForm::ShowDebugItems(bool debug) {
  FEditMenu->menuAction()->setVisible(debug);
  FDebugMenu->menuAction()->setVisible(debug);
  FProjectManagerItem->setVisible(debug);
  FSaveAsTemplateItem->setVisible(debug);
  FModuleManagerItem->setVisible(debug);
}

void TMainForm::InitializeMainWindow() {
  // 1. Numbers are formatted with "." whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  // 2. Full screen width at the top left corner.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int width = screen != nullptr ? screen->geometry().width() : 800;
  move(0, 0);
  resize(width, height());
  setProperty("HelpContext", kMainFormHelpContext);
  // 3. Settings, then the layout saved last time.
  Utils::GlobalState->RestoreFromRegistry();
  Utils::RestoreFormFromRegistry(this, "Desktop", "");
  // 4. No project.
  ProjectTree.reset();
  FProjectFileName.clear();
  FTemplateFileName.clear();
  FProjectOpen = false;
  UpdateTitle();
  // 5. Kernel messages are dispatched when the event loop is idle.
  InstallMessageDispatch();
  // 6. The menu manager's menus.
  MenuManager->SetOwner(this);
  MenuManager->SetViewMenu(FViewMenu);
  MenuManager->SetWindowMenu(FWindowMenu);
  MenuManager->SetMainMenu(menuBar());
  // 7. The project manager window.
  if (!FProjectManager) {
    auto* projectManager = new TProjectManager(this);
    projectManager->SetMainWindow(this);
    FProjectManager = projectManager;
  }
  UpdateTitle();
  // 8. and 10. Debug-only menus and items.
  ShowDebugItems(Utils::GlobalState->GetDebugMode());
  // 9. An empty project tree.
  ProjectTree = std::make_unique<Cv_tree::TRegistryTree>();
  ProjectTree->CreateKey("/Root/Template");
  ProjectTree->CreateKey("/Root/Config");
  // 10. The module manager is every plug-in window's main program.
  if (FModuleMgr == nullptr) {
    FModuleMgr = new TModuleMgr(this);
    FModuleMgr->SetVerbHandler([this](int verb) { ExecuteVerbAll(verb); });
  }
  TPluginWindow::SetMainProgram(FModuleMgr);
  FModuleManagerItem->setEnabled(true);
  // 11.
  const auto splashText = [this](const std::string& text) {
    if (FSplash) FSplash->SetText(text);
  };
  if (FModuleMgr->LoadModules(splashText) == TLoadDecision::Quit) EndAfterDeclinedLoad();
  // 12.
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  unsetCursor();
  // 13. The splash stays up at least "SplashMinTime" milliseconds from its showing.
  if (FSplash) {
    const int32_t minTime = Utils::GetAppRegistryInteger("", kSplashMinTimeValue, 0);
    const uint32_t remaining = SplashRemainingTime(minTime, Utils::GetCurrentTime1ms() - FSplashStartTime);
    if (remaining > 0 && FSplash->Form() != nullptr) WaitPaintingSplash(remaining);
    FSplash.reset();
  }
  // 14.
  Htmlhelpapi::InitHtmlHelp();
  // 15.
  FillInternetMenu();
  // 16.
  const QIcon icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
  // 17.
  InstallKeyboardHook();
  // 18. Unhandled exceptions are shown by TCvApplication::notify (ShowUnhandledException).
}

void TMainForm::FillInternetMenu() {
  FInternetMenu->clear();
#if CV_HAVE_INSTALL
  for (const Install::TSupportLink& link : Install::ReadSupportLinks()) {
    QAction* item = FInternetMenu->addAction(QString::fromStdString(link.Name));
    item->setObjectName(QString("InternetItem%1").arg(link.Index));
    const QString address = QString::fromStdString(link.Address);
    connect(item, &QAction::triggered, this, [address] {
      if (!address.isEmpty()) QDesktopServices::openUrl(QUrl::fromUserInput(address));
    });
  }
#endif
  FInternetMenu->menuAction()->setEnabled(!FInternetMenu->isEmpty());
}

// ---- Second start-up phase -----------------------------------------------------------------

TCompleteStartupResult TMainForm::CompleteStartup() {
  const bool automation = Utils::GlobalState->AutomationMode;
#if CV_HAVE_DIALOGS
  // 1. and 2. The welcome dialog and the safety warning (each skipped in automation mode).
  TStartupActions actions;
  actions.HelpContents = [this] { HelpContents(); };
  if (RunStartupDialogs(this, actions) == TStartupDecision::Quit) return TCompleteStartupResult::Quit;
#endif
  // 3. A program started for automation opens nothing and shows no tips.
  if (!automation) {
    // 4. The project named on the command line, else the new-project dialog when enabled.
    if (!FCmdLineProjectFile.empty()) {
      OpenProject(FCmdLineProjectFile, false);
    } else if (NewProjectDialogEnabled()) {
      if (FModuleMgr && ProjectTree) FModuleMgr->RestorePluginStates(*ProjectTree);
      NewProject();
    }
#if CV_HAVE_DIALOGS
    // 5.
    if (TipsAtStartupEnabled()) ShowTipOfTheDay(this, Utils::ExpandPath("$H"));
#endif
  }
  // 6.
  ExecuteVerbAll(kVerbStartupDone);
  return TCompleteStartupResult::Continue;
}

std::vector<TPluginWindow*> TMainForm::PluginWindows() const {
  const QList<TPluginWindow*> found = findChildren<TPluginWindow*>(QString(), Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

void TMainForm::ExecuteVerbAll(int verb) {
  // A window may close itself in its verb handler; windows gone meanwhile are skipped.
  std::vector<QPointer<TPluginWindow>> windows;
  for (TPluginWindow* window : PluginWindows()) windows.emplace_back(window);
  for (const QPointer<TPluginWindow>& window : windows)
    if (window) window->ExecuteVerb(verb);
}

// ---- Shutdown ------------------------------------------------------------------------------

bool TMainForm::CloseQuery() { return CloseProject(); }

bool TMainForm::QueryEndSession() {
  if (!CloseQuery()) return false;
  close();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (FClosed) {
    event->accept();
    return;
  }
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TMainForm::FormClose() {
  FClosed = true;
  setWindowTitle(QString::fromStdString(MainTitle()));
  Utils::SaveFormToRegistry(this, "Desktop", "");
  if (FProjectManager) Utils::SaveFormToRegistry(FProjectManager, "ProjMgr", "");
  Utils::GlobalState->SaveToRegistry();
  RemoveKeyboardHook();
  Htmlhelpapi::HtmlHelp(this, Utils::GetApplicationHelpFile().c_str(), Htmlhelpapi::HH_CLOSE_ALL, 0);
}

// ---- Events --------------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FFirstShow) return;
  FFirstShow = true;
  QCoreApplication::postEvent(this, new QEvent(kCompleteStartupEvent));
}

void TMainForm::customEvent(QEvent* event) {
  if (event->type() != kCompleteStartupEvent) {
    QMainWindow::customEvent(event);
    return;
  }
  if (CompleteStartup() == TCompleteStartupResult::Quit) {
    // The user quit a start-up dialog: end with exit code 0, saving nothing.
    FClosed = true;
    RemoveKeyboardHook();
    QCoreApplication::exit(0);
  }
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ApplicationHelp(kHelpCommandContext, property("HelpContext").toInt());
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TMainForm::InstallKeyboardHook() {
  if (FKeyboardHook || qApp == nullptr) return;
  qApp->installEventFilter(this);
  FKeyboardHook = true;
}

void TMainForm::RemoveKeyboardHook() {
  if (!FKeyboardHook) return;
  if (qApp != nullptr) qApp->removeEventFilter(this);
  FKeyboardHook = false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ApplicationDeactivate) {
    // Key releases while another program has the keyboard never reach us.
    FCycler.Reset();
  } else if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const uint32_t vk = VirtualKey(key->key());
    if (vk != 0 && !(type == QEvent::KeyRelease && key->isAutoRepeat())) {
      const bool alt = (key->modifiers() & Qt::AltModifier) != 0;
      const TWindowCycler::TDecision decision = FCycler.KeyEvent(vk, type == QEvent::KeyPress, alt);
      if (decision != TWindowCycler::cdNone) {
        CycleWindows(decision == TWindowCycler::cdBackward);
        // Taken here: an unhandled key event travels on to the parent widgets, and each
        // step would pass this filter and cycle once more.
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::CycleWindows(bool backwards) {
  std::vector<QWidget*> table{this};
  for (TPluginWindow* window : PluginWindows()) {
    if (!window->GetVisible()) continue;
    if (table.size() >= kCycleTableSize) return;  // a 127th plug-in window: no cycling
    table.push_back(window);
  }
  int active = 0;
  const QWidget* activeWindow = QApplication::activeWindow();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] == activeWindow) active = static_cast<int>(i);
  const int next = NextCycleIndex(table.size() - 1, active, backwards);
  if (next < 0) return;
  QWidget* target = table[static_cast<size_t>(next)];
  target->raise();
  target->activateWindow();
  target->setFocus();
}

void TMainForm::HelpContents() { ApplicationHelp(kHelpCommandContents, 0); }

// ---- Menu handlers -------------------------------------------------------------------------

void TMainForm::ViewMenuPopup() {
  FProjectManagerItem->setChecked(FProjectManager && FProjectManager->isVisible());
  MenuManager->UpdateViewMenu();
}

void TMainForm::ProjectManagerItemClick() {
  if (!FProjectManager) return;
  if (FProjectManager->isVisible()) {
    FProjectManager->close();
  } else {
    FProjectManager->show();
    FProjectManager->raise();
    FProjectManager->activateWindow();
  }
}

void TMainForm::MeasurementSetupClick() {
  QWidget* form = CreateFormByName("TSetupForm", this);
  if (form == nullptr) return;  // no plug-in offers a measurement set-up
  if (auto* dialog = qobject_cast<QDialog*>(form)) {
    // A dialog that releases itself on closing is gone when its modal loop ends.
    const QPointer<QDialog> guard(dialog);
    dialog->exec();
    delete guard.data();
    return;
  }
  // A plain form cannot run a modal loop of its own: it is shown application-modal and
  // released when closed.
  form->setWindowFlag(Qt::Window);
  form->setWindowModality(Qt::ApplicationModal);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
}

void TMainForm::PurgeWSClick() { malloc_trim(0); }

void TMainForm::TipOfTheDayClick() {
#if CV_HAVE_DIALOGS
  ShowTipOfTheDay(this, Utils::ExpandPath("$H"));
#endif
}

void TMainForm::AboutClick() {
#if CV_HAVE_DIALOGS
  std::string www, mail;
#if CV_HAVE_INSTALL
  const Install::TSupportInfo info = Install::ReadSupportInfo();
  if (info.Links.size() > 5) {
    www = info.Links[1].Address;
    mail = info.Links[5].Address;
  }
#endif
  ShowAboutBox(this, www, mail);
#endif
}

}  // namespace Shell
