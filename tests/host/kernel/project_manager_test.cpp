// TProjectManager: default wiring by kind, projects saved and restored with their windows and
// wiring, classes no plug-in registers, damaged project values, and the window's controls.
#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QLineEdit>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <set>

#include "host/tree/Cv_tree.h"
#include "tests/host/kernel/kernel_fixture.h"

namespace KernelTest {
namespace {

using Cv_tree::TRegistryTree;

// Registry key under which the tests save and restore the project.
constexpr const char* kPath = "/Root/Config";

// Adds helpers for comparing projects: the whole wiring as a set of strings, the bytes of a saved
// tree, and the key of a stored window.
class ProjectManagerTest : public TKernelTest {
protected:
  // Every connection between the project's windows, as "source.out>target.in" with windows
  // numbered in project order.
  std::set<std::string> Wiring() const {
    std::set<std::string> links;
    const std::vector<TPluginWindow*> windows = FManager->Windows();
    // Tests every out-port of every window against every in-port of every window, own ports
    // included, so the set also shows that no extra links exist; source out 0 feeding sink in 0,
    // with source first, gives "0.0>1.0".
    for (size_t s = 0; s < windows.size(); ++s)
      for (int out = 0; out < windows[s]->GetOutportCount(); ++out)
        for (size_t t = 0; t < windows.size(); ++t)
          for (int in = 0; in < windows[t]->GetInportCount(); ++in)
            if (FManager->IsConnected(windows[s], out, windows[t], in))
              links.insert(std::to_string(s) + "." + std::to_string(out) + ">" + std::to_string(t) + "." +
                           std::to_string(in));
    return links;
  }
  // Writes the subtree at kPath to a file in the test's temporary directory and reads the file
  // back, so two saves can be compared byte for byte.
  std::string SaveToFile(TRegistryTree& tree, const std::string& name) {
    const std::string file = TempDir() + "/" + name;
    tree.SaveKey(kPath, file);
    return CvTest::ReadFileBytes(file);
  }
  // Stored windows are numbered from 1 in project order; WindowKey(2) is
  // "/Root/Config/Windows/Window2".
  static std::string WindowKey(int id) { return std::string(kPath) + "/Windows/Window" + std::to_string(id); }
};

// Adding a window links its ports to ports of the same kind on windows already in the project, in
// both directions, but never to its own ports.
TEST_F(ProjectManagerTest, AddedWindowsAreWiredByKind) {
  TPluginWindow* source = Add(kSource);
  TPluginWindow* sink = Add(kSink);
  // source: out0 can, out1 command, in0 command; sink: in0 can, in1 command, out0 command.
  const struct {
    const char* name;
    TPluginWindow* from;
    int out;
    TPluginWindow* to;
    int in;
    bool connected;
  } cases[] = {
      {"new in-port fed by existing out-port of its kind", source, 0, sink, 0, true},
      {"second kind as well", source, 1, sink, 1, true},
      {"new out-port feeds existing in-port of its kind", sink, 0, source, 0, true},
      {"kinds differ", source, 0, sink, 1, false},
      {"kinds differ, other way", source, 1, sink, 0, false},
      {"a window's own ports stay apart", source, 1, source, 0, false},
      {"a window's own ports stay apart, sink", sink, 0, sink, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FManager->IsConnected(c.from, c.out, c.to, c.in), c.connected);
  }

  TPluginWindow* loner = FManager->AddWindow(kSink);
  // loner gets pwoNoDefaultWiring only after it was added and wired.
  loner->SetOptions({pwoNoDefaultWiring});
  TPluginWindow* wiredLater = Add(kSink);
  // Adding wiredLater leaves its command out-port unlinked from loner's command in 1, while the
  // same out-port does reach the source's command in-port 0.
  EXPECT_FALSE(FManager->IsConnected(wiredLater, 0, loner, 1)) << "wired although it was the window added";
  EXPECT_TRUE(FManager->IsConnected(wiredLater, 0, source, 0));
}

TEST_F(ProjectManagerTest, AddingAWindowCompletesIt) {
  // While MenuManager is running, an added window gets Verb1 after Setup and Start; the sink,
  // added after SetRunning(false), gets only Setup and Start.
  MenuManager->SetRunning(true);
  TPluginWindow* source = Add(kSource);
  MenuManager->SetRunning(false);
  TPluginWindow* sink = Add(kSink);
  // The log holds each call as "<caption>:<call>" followed by a space.
  EXPECT_EQ(PluginEvents(), "Test Source:Setup Test Source:Start Test Source:Verb1 Test Sink:Setup Test Sink:Start ");
  EXPECT_TRUE(source->GetVisible());
  EXPECT_TRUE(Utils::GlobalState->GetConfigModified());

  const struct {
    const char* name;
    const char* className;
    bool same;
  } cases[] = {{"one instance per project", kSource, true}, {"any number", kSink, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pointer comparison works because c.className holds the same constants kSource and kSink.
    TPluginWindow* first = c.className == kSource ? source : sink;
    EXPECT_EQ(FManager->AddWindow(c.className) == first, c.same);
  }
  EXPECT_EQ(FManager->Windows().size(), 3u);
  // An unregistered class name yields null and adds no window.
  EXPECT_EQ(FManager->AddWindow("TNoSuchClass"), nullptr);
}

TEST_F(ProjectManagerTest, ProjectRestoresWindowsStateAndWiring) {
  TPluginWindow* source = Add(kSource);
  TPluginWindow* sinkA = Add(kSink);
  TPluginWindow* sinkB = Add(kSink);
  TPluginWindow* scratch = Add(kSink);
  // scratch is the fourth window; pwoNotStored keeps it out of the saved project.
  scratch->SetOptions({pwoNotStored});
  // Wiring the user changed: one default link removed, one made against kinds.
  ASSERT_TRUE(FManager->Disconnect(source, 0, sinkB, 0));
  ASSERT_TRUE(FManager->Connect(sinkA, 0, sinkB, 0));
  ASSERT_TRUE(FManager->Connect(source, 0, sinkA, 1));
  sinkA->setWindowTitle(QStringLiteral("Left & Right"));
  sinkA->findChild<QLineEdit*>(QStringLiteral("NoteEdit"))->setText(QString::fromUtf8("note \xC3\xA4"));
  sinkB->setGeometry(40, 60, 300, 200);
  sinkB->hide();

  TRegistryTree tree;
  FManager->SaveProject(tree, kPath);
  // scratch is closed after saving so that Wiring() covers only the windows the restored project
  // will have.
  FManager->CloseWindow(scratch);
  const std::set<std::string> wiring = Wiring();
  // Window1 is the source and Window2 is sinkA, whose note is stored as UTF-8 under State.
  EXPECT_EQ(tree.ReadStringDef(WindowKey(1) + "/Class", ""), kSource);
  EXPECT_EQ(tree.ReadStringDef(WindowKey(1) + "/Plugin", ""), GUIDToString(kTestPluginGuid));
  EXPECT_EQ(tree.ReadIntegerDef(WindowKey(1) + "/Options", -1), 0x02);
  EXPECT_EQ(tree.ReadStringDef(WindowKey(2) + "/State/Note", ""), "note \xC3\xA4");
  EXPECT_FALSE(tree.KeyExists(WindowKey(4))) << "a window not stored with the project was saved";
  const std::string saved = SaveToFile(tree, "first.cvc");

  TRegistryTree loaded;
  ASSERT_TRUE(loaded.LoadKey(kPath, TempDir() + "/first.cvc"));
  ClearPluginEvents();
  // Restoring replaces the open windows. Every window gets Restore first, then all get Setup, then
  // all Start, each pass in stored order, and the second window already logs under its restored
  // title.
  FManager->RestoreProject(loaded, kPath);
  EXPECT_EQ(PluginEvents(),
            "Test Source:Restore Left & Right:Restore Test Sink:Restore "
            "Test Source:Setup Left & Right:Setup Test Sink:Setup "
            "Test Source:Start Left & Right:Start Test Sink:Start ");

  const std::vector<TPluginWindow*> windows = FManager->Windows();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0]->ClassName(), kSource);
  EXPECT_EQ(windows[1]->windowTitle(), QStringLiteral("Left & Right"));
  EXPECT_EQ(windows[1]->findChild<QLineEdit*>(QStringLiteral("NoteEdit"))->text(), QString::fromUtf8("note \xC3\xA4"));
  EXPECT_TRUE(windows[1]->GetVisible());
  // sinkB comes back hidden and at its saved size; its position is not checked here.
  EXPECT_FALSE(windows[2]->GetVisible());
  EXPECT_EQ(windows[2]->size(), QSize(300, 200));
  EXPECT_EQ(Wiring(), wiring);

