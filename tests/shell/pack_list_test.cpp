// The package information: what the process's modules tell about themselves, read from the
// loader's list and the modules' own records, and the window that shows it.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/application.h"
#include "shell/pack_list.h"
#include "shell/process_modules.h"

namespace {

using Shell::TPackNode;
using Shell::TProcessModule;

// The full path of the well-behaved test package, under the folder the build passes in as
// CV_SHELL_TEST_PACKAGES; the tests compare node texts and tree item texts against this exact
// string, so it must match the name the loader reports.
const std::string kGood1 = std::string(CV_SHELL_TEST_PACKAGES) + "/wellbehaved/cvgood1.bpl";

// Flattens one level of nodes into their display texts, in order, so a whole level can be checked
// with a single vector comparison.
std::vector<std::string> Texts(const std::vector<TPackNode>& nodes) {
  std::vector<std::string> texts;
  for (const TPackNode& node : nodes) texts.push_back(node.Text);
  return texts;
}

// Searches only the direct children and returns the first exact match, or null; units below
// "Contains" need a second call on the node it returns.
const TPackNode* Child(const TPackNode& node, const std::string& text) {
  for (const TPackNode& child : node.Children)
    if (child.Text == text) return &child;
  return nullptr;
}

// The tree of the first module whose file name ends in `suffix`; fails when there is none.
TPackNode DescribeLoaded(const std::string& suffix) {
  // Modules are tried in the order EnumerateProcessModules gives, and the first match wins.
  for (const TProcessModule& module : Shell::EnumerateProcessModules()) {
    const std::string& name = module.FileName;
    // The size test must come first: for a name shorter than the suffix, name.size() -
    // suffix.size() would wrap around and compare would throw.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return Shell::DescribeModule(module);
  }
  // A non-fatal failure: the test goes on with an empty node, so its own checks fail too instead
  // of the run stopping here.
  ADD_FAILURE() << "no module " << suffix;
  return {};
}

class PackListTest : public ::testing::Test {
protected:
  // Runs once for the suite. RTLD_NOW resolves every symbol at load, so a package that cannot link
  // fails here rather than later. The handle is never closed, which keeps the package in the
  // module list for every test.
  static void SetUpTestSuite() {
    // The test package stays mapped: the module list must find it.
    FHandle = dlopen(kGood1.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FHandle, nullptr) << dlerror();
  }
  static void* FHandle;
};
void* PackListTest::FHandle = nullptr;

TEST_F(PackListTest, PackageWithRecordShowsUnitsRequiresVersionAndFlags) {
  const TPackNode node = DescribeLoaded(kGood1);
  // The root text is the file name cut to at most 200 characters; for a shorter path substr(0,
  // 200) is the whole path.
  EXPECT_EQ(node.Text, kGood1.substr(0, 200));
  EXPECT_EQ(Texts(node.Children), (std::vector<std::string>{"Contains", "Requires", "File Version: 9.8.7.6",
                                                            "Description: Test package", "Design Only", "Run Only"}));
  const TPackNode* contains = Child(node, "Contains");
  ASSERT_NE(contains, nullptr);
  // Each flag adds a word followed by a space inside the parentheses: kCvMainUnit | kCvPackageUnit
  // gives "(Main Unit Package Unit )", and a unit with no flags ("Helpers") shows only its name.
  EXPECT_EQ(Texts(contains->Children),
            (std::vector<std::string>{"test_package (Main Unit Package Unit )", "Helpers", "Weak (Weak Unit )"}));
  const TPackNode* requires_ = Child(node, "Requires");
  ASSERT_NE(requires_, nullptr);
  const std::vector<std::string> needed = Texts(requires_->Children);
  // Only presence is checked, because the order of the required libraries is not fixed by the
  // test.
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libcv32krnl.so"), needed.end());
}

// Each of the project's own libraries must carry a record with the build's version
// CV_EXPECTED_FILE_VERSION and the run-only flag, and must not show the no-record line.
TEST_F(PackListTest, OurLibrariesReportTheProjectVersion) {
  for (const char* library :
       {"/libcv32util.so", "/libcv32utilcore.so", "/libcv32krnl.so", "/libcv32tree.so", "/libcv32treecore.so"}) {
    SCOPED_TRACE(library);
    const TPackNode node = DescribeLoaded(library);
    EXPECT_NE(Child(node, std::string("File Version: ") + CV_EXPECTED_FILE_VERSION), nullptr);
    EXPECT_NE(Child(node, "Run Only"), nullptr);
    EXPECT_EQ(Child(node, "No version information"), nullptr);
  }
}

TEST_F(PackListTest, ModulesWithoutRecordHaveNoVersionInformation) {
  // libc has no record, and neither a record of a module it requires nor one of ours may be
  // taken for its own.
  const TPackNode libc = DescribeLoaded("/libc.so.6");
  EXPECT_EQ(Child(libc, "Contains"), nullptr);
  EXPECT_NE(Child(libc, "No version information"), nullptr);
  // The no-record line must be the last child, after whatever else the module's description holds.
  EXPECT_EQ(libc.Children.back().Text, "No version information");
  // Nor does the program itself, which is listed first under its own file name.
  const std::vector<TProcessModule> modules = Shell::EnumerateProcessModules();
  ASSERT_FALSE(modules.empty());
  char self[4096];
  // readlink does not terminate the buffer, so the string is built from the returned length; the
  // size minus one keeps a byte spare.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(modules[0].FileName, std::string(self, static_cast<size_t>(n)));
  EXPECT_FALSE(modules[0].Record.has_value());
}

TEST_F(PackListTest, DescriptionOfRecordsAndNames) {
  TProcessModule longName;
  // One slash, 300 'x' and ".so" make 305 characters, so the expected text is the first 200 of
  // them.
  longName.FileName = "/" + std::string(300, 'x') + ".so";
  Shell::TPackageRecord bare;
  bare.FileVersion[0] = 1;
  TProcessModule withBare;
  withBare.FileName = "/lib/bare.so";
  withBare.Record = bare;
  const struct {
    const char* name;
    TProcessModule module;
    std::string text;
    std::vector<std::string> children;
  } cases[] = {
      {"name cut to 200 characters", longName, longName.FileName.substr(0, 200), {"No version information"}},
      {"record without units, flags or description", withBare, "/lib/bare.so", {"File Version: 1.0.0.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPackNode node = Shell::DescribeModule(c.module);
    EXPECT_EQ(node.Text, c.text);
    EXPECT_EQ(Texts(node.Children), c.children);
  }
}

TEST_F(PackListTest, WindowShowsOneRootPerModule) {
  // QApplication keeps references to argc and argv, so they are static and outlive the test; an
  // application made by an earlier test is reused.
  static int argc = 1;
  static char name[] = "shell_module_test";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new Shell::TCvApplication(argc, argv);
  Shell::TPackList form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Package Information");
  auto* tree = form.findChild<QTreeWidget*>("PackTree");
  ASSERT_NE(tree, nullptr);
  // The modules are enumerated again here, so the counts match only while nothing is loaded or
  // unloaded in between.
  EXPECT_EQ(static_cast<size_t>(tree->topLevelItemCount()), Shell::EnumerateProcessModules().size());
  QTreeWidgetItem* package = nullptr;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0).toStdString() == kGood1) package = tree->topLevelItem(i);
  ASSERT_NE(package, nullptr);
  ASSERT_GE(package->childCount(), 1);
  EXPECT_EQ(package->child(0)->text(0).toStdString(), "Contains");
  // The first unit under "Contains" is the package's main unit, as it was listed in the record.
  EXPECT_EQ(package->child(0)->child(0)->text(0).toStdString(), "test_package (Main Unit Package Unit )");
}

}  // namespace
