// Project files without a window: the load-failure messages from real damaged files, the
// write path with a failure at every step, the in-place rule, the close decision and the
// texts of the project commands.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/tree/Cv_tree.h"
#include "shell/project_files.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

using Shell::TWriteStep;

// The opening of a tree file with the format name and version the loader accepts, left open so a
// test can append its own "keys" member; structure.cvc gets the number 5 where an object is
// expected.
const std::string kTreeHeader = "{\n  \"format\": \"Corvane configuration tree\",\n  \"version\": 1";

// Builds a tree with a key beside /Root/Config (Template) and two values below it. The sibling
// lets a test show that only the subtree below the given key is written, and the values show that
// a failed load leaves the target tree as it was.
Cv_tree::TRegistryTree ProjectTree(const std::string& note) {
  Cv_tree::TRegistryTree tree;
  tree.CreateKey("/Root/Template");
  tree.WriteString("/Root/Config/Windows/Window1/State/Note", note);
  tree.WriteInteger("/Root/Config/Global/UseHex", 1);
  return tree;
}

class ProjectFiles : public CvTest::TTempEnvironment {
protected:
  // Resets the injector even when a test fails midway, so an injected failure cannot carry into
  // the next test.
  void TearDown() override { Shell::SetWriteFaultInjector({}); }
};

// Each damaged or missing file must fail to load with its own message and help context, and must
// leave the tree it was loaded into unchanged.
TEST_F(ProjectFiles, EveryLoadFailureGetsItsMessage) {
  const std::string dir = TempDir() + "/files";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  CvTest::WriteFileBytes(dir + "/text.cvc", "this is no project {");
  CvTest::WriteFileBytes(dir + "/version.cvc",
                         "{\"format\": \"Corvane configuration tree\", \"version\": 7, \"keys\": {}}");
  CvTest::WriteFileBytes(dir + "/structure.cvc", kTreeHeader + ",\n  \"keys\": 5\n}\n");
  ASSERT_EQ(::mkdir((dir + "/folder.cvc").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string file;
    std::string prefix;  // the message up to the error's own text
    bool exact;          // the message is only the prefix
    // The help context the failure must carry.
    int32_t help;
  } cases[] = {
      {"not JSON", dir + "/text.cvc", "I don't understand the contents of \"" + dir + "/text.cvc\"", true, 100040},
      {"wrong version", dir + "/version.cvc", "File \"" + dir + "/version.cvc\" has wrong version. (", false, 100050},
      {"damaged structure", dir + "/structure.cvc", "File \"" + dir + "/structure.cvc\" is damaged. (", false,
       100060},
      // A regular file whose reading fails (EIO at offset 0).
      {"unreadable file", "/proc/self/mem", "File \"/proc/self/mem\" is damaged.", true, 100060},
      {"a directory", dir + "/folder.cvc", "Can't open file \"" + dir + "/folder.cvc\".", true, 100070},
      {"missing file", dir + "/none.cvc", "Can't open file \"" + dir + "/none.cvc\".", true, 100070},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cv_tree::TRegistryTree tree = ProjectTree("kept");
    // A copy taken before the load: comparing key names afterwards shows that a failed load merges
    // nothing into the tree.
    const Cv_tree::TRegistryTree before = tree;
    Shell::TLoadFailure failure;
    EXPECT_FALSE(Shell::LoadTreeFile(tree, "/Root/Config", c.file, failure));
    EXPECT_EQ(failure.HelpContext, c.help);
    if (c.exact) {
      EXPECT_EQ(failure.Text, c.prefix);
    } else {
      // For a wrong version or a damaged structure, the parser's own text follows in parentheses.
      // Only the prefix and the closing parenthesis are fixed; the size check makes sure there is
      // text between them, since prefix plus ")" alone would be exactly prefix size + 1.
      EXPECT_EQ(failure.Text.substr(0, c.prefix.size()), c.prefix);
      EXPECT_EQ(failure.Text.back(), ')');
      EXPECT_GT(failure.Text.size(), c.prefix.size() + 1) << "the error's own message is missing";
    }
    EXPECT_EQ(tree.GetKeyNames("/Root/Config"), before.GetKeyNames("/Root/Config"));
    EXPECT_EQ(tree.ReadStringDef("/Root/Config/Windows/Window1/State/Note", ""), "kept");
  }
  EXPECT_EQ(Shell::OpenFailedText("/p/x.cvc"), "Failed to open project \"/p/x.cvc\".");
}

// Writing over an existing file: the old contents move to the backup, the permissions of the old
// file carry over, the new file loads back, and no temporary file is left behind.
TEST_F(ProjectFiles, WrittenFileLoadsBackAndOldFileBecomesBackup) {
  const std::string target = TempDir() + "/proj.cvc";
  CvTest::WriteFileBytes(target, "old contents");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const Shell::TWriteResult result = Shell::WriteTreeFile(ProjectTree("new"), "/Root/Config", target);
  ASSERT_TRUE(result.Ok) << result.Message;
  // The backup name replaces the extension: proj.cvc becomes proj.BAK, not proj.cvc.BAK.
  EXPECT_EQ(CvTest::ReadFileBytes(TempDir() + "/proj.BAK"), "old contents");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask 07777 keeps the permission bits together with the set-id and sticky bits and drops
  // the file type.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the old file's permissions are kept";
  Cv_tree::TRegistryTree loaded;
  Shell::TLoadFailure failure;
  ASSERT_TRUE(Shell::LoadTreeFile(loaded, "/Root/Config", target, failure)) << failure.Text;
  EXPECT_EQ(loaded.ReadStringDef("/Root/Config/Windows/Window1/State/Note", ""), "new");
  EXPECT_EQ(loaded.ReadIntegerDef("/Root/Config/Global/UseHex", 0), 1);
  // Template lies beside /Root/Config, not below it, so its absence shows that the write was
  // limited to the subtree.
  EXPECT_FALSE(loaded.KeyExists("/Root/Config/Template")) << "only what lies below the key is written";
  for (const std::string& name : CvTest::DirectoryEntries(TempDir()))
    EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".TMP") << name << " stayed behind";
}

