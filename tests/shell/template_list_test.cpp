// The template directory without widgets: which files are templates, what their descriptions
// say, which folders are tabs, which item starts selected; and the shipped templates and demo
// project, loaded as the program loads them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/tree/Cv_tree.h"
#include "shell/template_list.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;

// Directory of template fixtures, defined by the build.
const std::string kFixtures = CV_TEMPLATE_FIXTURES;

// Reduces each listed template to its bare file name, so comparisons do not depend on where the
// fixtures live.
std::vector<std::string> FileNames(const std::vector<Shell::TIconInfo>& list) {
  std::vector<std::string> names;
  for (const Shell::TIconInfo& info : list) names.push_back(fs::path(info.FileName).filename().string());
  return names;
}

TEST(TemplateInfo, WhichFilesAreTemplates) {
  const struct {
    const char* file;
    bool listed;
    const char* shortName;
    const char* longName;
    const char* icon;
  } cases[] = {
      {"Pair.cvt", true, "Source and Sink", "A test source wired by kind to a test sink.", "CANBUS"},
      {"Sink.cvt", true, "Sink only", "One test sink.", "board"},
      {"Extra/Unnamed.cvt", true, "(No name)", "(No description)", "DEFAULT"},
      {"NoIcon.cvt", false, "", "", ""},
      {"EmptyIcon.cvt", false, "", "", ""},
      {"NoDescription.cvt", false, "", "", ""},
      {"NotJson.cvt", false, "", "", ""},
      {"WrongVersion.cvt", false, "", "", ""},
      {"Missing.cvt", false, "", "", ""},
      {"Extra", false, "", "", ""},  // a directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = kFixtures + "/" + c.file;
    // Each field starts as "keep", so the else branch can show that a rejected file changed
    // nothing.
    Shell::TIconInfo info{"keep", "keep", "keep", "keep"};
    // ReadTemplateInfo returns true only for a file that would be listed. Unnamed.cvt is listed
    // with the placeholder names and the DEFAULT icon, while the other fault cases (a missing or
    // empty icon, no description, not JSON, a wrong version, no file, or a directory) are not
    // listed.
    ASSERT_EQ(Shell::ReadTemplateInfo(file, info), c.listed);
    if (c.listed) {
      EXPECT_EQ(info.ShortName, c.shortName);
      EXPECT_EQ(info.LongName, c.longName);
      EXPECT_EQ(info.Icon, c.icon);
      // On success, FileName is the full path that was passed in.
      EXPECT_EQ(info.FileName, file);
    } else {
      // A skipped file leaves nothing half-read behind.
      EXPECT_EQ(info.ShortName, "keep");
      EXPECT_EQ(info.FileName, "keep");
    }
  }
}

TEST(TemplateDirectory, ListsOnlyTemplatesInNameOrder) {
  const std::vector<Shell::TIconInfo> list = Shell::ReadTemplateDirectory(kFixtures);
  // Only Pair and Sink are listed. The Extra folder is a directory and so is skipped, and the
  // other fixtures are rejected as in the test above.
  EXPECT_EQ(FileNames(list), (std::vector<std::string>{"Pair.cvt", "Sink.cvt"}));
  EXPECT_EQ(FileNames(Shell::ReadTemplateDirectory(kFixtures + "/Extra")),
            (std::vector<std::string>{"Second.cvt", "Unnamed.cvt"}));
  // An empty folder and a missing folder both give an empty list, with no failure.
  EXPECT_TRUE(Shell::ReadTemplateDirectory(kFixtures + "/Empty").empty());
  EXPECT_TRUE(Shell::ReadTemplateDirectory(kFixtures + "/NoSuchFolder").empty());
}

class TemplateFolder : public CvTest::TTempEnvironment {};

