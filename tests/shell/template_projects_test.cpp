// The template files open as projects: the test template set with the kernel's test plug-in
// loaded (its windows are created and wired by port kind), and the shipped templates and demo
// project without their plug-in (every window is kept as it was written, and saving the
// project writes it back).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "tests/host/kernel/kernel_fixture.h"
#include "util/Utils.h"

namespace {

// Directory of the test template set; each case joins it with a path relative to it, such as
// Extra/Second.cvt.
const std::string kFixtures = CV_TEMPLATE_FIXTURES;

// Uses the kernel fixture. FManager restores, saves and closes projects, and FDialogs is read at
// the end for the messages that were asked for.
class TemplateProjects : public KernelTest::TKernelTest {};

// Gives the titles in the manager's window order, so a restored project is compared against one
// vector of expected captions.
std::vector<std::string> Captions(const std::vector<TPluginWindow*>& windows) {
  std::vector<std::string> captions;
  for (TPluginWindow* window : windows) captions.push_back(window->windowTitle().toStdString());
  return captions;
}

TEST_F(TemplateProjects, TestTemplatesCreateTheirWindowsWiredByKind) {
  const struct {
    const char* file;
    std::vector<std::string> captions;
  } cases[] = {
      {"Pair.cvt", {"Test Source", "Test Sink"}},
      {"Sink.cvt", {"Test Sink"}},
      {"Extra/Second.cvt", {"Test Source"}},
      {"Extra/Unnamed.cvt", {"Test Sink"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Cv_tree::TRegistryTree tree;
    // A file that does not load ends the whole test, because restoring an unloaded tree would only
    // add misleading failures.
    ASSERT_NO_THROW(tree.LoadKey("/Root/Config", kFixtures + "/" + c.file));
    FManager->RestoreProject(tree, "/Root/Config");
    const std::vector<TPluginWindow*> windows = FManager->Windows();
    EXPECT_EQ(Captions(windows), c.captions);
    EXPECT_TRUE(FManager->MissingClasses().empty());
    // Only Pair.cvt yields two windows. The captions just checked put the source first, so port 0
    // of window 0 to port 0 of window 1 is the wiring chosen by kind.
    if (windows.size() == 2) {
      // No stored wiring: the source's CAN frames reach the sink.
      EXPECT_TRUE(FManager->IsConnected(windows[0], 0, windows[1], 0));
    }
    // Each project is closed and pending events are processed before the next case restores
    // another project into the same manager.
    FManager->CloseProject();
    ProcessEvents();
  }
  // The test plug-in supplies every class, so none of the four cases may ask for a message.
  EXPECT_TRUE(FDialogs.Requests().empty());
}

TEST_F(TemplateProjects, ShippedFilesKeepEveryWindowWithoutTheirPlugin) {
  const char* const files[] = {CV_SHIPPED_TEMPLATES "/PIC18CAN.cvt", CV_SHIPPED_TEMPLATES "/MCUDEMO.cvt",
                               CV_SHIPPED_EXAMPLES "/demo.cvc"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Cv_tree::TRegistryTree tree;
    ASSERT_NO_THROW(tree.LoadKey("/Root/Config", file));
    // Reads the class and caption of each window, in key order, before restoring, so the saved
    // tree can be compared with what the file held.
    std::vector<std::pair<std::string, std::string>> written;
    for (const std::string& key : tree.GetKeyNames("/Root/Config/Windows")) {
      const std::string path = "/Root/Config/Windows/" + key;
      written.emplace_back(tree.ReadStringDef(path + "/Class", ""), tree.ReadStringDef(path + "/Caption", ""));
    }

    // One message names the missing classes.
    FDialogs.Answer(Utils::mrOk);
    FManager->RestoreProject(tree, "/Root/Config");
    std::vector<std::string> classes;
    for (const auto& window : written) classes.push_back(window.first);
    // Expected once per window in file order, duplicates included, because no window's class is
    // available without the plug-in.
    EXPECT_EQ(FManager->MissingClasses(), classes);

    Cv_tree::TRegistryTree saved;
    FManager->SaveProject(saved, "/Root/Config");
    std::vector<std::pair<std::string, std::string>> reread;
    for (const std::string& key : saved.GetKeyNames("/Root/Config/Windows")) {
      const std::string path = "/Root/Config/Windows/" + key;
      reread.emplace_back(saved.ReadStringDef(path + "/Class", ""), saved.ReadStringDef(path + "/Caption", ""));
      // The original tree is read with a different default than the saved one. The check therefore
      // passes only when the file has the value and the save writes it back unchanged. The saved
      // key names are also used on the original tree, so they must match.
      EXPECT_EQ(saved.ReadStringDef(path + "/Plugin", ""), tree.ReadStringDef(path + "/Plugin", "-"));
      EXPECT_EQ(saved.ReadStringDef(path + "/Package", ""), tree.ReadStringDef(path + "/Package", "-"));
      EXPECT_EQ(saved.ReadIntegerDef(path + "/Form/Width", 0), tree.ReadIntegerDef(path + "/Form/Width", -1));
    }
    EXPECT_EQ(reread, written);
    FManager->CloseProject();
    ProcessEvents();
  }
  // Three files give one message each, and no prepared answer may be left unused.
  EXPECT_EQ(FDialogs.Requests().size(), 3u);
  EXPECT_EQ(FDialogs.Pending(), 0u);
}

}  // namespace