// An injected ENOSPC at each step must stop the write there and name the error. Up to the backup
// step, both files stay as they were. At Rename the target still holds "old" but no backup file
// remains. At SyncDirectory the rename has already happened, so the target holds the new tree and
// the backup holds "old".
TEST_F(ProjectFiles, FailureAtEveryStepKeepsTheOldFileOrItsBackup) {
  const struct {
    const char* name;
    TWriteStep step;
    std::string messageStart;
    std::string targetAfter;  // "" : the new contents
    std::string backupAfter;  // "-": no backup file
  } cases[] = {
      {"temporary file", TWriteStep::TemporaryFile, "Error creating a temporary file in ", "old", "older"},
      {"write", TWriteStep::Write, "Error writing ", "old", "older"},
      {"backup", TWriteStep::Backup, "Error creating backup file \"", "old", "older"},
      {"rename", TWriteStep::Rename, "Error renaming file \"", "old", "-"},
      {"directory flush", TWriteStep::SyncDirectory, "Error flushing the folder ", "", "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, named after the step's number, so the final directory listing
    // sees only this case's files.
    const std::string dir = TempDir() + "/" + std::to_string(static_cast<int>(c.step));
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string target = dir + "/proj.cvc";
    CvTest::WriteFileBytes(target, "old");
    CvTest::WriteFileBytes(dir + "/proj.BAK", "older");
    // The injector returns the errno for the chosen step and 0 for every other step. It captures
    // the case by reference, which is why it is reset right after the call.
    Shell::SetWriteFaultInjector([&c](TWriteStep step) { return step == c.step ? ENOSPC : 0; });
    const Shell::TWriteResult result = Shell::WriteTreeFile(ProjectTree("new"), "/Root/Config", target);
    Shell::SetWriteFaultInjector({});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Step, c.step);
    EXPECT_EQ(result.Message.substr(0, c.messageStart.size()), c.messageStart);
    EXPECT_NE(result.Message.find(std::strerror(ENOSPC)), std::string::npos) << result.Message;
    if (c.targetAfter.empty()) {
      EXPECT_NE(CvTest::ReadFileBytes(target).find("\"new\""), std::string::npos);
    } else {
      EXPECT_EQ(CvTest::ReadFileBytes(target), c.targetAfter);
    }
    if (c.backupAfter == "-") {
      EXPECT_NE(::access((dir + "/proj.BAK").c_str(), F_OK), 0);
    } else {
      EXPECT_EQ(CvTest::ReadFileBytes(dir + "/proj.BAK"), c.backupAfter);
    }
    std::vector<std::string> left = CvTest::DirectoryEntries(dir);
    left.erase(std::remove(left.begin(), left.end(), "proj.BAK"), left.end());
    // Once proj.BAK is removed from the listing, any name other than proj.cvc is a leftover
    // temporary file.
    EXPECT_EQ(left, std::vector<std::string>{"proj.cvc"}) << "the temporary file must be removed";
  }
}

