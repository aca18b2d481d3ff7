// The module manager with real plug-in packages (tests/shell/packages): discovery and its
// rules, loading and its failures, the questions asked, the order of the calls into the
// plug-ins, the exclusion editor and the main window's use of it.
#include <dlfcn.h>
#include <sys/stat.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <filesystem>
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
#include "shell/pack_list.h"
#include "shell/splash_screen.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

// Log of every call the test packages report, in arrival order; tests compare it whole or search
// it, so it is cleared in SetUp and again before each sub-case that loads packages.
std::vector<std::string> gEvents;

}  // namespace

// The test packages report every call the main program makes to them here.
extern "C" __attribute__((visibility("default"))) void CvShellTestEvent(const char* text) {
  // extern "C" keeps the name unmangled and default visibility exports it from the test
  // executable, so a package can find this function by its plain name once it is loaded into the
  // process; each report is copied into gEvents.
  gEvents.emplace_back(text);
}

namespace {

namespace fs = std::filesystem;
using Shell::TLoadDecision;

// Root of the prebuilt packages, fixed at build time; tests never load these directly but copy
// them into the temporary plug-in directory under the names the rules are meant to see.
const std::string kPackages = CV_SHELL_TEST_PACKAGES;
const std::string kGood1 = kPackages + "/wellbehaved/cvgood1.bpl";
const std::string kGood2 = kPackages + "/wellbehaved/cvgood2.bpl";
const std::string kOldVersion = kPackages + "/wrongversion/cvoldver.bpl";
const std::string kInitFail = kPackages + "/initfail/cvinitfail.bpl";
const std::string kNoRegister = kPackages + "/noregister/cvnoreg.bpl";
const std::string kMissingDep = kPackages + "/missingdep/cvmissing.bpl";
const std::string kRequires = kPackages + "/requires/cvrequires.bpl";

// With RTLD_NOLOAD, dlopen maps nothing and answers a handle only if the file is already loaded,
// so this tells whether the manager left a package mapped; the dlclose drops the extra reference a
// successful probe takes.
bool IsMapped(const std::string& file) {
  void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Linear search of gEvents for an exact match, used where only the presence or absence of one call
// matters and not the order.
bool HasEvent(const std::string& event) {
  for (const std::string& e : gEvents)
    if (e == event) return true;
  return false;
}

class ModuleMgrTest : public CvTest::TTempEnvironment {
protected:
  // QApplication keeps references to argc and argv for its whole life, hence the statics; the
  // instance check stops a second application from being created when another suite in the same
  // process, such as MainFormModulesTest, has already made one.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "shell_module_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new Shell::TCvApplication(argc, argv);
  }

  // Each test starts from an empty "plugins" directory and an empty event log, so packages and
  // events from earlier tests cannot leak in.
  void SetUp() override {
    UsePluginDirectory("plugins");
    gEvents.clear();
  }

  // Makes TempDir()/<name> the plug-in directory "$P".
  void UsePluginDirectory(const std::string& name) {
    // The manager reads the directory from the "Dirs"/"Plugin" setting, so a test that switches
    // directories afterwards only has to call this again.
    FPluginDir = TempDir() + "/" + name;
    fs::create_directories(FPluginDir);
    Utils::SetAppRegistryString("Dirs", "Plugin", FPluginDir);
  }

  // Copies a package into the plug-in directory under `name`; answers its full path. Every
  // copy is a module of its own for the dynamic loader.
  std::string Install(const std::string& package, const std::string& name) {
    // Overwriting lets a test install the same package under the same name more than once without
    // failing on an existing file.
    const std::string target = FPluginDir + "/" + name;
    fs::copy_file(package, target, fs::copy_options::overwrite_existing);
    return target;
  }

  // Answers the FileName of each loaded module in manager order, which lets whole lists be
  // compared with one EXPECT_EQ.
  static std::vector<std::string> ModuleFiles(const Shell::TModuleMgr& mgr) {
    std::vector<std::string> files;
    for (const Shell::TModuleInfo& m : mgr.Modules()) files.push_back(m.FileName);
    return files;
  }

  std::string FPluginDir;
};

// The cases show the rules: a name must start with "cv" and end exactly in ".bpl", and a "cv32"
// prefix is refused while "cv3" alone is accepted.
TEST_F(ModuleMgrTest, CandidateRulesOnLowerCasedNames) {
  const struct {
    const char* name;
    bool candidate;
  } cases[] = {
      {"cvmcpic.bpl", true},   {"cv32util.bpl", false}, {"cv32tree.bpl", false}, {"cv32.bpl", false},
      {"cv3.bpl", true},       {"cvx.bplx", false},     {"cvx.bp", false},       {"cvbpl", false},
      {"cvx.dll", false},      {"cv.bpl", true},
  };
  // SCOPED_TRACE attaches the file name to any failure inside the loop, so a failing case is
  // identified.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell::IsPluginCandidate(c.name), c.candidate);
  }
}

