// Window tests of the main program: start-up, the second start-up phase, shutdown, the
// program options window, window cycling, help routing and unhandled exceptions.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/main_form.h"
#include "shell/module_manager.h"
#include "shell/options_dlg.h"
#include "shell/splash_screen.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"

namespace {

// Shared log: TVerbWindow and the modal-form runners append to it, and SetUp clears it.
std::vector<std::string> gLog;

// A plug-in window that writes the verbs it receives to the log.
class TVerbWindow : public TPluginWindow {
public:
  using TPluginWindow::TPluginWindow;
  // Records the verb number as "verb N". The start-up tests expect "verb 4" as the last entry once
  // start-up completes.
  void ExecuteVerb(int verb) override { gLog.push_back("verb " + std::to_string(verb)); }
};

// Releases a companion window with itself, as a window that opened another may.
class TCompanionWindow : public TPluginWindow {
public:
  using TPluginWindow::TPluginWindow;
  // Companion is a QPointer. If the form has already destroyed the companion, it is null here and
  // the delete does nothing, so no window is freed twice.
  ~TCompanionWindow() override { delete Companion.data(); }
  QPointer<TPluginWindow> Companion;
};

// Throws from its event handler, as a faulty window would.
class TThrowingObject : public QObject {
public:
  // Throws for any event delivered to it, so the test sees how the application handles an
  // exception escaping dispatch.
  bool event(QEvent*) override { throw EConvertError("'abc' is not a valid integer value"); }
};

class MainFormTest : public CvTest::TTempEnvironment {
protected:
  // QApplication keeps references to argc and argv, so both are static. Only one application is
  // created per process, and only if none exists yet.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "shell_startup_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new Shell::TCvApplication(argc, argv);
  }