TEST_F(TemplateFolder, OddEntriesAreSkippedWithoutBlocking) {
  const std::string dir = TempDir() + "/T";
  // A directory whose name ends in .cvt is not a template.
  fs::create_directories(dir + "/folder.cvt");
  // The extension is matched without regard to case.
  fs::copy_file(kFixtures + "/Sink.cvt", dir + "/UPPER.CVT");
  fs::copy_file(kFixtures + "/Pair.cvt", dir + "/b.cvt");
  // An empty file is skipped.
  CvTest::WriteFileBytes(dir + "/empty.cvt", "");
  // Valid contents under a .cvt.bak name are not listed, because only the final extension counts.
  CvTest::WriteFileBytes(dir + "/a.cvt.bak", CvTest::ReadFileBytes(kFixtures + "/Pair.cvt"));
  // Reading a pipe would wait for a writer for ever.
  ASSERT_EQ(mkfifo((dir + "/pipe.cvt").c_str(), 0600), 0);
  // A link to a valid template is listed under the link's own name. A dangling link is skipped.
  fs::create_symlink(dir + "/b.cvt", dir + "/link.cvt");
  fs::create_symlink(dir + "/gone.cvt", dir + "/dangling.cvt");

  // In name order, "UPPER.CVT" comes before "b.cvt" because 'U' sorts before 'b' by byte value.
  EXPECT_EQ(FileNames(Shell::ReadTemplateDirectory(dir)),
            (std::vector<std::string>{"UPPER.CVT", "b.cvt", "link.cvt"}));
}

TEST(TemplateTabs, StandardThenSubfoldersWithoutDotFolders) {
  // "Standard" always comes first, even when the folder is missing, and is followed by the
  // subfolders in name order.
  EXPECT_EQ(Shell::TemplateTabs(kFixtures), (std::vector<std::string>{"Standard", "Empty", "Extra"}));
  EXPECT_EQ(Shell::TemplateTabs(kFixtures + "/NoSuchFolder"), (std::vector<std::string>{"Standard"}));

  const std::vector<std::string> tabs{"Standard", "Empty", "Extra"};
  const struct {
    int tab;
    std::string dir;
  } cases[] = {{0, "/t"}, {1, "/t/Empty"}, {2, "/t/Extra"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    EXPECT_EQ(Shell::TemplateTabDirectory("/t", tabs, c.tab), c.dir);
  }
}

TEST(TemplateSelection, StoredItemOnlyOnTheStoredTab) {
  const struct {
    const char* name;
    int shownTab, storedTab, storedItem, count, expected;
  } cases[] = {
      {"stored tab, stored item", 1, 1, 2, 3, 2},
      {"other tab starts at the first item", 0, 1, 2, 3, 0},
      {"stored item beyond the list", 1, 1, 3, 3, -1},
      {"negative stored item", 1, 1, -1, 3, -1},
      {"other tab, empty list", 0, 1, 0, 0, -1},
      {"stored tab, empty list", 0, 0, 0, 0, -1},
  };
  // The stored item is used only on the stored tab and only within 0..count-1. For example, with
  // tab 1, item 2 and count 3 the result is 2, while item 3 with count 3 gives -1. Another tab
  // starts at 0, but an empty list gives -1 on any tab.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell::InitialTemplateSelection(c.shownTab, c.storedTab, c.storedItem, c.count), c.expected);
  }
}

// ---- The shipped files ----------------------------------------------------------------------

// The plug-in and package of a shipped window's class.
std::pair<std::string, std::string> PluginOf(const std::string& className) {
  // Only the message view comes from cvtrace.bpl. Every other shipped class is expected to come
  // from cvmcpic.bpl.
  if (className == "TTraceWindow") return {"{49A5DC1B-6866-45E2-BDF5-330945A97A2F}", "cvtrace.bpl"};
  return {"{96E2AC87-F99E-4D92-958F-64343734E004}", "cvmcpic.bpl"};
}

// The board's windows in stored order. They are compared by position with the file's window keys,
// so the order matters.
const std::vector<std::pair<std::string, std::string>> kBoardWindows = {
    {"TMCPicMainWindow", "PIC18+CAN"},
    {"TMCPicCanController", "MCP2510 CAN Controller"},
    {"TMCPicConfigWindow", "MCP2510 Configuration"},
    {"TMCPicPhysicalWindow", "MCP2510 Physical Layer"},
    {"TMCPicFilterWindow", "MCP2510 Filters"},
    {"TMCPicReceiveWindow", "MCP2510 Receive"},
    {"TMCPicTransmitWindow", "MCP2510 Transmit"},
    {"TMCPicStatusWindow", "MCP2510 Status"},
};

const std::pair<std::string, std::string> kMessageView = {"TTraceWindow", "CAN Messages"};