// Only an integer 1 in the exclude section excludes a package: the 0 and the string "1" still
// load, as the module list and the event log show.
TEST_F(ModuleMgrTest, DiscoverySkipsShellPackagesAndExcludedOnes) {
  Install(kGood1, "cv32util.bpl");
  Install(kGood1, "CV32TREE.BPL");
  Install(kGood1, "wsplash.bpl");
  const std::string mixed = Install(kGood1, "CvGood1.BPL");
  Install(kGood2, "cvexone.bpl");
  const std::string exTwo = Install(kGood2, "cvextwo.bpl");
  const std::string exThree = Install(kGood2, "cvexthree.bpl");
  Utils::SetAppRegistryInteger(Shell::kExcludeSection, "cvexone.bpl", 1);
  Utils::SetAppRegistryInteger(Shell::kExcludeSection, "cvextwo.bpl", 0);
  Utils::SetAppRegistryString(Shell::kExcludeSection, "cvexthree.bpl", "1");
  CvTest::TScriptedDialogs dialogs;

  Shell::TModuleMgr mgr;
  std::vector<std::string> splash;
  EXPECT_EQ(mgr.LoadModules([&splash](const std::string& text) { splash.push_back(text); }),
            TLoadDecision::Continue);

  // Candidates are announced lower-cased and sorted, the excluded cvexone.bpl included, and
  // "Initializing..." comes last; the shell package names and wsplash.bpl are never announced.
  EXPECT_EQ(splash, (std::vector<std::string>{"cvexone.bpl", "cvexthree.bpl", "cvextwo.bpl", "cvgood1.bpl",
                                               "Initializing..."}));
  // The mixed-case file is opened by its own name; the rules saw it lower-cased.
  EXPECT_EQ(ModuleFiles(mgr), (std::vector<std::string>{exThree, exTwo, mixed}));
  // Packages report the name they were installed under, which is why the last three events keep
  // the mixed case.
  EXPECT_EQ(gEvents, (std::vector<std::string>{
                         "cvexthree.bpl:Initialize", "cvexthree.bpl:RegisterParent", "cvexthree.bpl:RestoreDefaults",
                         "cvextwo.bpl:Initialize", "cvextwo.bpl:RegisterParent", "cvextwo.bpl:RestoreDefaults",
                         "CvGood1.BPL:Initialize", "CvGood1.BPL:RegisterParent", "CvGood1.BPL:RestoreDefaults"}));
  // Neither the refused shell packages nor the excluded one may be mapped after discovery.
  EXPECT_FALSE(IsMapped(FPluginDir + "/cv32util.bpl"));
  EXPECT_FALSE(IsMapped(FPluginDir + "/CV32TREE.BPL"));
  EXPECT_FALSE(IsMapped(FPluginDir + "/cvexone.bpl"));
  EXPECT_TRUE(dialogs.Requests().empty());
}

// The first call runs on the empty directory made in SetUp; both calls still send the final
// "Initializing..." and load nothing.
TEST_F(ModuleMgrTest, EmptyOrMissingDirectoryLoadsNothing) {
  Shell::TModuleMgr mgr;
  std::vector<std::string> splash;
  const auto record = [&splash](const std::string& text) { splash.push_back(text); };
  EXPECT_EQ(mgr.LoadModules(record), TLoadDecision::Continue);
  Utils::SetAppRegistryString("Dirs", "Plugin", TempDir() + "/no such folder");
  EXPECT_EQ(mgr.LoadModules(record), TLoadDecision::Continue);
  EXPECT_EQ(splash, (std::vector<std::string>{"Initializing...", "Initializing..."}));
  EXPECT_TRUE(mgr.Modules().empty());
}

