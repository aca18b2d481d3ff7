// The shipped templates and the demonstration project with the real plug-ins: a main window
// loads build/bin/cvmcpic.bpl, cvsocketcan.bpl and cvtrace.bpl through its module manager as cv32 does, opens each
// file, and the windows must be the plug-ins' own, wired by port kind (the board's windows to
// the board link, the message view to the CAN controller), and come back alike after saving,
// closing and reopening from the "&Reopen" list.
#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "shell/module_manager.h"
#include "shell/project_files.h"
#include "shell/splash_screen.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

constexpr const char* kBoardLinkClass = "TMCPicMainWindow";
// The port kinds of the plug-in's board commands and of the board link's replies.
constexpr const char* kCommandKind = "mcpic.command";
constexpr const char* kReplyKind = "mcpic.reply";

// A window as the project shows it: class and caption.
using TWindowId = std::pair<std::string, std::string>;
// A connection between the project's windows, by their positions: from, out-port, to, in-port.
using TLink = std::tuple<size_t, int, size_t, int>;

class ShippedContent : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "shell_shipped_content_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new Shell::TCvApplication(argc, argv);
  }

  void SetUp() override {
    Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, TempDir() + "/none.bpl");
    Utils::SetAppRegistryString("Dirs", "Plugin", CV_PLUGIN_DIR);
    for (const char* value : {"ShowWelcome", "ShowUsageWarning", "ShowTipsAtStartup"})
      Utils::SetUserRegistryInteger("", value, 0);
    FForm = std::make_unique<Shell::TMainForm>(Shell::ParseCommandLine({}));
    // The start-up dialogs are not part of these tests.
    FForm->FFirstShow = true;
    Utils::GlobalState->AutoSaveLayout = false;
    Utils::GlobalState->AutoSaveConfig = false;
  }

  void TearDown() override {
    Utils::GlobalState->NoSave = true;
    FForm->CloseProject();
    FForm.reset();
  }

  std::vector<TWindowId> Windows() const {
    std::vector<TWindowId> windows;
    for (TPluginWindow* window : ProjectManager->Windows())
      windows.emplace_back(window->ClassName(), window->windowTitle().toStdString());
    return windows;
  }

  // Every connection between the project's windows.
  static std::set<TLink> Links() {
    const std::vector<TPluginWindow*> windows = ProjectManager->Windows();
    std::set<TLink> links;
    for (size_t from = 0; from < windows.size(); ++from)
      for (size_t to = 0; to < windows.size(); ++to)
        for (int out = 0; out < windows[from]->GetOutportCount(); ++out)
          for (int in = 0; in < windows[to]->GetInportCount(); ++in)
            if (ProjectManager->IsConnected(windows[from], out, windows[to], in)) links.emplace(from, out, to, in);
    return links;
  }

  // The connections wiring by kind makes: each out-port to the in-ports of the same kind of
  // every other window.
  static std::set<TLink> LinksByKind() {
    const std::vector<TPluginWindow*> windows = ProjectManager->Windows();
    std::set<TLink> links;
    for (size_t from = 0; from < windows.size(); ++from)
      for (size_t to = 0; to < windows.size(); ++to) {
        if (from == to) continue;
        for (int out = 0; out < windows[from]->GetOutportCount(); ++out)
          for (int in = 0; in < windows[to]->GetInportCount(); ++in) {
            const TMessagePort* port = windows[from]->GetOutports(out);
            const TMessageQueue* queue = windows[to]->GetInports(in);
            if (port != nullptr && queue != nullptr && !port->Kind().empty() && port->Kind() == queue->Kind())
              links.emplace(from, out, to, in);
          }
      }
    return links;
  }

  // The windows a file stores, in order.
  static std::vector<TWindowId> StoredWindows(const std::string& file) {
    Cv_tree::TRegistryTree tree;
    Shell::TLoadFailure failure;
    EXPECT_TRUE(Shell::LoadTreeFile(tree, "/Root/Config", file, failure)) << failure.Text;
    std::vector<TWindowId> windows;
    for (const std::string& key : tree.GetKeyNames("/Root/Config/Windows")) {
      const std::string path = "/Root/Config/Windows/" + key;
      windows.emplace_back(tree.ReadStringDef(path + "/Class", ""), tree.ReadStringDef(path + "/Caption", ""));
    }
    return windows;
  }

  // Every value below "/Root/Config" of a saved file as "path = value" lines, keys in name
  // order: the order in which a save happens to write keys is no difference.
  static std::set<std::string> SavedConfig(const std::string& file) {
    Cv_tree::TRegistryTree tree;
    Shell::TLoadFailure failure;
    EXPECT_TRUE(Shell::LoadTreeFile(tree, "/Root/Config", file, failure)) << failure.Text;
    std::set<std::string> lines;
    AddValues(tree, "/Root/Config", lines);
    return lines;
  }

  static void AddValues(const Cv_tree::TRegistryTree& tree, const std::string& key, std::set<std::string>& lines) {
    lines.insert(key + "/");
    for (const std::string& name : tree.GetValueNames(key)) {
      const std::string path = key + "/" + name;
      lines.insert(path + " = " + tree.ReadStringDef(path, "") + " | " + std::to_string(tree.ReadIntegerDef(path, -1)));
    }
    for (const std::string& name : tree.GetKeyNames(key)) AddValues(tree, key + "/" + name, lines);
  }

  std::unique_ptr<Shell::TMainForm> FForm;
};