// The eight board windows followed by the message view, giving nine.
std::vector<std::pair<std::string, std::string>> BoardWindows() {
  auto windows = kBoardWindows;
  windows.push_back(kMessageView);
  return windows;
}

std::vector<std::pair<std::string, std::string>> DemoWindows() {
  auto windows = kBoardWindows;
  // The three MCU windows come after the board windows, in the order the file stores them, and the
  // message view comes last, for twelve windows in all.
  windows.insert(windows.end(), {{"TMCPicEvalMCU2", "PIC18C858"},
                                 {"TMCPicEvalMCU3", "PIC14C432"},
                                 {"TMCPicEvalMCU1", "PIC18C658"},
                                 kMessageView});
  return windows;
}

TEST(ShippedFiles, LoadAsTheProgramLoadsThem) {
  const struct {
    const char* file;
    bool isTemplate;
    const char* shortName;
    const char* icon;
    std::vector<std::pair<std::string, std::string>> windows;
  } cases[] = {
      {CV_SHIPPED_TEMPLATES "/PIC18CAN.cvt", true, "PIC18+CAN Evaluation Board", "BOARD", BoardWindows()},
      {CV_SHIPPED_TEMPLATES "/MCUDEMO.cvt", true, "Evaluation MCU demonstration", "MCUDEMO", DemoWindows()},
      {CV_SHIPPED_EXAMPLES "/demo.cvc", false, "", "", BoardWindows()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // As a project opens: below "/Root/Config".
    Cv_tree::TRegistryTree tree;
    // Loaded below "/Root/Config", as a project is opened.
    ASSERT_NO_THROW(tree.LoadKey("/Root/Config", c.file));
    const std::string root = "/Root/Config";
    // Only templates carry a CorvaneTemplate key, and the demo project must not have one.
    EXPECT_EQ(tree.KeyExists(root + "/CorvaneTemplate"), c.isTemplate);
    if (c.isTemplate) {
      EXPECT_EQ(tree.ReadStringDef(root + "/CorvaneTemplate/ShortName", ""), c.shortName);
      EXPECT_EQ(tree.ReadStringDef(root + "/CorvaneTemplate/Icon", ""), c.icon);
      EXPECT_FALSE(tree.ReadStringDef(root + "/CorvaneTemplate/LongName", "").empty());
    }
    // Wired by port kind when opened.
    EXPECT_FALSE(tree.KeyExists(root + "/Wiring"));

    const std::vector<std::string> keys = tree.GetKeyNames(root + "/Windows");
    ASSERT_EQ(keys.size(), c.windows.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(keys[i]);
      const std::string key = root + "/Windows/" + keys[i];
      EXPECT_EQ(tree.ReadStringDef(key + "/Class", ""), c.windows[i].first);
      EXPECT_EQ(tree.ReadStringDef(key + "/Caption", ""), c.windows[i].second);
      const auto [plugin, package] = PluginOf(c.windows[i].first);
      EXPECT_EQ(tree.ReadStringDef(key + "/Plugin", ""), plugin);
      EXPECT_EQ(tree.ReadStringDef(key + "/Package", ""), package);
      // The default of 0 makes a missing Visible value fail, just as an explicit 0 would.
      EXPECT_EQ(tree.ReadIntegerDef(key + "/Form/Visible", 0), 1);
      EXPECT_GT(tree.ReadIntegerDef(key + "/Form/Width", 0), 0);
      EXPECT_GT(tree.ReadIntegerDef(key + "/Form/Height", 0), 0);
    }
  }
}

TEST(ShippedFiles, TheBuildTreeOffersBothTemplates) {
  const std::vector<Shell::TIconInfo> list = Shell::ReadTemplateDirectory(CV_BUILT_TEMPLATES);
  ASSERT_EQ(list.size(), 2u);
  // File name order puts MCUDEMO.cvt before PIC18CAN.cvt, so the MCU demonstration is listed
  // first.
  EXPECT_EQ(list[0].ShortName, "Evaluation MCU demonstration");
  EXPECT_EQ(list[1].ShortName, "PIC18+CAN Evaluation Board");
  // The demo project is no template.
  Shell::TIconInfo info;
  // The demo project has no template section, so it is never listed.
  EXPECT_FALSE(Shell::ReadTemplateInfo(CV_SHIPPED_EXAMPLES "/demo.cvc", info));
}

}  // namespace