// Each case expects the package to be unloaded with no question asked; notCalled lists events that
// show the manager reached into the wrong module.
TEST_F(ModuleMgrTest, PackageWithoutRegisterParentIsClosedSilently) {
  // The exports of a library the package needs are not the package's own.
  const struct {
    const char* name;
    std::string package, file;
    std::vector<std::string> notCalled;
  } cases[] = {
      {"none at all", kNoRegister, "cvnoreg.bpl", {"cvnoreg:Initialize"}},
      {"only in a library it needs", kRequires, "cvrequires.bpl",
       {"cvreqbase:Initialize", "cvreqbase:RegisterParent"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps the first case's package from being discovered again in the
    // second.
    UsePluginDirectory(std::string("plugins-") + c.file);
    gEvents.clear();
    const std::string file = Install(c.package, c.file);
    CvTest::TScriptedDialogs dialogs;
    Shell::TModuleMgr mgr;
    EXPECT_EQ(mgr.LoadModules(), TLoadDecision::Continue);
    EXPECT_TRUE(dialogs.Requests().empty());
    EXPECT_TRUE(mgr.Modules().empty());
    EXPECT_FALSE(IsMapped(file));
    for (const std::string& event : c.notCalled) EXPECT_FALSE(HasEvent(event)) << event;
  }
}

// An old interface version costs the plug-in its registration but not its package, so whatever it
// registered as a window class after the refusal remains and its defaults are still restored.
TEST_F(ModuleMgrTest, WrongInterfaceVersionIsRefusedButItsClassesRegister) {
  const std::string file = Install(kOldVersion, "cvoldver.bpl");
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrOk);
  Shell::TModuleMgr mgr;
  EXPECT_EQ(mgr.LoadModules(), TLoadDecision::Continue);

  ASSERT_EQ(dialogs.Requests().size(), 1u);
  const Utils::TDialogRequest& request = dialogs.Requests()[0];
  EXPECT_EQ(request.Text,
            "I am sorry but plugin {11111111-2222-3333-4444-555555555503} has wrong version.\r\n"
            "(The version is 0x00010001.)");
  // The refusal only informs, so it offers OK alone; its help context 100110 differs from the
  // 100120 used by the load questions.
  EXPECT_EQ(request.Buttons, Utils::TMsgDlgButtons({Utils::mbOK}));
  EXPECT_EQ(request.HelpContext, 100110);
  EXPECT_TRUE(mgr.Plugins().empty());
  // The package stays loaded, unregistered; the class it registered afterwards is there.
  EXPECT_EQ(ModuleFiles(mgr), std::vector<std::string>{file});
  const TPluginWindowClass* windowClass = FindPluginClass("TOldVersionWindow");
  ASSERT_NE(windowClass, nullptr);
  // PackageName holds the full path of the installed copy, not the package's file name alone.
  EXPECT_EQ(windowClass->PackageName(), file);
  EXPECT_TRUE(HasEvent("cvoldver.bpl:RestoreDefaults"));
}

// Each failing package sits before a good one; Yes goes on to it, No stops at once.
TEST_F(ModuleMgrTest, LoadErrorsAskWhetherToContinue) {
  // The four ways a package can fail: the file is not a shared object, a library it needs is
  // absent, its initialisation answers E_FAIL, or its initialisation throws.
  enum TSource { Junk, Missing, InitFail, Throws };
  const struct {
    const char* name;
    TSource source;
    int answer;
  } cases[] = {
      {"not a shared object, yes", Junk, Utils::mrYes},   {"not a shared object, no", Junk, Utils::mrNo},
      {"missing dependency, yes", Missing, Utils::mrYes}, {"missing dependency, no", Missing, Utils::mrNo},
      {"E_FAIL, yes", InitFail, Utils::mrYes},            {"E_FAIL, no", InitFail, Utils::mrNo},
      {"initialisation throws, yes", Throws, Utils::mrYes},
      {"initialisation throws, no", Throws, Utils::mrNo},
  };
  // Each of the eight rounds gets its own directory, "round1" to "round8", so no earlier bad
  // package is found again.
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsePluginDirectory("round" + std::to_string(++round));
    gEvents.clear();
    std::string bad;
    switch (c.source) {
      case Junk:
        bad = FPluginDir + "/cvjunk.bpl";
        // Plain text is not a shared object, so dlopen refuses it; the message is later expected
        // to carry ENOEXEC.
        CvTest::WriteFileBytes(bad, "This is not a package.\n");
        break;
      case Missing: bad = Install(kMissingDep, "cvmissing.bpl"); break;
      case InitFail: bad = Install(kInitFail, "cvinitfail.bpl"); break;
      // A copy of the second good package; it fails only while CVTEST_INITIALIZE_THROWS is set,
      // and its name still sorts before cvzgood.bpl.
      case Throws: bad = Install(kGood2, "cvthrows.bpl"); break;
    }
    // "cvzgood.bpl" sorts after every bad name used here (cvinitfail, cvjunk, cvmissing,
    // cvthrows), so the question is always asked before the good package is reached.
    const std::string good = Install(kGood1, "cvzgood.bpl");
    if (c.source == Throws) setenv("CVTEST_INITIALIZE_THROWS", "1", 1);
    CvTest::TScriptedDialogs dialogs;
    dialogs.Answer(c.answer);
    Shell::TModuleMgr mgr;
    // Only the first package throws: the good one loads after the variable is gone.
    std::vector<std::string> splash;
    const TLoadDecision decision = mgr.LoadModules([&](const std::string& text) {
      if (text == "cvzgood.bpl") unsetenv("CVTEST_INITIALIZE_THROWS");
      splash.push_back(text);
    });
    // Cleared again for the "No" round, where loading stops before cvzgood.bpl is announced and
    // the callback never removes the variable.
    unsetenv("CVTEST_INITIALIZE_THROWS");

    // Exactly one question per round, asked for the bad package only.
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const Utils::TDialogRequest& request = dialogs.Requests()[0];
    EXPECT_EQ(request.Buttons, Utils::TMsgDlgButtons({Utils::mbYes, Utils::mbNo}));
    EXPECT_EQ(request.HelpContext, 100120);
    switch (c.source) {
      case Junk:
      case Missing: {
        // Load failures carry the errno of the loader failure, then the loader's own text, which
        // names either the junk file or the absent libcvgone.so.
        const int code = c.source == Junk ? ENOEXEC : ELIBACC;
        const std::string head = "Can not load plugin " + bad + ".\r\n(Code " + std::to_string(code) + ", ";
        EXPECT_EQ(request.Text.substr(0, head.size()), head);
        EXPECT_NE(request.Text.find(c.source == Junk ? bad : std::string("libcvgone.so")), std::string::npos)
            << request.Text;
        // Twelve is the length of ")\r\nContinue?": one parenthesis, two line-break characters and
        // nine letters and punctuation.
        EXPECT_EQ(request.Text.substr(request.Text.size() - 12), ")\r\nContinue?");
        break;
      }
      case InitFail:
        EXPECT_EQ(request.Text, "Can not initialize plugin " + bad + ".\r\n\r\nContinue?");
        break;
      case Throws:
        // A throwing initialisation is reported with the exception class name on a line of its
        // own, and "Continue?" sits on the first line instead of the last.
        EXPECT_EQ(request.Text, "Can not load plugin " + bad + ". Continue?\r\n(EConvertError)");
        break;
    }
    // Whatever the answer, the failed package must not stay mapped.
    EXPECT_FALSE(IsMapped(bad));
    // Yes skips the bad package and loads the good one; No returns Quit before the good package is
    // registered or even mapped.
    if (c.answer == Utils::mrYes) {
      EXPECT_EQ(decision, TLoadDecision::Continue);
      EXPECT_EQ(ModuleFiles(mgr), std::vector<std::string>{good});
      EXPECT_EQ(splash.back(), "Initializing...");
    } else {
      EXPECT_EQ(decision, TLoadDecision::Quit);
      EXPECT_TRUE(mgr.Modules().empty());
      EXPECT_FALSE(HasEvent("cvzgood.bpl:RegisterParent"));
      EXPECT_FALSE(IsMapped(good));
    }
  }
}

