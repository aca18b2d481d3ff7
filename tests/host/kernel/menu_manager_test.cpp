// TMenuManager: the plug-in entries of the View and Window menus.
#include <QMenu>
#include <QMenuBar>

#include "host/tree/Cv_tree.h"
#include "tests/host/kernel/kernel_fixture.h"

namespace KernelTest {
namespace {

// Puts a View menu, holding one shell entry, and a Window menu on the main window's menu bar, then
// has the shared MenuManager build its plug-in entries from an empty registry tree.
class MenuManagerTest : public TKernelTest {
protected:
  void SetUp() override {
    TKernelTest::SetUp();
    FView = FMain->menuBar()->addMenu(QStringLiteral("&View"));
    FProjectManagerItem = FView->addAction(QStringLiteral("&Project Manager"));
    FWindow = FMain->menuBar()->addMenu(QStringLiteral("&Window"));
    // The menus are handed over before BuildMenus is called, so it has them to fill.
    MenuManager->SetViewMenu(FView);
    MenuManager->SetWindowMenu(FWindow);
    MenuManager->SetMainMenu(FMain->menuBar());
    Cv_tree::TRegistryTree tree;
    MenuManager->BuildMenus(tree, "/Root/Config");
  }
  void TearDown() override {
    // The menus are detached before the base TearDown deletes the main window that owns them, so
    // the shared MenuManager keeps no pointers to freed menus.
    MenuManager->SetViewMenu(nullptr);
    MenuManager->SetWindowMenu(nullptr);
    MenuManager->SetMainMenu(nullptr);
    TKernelTest::TearDown();
  }

  // Texts of a menu's entries as the user sees them ("-" for a separator, "[x] " for a check
  // mark, "<title> >" for a submenu).
  static std::vector<std::string> Entries(QMenu* menu) {
    std::vector<std::string> entries;
    for (QAction* action : menu->actions()) {
      // A checked action titled "Bus && Frames" gives "[x] Bus && Frames": text() keeps the
      // doubled ampersand, Qt's escape for a literal '&' in menu text.
      std::string text = action->isSeparator() ? "-" : action->text().toStdString();
      if (action->isCheckable()) text = (action->isChecked() ? "[x] " : "[ ] ") + text;
      if (action->menu() != nullptr) text += " >";
      entries.push_back(text);
    }
    return entries;
  }
  static QAction* Find(QMenu* menu, const char* text) {
    // Compares against the raw action text, so callers pass escapes such as "&&"; returns the
    // first match or null.
    for (QAction* action : menu->actions())
      if (action->text() == QString::fromUtf8(text)) return action;
    return nullptr;
  }
  static QMenu* Submenu(QMenu* menu, const char* title) {
    QAction* action = Find(menu, title);
    return action != nullptr ? action->menu() : nullptr;
  }
  // Opening a menu, as the user does.
  static void Open(QMenu* menu) { emit menu->aboutToShow(); }

  QMenu* FView = nullptr;
  QMenu* FWindow = nullptr;
  QAction* FProjectManagerItem = nullptr;
};

TEST_F(MenuManagerTest, ViewMenuAddsShowsAndHidesWindows) {
  // The package submenu lists its window classes by caption in registration order, and the shell's
  // own item stays first in the View menu.
  QMenu* package = Submenu(FView, "cvtestplug");
  ASSERT_NE(package, nullptr) << "no submenu for the test plug-in";
  EXPECT_EQ(Entries(package), (std::vector<std::string>{"Test Source", "Test Sink"}));
  EXPECT_EQ(FView->actions().front(), FProjectManagerItem);

  // Triggering a class entry creates one window; its title then appears as a checked entry that
  // toggles the window's visibility each time it is triggered.
  Find(package, "Test Sink")->trigger();
  ASSERT_EQ(FManager->Windows().size(), 1u);
  TPluginWindow* sink = FManager->Windows()[0];
  sink->setWindowTitle(QStringLiteral("Bus & Frames"));
  Open(FView);
  // After the shell item come a separator, the package submenu, a separator, then one checkable
  // entry per open window.
  EXPECT_EQ(Entries(FView), (std::vector<std::string>{"&Project Manager", "-", "cvtestplug >", "-",
                                                      "[x] Bus && Frames"}));

  Find(FView, "Bus && Frames")->trigger();
  EXPECT_FALSE(sink->GetVisible());
  Open(FView);
  EXPECT_EQ(Entries(FView).back(), "[ ] Bus && Frames");
  Find(FView, "Bus && Frames")->trigger();
  EXPECT_TRUE(sink->GetVisible());

  TPluginWindow* dialog = FManager->AddWindow(kSink);
  dialog->SetOptions({pwoNotStored, pwoDialog});
  Open(FView);
  // A window marked not stored and dialog gets no entry, so the count stays at 5.
  EXPECT_EQ(Entries(FView).size(), 5u) << "a dialog got a View entry";

  delete sink;  // its entry goes at once, before the menu is opened again
  EXPECT_EQ(Find(FView, "Bus && Frames"), nullptr);
}

// Only shown windows are listed; triggering the entry of a minimized window shows it restored.
TEST_F(MenuManagerTest, WindowMenuListsShownWindows) {
  TPluginWindow* source = FManager->AddWindow(kSource);
  TPluginWindow* sink = FManager->AddWindow(kSink);
  Open(FWindow);
  EXPECT_EQ(Entries(FWindow), (std::vector<std::string>{"Test Source", "Test Sink"}));

  source->hide();
  Open(FWindow);
  EXPECT_EQ(Entries(FWindow), (std::vector<std::string>{"Test Sink"}));

  source->showMinimized();
  Open(FWindow);
  Find(FWindow, "Test Source")->trigger();
  EXPECT_TRUE(source->GetVisible());
  EXPECT_FALSE(source->isMinimized());

  delete sink;
  // The menu is not reopened: the sink's entry goes when the window is deleted.
  EXPECT_EQ(Entries(FWindow), (std::vector<std::string>{"Test Source"}));
  // ClearMenus empties the Window menu but keeps the shell's own View entry.
  MenuManager->ClearMenus();
  EXPECT_EQ(Entries(FWindow), std::vector<std::string>{});
  EXPECT_EQ(FView->actions(), QList<QAction*>{FProjectManagerItem}) << "the shell's own entries must stay";
}

// A class registered with an empty package name gets an entry directly in the View menu instead of
// a package submenu; unregistering it removes the entry at the next opening while the package
// submenu stays.
TEST_F(MenuManagerTest, ClassEntriesFollowTheRegistry) {
  const TPluginWindowClass options = TPluginWindowClass(
      "TProgramOptions", [](QWidget* owner) -> TPluginWindow* { return new TPluginWindow(owner); }, "Program Options");
  ASSERT_TRUE(TPluginWindow::PluginRegisterClass("", GUID{}, &options));
  Open(FView);
  ASSERT_NE(Find(FView, "Program Options"), nullptr) << "a class without a package sits in the View menu";
  Find(FView, "Program Options")->trigger();
  ASSERT_EQ(FManager->Windows().size(), 1u);
  EXPECT_EQ(FManager->Windows()[0]->ClassName(), "TProgramOptions");

  PluginUnregisterClass("TProgramOptions");
  Open(FView);
  EXPECT_EQ(Find(FView, "Program Options"), nullptr);
  EXPECT_NE(Submenu(FView, "cvtestplug"), nullptr);
}

}  // namespace
}  // namespace KernelTest