  // A second save of the restored project gives the same file, byte for byte.
  TRegistryTree again;
  FManager->SaveProject(again, kPath);
  // Saving the restored project gives the same bytes, so restoring neither adds, drops nor
  // reorders stored values.
  EXPECT_EQ(SaveToFile(again, "second.cvc"), saved);
}

TEST_F(ProjectManagerTest, WindowsBroughtOntoTheScreenDoNotLandOnEachOther) {
  // A fixed 1024x768 work area and 20x24 title bar buttons make placement independent of the
  // host's screen.
  Utils::SetWorkAreaOverride(QRect(0, 0, 1024, 768));
  Utils::SetTitleBarButtonSizeOverride(QSize(20, 24));
  // One window that fits as stored, then two laid out for a larger screen side by side beyond
  // this screen's right edge: both are brought to its right edge at the same height.
  TRegistryTree tree;
  const struct {
    int left, top;
    QPoint want;
  } windows[] = {{724, 124, {724, 124}}, {1300, 100, {724, 100}}, {1700, 100, {724, 148}}};
  for (int i = 0; i < 3; ++i) {
    const std::string key = WindowKey(i + 1);
    tree.WriteString(key + "/Class", kSink);
    // Each window gets a Form subkey with its stored position, a 300x200 size, state 0 and visible
    // set.
    for (const auto& [name, value] : {std::pair{"Left", windows[i].left}, {"Top", windows[i].top}, {"Width", 300},
                                      {"Height", 200}, {"State", 0}, {"Visible", 1}})
      tree.WriteInteger(key + "/Form/" + name, value);
  }
  // Each window shown goes on top: the moved ones are shown first, so the one that stands
  // where it was stored is not covered by them.
  struct TShowOrder : QObject {
    std::vector<QObject*> Shown;
    bool eventFilter(QObject* watched, QEvent* event) override {
      // Only Show events of plug-in windows are recorded; returning false lets every event still
      // reach its target.
      if (event->type() == QEvent::Show && dynamic_cast<TPluginWindow*>(watched) != nullptr) Shown.push_back(watched);
      return false;
    }
  } order;
  // Installed on the application, the filter sees the Show events of every object.
  qApp->installEventFilter(&order);
  // Opened twice: the places of the first opening must not push the windows of the second.
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    order.Shown.clear();
    FManager->RestoreProject(tree, kPath);
    const std::vector<TPluginWindow*> restored = FManager->Windows();
    ASSERT_EQ(restored.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(restored[i]->pos(), windows[i].want) << "window " << i + 1;
    // The moved windows, 2 and 3, are shown before window 1, which stands where it was stored.
    EXPECT_EQ(order.Shown, (std::vector<QObject*>{restored[1], restored[2], restored[0]}));
  }
  qApp->removeEventFilter(&order);
  for (int i = 0; i < 3; ++i) {
    // Placement moves only the windows; the stored Left and Top values in the tree stay as
    // written.
    EXPECT_EQ(tree.ReadIntegerDef(WindowKey(i + 1) + "/Form/Left", -1), windows[i].left) << "stored value changed";
    EXPECT_EQ(tree.ReadIntegerDef(WindowKey(i + 1) + "/Form/Top", -1), windows[i].top) << "stored value changed";
  }
  // The overrides are reset to empty values so later tests do not inherit them.
  Utils::SetWorkAreaOverride(QRect());
  Utils::SetTitleBarButtonSizeOverride(QSize());
}

TEST_F(ProjectManagerTest, UnknownClassesAreReportedOnceAndKept) {
  Add(kSource);
  Add(kSink);
  TRegistryTree tree;
  FManager->SaveProject(tree, kPath);
  // Windows of classes no loaded plug-in registers, connected both ways to the known ones.
  for (const auto& [id, className] : {std::pair{7, "TLostWindow"}, {8, "TLostWindow"}, {9, "TOtherLost"}}) {
    tree.WriteString(WindowKey(id) + "/Class", className);
    tree.WriteString(WindowKey(id) + "/Plugin", "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    tree.WriteInteger(WindowKey(id) + "/State/Baud", 38400 + id);
    tree.WriteString(WindowKey(id) + "/State/Deep/Name", "kept");
  }
  const std::string wiring = std::string(kPath) + "/Wiring/";
  // The added links are numbered after those SaveProject wrote, so none is overwritten: with N
  // links stored they become LinkN and LinkN+1, window 1 out 0 to window 7 in 0, and window 7 out
  // 3 to window 2 in 1.
  const int base = static_cast<int>(tree.GetKeyNames(wiring).size());
  for (const auto& [n, link] : {std::pair{0, std::array{1, 0, 7, 0}}, {1, std::array{7, 3, 2, 1}}}) {
    const std::string key = wiring + "Link" + std::to_string(base + n);
    tree.WriteInteger(key + "/From", link[0]);
    tree.WriteInteger(key + "/Out", link[1]);
    tree.WriteInteger(key + "/To", link[2]);
    tree.WriteInteger(key + "/In", link[3]);
  }
  // original holds the tree with the unknown windows and links, taken before any restore, for the
  // final comparison.
  const std::string original = SaveToFile(tree, "lost.cvc");

  // One OK answer is queued: the restore is expected to ask exactly once.
  FDialogs.Answer(Utils::mrOk);
  FManager->RestoreProject(tree, kPath);
  ASSERT_EQ(FDialogs.Texts().size(), 1u) << "one message for the whole project";
  const std::string text = FDialogs.Texts()[0];
  EXPECT_NE(text.find("\"TLostWindow\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"TOtherLost\""), std::string::npos) << text;
  // find and rfind give the same position only if the name occurs once, so the two TLostWindow
  // windows share one mention.
  EXPECT_EQ(text.find("TLostWindow"), text.rfind("TLostWindow")) << "the class is named once";
  EXPECT_EQ(FDialogs.Requests()[0].Type, Utils::mtWarning);
  // Only the two known windows are created; the unknown ones are listed by MissingClasses, one
  // entry per window, duplicates included.
  EXPECT_EQ(FManager->Windows().size(), 2u);
  EXPECT_EQ(FManager->MissingClasses(), (std::vector<std::string>{"TLostWindow", "TLostWindow", "TOtherLost"}));
  // The link between the known windows survives the unknown windows around it.
  EXPECT_TRUE(FManager->IsConnected(FManager->Windows()[0], 0, FManager->Windows()[1], 0));

  TRegistryTree resaved;
  FManager->SaveProject(resaved, kPath);
  // The unknown windows, their state and their links to known windows are written back, so the
  // resaved file matches the one taken before restoring.
  EXPECT_EQ(SaveToFile(resaved, "resaved.cvc"), original) << "saving the project lost something";
}

// Each case damages a copy of one intact project and restores it; no case may open a dialog, and
// the source window must come back visible.
TEST_F(ProjectManagerTest, DamagedValuesNeitherCrashNorAsk) {
  const std::string w = WindowKey(1);
  const std::string link = std::string(kPath) + "/Wiring/Link0";
  const struct {
    const char* name;
    std::function<void(TRegistryTree&)> damage;
    size_t windows;
    bool sourceFeedsSink;  // source out 0 -> sink in 0
    // For "options with unknown bits", -1 has every bit set and reads back as 0x3F, the six lowest
    // bits; a string in place of the number leaves the intact 0x02.
    uint32_t sourceOptions;
  } cases[] = {
      {"intact", [](TRegistryTree&) {}, 2, true, 0x02},
      {"options of the wrong type", [&](TRegistryTree& t) { t.WriteString(w + "/Options", "x"); }, 2, true, 0x02},
      {"options with unknown bits", [&](TRegistryTree& t) { t.WriteInteger(w + "/Options", -1); }, 2, true, 0x3F},
      {"link to a port beyond the count", [&](TRegistryTree& t) { t.WriteInteger(link + "/Out", 99); }, 2, false, 0x02},
      {"link to a negative port", [&](TRegistryTree& t) { t.WriteInteger(link + "/In", -5); }, 2, false, 0x02},
      {"link to no window", [&](TRegistryTree& t) { t.WriteInteger(link + "/To", 42); }, 2, false, 0x02},
      {"link value of the wrong type", [&](TRegistryTree& t) { t.WriteString(link + "/From", "1"); }, 2, false, 0x02},
      {"no wiring key: wired by kind", [](TRegistryTree& t) { t.DeleteKey(std::string(kPath) + "/Wiring"); }, 2, true,
       0x02},
      {"window key without id", [&](TRegistryTree& t) { t.CopyKey(w, std::string(kPath) + "/Windows/Extra"); }, 3,
       true, 0x02},
      {"no state key", [&](TRegistryTree& t) { t.DeleteKey(w + "/State"); }, 2, true, 0x02},
      {"no layout key", [&](TRegistryTree& t) { t.DeleteKey(w + "/Form"); }, 2, true, 0x02},
  };
  Add(kSource);
  Add(kSink);
  // Every default link is removed and one made, so the intact project holds exactly one link,
  // Link0, source out 0 to sink in 0, which the link cases damage.
  for (TPluginWindow* window : FManager->Windows())
    for (int out = 0; out < window->GetOutportCount(); ++out)
      for (TPluginWindow* target : FManager->Windows())
        for (int in = 0; in < target->GetInportCount(); ++in) FManager->Disconnect(window, out, target, in);
  ASSERT_TRUE(FManager->Connect(FManager->Windows()[0], 0, FManager->Windows()[1], 0));
  TRegistryTree intact;
  FManager->SaveProject(intact, kPath);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so one case's damage does not carry into the next.
    TRegistryTree tree = intact;
    c.damage(tree);
    FManager->RestoreProject(tree, kPath);
    // No answer is queued here; any recorded request fails the case.
    EXPECT_TRUE(FDialogs.Requests().empty()) << FDialogs.Requests().size() << " questions";
    const std::vector<TPluginWindow*> windows = FManager->Windows();
    ASSERT_EQ(windows.size(), c.windows);
    EXPECT_EQ(FManager->IsConnected(windows[0], 0, windows[1], 0), c.sourceFeedsSink);
    EXPECT_EQ(windows[0]->GetOptions().Mask(), c.sourceOptions);
    EXPECT_TRUE(windows[0]->GetVisible());
  }
}

// The project manager's window is driven through its child controls, found by object name.
TEST_F(ProjectManagerTest, WindowListConnectsDisconnectsAndCloses) {
  TPluginWindow* source = Add(kSource);
  TPluginWindow* sink = Add(kSink);
  FManager->show();
  auto* tree = FManager->findChild<QTreeWidget*>(QStringLiteral("WindowTree"));
  auto* targets = FManager->findChild<QListWidget*>(QStringLiteral("TargetList"));
  auto* connectBtn = FManager->findChild<QPushButton*>(QStringLiteral("ConnectBtn"));
  auto* closeBtn = FManager->findChild<QPushButton*>(QStringLiteral("CloseWindowBtn"));
  ASSERT_TRUE(tree && targets && connectBtn && closeBtn);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Test Source"));

  // Out 0 of the source ("can"): the in-ports it feeds are checked.
  QTreeWidgetItem* out0 = tree->topLevelItem(0)->child(0);
  ASSERT_EQ(out0->text(0), QStringLiteral("Out 0 [can]"));
  EXPECT_EQ(out0->child(0)->text(0), QStringLiteral("\u2192 Test Sink: In 0"));
  tree->setCurrentItem(out0);
  // The target list holds every in-port of every window, the selected port's own window included:
  // source in 0, then sink in 0 and in 1, so rows 1 and 2 are the sink's.
  ASSERT_EQ(targets->count(), 3);  // source in 0, sink in 0 and in 1
  QListWidgetItem* sinkCan = targets->item(1);
  QListWidgetItem* sinkCommand = targets->item(2);
  EXPECT_EQ(sinkCan->text(), QStringLiteral("Test Sink: In 0 [can]"));
  EXPECT_EQ(sinkCan->checkState(), Qt::Checked);
  EXPECT_EQ(sinkCommand->checkState(), Qt::Unchecked);

  // Unchecking a target disconnects at once, while selecting an unchecked row and clicking Connect
  // links it.
  sinkCan->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(FManager->IsConnected(source, 0, sink, 0));
  targets->setCurrentRow(2);
  connectBtn->click();
  EXPECT_TRUE(FManager->IsConnected(source, 0, sink, 1));

  ProcessEvents();
  tree->setCurrentItem(tree->topLevelItem(1));
  // Clicking Close with the sink's top item selected removes the sink from the project and its
  // item from the tree.
  closeBtn->click();
  EXPECT_EQ(FManager->Windows(), (std::vector<TPluginWindow*>{source}));
  EXPECT_EQ(tree->topLevelItemCount(), 1);
}

}  // namespace
}  // namespace KernelTest