// The event log shows the order the manager keeps: Initialize, then RegisterParent, then, on
// failure, Finalize before the library is closed.
TEST_F(ModuleMgrTest, FailedInitialisationTakesBackWhatThePackageRegistered) {
  const std::string file = Install(kInitFail, "cvinitfail.bpl");
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrYes);
  Shell::TModuleMgr mgr;
  EXPECT_EQ(mgr.LoadModules(), TLoadDecision::Continue);
  // The plug-in registered itself and its class before answering E_FAIL: neither may outlive
  // the closed library, or the next project save or menu would call into unmapped code.
  EXPECT_TRUE(mgr.Plugins().empty());
  EXPECT_EQ(FindPluginClass("TInitFailWindow"), nullptr);
  EXPECT_FALSE(IsMapped(file));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"cvinitfail.bpl:Initialize", "cvinitfail.bpl:RegisterParent",
                                               "cvinitfail.bpl:Finalize"}));
}

// Both packages come from the well-behaved set; their GUIDs end in 01 and 02, which makes the
// plug-in order visible.
TEST_F(ModuleMgrTest, PluginsAreCalledInRegistrationOrder) {
  const std::string one = Install(kGood1, "cvgood1.bpl");
  const std::string two = Install(kGood2, "cvgood2.bpl");
  CvTest::TScriptedDialogs dialogs;
  Shell::TModuleMgr mgr;
  ASSERT_EQ(mgr.LoadModules(), TLoadDecision::Continue);
  // Initialisation before RegisterParent, the defaults once the package is kept.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"cvgood1.bpl:Initialize", "cvgood1.bpl:RegisterParent",
                                               "cvgood1.bpl:RestoreDefaults", "cvgood2.bpl:Initialize",
                                               "cvgood2.bpl:RegisterParent", "cvgood2.bpl:RestoreDefaults"}));
  ASSERT_EQ(mgr.Plugins().size(), 2u);
  // Plugins() keeps registration order, which follows the sorted discovery order of the files.
  EXPECT_EQ(GUIDToString(mgr.Plugins()[0].Guid), "{11111111-2222-3333-4444-555555555501}");
  EXPECT_EQ(GUIDToString(mgr.Plugins()[1].Guid), "{11111111-2222-3333-4444-555555555502}");
  ASSERT_NE(FindPluginClass("TGoodTwoWindow"), nullptr);
  EXPECT_EQ(FindPluginClass("TGoodTwoWindow")->PackageName(), two);

  gEvents.clear();
  Cv_tree::TRegistryTree tree;
  // Save and restore walk the plug-ins in the same order, each getting its own node under
  // /Root/Config/Plugin named by its GUID; the application-state save takes no tree.
  mgr.SavePluginStates(tree);
  mgr.RestorePluginStates(tree);
  mgr.SavePluginAppStates();
  EXPECT_EQ(gEvents, (std::vector<std::string>{
                         "cvgood1.bpl:SaveState /Root/Config/Plugin/{11111111-2222-3333-4444-555555555501}",
                         "cvgood2.bpl:SaveState /Root/Config/Plugin/{11111111-2222-3333-4444-555555555502}",
                         "cvgood1.bpl:RestoreState /Root/Config/Plugin/{11111111-2222-3333-4444-555555555501}",
                         "cvgood2.bpl:RestoreState /Root/Config/Plugin/{11111111-2222-3333-4444-555555555502}",
                         "cvgood1.bpl:SaveAppState", "cvgood2.bpl:SaveAppState"}));
  EXPECT_TRUE(dialogs.Requests().empty());
  // The modules stay mapped for as long as the manager that loaded them lives.
  EXPECT_TRUE(IsMapped(one));
}