  // Resets every global-state flag the tests change, so each test starts from the same settings.
  void SetUp() override {
    Glstate::TGlobalState& state = *Utils::GlobalState;
    state.SetDebugMode(false);
    state.AutomationMode = false;
    state.NoSave = false;
    state.SetUseHexAsDefault(false);
    state.AutoSaveLayout = false;
    state.AutoSaveConfig = true;
    state.KeepHelpOnTop = false;
    // No splash module unless a test names one.
    Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, TempDir() + "/none.bpl");
    gLog.clear();
    // A modal form nobody expected (such as the new-project dialog at the end of start-up) is
    // cancelled instead of waiting for a user; tests that expect one install their own runner.
    Utils::SetModalFormRunner([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
  }

  // Clears the runner and the URL opener so lambdas that capture a finished test's locals are
  // never called later.
  void TearDown() override {
    Utils::SetModalFormRunner({});
    Htmlhelpapi::SetOpenUrlFunction({});
  }

  // The command line is applied to the global state before the form is built, so switches such as
  // -D are already in effect when the menus are created.
  static std::unique_ptr<Shell::TMainForm> NewForm(std::vector<std::string> args = {}) {
    const Shell::TCommandLine line = Shell::ParseCommandLine(args);
    Shell::ApplyCommandLine(line, *Utils::GlobalState);
    return std::make_unique<Shell::TMainForm>(line);
  }

  // A missing child is reported as a failure, and null is returned, so callers check it before
  // use.
  template <class T>
  static T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
};

TEST_F(MainFormTest, StartsWithTitleMenusAndManagers) {
  CvTest::TScriptedDialogs dialogs;
  auto form = NewForm();
  EXPECT_EQ(form->windowTitle().toStdString(), "Corvane for Windows");
  EXPECT_EQ(QApplication::applicationName().toStdString(), "Corvane for Windows");
  EXPECT_EQ(Utils::GetMainForm(), form.get());
  EXPECT_EQ(Utils::GetApplicationHelpFile(), Utils::GlobalState->AppDirectory + "/HELP/CV32.CHM");
  ASSERT_NE(ProjectManager, nullptr);
  EXPECT_EQ(ProjectManager->parentWidget(), form.get());
  EXPECT_EQ(ProjectManager->MainWindow(), form.get());
  EXPECT_EQ(MenuManager->Owner(), form.get());
  EXPECT_EQ(MenuManager->ViewMenu(), form->findChild<QMenu*>("ViewMenu"));
  EXPECT_EQ(MenuManager->WindowMenu(), form->findChild<QMenu*>("WindowMenu"));
  EXPECT_EQ(MenuManager->MainMenu(), form->menuBar());
  ASSERT_NE(form->ProjectTree, nullptr);
  EXPECT_TRUE(form->ProjectTree->KeyExists("/Root/Template"));
  EXPECT_TRUE(form->ProjectTree->KeyExists("/Root/Config"));
  EXPECT_FALSE(form->FProjectOpen);
  // The keyboard hook is set by construction and released on exit; see
  // FileExitSavesGlobalStateAndLayouts.
  EXPECT_TRUE(form->FKeyboardHook);
  ASSERT_NE(form->FModuleMgr, nullptr);
  // The module manager serves as the main-program interface that plug-in windows reach.
  EXPECT_EQ(TPluginWindow::GetMainProgram(), static_cast<ICVMainProgram*>(form->FModuleMgr));
  EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(MainFormTest, MainTitleFromMachineSettings) {
  // A MainTitle in the machine settings replaces the default window title.
  Utils::SetAppRegistryString("Desktop", "MainTitle", "Bench Rig");
  auto form = NewForm();
  EXPECT_EQ(form->windowTitle().toStdString(), "Bench Rig");
}

TEST_F(MainFormTest, ActionsCarryCaptionsHintsAndShortcuts) {
  auto form = NewForm();
  const struct {
    const char *name, *caption, *hint, *shortcut;
    bool enabled;
  } cases[] = {
      {"FileNewAction", "&New...", "Create a new project", "Ctrl+N", true},
      {"FileOpenAction", "&Open...", "Open an existing project", "Ctrl+O", true},
      {"FileCloseAction", "&Close", "Close the current project", "", false},
      {"FileSaveAction", "&Save...", "Save the current project", "Ctrl+S", true},
      {"FileSaveAsAction", "Save &As...", "Save the current project with a new name", "", false},
      {"FileExitAction", "E&xit", "", "Alt+X", true},
      {"RunStartRunning", "Start Run", "Start Running", "F9", true},
      {"RunStopRunning", "Stop Running", "Stop Running", "Shift+F9", false},
      {"HelpContentsAction", "&Contents", "", "", true},
      {"HelpIndexAction", "&Index", "", "", true},
      {"HelpHowToUseHelpAction", "How to &Use Help", "", "", false},
      {"HelpAboutAction", "&About...", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* action = Child<QAction>(form.get(), c.name);
    // A missing action has already been reported by Child, so the case is skipped.
    if (action == nullptr) continue;
    EXPECT_EQ(action->text().toStdString(), c.caption);
    EXPECT_EQ(action->statusTip().toStdString(), c.hint);
    EXPECT_EQ(action->shortcut().toString().toStdString(), c.shortcut);
    EXPECT_EQ(action->isEnabled(), c.enabled);
  }
}

TEST_F(MainFormTest, DebugOnlyMenusFollowTheDebugSwitch) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "with -D" : "without -D");
    // Debug mode is reset before each form, so -D from one pass does not carry into the next.
    Utils::GlobalState->SetDebugMode(false);
    auto form = debug ? NewForm({"-D"}) : NewForm();
    for (const char* menu : {"EditMenu", "DebugMenu"}) {
      SCOPED_TRACE(menu);
      auto* m = Child<QMenu>(form.get(), menu);
      if (m != nullptr) {
      // Edit and Debug menus, and the three items below, are visible only with -D; the four main
      // menus always are.
      EXPECT_EQ(m->menuAction()->isVisible(), debug);
    }
    }
    for (const char* item : {"ViewProjectManagerItem", "ViewModuleManagerItem", "FileSaveAsTemplateItem"}) {
      SCOPED_TRACE(item);
      auto* a = Child<QAction>(form.get(), item);
      if (a != nullptr) {
      EXPECT_EQ(a->isVisible(), debug);
    }
    }
    for (const char* menu : {"FileMenu", "ViewMenu", "WindowMenu", "HelpMenu"}) {
      SCOPED_TRACE(menu);
      auto* m = Child<QMenu>(form.get(), menu);
      if (m != nullptr) {
      EXPECT_TRUE(m->menuAction()->isVisible());
    }
    }
  }
}