TEST_F(ProjectFiles, RealFailuresFileSizeLimitAndBackupBlocked) {
  {
    SCOPED_TRACE("file-size limit while writing");
    const std::string target = TempDir() + "/big.cvc";
    CvTest::WriteFileBytes(target, "old");
    // A 64 KiB note makes the written file larger than the 4096-byte limit set below.
    Cv_tree::TRegistryTree tree = ProjectTree(std::string(64 * 1024, 'x'));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with EFBIG instead; both the handler and the limit are
    // restored right after the write.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, so setting the saved limit back afterwards is allowed.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Shell::TWriteResult result = Shell::WriteTreeFile(tree, "/Root/Config", target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Step, TWriteStep::Write);
    EXPECT_NE(result.Message.find(std::strerror(EFBIG)), std::string::npos) << result.Message;
    EXPECT_EQ(CvTest::ReadFileBytes(target), "old");
  }
  {
    SCOPED_TRACE("backup name taken by a folder");
    const std::string target = TempDir() + "/blocked.cvc";
    CvTest::WriteFileBytes(target, "old");
    // A non-empty folder holds the backup name, so the backup step cannot place the old file
    // there. The folder and its file must come through untouched.
    ASSERT_EQ(::mkdir((TempDir() + "/blocked.BAK").c_str(), 0755), 0);
    CvTest::WriteFileBytes(TempDir() + "/blocked.BAK/inside", "x");
    const Shell::TWriteResult result = Shell::WriteTreeFile(ProjectTree("n"), "/Root/Config", target);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Step, TWriteStep::Backup);
    // rfind with position 0 is a starts-with test: it returns 0 only when the message begins with
    // the prefix.
    EXPECT_EQ(result.Message.rfind("Error creating backup file", 0), 0u) << result.Message;
    EXPECT_EQ(CvTest::ReadFileBytes(target), "old");
    EXPECT_EQ(CvTest::ReadFileBytes(TempDir() + "/blocked.BAK/inside"), "x");
  }
}

// The table expects an in-place save only for an existing, writable, regular file that was neither
// opened read-only nor made from a template; each case takes away one of these conditions.
TEST_F(ProjectFiles, InPlaceRule) {
  const std::string writable = TempDir() + "/w.cvc";
  const std::string readOnly = TempDir() + "/r.cvc";
  CvTest::WriteFileBytes(writable, "x");
  CvTest::WriteFileBytes(readOnly, "x");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  // "a folder" uses the temporary folder itself as the file name.
  const struct {
    const char* name;
    std::string file;
    bool openedReadOnly, fromTemplate, expected;
  } cases[] = {
      {"writable file", writable, false, false, true},
      {"no file name", "", false, false, false},
      {"opened read-only", writable, true, false, false},
      {"from a template", writable, false, true, false},
      {"file gone", TempDir() + "/gone.cvc", false, false, false},
      {"read-only attribute", readOnly, false, false, false},
      {"a folder", TempDir(), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell::CanSaveInPlace(c.file, c.openedReadOnly, c.fromTemplate), c.expected);
  }
}

