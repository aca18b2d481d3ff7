// TProjectModel without a display: the ids of stored window keys, windows that cannot be
// created, connections that are not stored, and windows closed while a project is restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/kernel/core/kernel_texts.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"
#include "host/kernel/core/project_model.h"
#include "host/tree/Cv_tree.h"

// The core only names the kernel's window class. This program does not link the kernel's Qt
// part, so it gives the class a body of its own: a stand-in window with ports.
class TPluginWindow {
public:
  std::string ClassName;
  std::string Caption;
  TPluginWindowOptions Options;
  // Owned by the window; TFakeWindows::New gives each window exactly one outport and one inport.
  std::vector<std::unique_ptr<TMessagePort>> Out;
  std::vector<std::unique_ptr<TMessageQueue>> In;
};

namespace {

using Cv_tree::TRegistryTree;

// The project root key: windows live under kPath/Windows/<key> and links under kPath/Wiring.
constexpr const char* kPath = "/Root/Config";

// The windows of the classes TSource (out "can", in "cmd") and TSink (in "can", out "cmd"),
// and of classes that fail: TThrows and TThrowsInt raise, TNull gives no window. Every call
// is logged as "<caption>:<step> "; a window handed in after it was closed raises.
class TFakeWindows final : public IProjectWindows {
public:
  // Set by the fixture's constructor; Close calls Model->Remove, so it must be set before any
  // window is closed.
  TProjectModel* Model = nullptr;
  // The windows still alive; Live checks every window handed in against this list.
  std::vector<std::unique_ptr<TPluginWindow>> Open;
  std::string Log;
  // Runs inside Setup, letting a test close windows while the model is still restoring.
  std::function<void(TPluginWindow*)> OnSetup;

  // Test code also calls this directly to make windows outside any restore.
  TPluginWindow* New(const std::string& className) {
    auto window = std::make_unique<TPluginWindow>();
    window->ClassName = className;
    // Numbered by the count of open windows, e.g. the first two created are "TSource0" and
    // "TSink1"; after a Close a later window can repeat a caption.
    window->Caption = className + std::to_string(Open.size());
    // Every class but TSource, including the unnamed one, gets the sink's ports: out "cmd", in
    // "can".
    const bool source = className == "TSource";
    window->Out.push_back(std::make_unique<TMessagePort>(source ? "can" : "cmd"));
    window->In.push_back(std::make_unique<TMessageQueue>(window.get(), 0, source ? "cmd" : "can"));
    Open.push_back(std::move(window));
    return Open.back().get();
  }
  void Close(TPluginWindow* window) {
    // The model drops the window first, so it never keeps a pointer to the window erased next.
    Model->Remove(window);
    std::erase_if(Open, [window](const auto& w) { return w.get() == window; });
  }

  // TLost and the empty class name are unknown, which the model reports as not available.
  bool HasClass(const std::string& name) override {
    return name == "TSource" || name == "TSink" || name == "TThrows" || name == "TThrowsInt" || name == "TNull";
  }
  TPluginWindow* CreateWindow(const std::string& name) override {
    // Covers a standard exception with a message, a non-standard throw and a null result, each
    // reported differently.
    if (name == "TThrows") throw std::runtime_error("port busy");
    if (name == "TThrowsInt") throw 42;
    return name == "TNull" ? nullptr : New(name);
  }
  int InportCount(TPluginWindow* w) override { return static_cast<int>(Live(w)->In.size()); }
  TMessageQueue* Inport(TPluginWindow* w, int i) override { return Live(w)->In.at(i).get(); }
  int OutportCount(TPluginWindow* w) override { return static_cast<int>(Live(w)->Out.size()); }
  TMessagePort* Outport(TPluginWindow* w, int i) override { return Live(w)->Out.at(i).get(); }
  TPluginWindowOptions Options(TPluginWindow* w) override { return Live(w)->Options; }
  void SetOptions(TPluginWindow* w, TPluginWindowOptions options) override { Live(w)->Options = options; }
  TClassRecord ClassRecord(TPluginWindow* w) override { return {Live(w)->ClassName, GUID{}, "fake"}; }
  std::string Caption(TPluginWindow* w) override { return Live(w)->Caption; }
  void SetCaption(TPluginWindow* w, const std::string& caption) override { Live(w)->Caption = caption; }
  void SaveLayout(TPluginWindow* w, TRegistryTree& tree, const std::string& key) override {
    Step(w, "SaveLayout");
    tree.WriteInteger(key + "/Visible", 1);
  }
  TRestoredLayout RestoreLayout(TPluginWindow* w, TRegistryTree& tree, const std::string& key) override {
    Step(w, "Layout");
    // Returns {visible, moved}, defaulting to visible and not moved. The last test writes these
    // under "<window>/Form", so that key is what the model passes here.
    return {tree.ReadIntegerDef(key + "/Visible", 1) != 0, tree.ReadIntegerDef(key + "/Moved", 0) != 0};
  }
  void SaveState(TPluginWindow* w, TRegistryTree&, const std::string&) override { Step(w, "SaveState"); }
  void RestoreState(TPluginWindow* w, TRegistryTree&, const std::string&) override { Step(w, "Restore"); }
  void CreateState(TPluginWindow* w, TRegistryTree&, const std::string&) override { Step(w, "Create"); }
  void MergeMenu(TPluginWindow* w) override { Step(w, "Merge"); }
  void Show(TPluginWindow* w) override { Step(w, "Show"); }
  void Setup(TPluginWindow* w) override {
    Step(w, "Setup");
    if (OnSetup) OnSetup(w);
  }
  void Start(TPluginWindow* w) override { Step(w, "Start"); }

private:
  // Throws for a window no longer open, so any call the model makes on a closed window fails the
  // test.
  TPluginWindow* Live(TPluginWindow* w) {
    if (std::none_of(Open.begin(), Open.end(), [w](const auto& o) { return o.get() == w; }))
      throw std::logic_error("a closed window was handed in");
    return w;
  }
  // Checks liveness too, so a logged step can never come from a closed window.
  void Step(TPluginWindow* w, const char* step) { Log += Live(w)->Caption + ":" + step + " "; }
};

class ProjectModelTest : public ::testing::Test {
protected:
  ProjectModelTest() { FWindows.Model = &FModel; }
  // The key is created even for an empty class name, which leaves a window key with no Class
  // value.
  static void WriteWindow(TRegistryTree& tree, const std::string& key, const std::string& className) {
    tree.CreateKey(std::string(kPath) + "/Windows/" + key);
    if (!className.empty()) tree.WriteString(std::string(kPath) + "/Windows/" + key + "/Class", className);
  }