TEST_F(MainFormTest, RestoresGlobalStateAndLayoutAtStartup) {
  Utils::SetUserRegistryInteger("Desktop", "UseHexAsDefault", 1);
  Utils::SetUserRegistryInteger("Desktop", "KeepHelpOnTop", 1);
  Utils::SetUserRegistryInteger("Desktop", "Height", 333);
  auto form = NewForm();
  EXPECT_TRUE(Utils::GlobalState->GetUseHexAsDefault());
  // Hex as default gives number base 0; without it the base is 1, as the options test shows.
  EXPECT_EQ(Utils::GetDefaultNumberBase(), 0);
  EXPECT_TRUE(Utils::GlobalState->KeepHelpOnTop);
  // The stored height is applied to the new form.
  EXPECT_EQ(form->height(), 333);
}

TEST_F(MainFormTest, FileExitSavesGlobalStateAndLayouts) {
  auto form = NewForm();
  form->show();
  form->resize(640, 410);
  Utils::GlobalState->SetUseHexAsDefault(true);
  Utils::GlobalState->AutoSaveLayout = true;
  // Exit hides the form, releases the hook and stores the state, the layout flags, the current
  // size and the caption.
  Child<QAction>(form.get(), "FileExitAction")->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->FKeyboardHook);
  EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop", "UseHexAsDefault", -1), 1);
  EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop", "AutoSaveLayout", -1), 1);
  EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop", "Width", -1), 640);
  EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop", "Height", -1), 410);
  EXPECT_EQ(Utils::GetUserRegistryString("Desktop", "Caption", ""), "Corvane for Windows");
  EXPECT_NE(Utils::GetUserRegistryInteger("ProjMgr", "Visible", -1), -1);
}

TEST_F(MainFormTest, PluginWindowsGoWithTheFormOnceEach) {
  auto form = NewForm();
  std::vector<QPointer<TPluginWindow>> windows;
  auto* first = new TCompanionWindow(form.get());
  auto* companion = new TVerbWindow(form.get());
  first->Companion = companion;
  auto* last = new TVerbWindow(form.get());
  for (TPluginWindow* w : std::initializer_list<TPluginWindow*>{first, companion, last}) windows.emplace_back(w);
  // Destroying the form deletes each of its plug-in windows, and the companion's deletion by its
  // owner must not repeat.
  form.reset();
  for (const QPointer<TPluginWindow>& w : windows) EXPECT_TRUE(w.isNull());
}

TEST_F(MainFormTest, LogOffQueryClosesAndSaves) {
  auto form = NewForm();
  form->show();
  // A log-off query agrees to end the session, closes the form and saves the global state.
  EXPECT_TRUE(form->QueryEndSession());
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(Utils::GetUserRegistryInteger("Desktop", "UseHexAsDefault", -1), -1);
}