// Three exclude values are set after loading, so they affect only the editor, not what was loaded.
TEST_F(ModuleMgrTest, ExclusionEditorListsAndSavesTheExcludeSection) {
  const std::string loaded = Install(kGood1, "CvGood1.BPL");
  Shell::TModuleMgr mgr;
  ASSERT_EQ(mgr.LoadModules(), TLoadDecision::Continue);
  Utils::SetAppRegistryInteger(Shell::kExcludeSection, "cvold.bpl", 1);
  Utils::SetAppRegistryInteger(Shell::kExcludeSection, "cvzero.bpl", 0);
  Utils::SetAppRegistryString(Shell::kExcludeSection, "cvtext.bpl", "1");

  mgr.show();
  EXPECT_EQ(mgr.windowTitle().toStdString(), "Modules");
  auto* list = mgr.findChild<QListWidget*>("ModuleList");
  auto* save = mgr.findChild<QPushButton*>("SaveBtn");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text().toStdString(), "&Save");
  // Values that exclude nothing are not offered: saving them unchecked would exclude them.
  ASSERT_EQ(list->count(), 2);
  // Loaded modules come first, checked and shown by their real file name; excluded entries follow
  // unchecked, built from the plug-in directory and the stored lower-case name.
  EXPECT_EQ(list->item(0)->text().toStdString(), loaded);
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(1)->text().toStdString(), FPluginDir + "/cvold.bpl");
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);

  // Unchecking a loaded module marks it for exclusion and checking an excluded one lifts it, as
  // the saved section shows.
  list->item(0)->setCheckState(Qt::Unchecked);
  list->item(1)->setCheckState(Qt::Checked);
  QTest::mouseClick(save, Qt::LeftButton);

  std::vector<std::string> names;
  // The section is read straight from the registry so that stray values, and not just the expected
  // one, would be seen.
  Utils::GetRegistryValueNames(Utils::HKEY_LOCAL_MACHINE,
                               Utils::JoinRegistryPath(Utils::GlobalState->GetAppRegistryPath(),
                                                       Shell::kExcludeSection),
                               names);
  // Saving rewrites the whole section: cvold.bpl, now checked, is gone, and so are the cvzero.bpl
  // and cvtext.bpl values the editor never listed.
  EXPECT_EQ(names, std::vector<std::string>{"cvgood1.bpl"});
  EXPECT_EQ(Utils::GetAppRegistryInteger(Shell::kExcludeSection, "cvgood1.bpl", 0), 1);

  // Showing again reads the section back.
  mgr.hide();
  mgr.show();
  ASSERT_EQ(list->count(), 2);
  // The newly excluded module is listed from its lower-cased registry name, not from the
  // mixed-case file it was loaded from.
  EXPECT_EQ(list->item(1)->text().toStdString(), FPluginDir + "/cvgood1.bpl");
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
}