  TFakeWindows FWindows;
  // Declared after FWindows, so it is built with FWindows already in place and destroyed before
  // it.
  TProjectModel FModel{FWindows};
};

TEST_F(ProjectModelTest, StoredIdsAreKeptAndOthersNumberedAboveThem) {
  const struct {
    const char* name;
    std::vector<std::string> keys, saved;
  } cases[] = {
      {"ids kept in project order", {"Window3", "Window1"}, {"Window3", "Window1"}},
      {"leading zero", {"Window01", "Window2"}, {"Window3", "Window2"}},
      {"zero, sign, blank, case", {"Window0", "Window+2", "Window 2", "window4"}, {"Window1", "Window2", "Window3", "Window4"}},
      {"no number", {"Window", "Extra", "Window5"}, {"Window6", "Window7", "Window5"}},
      {"beyond the id limit", {"Window1000000001", "Window7"}, {"Window8", "Window7"}},
      {"beyond 32 bits", {"Window4294967297", "Window5"}, {"Window6", "Window5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clear hands back the windows the model held; closing them here starts each case with an
    // empty project.
    for (TPluginWindow* window : FModel.Clear()) FWindows.Close(window);
    TRegistryTree tree;
    for (const std::string& key : c.keys) WriteWindow(tree, key, "TSink");
    // An empty report means every stored window was created.
    EXPECT_EQ(FModel.Restore(tree, kPath), "");
    TRegistryTree saved;
    FModel.Save(saved, kPath);
    // Valid ids are kept in project order, not sorted. Rejected keys get numbers above the highest
    // kept id, e.g. "Window01" becomes Window3 above the kept 2, and with none kept, numbering
    // starts at 1. 4294967297 would wrap to 1 in 32 bits, yet it is numbered above 5 instead.
    EXPECT_EQ(saved.GetKeyNames(std::string(kPath) + "/Windows"), c.saved);
  }
}

TEST_F(ProjectModelTest, WindowsThatCannotBeCreatedAreReportedAndKept) {
  const struct {
    const char* className;
    std::string line;
  } cases[] = {
      {"TLost", "Window class \"TLost\" is not available: no loaded plug-in registers it."},
      {"", "Window class \"\" is not available: no loaded plug-in registers it."},
      {"TThrows", "Window class \"TThrows\" could not create its window (port busy)."},
      {"TThrowsInt", "Window class \"TThrowsInt\" could not create its window (unknown error)."},
      {"TNull", "Window class \"TNull\" could not create its window (no window)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    for (TPluginWindow* window : FModel.Clear()) FWindows.Close(window);
    TRegistryTree tree;
    WriteWindow(tree, "Window1", "TSource");
    // Window2 is the window that fails, or has no Class value when className is empty.
    WriteWindow(tree, "Window2", c.className);
    // The failed window's stored state must survive the restore untouched.
    tree.WriteInteger(std::string(kPath) + "/Windows/Window2/State/Baud", 38400);
    // The report is the failure line, CRLF, then the note that the window was kept.
    EXPECT_EQ(FModel.Restore(tree, kPath), c.line + "\r\n" + ProjectManagerTexts::kKeptNote);
    EXPECT_EQ(FModel.MissingClasses(), std::vector<std::string>{c.className});
    // Only Window1 was created; Window2 exists only as stored data.
    EXPECT_EQ(FModel.Windows().size(), 1u);
    TRegistryTree saved;
    FModel.Save(saved, kPath);
    // Saving writes the kept subtree back, so a project does not lose windows whose plug-in is
    // missing.
    EXPECT_EQ(saved.ReadIntegerDef(std::string(kPath) + "/Windows/Window2/State/Baud", 0), 38400);
  }
}

TEST_F(ProjectModelTest, OnlyConnectionsBetweenStoredWindowsAreSaved) {
  TPluginWindow* source = FWindows.New("TSource");
  TPluginWindow* sink = FWindows.New("TSink");
  TPluginWindow* scratch = FWindows.New("TSink");
  TPluginWindow* unnamed = FWindows.New("");
  TPluginWindow* outside = FWindows.New("TSink");
  // A window marked as not stored is left out of the save, like the unnamed one.
  scratch->Options = {pwoNotStored};
  for (TPluginWindow* window : {source, sink, scratch, unnamed}) ASSERT_TRUE(FModel.Add(window));
  // Wired by kind: source out 0 feeds every sink's in 0. The window outside the project is
  // connected by hand.
  ASSERT_TRUE(source->Out[0]->Connect(outside->In[0].get()));
  // Three from the project (sink, scratch, unnamed) plus the hand-made one to outside.
  ASSERT_EQ(source->Out[0]->Connections().size(), 4u);

  TRegistryTree tree;
  FModel.Save(tree, kPath);
  const std::string wiring = std::string(kPath) + "/Wiring";
  EXPECT_EQ(tree.GetKeyNames(std::string(kPath) + "/Windows"), (std::vector<std::string>{"Window1", "Window2"}));
  ASSERT_EQ(tree.GetKeyNames(wiring), (std::vector<std::string>{"Link0", "Link1"}));
  // Ids are the saved window numbers. Link0 is source "can" to sink, and Link1 is sink "cmd" back
  // to source; every link touching scratch, unnamed or outside is dropped.
  for (const auto& [link, values] :
       {std::pair{"Link0", std::vector{1, 0, 2, 0}}, std::pair{"Link1", std::vector{2, 0, 1, 0}}}) {
    SCOPED_TRACE(link);
    const std::string key = wiring + "/" + link;
    EXPECT_EQ((std::vector{tree.ReadIntegerDef(key + "/From", -1), tree.ReadIntegerDef(key + "/Out", -1),
                           tree.ReadIntegerDef(key + "/To", -1), tree.ReadIntegerDef(key + "/In", -1)}),
              values);
  }
}

TEST_F(ProjectModelTest, AWindowClosedDuringTheRestoreIsNotCalledAgain) {
  TRegistryTree tree;
  WriteWindow(tree, "Window1", "TSource");
  WriteWindow(tree, "Window2", "TSink");
  // An empty Wiring key, so the restore makes no connections.
  tree.CreateKey(std::string(kPath) + "/Wiring");
  FWindows.OnSetup = [this](TPluginWindow* window) {
    // Closes the sink in the middle of the Setup pass; the model must then skip its Setup and
    // Start.
    if (window->ClassName == "TSource") FWindows.Close(FModel.WindowOf(2));
  };
  EXPECT_EQ(FModel.Restore(tree, kPath), "");
  // Each step runs over all windows before the next begins. The sink, closed during the source's
  // Setup, appears in no later step.
  EXPECT_EQ(FWindows.Log,
            "TSource0:Merge TSink1:Merge TSource0:Create TSink1:Create TSource0:Show TSink1:Show "
            "TSource0:Setup TSource0:Start ");
  EXPECT_EQ(FModel.Windows().size(), 1u);
}

// Windows moved to fit a smaller screen are shown first, so the ones that stand where they
// were stored end up on top of them; hidden windows stay hidden either way.
TEST_F(ProjectModelTest, WindowsMovedOntoTheScreenAreShownBelowTheOthers) {
  TRegistryTree tree;
  const struct {
    const char* key;
    int visible, moved;
  } windows[] = {{"Window1", 1, 1}, {"Window2", 1, 0}, {"Window3", 1, 1}, {"Window4", 0, 1}, {"Window5", 1, 0}};
  for (const auto& w : windows) {
    WriteWindow(tree, w.key, "TSink");
    const std::string form = std::string(kPath) + "/Windows/" + w.key + "/Form";
    tree.WriteInteger(form + "/Visible", w.visible);
    tree.WriteInteger(form + "/Moved", w.moved);
  }
  EXPECT_EQ(FModel.Restore(tree, kPath), "");
  std::istringstream steps(FWindows.Log);
  std::string step, shown;
  // Keeps only the Show steps from the log, in the order they ran.
  while (steps >> step)
    if (step.ends_with(":Show")) shown += step + " ";
  // Moved visible windows (TSink0, TSink2) are shown before unmoved ones (TSink1, TSink4), each in
  // project order; hidden Window4 (TSink3) is never shown.
  EXPECT_EQ(shown, "TSink0:Show TSink2:Show TSink1:Show TSink4:Show ");
}

}  // namespace