// The second start-up phase: which forms are shown, in which order, and what is stored.
TEST_F(MainFormTest, CompleteStartupOrder) {
  const struct {
    const char* name;
    bool automation;
    int showWelcome, showWarning, showTips;
    bool quitWelcome;
    std::vector<std::string> log;
    Shell::TCompleteStartupResult result;
  } cases[] = {
      {"everything shown",
       false, 1, 1, 1, false,
       {"Welcome to Corvane !", "Warning!", "Tip of the Day", "verb 4"},
       Shell::TCompleteStartupResult::Continue},
      {"all switched off", false, 0, 0, 0, false, {"verb 4"}, Shell::TCompleteStartupResult::Continue},
      {"automation shows nothing", true, 1, 1, 1, false, {"verb 4"}, Shell::TCompleteStartupResult::Continue},
      {"tips only", false, 0, 0, 1, false, {"Tip of the Day", "verb 4"}, Shell::TCompleteStartupResult::Continue},
      {"quit in the welcome dialog", false, 1, 1, 1, true, {"Welcome to Corvane !"},
       Shell::TCompleteStartupResult::Quit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own temporary directory and reruns SetUp, so every case starts with the
    // default flags, an empty log and the default runner.
    CvTest::TTempDirectory sandbox;
    SetUp();
    Utils::SetUserRegistryInteger("", "ShowWelcome", c.showWelcome);
    Utils::SetUserRegistryInteger("", "ShowUsageWarning", c.showWarning);
    Utils::SetUserRegistryInteger("", "ShowTipsAtStartup", c.showTips);
    // The new-project dialog is the template step's; this test is about the other forms.
    Utils::SetUserRegistryInteger("Desktop", "DisableOpenDlg", 1);
    auto form = c.automation ? NewForm({"-EMBEDDING"}) : NewForm();
    new TVerbWindow(form.get());
    // Every modal form logs its title. The welcome dialog is recognised by its ChoiceStart button;
    // rejecting it quits start-up, and accepting it picks the start choice.
    Utils::SetModalFormRunner([&c](QDialog& dialog) {
      gLog.push_back(dialog.windowTitle().toStdString());
      if (auto* start = dialog.findChild<QRadioButton*>("ChoiceStart")) {
        if (c.quitWelcome) return static_cast<int>(QDialog::Rejected);
        start->setChecked(true);
      }
      return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_EQ(form->CompleteStartup(), c.result);
    EXPECT_EQ(gLog, c.log);
    if (c.result == Shell::TCompleteStartupResult::Quit) {
      // Quitting saves nothing: the global state never reached the settings.
      EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop", "UseHexAsDefault", -1), -1);
      EXPECT_EQ(Utils::GetUserRegistryInteger("", "ShowWelcome", -1), 1);
    }
    gLog.clear();
    // -EMBEDDING sets automation mode, so it is cleared before the next case.
    Utils::GlobalState->AutomationMode = false;
  }
}


TEST_F(MainFormTest, FirstShowingRunsCompleteStartupOnce) {
  Utils::SetUserRegistryInteger("", "ShowWelcome", 0);
  Utils::SetUserRegistryInteger("", "ShowUsageWarning", 0);
  Utils::SetUserRegistryInteger("", "ShowTipsAtStartup", 0);
  auto form = NewForm();
  new TVerbWindow(form.get());
  // Showing the form posts the second start-up phase instead of running it immediately.
  form->show();
  EXPECT_TRUE(gLog.empty()) << "start-up must wait for the event loop";
  QCoreApplication::sendPostedEvents(form.get());
  form->hide();
  // Hiding and showing again must not run the phase a second time, so only one "verb 4" is logged.
  form->show();
  QCoreApplication::sendPostedEvents(form.get());
  EXPECT_EQ(gLog, std::vector<std::string>{"verb 4"});
}

TEST_F(MainFormTest, ProgramOptionsOkWritesBackCancelDoesNot) {
  Shell::RegisterShellWindowClasses();
  const TPluginWindowClass* windowClass = FindPluginClass(Shell::kGlobalOptionsClassName);
  ASSERT_NE(windowClass, nullptr);
  // The options window class belongs to no package and uses IID_IUnknown as its identifier.
  EXPECT_EQ(windowClass->PackageName(), "");
  EXPECT_EQ(windowClass->PluginGUID(), IID_IUnknown);
  // The buttons, and the keys a dialog answers to: Return for OK, Escape for Cancel.
  const struct {
    const char* name;
    const char* button;
    Qt::Key key;
    bool ok;
  } cases[] = {
      {"OK", "OKBtn", Qt::Key_unknown, true},
      {"Cancel", "CancelBtn", Qt::Key_unknown, false},
      {"Return", nullptr, Qt::Key_Return, true},
      {"Escape", nullptr, Qt::Key_Escape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ok = c.ok;
    Utils::GlobalState->SetUseHexAsDefault(false);
    Utils::GlobalState->AutoSaveLayout = false;
    Utils::GlobalState->AutoSaveConfig = true;
    Utils::GlobalState->KeepHelpOnTop = false;
    QWidget owner;
    QPointer<TPluginWindow> dlg = windowClass->CreateWindow(&owner);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Program Options");
    EXPECT_EQ(dlg->HelpContext(), 110040);
    // Both bits of 0x21 must be set in the dialog's options.
    EXPECT_EQ(dlg->GetOptions().Mask() & 0x21u, 0x21u);
    dlg->show();
    EXPECT_FALSE(Child<QCheckBox>(dlg, "AutoSaveLayoutCheck")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dlg, "AutoSaveConfigCheck")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dlg, "DecimalRadio")->isChecked());
    Child<QCheckBox>(dlg, "AutoSaveLayoutCheck")->setChecked(true);
    Child<QCheckBox>(dlg, "AutoSaveConfigCheck")->setChecked(false);
    Child<QCheckBox>(dlg, "KeepHelpOnTopCheck")->setChecked(true);
    Child<QRadioButton>(dlg, "HexRadio")->setChecked(true);
    // Keys go to a checkbox inside the dialog; the dialog treats Return as OK and Escape as
    // Cancel.
    if (c.button != nullptr)
      QTest::mouseClick(Child<QPushButton>(dlg, c.button), Qt::LeftButton);
    else
      QTest::keyClick(Child<QCheckBox>(dlg, "AutoSaveLayoutCheck"), c.key);
    // The dialog frees itself with a deferred delete, so those events are processed before the
    // QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlg) << "the window frees itself on closing";
    EXPECT_EQ(Utils::GlobalState->AutoSaveLayout, ok);
    EXPECT_EQ(Utils::GlobalState->AutoSaveConfig, !ok);
    EXPECT_EQ(Utils::GlobalState->KeepHelpOnTop, ok);
    EXPECT_EQ(Utils::GlobalState->GetUseHexAsDefault(), ok);
    // Only OK writes the four changed settings back. Hex gives number base 0, decimal gives 1.
    EXPECT_EQ(Utils::GetDefaultNumberBase(), ok ? 0 : 1);
  }
}

TEST_F(MainFormTest, ProgramOptionsShowCurrentStateOnEveryShowing) {
  // State changed after construction must still appear when the dialog is shown, so the dialog
  // reads it on each showing.
  Shell::TGlobalOptionsDlg dlg(nullptr);
  Utils::GlobalState->SetUseHexAsDefault(true);
  Utils::GlobalState->KeepHelpOnTop = true;
  dlg.show();
  EXPECT_TRUE(Child<QRadioButton>(&dlg, "HexRadio")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&dlg, "KeepHelpOnTopCheck")->isChecked());
}

TEST_F(MainFormTest, UnhandledExceptionIsShownAndTheProgramContinues) {
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrOk).Answer(Utils::mrOk);
  TThrowingObject thrower;
  QEvent event(QEvent::User);
  // Both sends return false and each shows an error dialog, so the program keeps handling events
  // after the first exception.
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
  ASSERT_EQ(dialogs.Requests().size(), 2u);
  const Utils::TDialogRequest& request = dialogs.Requests()[0];
  EXPECT_EQ(request.Caption, "Unhandled Exception");
  EXPECT_EQ(request.Type, Utils::mtError);
  EXPECT_EQ(request.Buttons, Utils::TMsgDlgButtons{Utils::mbOK});
  EXPECT_NE(request.Text.find("EConvertError"), std::string::npos) << request.Text;
  EXPECT_NE(request.Text.find("'abc' is not a valid integer value"), std::string::npos) << request.Text;
}

