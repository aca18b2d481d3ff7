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
#include <QSessionManager>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <clocale>
#include <cstdio>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "shell/application.h"
#include "shell/automation.h"
#include "shell/dialogs.h"
#include "shell/install.h"
#include "shell/module_manager.h"
#include "shell/pack_list.h"
#include "shell/project_files.h"
#include "shell/splash_screen.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"
#include "util/clock.h"
#include "util/form_helpers.h"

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

int RunMainWindow(const TCommandLine& commandLine) {
  // A program started for automation serves on the session bus; with the name taken by
  // another one it ends before building anything.
  std::unique_ptr<TAutomationServer> server;
  if (commandLine.AutomationMode) {
    server = std::make_unique<TAutomationServer>(QDBusConnection::sessionBus());
    if (!server->Connected()) {
      std::fprintf(stderr, "%s\n", kAutomationNoBus);
      server.reset();
    } else if (server->NameTaken()) {
      std::fprintf(stderr, "%s\n", kAutomationNameTaken);
      return 1;
    }
  }
  TMainForm mainForm(commandLine);
  if (mainForm.LoadDeclined()) return 0;
  if (server) {
    // The name is asked for once start-up is over, so that the first call (the one that
    // had the program started) finds the main window ready.
    mainForm.SetStartupCompleteHandler([&server] {
      switch (server->Start()) {
        case TAutomationStart::Serving: break;
        case TAutomationStart::NameTaken:
          std::fprintf(stderr, "%s\n", kAutomationNameTaken);
          QCoreApplication::exit(1);
          break;
        case TAutomationStart::NoBus: std::fprintf(stderr, "%s\n", kAutomationNoBus); break;
        case TAutomationStart::Failed: std::fprintf(stderr, "%s\n", kAutomationNotPublished); break;
      }
    });
    // Closing runs the close request; never inside a dialog or a command that is open.
    server->SetBusLostHandler([&mainForm] {
      if (AutomationBusyReason(mainForm) != nullptr) return false;
      std::fprintf(stderr, "%s\n", kAutomationBusLost);
      mainForm.close();
      return true;
    });
  }
  // The desktop's log-off query runs the same close request as File > Exit.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &mainForm, [&mainForm](QSessionManager& manager) {
    if (!manager.allowsInteraction() || !mainForm.QueryEndSession()) manager.cancel();
  });
  mainForm.show();
  return QApplication::exec();
}

// ---- Construction --------------------------------------------------------------------------

TMainForm::TMainForm(const TCommandLine& commandLine, QWidget* parent) : QMainWindow(parent) {
  Utils::Forms::Named(this, "MainForm");
  setWindowTitle(kMainFormBuildingTitle);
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
  FSplash->SetText(kLoadingText);
  Utils::SetApplicationHelpFile(Utils::ExpandPath("$H/CV32.CHM"));
  InitializeMainWindow();
}

QAction* TMainForm::NewAction(const TMenuText& text) {
  auto* action = new QAction(text.Caption, this);
  action->setObjectName(text.Name);
  if (text.Hint != nullptr) {
    action->setStatusTip(text.Hint);
    action->setToolTip(text.Hint);
  }
  return action;
}

QMenu* TMainForm::NewMenu(const TMenuText& text, QWidget* parent) {
  auto* menu = Utils::Forms::Named(new QMenu(text.Caption, parent), text.Name);
  menu->setAccessibleName(QString(text.Caption).remove('&'));
  menu->menuAction()->setObjectName(QString(text.Name) + "Item");
  return menu;
}