// ---- The main window's use of the module manager ------------------------------------------

class MainFormModulesTest : public ModuleMgrTest {
protected:
  // Debug mode keeps the debug menu available; automation is off so load questions are asked; the
  // splash setting names a file that is never created.
  void SetUp() override {
    ModuleMgrTest::SetUp();
    Glstate::TGlobalState& state = *Utils::GlobalState;
    state.SetDebugMode(true);
    state.AutomationMode = false;
    Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, TempDir() + "/none.bpl");
  }
  // The modal runner installed in a test captures a local vector, so it is removed before that
  // vector goes out of scope.
  void TearDown() override { Utils::SetModalFormRunner({}); }

  // The command line is applied to the global state before the form is built, since the
  // constructor loads the modules and reads that state.
  static std::unique_ptr<Shell::TMainForm> NewForm() {
    const Shell::TCommandLine line = Shell::ParseCommandLine({"-D"});
    Shell::ApplyCommandLine(line, *Utils::GlobalState);
    return std::make_unique<Shell::TMainForm>(line);
  }
};

// Records each verb it is asked to execute, so the test can see a verb reach a plug-in window.
class TVerbWindow : public TPluginWindow {
public:
  using TPluginWindow::TPluginWindow;
  void ExecuteVerb(int verb) override { gEvents.push_back("verb " + std::to_string(verb)); }
};