TEST(ExceptionMessage, CutToTheBufferAtACharacterBoundary) {
  // "Exception Exception: " is 21 bytes; then two-byte characters, so byte 1023 would split one.
  std::string text;
  // 800 two-byte pairs give 1600 bytes of message, which is more than the limit.
  for (int i = 0; i < 800; ++i) text += "\xC3\xA9";
  const Exception e(text);
  const std::string message = Shell::FormatExceptionMessage(&e);
  EXPECT_LE(message.size(), Shell::kExceptionTextLimit);
  EXPECT_GE(message.size(), Shell::kExceptionTextLimit - 1);
  // The last byte is the second byte of a pair, so the cut did not split a character; the size may
  // be one below the limit for that reason.
  EXPECT_EQ(static_cast<unsigned char>(message.back()), 0xA9);
  // A null exception gives a fixed text.
  EXPECT_EQ(Shell::FormatExceptionMessage(nullptr), "An exception of unknown class was raised.");
}

TEST(SplashMinTime, Remaining) {
  const struct {
    const char* name;
    int32_t minTime;
    uint32_t elapsed, remaining;
  } cases[] = {
      {"zero removes at once", 0, 0, 0},       {"negative removes at once", -5, 0, 0},
      {"rest of the time", 3000, 1200, 1800},  {"time passed", 3000, 3000, 0},
      {"long past", 3000, 0xFFFFFFF0u, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell::SplashRemainingTime(c.minTime, c.elapsed), c.remaining);
  }
}

TEST_F(MainFormTest, SplashModuleWithoutSplashFormIsReportedAndStopsCreation) {
  // A package that loads but registers no "TSplashForm".
  Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, CV_PACKAGE_WITHOUT_SPLASH);
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrOk);
  auto form = NewForm();
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Caption, "Unhandled Exception");
  EXPECT_NE(dialogs.Requests()[0].Text.find("TSplashForm"), std::string::npos);
  // Creation stops after the error is reported, before the project tree and the keyboard hook are
  // set up.
  EXPECT_EQ(form->ProjectTree, nullptr) << "InitializeMainWindow must not run";
  EXPECT_FALSE(form->FKeyboardHook);
}

