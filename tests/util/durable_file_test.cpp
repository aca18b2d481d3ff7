/*
 * Tests Utils::ReplaceFileDurably, which writes new contents to a temporary file beside the target
 * and renames it into place, optionally keeping the old contents under a backup name. Each test
 * gets a fresh directory from the temporary environment, with project.cvc as the target. Strays
 * reports any other name left there, and an empty result means a failed or interrupted save left
 * nothing behind. Failures are provoked with a file-size limit, a tiny tmpfs, directories in the
 * way and killed child processes. Each test checks the result's Ok, Step, Error and Message
 * together with the surviving file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_environment.h"
#include "util/durable_file.h"

namespace {

namespace fs = std::filesystem;

class DurableFile : public CvTest::TTempEnvironment {
protected:
  // Names in the directory other than the ones given: leftovers of a failed replace.
  std::vector<std::string> Strays(std::initializer_list<std::string> expected) const {
    // A linear search is enough, since the expected list never holds more than three names.
    std::vector<std::string> strays;
    for (const auto& e : fs::directory_iterator(FDir)) {
      const auto name = e.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) strays.push_back(name);
    }
    return strays;
  }
  // The files live in their own subdirectory, so a directory listing sees only what the saves
  // made.
  void SetUp() override {
    FDir = TempDir() + "/files";
    fs::create_directories(FDir);
    FTarget = FDir + "/project.cvc";
  }
  std::string FDir, FTarget;
};

TEST_F(DurableFile, ReplacesContentsKeepsModeAndMakesBackup) {
  auto r = Utils::ReplaceFileDurably(FTarget, "first");
  ASSERT_TRUE(r.Ok) << r.Message(FTarget);
  EXPECT_EQ(CvTest::ReadFileBytes(FTarget), "first");
  ::chmod(FTarget.c_str(), 0640);

  // The braced third argument is the options value whose first member is the backup name. The 0640
  // mode set after the first save must still be the mode after this one, so the replacement takes
  // over the old file's mode.
  r = Utils::ReplaceFileDurably(FTarget, "second", {FDir + "/project.BAK"});
  ASSERT_TRUE(r.Ok) << r.Message(FTarget);
  EXPECT_EQ(CvTest::ReadFileBytes(FTarget), "second");
  EXPECT_EQ(CvTest::ReadFileBytes(FDir + "/project.BAK"), "first");
  struct stat st {};
  ASSERT_EQ(::stat(FTarget.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(Strays({"project.cvc", "project.BAK"}).empty());
}

TEST_F(DurableFile, FileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, "old contents").Ok);
  const std::string big(64 * 1024, 'x');

  // A file-size limit stands in for a full disk: the write comes up short with EFBIG.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With the signal
  // ignored, the write fails with EFBIG instead.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // 4096 bytes holds "old contents" but not the 64 KiB payload, so only the new write fails.
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto r = Utils::ReplaceFileDurably(FTarget, big, {FDir + "/project.BAK"});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  // The limit and signal handler are restored before any check, so a failing expectation cannot
  // leave them in force for later tests.
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Step, "write");
  EXPECT_EQ(r.Error, EFBIG);
  EXPECT_NE(r.Message(FTarget).find(FTarget), std::string::npos);
  EXPECT_EQ(CvTest::ReadFileBytes(FTarget), "old contents");
  // The backup name was requested, yet a failed write must not leave one, nor the temporary file.
  EXPECT_TRUE(Strays({"project.cvc"}).empty()) << "no temporary file and no backup may be left";
}

TEST_F(DurableFile, FullTmpfsFailsTheWrite) {
  const std::string mountPoint = TempDir() + "/small";
  fs::create_directories(mountPoint);
  // Mounting needs privileges the test may lack, so the test is skipped rather than failed.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=32k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  const std::string target = mountPoint + "/data.hex";
  ASSERT_TRUE(Utils::ReplaceFileDurably(target, "keep me").Ok);
  // 256 KiB cannot fit into a 32 KiB tmpfs. A single entry afterwards means the temporary file was
  // removed and only data.hex remains.
  const auto r = Utils::ReplaceFileDurably(target, std::string(256 * 1024, 'y'));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, ENOSPC);
  EXPECT_EQ(CvTest::ReadFileBytes(target), "keep me");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(mountPoint)) ++entries;
  EXPECT_EQ(entries, 1u);
  ::umount(mountPoint.c_str());
}

TEST_F(DurableFile, FailedRenameLeavesTheOldFileAndItsBackup) {
  // A directory where the backup should go makes the backup rename fail; a non-empty
  // directory as target makes the final rename fail.
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, "v1").Ok);
  // A non-empty directory under the backup name makes the backup step fail before the target is
  // touched.
  fs::create_directories(FDir + "/project.BAK/inner");
  auto r = Utils::ReplaceFileDurably(FTarget, "v2", {FDir + "/project.BAK"});
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Step, "make the backup");
  EXPECT_EQ(CvTest::ReadFileBytes(FTarget), "v1");
  EXPECT_TRUE(Strays({"project.cvc", "project.BAK"}).empty());

  const std::string dirTarget = FDir + "/busy";
  fs::create_directories(dirTarget + "/child");
  // The target itself is a non-empty directory, so the final rename cannot replace it and the
  // directory's contents survive.
  r = Utils::ReplaceFileDurably(dirTarget, "x");
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(fs::is_directory(dirTarget + "/child"));
  EXPECT_TRUE(Strays({"project.cvc", "project.BAK", "busy"}).empty());

  // A missing parent directory stops the save at its first step, creating the temporary file, with
  // ENOENT.
  r = Utils::ReplaceFileDurably(FDir + "/missing-dir/file", "x");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Step, "create the temporary file");
  EXPECT_EQ(r.Error, ENOENT);
}

// Saves killed at random moments: the file is always one whole version, and whatever a killed
// save left behind is gone after the next save.
TEST_F(DurableFile, KilledSavesLeaveOneWholeVersionAndNoLitterAfterTheNextSave) {
  const std::string a(256 * 1024, 'a'), b(256 * 1024, 'b');
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, a).Ok);
  // A fixed seed makes the kill delays (0 to 3999 microseconds) repeat from run to run.
  std::srand(7);
  for (int kill = 0; kill < 60; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child alternates between b and a forever; only SIGKILL ends it, so no cleanup code in
      // it ever runs.
      for (int i = 0;; ++i) Utils::ReplaceFileDurably(FTarget, i % 2 == 0 ? b : a);
    }
    ::usleep(static_cast<useconds_t>(std::rand() % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = CvTest::ReadFileBytes(FTarget);
    // Both versions are 256 KiB of a single letter, so any mix or truncation shows as a different
    // content or size.
    ASSERT_TRUE(now == a || now == b) << "kill " << kill << ": " << now.size() << " bytes";
  }
  // The next successful save must remove whatever temporaries the 60 killed saves left.
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, a).Ok);
  EXPECT_EQ(Strays({"project.cvc"}), std::vector<std::string>{});
}

// The moments between the steps, seen through the seam: a save stopped at any of them must
// find the old file under its own name; and a backup that already is the old file (a save
// stopped between making the backup and the rename) leaves no second name behind.
TEST_F(DurableFile, TheFileKeepsItsNameUntilTheRenameAndTheBackupLeavesNoLink) {
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, "v1").Ok);
  const std::string backup = FDir + "/project.BAK";
  std::vector<int> oldFileGoneAt;
  Utils::TFileReplaceOptions options;
  options.BackupName = backup;
  // InjectFault is called at each step, and returning 0 lets the step go on. Each call records the
  // steps at which the target no longer reads "v1"; only SyncDirectory, after the rename, may
  // appear.
  options.InjectFault = [&](Utils::TReplaceStep step) {
    if (CvTest::ReadFileBytes(FTarget) != "v1") oldFileGoneAt.push_back(static_cast<int>(step));
    return 0;
  };
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, "v2", options).Ok);
  EXPECT_EQ(oldFileGoneAt, std::vector<int>{static_cast<int>(Utils::TReplaceStep::SyncDirectory)})
      << "the old file must be in place before every step up to the rename";
  EXPECT_EQ(CvTest::ReadFileBytes(backup), "v1");

  // The backup is made a second name of the target's current file, as a save stopped after making
  // the backup would leave it. The v3 save must still end with the backup holding v2 and no extra
  // name.
  ASSERT_EQ(::unlink(backup.c_str()), 0);
  ASSERT_EQ(::link(FTarget.c_str(), backup.c_str()), 0);
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, "v3", {backup}).Ok);
  EXPECT_EQ(CvTest::ReadFileBytes(FTarget), "v3");
  EXPECT_EQ(CvTest::ReadFileBytes(backup), "v2");
  EXPECT_EQ(Strays({"project.cvc", "project.BAK"}), std::vector<std::string>{});
}

TEST_F(DurableFile, ALaterSaveRemovesOnlyTemporariesNobodyHolds) {
  // The two temporaries follow the target + ".cvtmp-" + suffix pattern; the third name does not
  // match it.
  const std::string stale = FTarget + ".cvtmp-AbC123";
  const std::string held = FTarget + ".cvtmp-XyZ789";
  const std::string other = FTarget + ".backup1";
  for (const std::string& name : {stale, held, other}) CvTest::WriteFileBytes(name, "left over");
  const int fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The exclusive lock is held until after the save, so the save sees the held temporary as still
  // in use and must skip it.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0) << "a save still running holds its temporary";
  ASSERT_TRUE(Utils::ReplaceFileDurably(FTarget, "new").Ok);
  ::close(fd);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(other)) << "only the temporary pattern is ever removed";
}

}  // namespace