// The junk package sorts before cvmain.bpl, so the single question comes first and Yes lets the
// good one load.
TEST_F(MainFormModulesTest, MainWindowLoadsModulesAndOffersTheirWindows) {
  CvTest::WriteFileBytes(FPluginDir + "/cvjunk.bpl", "junk");
  const std::string good = Install(kGood1, "cvmain.bpl");
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrYes);
  auto form = NewForm();

  ASSERT_EQ(dialogs.Requests().size(), 1u);
  ASSERT_NE(form->FModuleMgr, nullptr);
  EXPECT_EQ(form->FModuleMgr->parentWidget(), form.get());
  // The module manager itself is the main program the kernel hands to plug-in windows.
  EXPECT_EQ(TPluginWindow::GetMainProgram(), static_cast<ICVMainProgram*>(form->FModuleMgr));
  ASSERT_EQ(form->FModuleMgr->Modules().size(), 1u);
  EXPECT_EQ(form->FModuleMgr->Modules()[0].FileName, good);

  // Verbs a plug-in sends through its main program reach every plug-in window.
  new TVerbWindow(form.get());
  gEvents.clear();
  // ExecuteVerb answers true here, and the only plug-in window, the TVerbWindow, receives verb 2.
  EXPECT_TRUE(TPluginWindow::GetMainProgram()->ExecuteVerb(2));
  EXPECT_EQ(gEvents, std::vector<std::string>{"verb 2"});

  auto* moduleManagerItem = form->findChild<QAction*>("ViewModuleManagerItem");
  ASSERT_NE(moduleManagerItem, nullptr);
  EXPECT_TRUE(moduleManagerItem->isEnabled());
  // The menu item shows the module manager, whose first list entry is the module just loaded.
  moduleManagerItem->trigger();
  EXPECT_TRUE(form->FModuleMgr->isVisible());
  EXPECT_EQ(form->FModuleMgr->findChild<QListWidget*>("ModuleList")->item(0)->text().toStdString(), good);

  std::vector<std::string> shown;
  // Replaces running each modal dialog; it records the title and, for the package dialog, the
  // first column of each top-level tree row, then returns 1 as the dialog result.
  Utils::SetModalFormRunner([&shown](QDialog& dialog) {
    shown.push_back(dialog.windowTitle().toStdString());
    if (auto* tree = dialog.findChild<QTreeWidget*>("PackTree"))
      for (int i = 0; i < tree->topLevelItemCount(); ++i) shown.push_back(tree->topLevelItem(i)->text(0).toStdString());
    return 1;
  });
  auto* listPackages = form->findChild<QAction*>("DebugListPackagesItem");
  ASSERT_NE(listPackages, nullptr);
  EXPECT_TRUE(listPackages->isEnabled());
  listPackages->trigger();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "Package Information");
  // The loaded plug-in package must be among the rows the package dialog lists.
  EXPECT_NE(std::find(shown.begin(), shown.end(), good), shown.end());

  // Destroying the form also clears the main program registered with the kernel.
  form.reset();
  // The kernel is not left holding the main program that went with the window.
  EXPECT_EQ(TPluginWindow::GetMainProgram(), nullptr);
}

TEST_F(MainFormModulesTest, DecliningToContinueEndsTheProgramWithCodeZero) {
  // The threadsafe style runs the child in a fresh copy of the test binary, so the child builds
  // its own application and window.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CvTest::WriteFileBytes(FPluginDir + "/cvjunk.bpl", "junk");
  Install(kGood1, "cvmain.bpl");
  // Code 0 plus the stderr pattern prove both that the junk package was asked about and that the
  // window ended on "No" instead of running on.
  EXPECT_EXIT(
      {
        Utils::SetDialogResponder([](const Utils::TDialogRequest& request) {
          // Printing each question gives EXPECT_EXIT the stderr text its pattern matches.
          std::fprintf(stderr, "asked: %s\n", request.Text.c_str());
          // Only the load question contains "Continue?" and gets No; any other message is simply
          // acknowledged.
          return Utils::TDialogResult(request.Text.find("Continue?") != std::string::npos ? Utils::mrNo
                                                                                           : Utils::mrOk);
        });
        const Shell::TCommandLine line = Shell::ParseCommandLine({"-D"});
        Shell::ApplyCommandLine(line, *Utils::GlobalState);
        // A window that went on despite the answer runs the event loop: this ends it with 3.
        QTimer stillRunning;
        QObject::connect(&stillRunning, &QTimer::timeout, [] {
          // This only prints if the event loop ran for 20 ms, which would mean the window kept
          // going after the answer.
          std::fprintf(stderr, "still running\n");
          QCoreApplication::exit(3);
        });
        stillRunning.start(20);
        const int code = Shell::RunMainWindow(line);
        // Only the child's own exit status is of interest; the test's objects stay alive.
        std::fflush(nullptr);
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "asked: Can not load plugin .*cvjunk\\.bpl");
}

}  // namespace