#ifdef CV_WSPLASH
TEST_F(MainFormTest, SplashStaysForItsMinimumTimeThenGoes) {
  Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, CV_WSPLASH);
  Utils::SetAppRegistryInteger("", Shell::kSplashMinTimeValue, 300);
  CvTest::TScriptedDialogs dialogs;
  const uint32_t start = Utils::GetCurrentTime1ms();
  auto form = NewForm();
  // With a minimum of 300, the constructor keeps the splash up for at least 300 ms before it
  // returns.
  EXPECT_GE(Utils::GetCurrentTime1ms() - start, 300u);
  EXPECT_TRUE(dialogs.Requests().empty());
  // The main window is not shown yet, so any visible window is a splash left behind.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}
#endif

TEST_F(MainFormTest, CtrlF6CyclesThroughVisibleWindows) {
  // Showing the main window starts the second phase: no start-up dialogs here.
  Utils::SetUserRegistryInteger("", "ShowWelcome", 0);
  Utils::SetUserRegistryInteger("", "ShowUsageWarning", 0);
  Utils::SetUserRegistryInteger("", "ShowTipsAtStartup", 0);
  auto form = NewForm();
  form->show();
  auto* first = new TVerbWindow(form.get());
  auto* hidden = new TVerbWindow(form.get());
  auto* second = new TVerbWindow(form.get());
  first->show();
  second->show();
  hidden->hide();
  form->activateWindow();
  // Window activation depends on the window system, so the test is skipped where the form never
  // becomes active.
  if (!QTest::qWaitForWindowActive(form.get())) GTEST_SKIP() << "this platform does not activate windows";
  const struct {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    // Ctrl+F6 moves from the main window to the first visible plug-in window, skips the hidden
    // one, and wraps back. Adding Shift walks the same cycle backwards.
    QWidget* expected;
  } steps[] = {
      {"forward to the first plug-in window", Qt::ControlModifier, first},
      {"hidden windows are skipped", Qt::ControlModifier, second},
      {"wraps to the main window", Qt::ControlModifier, form.get()},
      {"backwards wraps to the last", Qt::ControlModifier | Qt::ShiftModifier, second},
      {"backwards", Qt::ControlModifier | Qt::ShiftModifier, first},
      {"backwards from the first returns to the main window", Qt::ControlModifier | Qt::ShiftModifier, form.get()},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    QTest::keyClick(QApplication::activeWindow(), Qt::Key_F6, s.modifiers);
    // Activation reaches the application through the window system's event queue.
    QTest::qWait(30);
    EXPECT_EQ(QApplication::activeWindow(), s.expected);
  }
}

TEST_F(MainFormTest, HelpCommandsRouteToTheHelpAndFallBack) {
  auto form = NewForm();
  const struct {
    const char* name;
    unsigned short command;
    intptr_t data;
    bool fallback;
  } cases[] = {
      {"contents", Shell::kHelpCommandContents, 0, false},
      {"index", Shell::kHelpCommandPartialKey, 0, false},
      {"known context", Shell::kHelpCommandContext, Shell::kMainFormHelpContext, false},
      {"unknown context falls back", Shell::kHelpCommandContext, 987654, true},
      {"other commands count as done", 77, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opened;
    Htmlhelpapi::SetOpenUrlFunction([&opened](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    EXPECT_TRUE(Shell::ApplicationHelp(c.command, c.data));
    EXPECT_EQ(!opened.empty(), c.fallback);
    if (c.fallback && !opened.empty()) {
      EXPECT_NE(opened.back().find("index.html"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

TEST_F(MainFormTest, InternetMenuListsTheMaskedSupportLinks) {
  Utils::SetAppRegistryString("URL", "Base", "Maker on the Web,https://maker.example/");
  Utils::SetAppRegistryString("URL", "OEMBase", "Reseller,https://reseller.example/");
  Utils::SetAppRegistryString("URL", "Product", "Product Information,https://maker.example/product/");
  // Mask 0x5 selects indexes 0 and 2, Base and Product, so the OEMBase entry at index 1 is left
  // out of the menu.
  Utils::SetAppRegistryInteger("URL", "Mask", 0x5);
  auto form = NewForm();
  auto* menu = Child<QMenu>(form.get(), "InternetMenu");
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> captions;
  for (QAction* a : menu->actions()) captions.push_back(a->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"Maker on the Web", "Product Information"}));
}

}  // namespace