void TMainForm::CreateActionsAndMenus() {
  // Actions of the design and their shortcuts (captions and hints: kMenuTexts).
  QAction* fileNew = NewAction(MenuText("FileNewAction"));
  fileNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  QAction* fileOpen = NewAction(MenuText("FileOpenAction"));
  fileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  FFileCloseAction = NewAction(MenuText("FileCloseAction"));
  QAction* fileSave = NewAction(MenuText("FileSaveAction"));
  fileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  FFileSaveAsAction = NewAction(MenuText("FileSaveAsAction"));
  QAction* fileExit = NewAction(MenuText("FileExitAction"));
  fileExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  QAction* runStart = NewAction(MenuText("RunStartRunning"));
  runStart->setShortcut(QKeySequence(Qt::Key_F9));
  QAction* runStop = NewAction(MenuText("RunStopRunning"));
  runStop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
  FHelpContentsAction = NewAction(MenuText("HelpContentsAction"));
  QAction* helpIndex = NewAction(MenuText("HelpIndexAction"));
  QAction* helpHowTo = NewAction(MenuText("HelpHowToUseHelpAction"));
  QAction* helpAbout = NewAction(MenuText("HelpAboutAction"));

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

  FFileMenu = NewMenu(MenuText("FileMenu"), bar);
  FFileMenu->addAction(fileNew);
  FFileMenu->addAction(fileOpen);
  FReopenMenu = NewMenu(MenuText("ReopenMenu"), FFileMenu);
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
  FSaveAsTemplateItem = NewAction(MenuText("FileSaveAsTemplateItem"));
  connect(FSaveAsTemplateItem, &QAction::triggered, this, [this] { SaveAsTemplate(); });
  FFileMenu->addAction(FSaveAsTemplateItem);
  FFileMenu->addSeparator();
  FFileMenu->addAction(fileExit);
  bar->addMenu(FFileMenu);

  // The Edit entries carry no handler of the main window.
  FEditMenu = NewMenu(MenuText("EditMenu"), bar);
  for (const TMenuText* item : {&MenuText("EditCutItem"), &MenuText("EditCopyItem"), &MenuText("EditPasteItem")}) {
    QAction* a = NewAction(*item);
    a->setEnabled(false);
    FEditMenu->addAction(a);
  }
  bar->addMenu(FEditMenu);

  FViewMenu = NewMenu(MenuText("ViewMenu"), bar);
  FProjectManagerItem = NewAction(MenuText("ViewProjectManagerItem"));
  FProjectManagerItem->setCheckable(true);
  connect(FProjectManagerItem, &QAction::triggered, this, [this] { ProjectManagerItemClick(); });
  FModuleManagerItem = NewAction(MenuText("ViewModuleManagerItem"));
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

  FWindowMenu = NewMenu(MenuText("WindowMenu"), bar);
  connect(FWindowMenu, &QMenu::aboutToShow, this, [] { MenuManager->UpdateWindowMenu(); });
  bar->addMenu(FWindowMenu);

  FDebugMenu = NewMenu(MenuText("DebugMenu"), bar);
  QAction* listPackages = NewAction(MenuText("DebugListPackagesItem"));
  QAction* memStat = NewAction(MenuText("DebugMemStatItem"));
  QAction* measurementSetup = NewAction(MenuText("DebugMeasurementSetupItem"));
  QAction* purgeWS = NewAction(MenuText("DebugPurgeWSItem"));
  QAction* fixTemplate = NewAction(MenuText("DebugFixTemplateItem"));
  connect(listPackages, &QAction::triggered, this, [this] { ShowPackageList(this); });
  connect(memStat, &QAction::triggered, this, [this] { MemStatClick(); });
  connect(fixTemplate, &QAction::triggered, this, [this] { FixTemplateClick(); });
  connect(measurementSetup, &QAction::triggered, this, [this] { MeasurementSetupClick(); });
  connect(purgeWS, &QAction::triggered, this, [this] { PurgeWSClick(); });
  for (QAction* a : {listPackages, memStat, measurementSetup, purgeWS, fixTemplate}) FDebugMenu->addAction(a);
  bar->addMenu(FDebugMenu);

  FHelpMenu = NewMenu(MenuText("HelpMenu"), bar);
  FHelpMenu->addAction(FHelpContentsAction);
  FHelpMenu->addAction(helpIndex);
  FHelpMenu->addSeparator();
  QAction* tip = NewAction(MenuText("HelpTipItem"));
  connect(tip, &QAction::triggered, this, [this] { TipOfTheDayClick(); });
  FHelpMenu->addAction(tip);
  FHelpMenu->addSeparator();
  FInternetMenu = NewMenu(MenuText("InternetMenu"), FHelpMenu);
  FHelpMenu->addMenu(FInternetMenu);
  FHelpMenu->addSeparator();
  FHelpMenu->addAction(helpAbout);
  bar->addMenu(FHelpMenu);

  for (QAction* a : {fileNew, fileOpen, FFileCloseAction, fileSave, FFileSaveAsAction, fileExit, runStart, runStop,
                     FHelpContentsAction, helpIndex, helpHowTo, helpAbout})
    addAction(a);

  QToolBar* toolBar = addToolBar(kToolBarCaption);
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
  // Numbers are formatted with "." whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  // Full screen width at the top left corner.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int width = screen != nullptr ? screen->geometry().width() : 800;
  move(0, 0);
  resize(width, height());
  setProperty("HelpContext", kMainFormHelpContext);
  // Settings, then the layout saved last time.
  Utils::GlobalState->RestoreFromRegistry();
  Utils::RestoreFormFromRegistry(this, "Desktop", "");
  // No project.
  ProjectTree.reset();
  FProjectFileName.clear();
  FTemplateFileName.clear();
  FProjectOpen = false;
  UpdateTitle();
  // Kernel messages are dispatched when the event loop is idle.
  InstallMessageDispatch();
  // The menu manager's menus.
  MenuManager->SetOwner(this);
  MenuManager->SetViewMenu(FViewMenu);
  MenuManager->SetWindowMenu(FWindowMenu);
  MenuManager->SetMainMenu(menuBar());
  // The project manager window.
  if (!FProjectManager) {
    auto* projectManager = new TProjectManager(this);
    projectManager->SetMainWindow(this);
    FProjectManager = projectManager;
  }
  UpdateTitle();
  // Debug-only menus and items.
  ShowDebugItems(Utils::GlobalState->GetDebugMode());
  // An empty project tree.
  ProjectTree = std::make_unique<Cv_tree::TRegistryTree>();
  ProjectTree->CreateKey("/Root/Template");
  ProjectTree->CreateKey("/Root/Config");
  // The module manager is every plug-in window's main program.
  if (FModuleMgr == nullptr) {
    FModuleMgr = new TModuleMgr(this);
    FModuleMgr->SetVerbHandler([this](int verb) { ExecuteVerbAll(verb); });
  }
  TPluginWindow::SetMainProgram(FModuleMgr);
  FModuleManagerItem->setEnabled(true);
  // The packages load with their progress on the splash screen.
  const auto splashText = [this](const std::string& text) {
    if (FSplash) FSplash->SetText(text);
  };
  if (FModuleMgr->LoadModules(splashText) == TLoadDecision::Quit) {
    // The rest of start-up does not run: the window is never shown, and marking it closed
    // keeps any later close from saving its layout or the settings.
    FLoadDeclined = true;
    FClosed = true;
    FSplash.reset();
    return;
  }
  // A package may leave a busy cursor behind.
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  unsetCursor();
  // The splash stays up at least "SplashMinTime" milliseconds from its showing.
  if (FSplash) {
    const int32_t minTime = Utils::GetAppRegistryInteger("", kSplashMinTimeValue, 0);
    const uint32_t remaining = SplashRemainingTime(minTime, Utils::GetCurrentTime1ms() - FSplashStartTime);
    if (remaining > 0 && FSplash->Form() != nullptr) WaitPaintingSplash(remaining);
    FSplash.reset();
  }
  // The help viewer.
  Htmlhelpapi::InitHtmlHelp();
  // The support links read from the settings.
  FillInternetMenu();
  // The same icon for this window and every other window of the program.
  const QIcon icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
  // Ctrl+F6 window cycling.
  InstallKeyboardHook();
  // Unhandled exceptions are shown by TCvApplication::notify (ShowUnhandledException).
}