// The table expects Close when there is no project, when NoSave is set, or when nothing is
// modified. It expects AutoSave only when every modified part has its autosave on and the file can
// be saved in place, and Ask otherwise. For example, layout and config both changed with only
// config autosave gives Ask.
TEST_F(ProjectFiles, CloseDecision) {
  using D = Shell::TCloseDecision;
  const struct {
    const char* name;
    bool open, noSave, layout, config, inPlace, autoLayout, autoConfig;
    D expected;
  } cases[] = {
      {"no project", false, false, true, true, true, true, true, D::Close},
      {"NoSave", true, true, true, true, true, true, true, D::Close},
      {"unmodified", true, false, false, false, true, false, false, D::Close},
      {"both autosave, both changed", true, false, true, true, true, true, true, D::AutoSave},
      {"config change, config autosave", true, false, false, true, true, false, true, D::AutoSave},
      {"layout change without layout autosave", true, false, true, false, true, false, true, D::Ask},
      {"both changed, only config autosave", true, false, true, true, true, false, true, D::Ask},
      {"autosave but not in place", true, false, true, true, false, true, true, D::Ask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shell::TCloseState s;
    s.ProjectOpen = c.open;
    s.NoSave = c.noSave;
    s.LayoutModified = c.layout;
    s.ConfigModified = c.config;
    s.CanSaveInPlace = c.inPlace;
    s.AutoSaveLayout = c.autoLayout;
    s.AutoSaveConfig = c.autoConfig;
    EXPECT_EQ(Shell::DecideClose(s), c.expected);
  }
}

TEST(ProjectTexts, CaptionsQuestionsAndNames) {
  EXPECT_EQ(Shell::SaveChangesQuestion("/home/u/rig.cvc"), "Save changes to rig.cvc?");
  EXPECT_EQ(Shell::SaveChangesQuestion(""), "Save changes to project (untitled)?");
  EXPECT_EQ(Shell::ProjectCaption("T", false, "/a/p.cvc", "/t/x.cvt"), "T");
  EXPECT_EQ(Shell::ProjectCaption("T", true, "/a/p.cvc", "/t/x.cvt"), "T - p.cvc [x.cvt]");
  EXPECT_EQ(Shell::ProjectCaption("T", true, "", ""), "T -  []");
  // The caption is "&", the index and the path; the ampersand marks the menu accelerator in Qt.
  EXPECT_EQ(Shell::ReopenCaption(0, "/a/p.cvc"), "&0 /a/p.cvc");
  EXPECT_EQ(Shell::ReopenCaption(4, "q"), "&4 q");
  // The check ignores case and looks only at the final extension of the file part: "/a.cvt/x" has
  // it on the folder, "/a/x.cvt.BAK" ends in .BAK, and "cvt" has no dot at all.
  for (const char* name : {"/a/x.cvt", "/a/X.CVT", "t.Cvt"}) EXPECT_TRUE(Shell::IsTemplateFileName(name)) << name;
  for (const char* name : {"/a/x.cvc", "/a.cvt/x", "cvt", "/a/x.cvt.BAK"})
    EXPECT_FALSE(Shell::IsTemplateFileName(name)) << name;
  // Only the last path part's extension is replaced: "/t.d/x" has none, so ".cvc" is appended, and
  // "x.tar.cvt" loses only ".cvt".
  const struct {
    std::string in, ext, out;
  } names[] = {
      {"/t/x.cvt", ".cvc", "/t/x.cvc"},
      {"/t.d/x", ".cvc", "/t.d/x.cvc"},
      {"x.tar.cvt", ".cvc", "x.tar.cvc"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.in);
    EXPECT_EQ(Shell::ChangeFileExt(n.in, n.ext), n.out);
  }
}

// The size is bytes / 1024 with three decimals, right-aligned in eight characters. 1536 / 1024 =
// 1.5 gives "   1.500". 123456789 / 1024 = 120563.2705… rounds to "120563.271", which is wider
// than the field and so gets no padding.
TEST(ProjectTexts, MemStatLines) {
  const struct {
    int64_t blocks, bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {0, 0, {"AllocMemCount = 0 blocks", "AllocMemSize =    0.000 KB"}},
      {3, 1536, {"AllocMemCount = 3 blocks", "AllocMemSize =    1.500 KB"}},
      {123456, 123456789, {"AllocMemCount = 123456 blocks", "AllocMemSize = 120563.271 KB"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    EXPECT_EQ(Shell::MemStatLines(c.blocks, c.bytes), c.lines);
  }
}

}  // namespace