TEST_F(ShippedContent, TheRealPluginsAreLoadedAsTheProgramLoadsThem) {
  ASSERT_NE(FForm->FModuleMgr, nullptr);
  std::set<std::string> files;
  for (const auto& module : FForm->FModuleMgr->Modules()) files.insert(module.FileName);
  EXPECT_EQ(files, (std::set<std::string>{std::string(CV_PLUGIN_DIR) + "/cvmcpic.bpl",
                                          std::string(CV_PLUGIN_DIR) + "/cvsocketcan.bpl",
                                          std::string(CV_PLUGIN_DIR) + "/cvtrace.bpl"}));
  EXPECT_EQ(FForm->FModuleMgr->Plugins().size(), 3u);
}

TEST_F(ShippedContent, EachFileOpensWiredByKindAndComesBackFromTheReopenList) {
  const struct Case {
    const char* name;
    std::string file;
    size_t windows;
    size_t boardWindows;  // windows besides the board link that take its replies
  } cases[] = {
      {"board template", CV_BUILT_TEMPLATES "/PIC18CAN.cvt", 9, 7},
      {"MCU demonstration template", CV_BUILT_TEMPLATES "/MCUDEMO.cvt", 12, 7},
      {"demonstration project", CV_BUILT_EXAMPLES "/demo.cvc", 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = CvTest::ReadFileBytes(c.file);
    CvTest::TScriptedDialogs dialogs;
    ASSERT_TRUE(FForm->OpenProject(c.file, false));
    EXPECT_TRUE(dialogs.Requests().empty()) << (dialogs.Texts().empty() ? "" : dialogs.Texts()[0]);

    // Every window is the plug-in's own (no placeholder), as the file names it.
    const std::vector<TWindowId> windows = Windows();
    EXPECT_EQ(windows.size(), c.windows);
    EXPECT_EQ(windows, StoredWindows(c.file));
    EXPECT_TRUE(ProjectManager->MissingClasses().empty());
    for (TPluginWindow* window : ProjectManager->Windows()) {
      SCOPED_TRACE(window->ClassName());
      EXPECT_EQ(window->parentWidget(), FForm.get()) << "owned by the main window";
      EXPECT_TRUE(window->isVisible());
    }

    // Wired by kind: every window's board commands reach the board link, whose replies reach
    // every other board window; and every out-port feeds every other window's in-ports of its
    // kind, and nothing else.
    const std::vector<TPluginWindow*> live = ProjectManager->Windows();
    ASSERT_FALSE(live.empty());
    ASSERT_EQ(live[0]->ClassName(), kBoardLinkClass);
    size_t boardWindows = 0;
    for (size_t i = 1; i < live.size(); ++i) {
      SCOPED_TRACE(live[i]->ClassName());
      if (live[i]->GetOutportCount() > 0 && live[i]->GetOutports(0)->Kind() == kCommandKind) {
        EXPECT_TRUE(ProjectManager->IsConnected(live[i], 0, live[0], 0));
      }
      if (live[i]->GetInportCount() > 0 && live[i]->GetInports(0)->Kind() == kReplyKind) {
        ++boardWindows;
        EXPECT_TRUE(ProjectManager->IsConnected(live[0], 0, live[i], 0));
      }
    }
    EXPECT_EQ(boardWindows, c.boardWindows);
    const std::set<TLink> links = Links();
    EXPECT_EQ(links, LinksByKind());
    // Saved under a name of its own, closed, and reopened from the recent list.
    const std::string saved = TempDir() + "/" + std::string(c.name) + ".cvc";
    dialogs.AnswerFile(Utils::mrOk, saved);
    ASSERT_TRUE(FForm->SaveProjectFileAs());
    EXPECT_EQ(CvTest::ReadFileBytes(c.file), before) << "the shipped file stays as it was";
    EXPECT_EQ(StoredWindows(saved), windows);
    Cv_tree::TRegistryTree stored;
    Shell::TLoadFailure failure;
    ASSERT_TRUE(Shell::LoadTreeFile(stored, "/Root/Config", saved, failure));
    EXPECT_TRUE(stored.KeyExists("/Root/Config/Wiring"));
    EXPECT_FALSE(stored.KeyExists("/Root/Config/CorvaneTemplate"));
    ASSERT_TRUE(FForm->CloseProject());
    EXPECT_TRUE(ProjectManager->Windows().empty());

    auto* reopen = FForm->findChild<QMenu*>("ReopenMenu");
    ASSERT_NE(reopen, nullptr);
    emit reopen->aboutToShow();
    QAction* first = FForm->findChild<QAction*>("ReopenItem0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text().toStdString(), "&0 " + saved);
    first->trigger();
    EXPECT_EQ(FForm->FProjectFileName, saved);
    EXPECT_EQ(Windows(), windows);
    EXPECT_EQ(Links(), links);

    // Saved again unchanged, the project's file holds the same windows, wiring and settings.
    const std::string again = TempDir() + "/" + std::string(c.name) + " again.cvc";
    dialogs.AnswerFile(Utils::mrOk, again);
    ASSERT_TRUE(FForm->SaveProjectFileAs());
    EXPECT_EQ(SavedConfig(again), SavedConfig(saved));
    EXPECT_TRUE(FForm->CloseProject());
    EXPECT_EQ(dialogs.Pending(), 0u);
  }
}

}  // namespace