void TMainForm::FillInternetMenu() {
  FInternetMenu->clear();
  for (const Install::TSupportLink& link : Install::ReadSupportLinks()) {
    QAction* item = FInternetMenu->addAction(QString::fromStdString(link.Name));
    item->setObjectName(QString("InternetItem%1").arg(link.Index));
    const QString address = QString::fromStdString(link.Address);
    connect(item, &QAction::triggered, this, [address] {
      if (!address.isEmpty()) QDesktopServices::openUrl(QUrl::fromUserInput(address));
    });
  }
  FInternetMenu->menuAction()->setEnabled(!FInternetMenu->isEmpty());
}

// ---- Second start-up phase -----------------------------------------------------------------

TCompleteStartupResult TMainForm::CompleteStartup() {
  const bool automation = Utils::GlobalState->AutomationMode;
  // The welcome dialog and the safety warning (each skipped in automation mode).
  TStartupActions actions;
  actions.HelpContents = [this] { HelpContents(); };
  if (RunStartupDialogs(this, actions) == TStartupDecision::Quit) return TCompleteStartupResult::Quit;
  // A program started for automation opens nothing and shows no tips.
  if (!automation) {
    // The project named on the command line, else the new-project dialog when enabled.
    if (!FCmdLineProjectFile.empty()) {
      OpenProject(FCmdLineProjectFile, false);
    } else if (NewProjectDialogEnabled()) {
      if (FModuleMgr && ProjectTree) FModuleMgr->RestorePluginStates(*ProjectTree);
      NewProject();
    }
    // The tip of the day.
    if (TipsAtStartupEnabled()) ShowTipOfTheDay(this, Utils::ExpandPath("$H"));
  }
  // Every plug-in window learns that start-up is over.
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
    return;
  }
  if (FStartupComplete) FStartupComplete();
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
    Utils::RunModalForm(*dialog);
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
  ShowTipOfTheDay(this, Utils::ExpandPath("$H"));
}

void TMainForm::AboutClick() {
  std::string www, mail;
  const Install::TSupportInfo info = Install::ReadSupportInfo();
  if (info.Links.size() > 5) {
    www = info.Links[1].Address;
    mail = info.Links[5].Address;
  }
  ShowAboutBox(this, www, mail);
}

}  // namespace Shell
