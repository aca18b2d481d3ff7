/*
 * Tests the path and file helpers of Utils: "$" macro expansion against the program directory and
 * the "Dirs" registry values, backup file names and backups, temporary and random file names,
 * unique names in a sorted list, path element helpers, and the six-entry history list kept in the
 * user registry. The fixtures derive from CvTest::TTempEnvironment, whose TempDir() gives each
 * test a scratch directory. Paths pins Utils::GlobalState->AppDirectory to kApp so expected paths
 * are fixed strings. TemporaryFiles saves and restores TMPDIR, and the test that changes the
 * current directory and the tempfile prefix puts both back before it ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/test_environment.h"
#include "util/Utils.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Every expected ExpandPath result is built from this directory; the tests never create it, so
// only the string form matters.
const std::string kApp = "/opt/corvane";

// Every test sees the same program directory and restores the real one afterwards.
class Paths : public CvTest::TTempEnvironment {
protected:
  void SetUp() override {
    // Saved before overwriting so TearDown can put back the real value for any later test in the
    // same binary.
    FSavedApp = Utils::GlobalState->AppDirectory;
    Utils::GlobalState->AppDirectory = kApp;
  }
  void TearDown() override { Utils::GlobalState->AppDirectory = FSavedApp; }

private:
  std::string FSavedApp;
};

using ExpandPath = Paths;

// Known macro letters match in either case ("$h" and "$H" both give HELP), and "$p" gives the
// program directory itself. "$$" yields one "$" and consumes both characters, so in "$$E" the E is
// plain text. An unknown macro and a "$" at the end are copied unchanged.
TEST_F(ExpandPath, MacrosAndLiterals) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"help, lower-case letter", "$h/CV32.CHM", kApp + "/HELP/CV32.CHM"},
      {"program directory", "$E/WSPLASH.BPL", kApp + "/WSPLASH.BPL"},
      {"database", "$D", kApp + "/DATA"},
      {"info files", "$i/x", kApp + "/INFO/x"},
      {"macros", "$M", kApp + "/MACROS"},
      {"plug-ins: the directory itself", "$p/a.bpl", kApp + "/a.bpl"},
      {"templates", "$T", kApp + "/TEMPLATES"},
      {"escaped", "a$$b", "a$b"},
      {"escape consumes both", "$$E", "$E"},
      {"unknown macro keeps its case", "$x$Y", "$x$Y"},
      {"dollar at end", "cost$", "cost$"},
  };
  for (const auto& c : cases) {
    // The loop runs every case inside one test, so the trace names the failing case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utils::ExpandPath(c.in), c.out);
  }
}

// Each macro reads its own value name under "Dirs", and a non-empty value replaces the kApp
// default.
TEST_F(ExpandPath, DirsValuesOverrideDefaultsOnEveryCall) {
  const struct {
    const char* macro;
    const char* value;
  } dirs[] = {{"$D", "Database"}, {"$H", "Help"},   {"$I", "InfoFiles"},
              {"$M", "Macros"},   {"$P", "Plugin"}, {"$T", "Templates"}};
  for (const auto& d : dirs) {
    SCOPED_TRACE(d.macro);
    // Values set in earlier iterations stay in place, but each expansion checks only its own
    // macro, so they do not interfere.
    Utils::SetAppRegistryString("Dirs", d.value, std::string("/srv/") + d.value);
    EXPECT_EQ(Utils::ExpandPath(std::string(d.macro) + "/f"), std::string("/srv/") + d.value + "/f");
  }
  // Read again on the next call, not cached.
  Utils::SetAppRegistryString("Dirs", "Help", "/usr/share/help");
  EXPECT_EQ(Utils::ExpandPath("$H"), "/usr/share/help");
  // An empty value counts as missing.
  Utils::SetAppRegistryString("Dirs", "Help", "");
  EXPECT_EQ(Utils::ExpandPath("$H"), kApp + "/HELP");
  // Inserted text is not expanded again, and "$E" never looks at "Dirs".
  Utils::SetAppRegistryString("Dirs", "Help", "/srv/$E");
  EXPECT_EQ(Utils::ExpandPath("$H"), "/srv/$E");
  EXPECT_EQ(Utils::ExpandPath("$E"), kApp);
}

// A tail of exactly three characters after the last point is replaced by BAK; any other tail, or
// no point, gets ".BAK" appended. The point may lie in a directory: in "/x.d/a" the tail "d/a" has
// three characters, so it becomes "/x.BAK". Names are first cut to 256 bytes, and never inside a
// multi-byte character.
TEST(BackupFileName, TailRuleAndLengthLimit) {
  const std::string longName(300, 'n');
  // 255 ASCII characters, then a two-byte character that straddles the cut at 256.
  const std::string straddling = std::string(255, 'a') + "\xC3\xA9" + "bbbb";
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"three-letter extension", "PROJ.CVC", "PROJ.BAK"},
      {"long extension", "notes.text", "notes.text.BAK"},
      {"no point", "README", "README.BAK"},
      {"point in a directory, long tail", "/home/u/proj.d/README", "/home/u/proj.d/README.BAK"},
      {"point in a directory, short tail", "/x.d/a", "/x.BAK"},
      {"too long: cut to fit", longName, std::string(256, 'n') + ".BAK"},
      {"cut at a character boundary", straddling, std::string(255, 'a') + ".BAK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utils::MakeBackupFileName(c.in), c.out);
  }
}

class BackupFiles : public CvTest::TTempEnvironment {
protected:
  // Builds names inside the scratch directory.
  std::string Path(const std::string& name) const { return TempDir() + "/" + name; }
};

// MakeBackupFile deletes the old backup, then renames the file to the backup name.
TEST_F(BackupFiles, MakeBackupFileMovesTheFileAndDeletesOnlyTheBackup) {
  CvTest::WriteFileBytes(Path("PROJ.CVC"), "current");
  CvTest::WriteFileBytes(Path("PROJ.BAK"), "older");
  EXPECT_TRUE(Utils::MakeBackupFile(Path("PROJ.CVC")));
  EXPECT_FALSE(fs::exists(Path("PROJ.CVC")));
  EXPECT_EQ(CvTest::ReadFileBytes(Path("PROJ.BAK")), "current");

  // No file: the stale backup still goes, and that is success.
  CvTest::WriteFileBytes(Path("other.BAK"), "stale");
  // "other.cfg" does not exist, yet its backup name "other.BAK" is still removed and the call
  // succeeds.
  EXPECT_TRUE(Utils::MakeBackupFile(Path("other.cfg")));
  EXPECT_FALSE(fs::exists(Path("other.BAK")));

  // A directory of the backup name cannot be deleted or replaced: the rename fails and
  // both stay as they were.
  CvTest::WriteFileBytes(Path("data.cvc"), "keep");
  fs::create_directory(Path("data.BAK"));
  CvTest::WriteFileBytes(Path("data.BAK/inside"), "x");
  // The false result reports the failed rename of "data.cvc" onto the non-empty directory.
  EXPECT_FALSE(Utils::MakeBackupFile(Path("data.cvc")));
  EXPECT_EQ(CvTest::ReadFileBytes(Path("data.cvc")), "keep");
  EXPECT_EQ(CvTest::ReadFileBytes(Path("data.BAK/inside")), "x");

  // A file that is its own backup name is not deleted as "the old backup".
  CvTest::WriteFileBytes(Path("X.BAK"), "self");
  // "X.BAK" has the three-character tail BAK, so its backup name is itself.
  EXPECT_TRUE(Utils::MakeBackupFile(Path("X.BAK")));
  EXPECT_EQ(CvTest::ReadFileBytes(Path("X.BAK")), "self");

  // A NUL byte would make the system see "PROJ.CVC" and delete it as the backup of
  // "PROJ.CVC<NUL>zz".
  CvTest::WriteFileBytes(Path("PROJ.CVC"), "keep");
  // The name with a NUL byte is refused with false, and "PROJ.CVC" keeps its contents.
  EXPECT_FALSE(Utils::MakeBackupFile(Path("PROJ.CVC") + std::string(1, '\0') + "zz"));
  EXPECT_EQ(CvTest::ReadFileBytes(Path("PROJ.CVC")), "keep");
}

// CreateFileWithBackup moves the existing file to its backup name and opens a fresh file under the
// original name.
TEST_F(BackupFiles, CreateFileWithBackupKeepsOldContentsOrRaises) {
  CvTest::WriteFileBytes(Path("PROJ.CVC"), "old contents");
  std::ofstream file;
  Utils::CreateFileWithBackup(file, Path("PROJ.CVC"));
  ASSERT_TRUE(file.is_open());
  file << "new";
  file.close();
  EXPECT_EQ(CvTest::ReadFileBytes(Path("PROJ.CVC")), "new");
  EXPECT_EQ(CvTest::ReadFileBytes(Path("PROJ.BAK")), "old contents");

  // The directory "missing" does not exist, so opening fails.
  const std::string name = Path("missing/PROJ.CVC");
  try {
    Utils::CreateFileWithBackup(file, name);
    FAIL() << "no EInOutError";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
    // The expected text comes from the standard error category rather than a fixed string, so it
    // matches whatever wording the platform uses for ENOENT.
    EXPECT_NE(e.Message().find(std::generic_category().message(ENOENT)), std::string::npos) << e.Message();
  }
  // After the failure the same stream object is left closed.
  EXPECT_FALSE(file.is_open());
}

// Derives from BackupFiles only to reuse Path.
class TemporaryFiles : public BackupFiles {
protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) FSavedTmpdir = old;
  }
  void TearDown() override {
    // An empty saved value is handled as unset, so the variable is removed.
    if (FSavedTmpdir.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", FSavedTmpdir.c_str(), 1);
  }

private:
  std::string FSavedTmpdir;
};

TEST_F(TemporaryFiles, CreatesDistinctEmptyFiles) {
  // Names are "CV", one to four upper-case hex digits, then ".TMP", directly inside the given
  // directory.
  const std::regex pattern(TempDir() + "/CV[0-9A-F]{1,4}\\.TMP");
  std::set<std::string> names;
  // Each call creates its file, so later calls must skip it; 100 distinct names in the set show no
  // name was handed out twice.
  for (int i = 0; i < 100; ++i) {
    const std::string name = Utils::GetTemporaryFile(TempDir());
    ASSERT_TRUE(std::regex_match(name, pattern)) << name;
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 100u);

  // With no directory given, $TMPDIR.
  fs::create_directory(Path("tmp"));
  setenv("TMPDIR", Path("tmp").c_str(), 1);
  // An empty directory argument makes GetTemporaryFile use $TMPDIR.
  const std::string name = Utils::GetTemporaryFile("");
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(Path("tmp")));
  EXPECT_TRUE(fs::exists(name));
}

TEST_F(TemporaryFiles, NeverTakesAnExistingFile) {
  // Every eighth number taken: whatever numbers the search tries, a fair share of them exist.
  const std::string dir = Path("crowded");
  fs::create_directory(dir);
  char buffer[32];
  // Creates an empty file for every multiple of 8 from 8 to 0xFFF8, 8191 in all, spelled in
  // upper-case hex as GetTemporaryFile spells its names.
  for (unsigned n = 8; n <= 0xFFFF; n += 8) {
    std::snprintf(buffer, sizeof buffer, "/CV%X.TMP", n);
    ::close(::open((dir + buffer).c_str(), O_WRONLY | O_CREAT, 0644));
  }
  std::set<std::string> names;
  for (int i = 0; i < 64; ++i) {
    const std::string name = Utils::GetTemporaryFile(dir);
    ASSERT_EQ(name.rfind(dir + "/CV", 0), 0u) << name;
    // The hex number starts three characters after the directory, past "/CV", and stoul stops at
    // the point. For example "CV1A.TMP" gives 0x1A = 26, and 26 % 8 = 2, so it was not one of the
    // pre-created files.
    EXPECT_NE(std::stoul(name.substr(dir.size() + 3), nullptr, 16) % 8, 0u) << name << " existed already";
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 64u);
}

// Each case yields an empty string: a missing directory, a plain file, a 600-character name
// component, and $TMPDIR pointing at a missing directory.
TEST_F(TemporaryFiles, DirectoryThatCannotHoldFilesGivesEmpty) {
  CvTest::WriteFileBytes(Path("plain"), "");
  EXPECT_EQ(Utils::GetTemporaryFile(Path("missing")), "");
  EXPECT_EQ(Utils::GetTemporaryFile(Path("plain")), "") << "a file, not a directory";
  EXPECT_EQ(Utils::GetTemporaryFile("/" + std::string(600, 'd')), "") << "name too long";
  setenv("TMPDIR", Path("missing").c_str(), 1);
  EXPECT_EQ(Utils::GetTemporaryFile(""), "");
}

// GenerateRandomFileName creates its file in the current directory and returns only the bare name.
TEST_F(TemporaryFiles, RandomFileNameUsesThePrefixInTheCurrentDirectory) {
  const std::string savedDir = Utils::GetCurrentDir();
  const std::string savedPrefix = Utils::GlobalState->GetTempfilePrefix();
  ASSERT_EQ(::chdir(TempDir().c_str()), 0);
  // fs::canonical resolves any symbolic links in TempDir, so the comparison holds even when the
  // scratch path passes through one.
  EXPECT_EQ(Utils::GetCurrentDir(), fs::canonical(TempDir()).string());

  // Only the first three characters of the prefix are used, so "ABCDE" gives names that begin
  // "ABC".
  Utils::GlobalState->SetTempfilePrefix("ABCDE");
  const std::string name = Utils::GenerateRandomFileName();
  EXPECT_TRUE(std::regex_match(name, std::regex("ABC[0-9A-F]{1,4}\\.TMP"))) << name;
  EXPECT_TRUE(fs::is_regular_file(TempDir() + "/" + name));
  Utils::GlobalState->SetTempfilePrefix("a/b");
  // The slash is dropped from "a/b", so the name begins "ab" instead of naming a subdirectory.
  EXPECT_EQ(Utils::GenerateRandomFileName().substr(0, 2), "ab") << "a prefix must not name a directory";
  Utils::GlobalState->SetTempfilePrefix(savedPrefix);
  ASSERT_EQ(::chdir(savedDir.c_str()), 0);
}

// The input is turned into capitalised words with spaces removed ("my signal" becomes "MySignal")
// and compared against the list without regard to case. If that name is taken, "_n" is added with
// the smallest free n from 1, so X and X_2 give X_1. The result is inserted at its
// case-insensitive sorted place.
TEST(MakeUnique, FirstFreeNameGoesIntoItsSortedPlace) {
  const struct {
    const char* name;
    std::string in;
    Strings list;
    std::string out;
    Strings after;
  } cases[] = {
      {"free name", "my signal", {"Alpha", "Zeta"}, "MySignal", {"Alpha", "MySignal", "Zeta"}},
      {"taken in another case", "my signal", {"a", "mysignal", "z"}, "MySignal_1",
       {"a", "mysignal", "MySignal_1", "z"}},
      {"several taken", "x", {"X", "x_1", "X_2"}, "X_3", {"X", "x_1", "X_2", "X_3"}},
      {"gap is used", "x", {"X", "X_2"}, "X_1", {"X", "X_1", "X_2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Strings list = c.list;
    EXPECT_EQ(Utils::MakeUnique(c.in, list), c.out);
    EXPECT_EQ(list, c.after);
  }
}

// AddPathElements inserts "/" only when neither side supplies one, and keeps both slashes when
// both do. RemoveLastPathElement drops a trailing slash first and leaves the path unchanged when
// its only slash is the first character. GetLastPathElement cuts the result to 255 characters, and
// AddBackslash appends "/" when it is missing.
TEST(PathHelpers, ListedExamples) {
  const struct {
    const char* name;
    std::string got, expected;
  } cases[] = {
      {"join", Utils::AddPathElements("/Root", "Config"), "/Root/Config"},
      {"join, both slashes kept", Utils::AddPathElements("/Root/", "/Config"), "/Root//Config"},
      {"join, element begins with slash", Utils::AddPathElements("/Root", "/Config"), "/Root/Config"},
      {"join, empty path", Utils::AddPathElements("", "Config"), "Config"},
      {"join, empty element", Utils::AddPathElements("/Root", ""), "/Root"},
      {"remove", Utils::RemoveLastPathElement("/Root/Config"), "/Root"},
      {"remove, trailing slash", Utils::RemoveLastPathElement("/Root/"), "/Root"},
      {"remove, slash first only", Utils::RemoveLastPathElement("/Root"), "/Root"},
      {"remove, no slash", Utils::RemoveLastPathElement("Root"), "Root"},
      {"last", Utils::GetLastPathElement("/Root/Config"), "Config"},
      {"last, no slash", Utils::GetLastPathElement("Config"), "Config"},
      {"last, cut to 255", Utils::GetLastPathElement("/" + std::string(300, 'e')), std::string(255, 'e')},
      {"separator added", Utils::AddBackslash("/tmp"), "/tmp/"},
      {"separator kept", Utils::AddBackslash("/tmp/"), "/tmp/"},
      {"separator of empty", Utils::AddBackslash(""), "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

class HistoryList : public CvTest::TTempEnvironment {
protected:
  static constexpr const char* kKey = "ProjectsMRU";
  static Strings Read() {
    // Starting with "stale" shows that ReadHistoryList replaces the list's contents rather than
    // appending to them.
    Strings list{"stale"};
    Utils::ReadHistoryList(kKey, list);
    return list;
  }
  static std::string Order() { return Utils::GetUserRegistryString(kKey, "MRU", "<none>"); }
};

// Entries are stored under the letters a to f in the order they arrive. "MRU" lists the letters,
// most recent first: after 1 to 6 it is "fedcba". The seventh entry reuses the least recent
// letter, the last one in "MRU", which is 'a'. Its value becomes "7" and 'a' moves to the front,
// giving "afedcb".
TEST_F(HistoryList, SeventhEntryReplacesTheLeastRecent) {
  EXPECT_EQ(Read(), Strings{});
  for (const char* e : {"1", "2", "3", "4", "5", "6"}) Utils::AddToHistoryList(kKey, e);
  EXPECT_EQ(Read(), (Strings{"6", "5", "4", "3", "2", "1"}));
  EXPECT_EQ(Order(), "fedcba");

  Utils::AddToHistoryList(kKey, "7");
  EXPECT_EQ(Read(), (Strings{"7", "6", "5", "4", "3", "2"}));
  EXPECT_EQ(Order(), "afedcb");
  EXPECT_EQ(Utils::GetUserRegistryString(kKey, "a", ""), "7");

  Utils::AddToHistoryList(kKey, "8");
  EXPECT_EQ(Read(), (Strings{"8", "7", "6", "5", "4", "3"}));
}

// "/P/ONE.CVC" matches "/p/One.cvc" without regard to case, so the entry only moves to the front
// and keeps its stored spelling.
TEST_F(HistoryList, KnownEntryOnlyMovesToTheFront) {
  for (const char* e : {"/p/One.cvc", "/p/Two.cvc", "/p/Three.cvc"}) Utils::AddToHistoryList(kKey, e);
  Utils::AddToHistoryList(kKey, "/P/ONE.CVC");
  EXPECT_EQ(Read(), (Strings{"/p/One.cvc", "/p/Three.cvc", "/p/Two.cvc"}));
  Utils::AddToHistoryList(kKey, "/p/One.cvc");
  EXPECT_EQ(Read(), (Strings{"/p/One.cvc", "/p/Three.cvc", "/p/Two.cvc"}));
  EXPECT_EQ(Order(), "acb");
}

// Letters outside a to f and repeated letters are dropped, and at most six letters are kept. A new
// entry takes the first free letter: with "ca" that is b, not c. When six letters are in use it
// takes the least recent one, so "abcdef" becomes "fabcde".
TEST_F(HistoryList, DamagedOrderIsReadAsItsUsableLetters) {
  const struct {
    const char* name;
    std::string mru;
    std::string stored;      // letters that hold a value: their own upper case
    Strings read;            // what ReadHistoryList gives
    std::string orderAfter;  // "MRU" after adding "new"
    Strings afterAdd;
  } cases[] = {
      {"foreign letters", "xa?bz", "ab", {"A", "B"}, "cab", {"new", "A", "B"}},
      {"repeated letters", "baab", "ab", {"B", "A"}, "cba", {"new", "B", "A"}},
      {"gap: first free letter, not a+count", "ca", "ac", {"C", "A"}, "bca", {"new", "C", "A"}},
      {"more than six", "abcdefabcdef", "abcdef", {"A", "B", "C", "D", "E", "F"}, "fabcde",
       {"new", "A", "B", "C", "D", "E"}},
  };
  // The whole key is erased before each case so values from the previous case cannot leak into it.
  const std::string key = Utils::JoinRegistryPath(Utils::GlobalState->GetUserRegistryPath(), kKey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utils::EraseRegistryKey(Utils::HKEY_CURRENT_USER, key);
    for (const char letter : c.stored)
      Utils::SetUserRegistryString(kKey, std::string(1, letter), std::string(1, static_cast<char>(letter - 'a' + 'A')));
    Utils::SetUserRegistryString(kKey, "MRU", c.mru);
    EXPECT_EQ(Read(), c.read);
    Utils::AddToHistoryList(kKey, "new");
    EXPECT_EQ(Order(), c.orderAfter);
    EXPECT_EQ(Read(), c.afterAdd);
  }
}

// An integer "MRU" counts as no list, so the first added entry gets letter 'a'. Later, letter 'b'
// holding an integer reads as an empty entry but keeps its place in the order, and the new "y"
// takes the free letter 'c'.
TEST_F(HistoryList, ValuesOfTheWrongTypeReadAsMissing) {
  Utils::SetUserRegistryInteger(kKey, "MRU", 7);
  EXPECT_EQ(Read(), Strings{});
  Utils::AddToHistoryList(kKey, "x");
  EXPECT_EQ(Read(), Strings{"x"});

  Utils::SetUserRegistryString(kKey, "MRU", "ba");
  Utils::SetUserRegistryInteger(kKey, "b", 3);
  EXPECT_EQ(Read(), (Strings{"", "x"}));
  Utils::AddToHistoryList(kKey, "y");
  EXPECT_EQ(Read(), (Strings{"y", "", "x"}));
}

}  // namespace
