// Runs the real cvreg program against the test's registry file.
#include <fcntl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/test_environment.h"

using namespace Registry;

namespace {

using TRun = CvTest::TProgramRun;

// Each test starts the cvreg program in the fixture's temporary environment and then checks the
// registry through the in-process API. RefusedWriteIsAFailure shows that the program and this
// process both use the fixture's RegistryFile().
class CvregTest : public CvTest::TTempEnvironment {
protected:
  // Starts the program at CVREG_PATH with the given arguments and the fixture's temporary folder.
  // Returns its exit code and its captured Out and Err text.
  TRun Run(const std::vector<std::string>& args) { return CvTest::RunProgram(CVREG_PATH, args, TempDir()); }

  // Returns the raw stored bytes of a value, or one of the marker strings "<no key>" and "<no
  // value>", so one EXPECT_EQ can check both presence and data. type is written by RegQueryValueEx
  // only.
  std::string Value(const std::string& path, const std::string& name, uint32_t& type) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, key) != ERROR_SUCCESS) return "<no key>";
    // Any failed query gives "<no value>", so a value longer than these 256 bytes also reads as
    // "<no value>".
    uint8_t buffer[256];
    uint32_t size = sizeof buffer;
    const LONG rc = RegQueryValueEx(key, name, &type, buffer, size);
    RegCloseKey(key);
    // size now holds the stored length, so the string keeps embedded and trailing NULs, such as
    // the terminator of REG_SZ data.
    return rc == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(buffer), size) : "<no value>";
  }
};

// Checks the output format of set, query and export for every value type the command line can
// write, plus two values written through the API.
TEST_F(CvregTest, SetQueryAndExport) {
  const std::string key = "HKCU\\Software\\Test";
  const std::vector<std::vector<std::string>> sets = {
      {"set", key, "Name", "REG_SZ", "hello"},
      {"set", key, "Count", "REG_DWORD", "42"},
      {"set", key, "Neg", "REG_DWORD", "-1"},
      {"set", key, "Blob", "REG_BINARY", "01,02 ff"},
      {"set", key, "Path", "REG_EXPAND_SZ", "%HOME%\\x"},
      {"set", key, "", "REG_SZ", "dflt"},
      {"set", key + "\\Sub", "Quote", "REG_SZ", "say \"hi\"\t\x01"},
  };
  for (const auto& args : sets) {
    // The value name labels each case; the default value shows as an empty trace.
    SCOPED_TRACE(args[2]);
    const TRun run = Run(args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // A successful set prints nothing on stdout.
    EXPECT_EQ(run.Out, "");
  }
  HKEY sub = 0;
  // Type 7 and a REG_SZ without a terminating NUL cannot be made with the set command, so they are
  // written directly.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Test", KEY_ALL_ACCESS, sub), ERROR_SUCCESS);
  const uint8_t odd[] = {'a', 'b'};
  ASSERT_EQ(RegSetValueEx(sub, "Odd", 7, odd, 2), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(sub, "Unterminated", REG_SZ, odd, 2), ERROR_SUCCESS);
  RegCloseKey(sub);

  // The lowercase root is accepted. query lists values in creation order, shows the empty name as
  // "(Default)" and prints a DWORD as hex and signed decimal, e.g. 42 gives "0x2a (42)". It prints
  // each subkey as a header after a blank line.
  TRun run = Run({"query", "hkcu\\Software\\Test"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "HKEY_CURRENT_USER\\Software\\Test\n"
            "    Name    REG_SZ    hello\n"
            "    Count    REG_DWORD    0x2a (42)\n"
            "    Neg    REG_DWORD    0xffffffff (-1)\n"
            "    Blob    REG_BINARY    01 02 ff\n"
            "    Path    REG_EXPAND_SZ    %HOME%\\x\n"
            "    (Default)    REG_SZ    dflt\n"
            "    Odd    REG_7    61 62\n"
            "    Unterminated    REG_SZ    ab\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Test\\Sub\n");

  // export walks the tree from Software down and uses @ for the default value. It doubles
  // backslashes, escapes quotes and writes control characters as \x09 or \x01. An unknown type, or
  // REG_SZ data without a terminator, is written as hex(n).
  run = Run({"export", "HKEY_CURRENT_USER\\Software"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "[HKEY_CURRENT_USER\\Software]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Test]\n"
            "\"Name\"=\"hello\"\n"
            "\"Count\"=dword:0000002a\n"
            "\"Neg\"=dword:ffffffff\n"
            "\"Blob\"=hex:01,02,ff\n"
            "\"Path\"=expand:\"%HOME%\\\\x\"\n"
            "@=\"dflt\"\n"
            "\"Odd\"=hex(7):61,62\n"
            "\"Unterminated\"=hex(1):61,62\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Test\\Sub]\n"
            "\"Quote\"=\"say \\\"hi\\\"\\x09\\x01\"\n");
}

// Checks the bytes each type's text turns into. A DWORD is stored little-endian, so 0x12345678
// becomes 78 56 34 12. The whole unsigned range and the signed minimum are accepted, and the hex
// prefix ignores case. REG_BINARY reads hex pairs with commas and spaces mixed in. String types
// get one terminating NUL, so "" stores a single zero byte.
TEST_F(CvregTest, DataIsStoredAsTyped) {
  struct TCase {
    std::string Type;
    std::string Text;
    uint32_t StoredType;
    std::string Stored;
  } const cases[] = {
      {"REG_DWORD", "0x12345678", REG_DWORD, "\x78\x56\x34\x12"},
      {"REG_DWORD", "4294967295", REG_DWORD, "\xff\xff\xff\xff"},
      {"REG_DWORD", "-2147483648", REG_DWORD, std::string("\0\0\0\x80", 4)},
      {"REG_DWORD", "0XfF", REG_DWORD, std::string("\xff\0\0\0", 4)},
      {"REG_BINARY", "0a0B0c, d", REG_BINARY, "\x0a\x0b\x0c\x0d"},
      {"REG_BINARY", "", REG_BINARY, ""},
      {"REG_SZ", "", REG_SZ, std::string("\0", 1)},
      {"REG_EXPAND_SZ", "%A%", REG_EXPAND_SZ, std::string("%A%\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type + " " + c.Text);
    // Every case rewrites the same value V, so each check sees only the data and type of that
    // case.
    const TRun run = Run({"set", "HKCU\\Data", "V", c.Type, c.Text});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    uint32_t type = 0;
    EXPECT_EQ(Value("Data", "V", type), c.Stored);
    EXPECT_EQ(type, c.StoredType);
  }
}

TEST_F(CvregTest, DeleteKeysAndValues) {
  // B is created as a subkey of A, so the later delete of A must remove a key that still has
  // children.
  ASSERT_EQ(Run({"set", "HKCU\\A\\B", "V", "REG_SZ", "1"}).Exit, 0);
  ASSERT_EQ(Run({"set", "HKCU\\A", "W", "REG_SZ", "2"}).Exit, 0);
  // A two-argument delete removes only the named value and leaves the subkey's value in place.
  EXPECT_EQ(Run({"delete", "HKCU\\A", "W"}).Exit, 0);
  uint32_t type = 0;
  EXPECT_EQ(Value("A", "W", type), "<no value>");
  EXPECT_EQ(Value("A\\B", "V", type), std::string("1\0", 2));
  // Deleting the key with no value name removes its whole subtree, including A\B.
  EXPECT_EQ(Run({"delete", "HKCU\\A"}).Exit, 0);
  EXPECT_EQ(Value("A\\B", "V", type), "<no key>");
}

// This process looks keys up by path again and again; another program deleting and
// recreating a key must not leave it on the old one.
TEST_F(CvregTest, ChangesByAnotherProgramAreSeen) {
  // The key is created and opened here first, so this process has looked it up before the child
  // program deletes it.
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Shared\\Leaf", KEY_ALL_ACCESS, key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Shared\\Leaf", KEY_READ, key), ERROR_SUCCESS);
  RegCloseKey(key);
  // The child removes the whole Shared tree, including Leaf.
  ASSERT_EQ(Run({"delete", "HKCU\\Shared"}).Exit, 0);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Shared\\Leaf", KEY_READ, key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Run({"set", "HKCU\\Shared\\Leaf", "V", "REG_DWORD", "7"}).Exit, 0);
  uint32_t type = 0;
  // The recreated key must hold the value 7 as four little-endian bytes.
  EXPECT_EQ(Value("Shared\\Leaf", "V", type), std::string("\7\0\0\0", 4));
}

// Usage errors exit with 2 and print usage text; failures at run time exit with 1 and print none.
// Nothing goes to stdout in either case. REG_DWORD text must fit either 32-bit range: 4294967296
// and -2147483649 fall outside it. REG_BINARY needs hex digits in pairs, so "123" is rejected.
TEST_F(CvregTest, FailuresAndUsageErrors) {
  // Present exists, so the "Nope" case fails on the value lookup rather than the key lookup.
  ASSERT_EQ(Run({"set", "HKCU\\Present", "V", "REG_SZ", "x"}).Exit, 0);
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::string Message;
  } const cases[] = {
      {{}, 2, "no command"},
      {{"frobnicate", "HKCU"}, 2, "unknown command 'frobnicate'"},
      {{"query"}, 2, "wrong number of arguments"},
      {{"query", "HKCU", "extra"}, 2, "wrong number of arguments"},
      {{"set", "HKCU\\K", "V", "REG_SZ"}, 2, "wrong number of arguments"},
      {{"delete", "HKCU\\K", "V", "W"}, 2, "wrong number of arguments"},
      {{"query", "HKXX\\Software"}, 2, "unknown root"},
      {{"set", "HKCU\\K", "V", "REG_QWORD", "1"}, 2, "unknown value type 'REG_QWORD'"},
      {{"set", "HKCU\\K", "V", "REG_DWORD", "4294967296"}, 2, "bad REG_DWORD data"},
      {{"set", "HKCU\\K", "V", "REG_DWORD", "-2147483649"}, 2, "bad REG_DWORD data"},
      {{"set", "HKCU\\K", "V", "REG_DWORD", "12x"}, 2, "bad REG_DWORD data"},
      {{"set", "HKCU\\K", "V", "REG_DWORD", ""}, 2, "bad REG_DWORD data"},
      {{"set", "HKCU\\K", "V", "REG_DWORD", "0x"}, 2, "bad REG_DWORD data"},
      {{"set", "HKCU\\K", "V", "REG_BINARY", "0g"}, 2, "bad REG_BINARY data"},
      {{"set", "HKCU\\K", "V", "REG_BINARY", "123"}, 2, "bad REG_BINARY data"},
      {{"query", "HKCU\\Missing"}, 1, "HKEY_CURRENT_USER\\Missing: key not found"},
      {{"export", "HKCU\\Missing"}, 1, "key not found"},
      {{"delete", "HKCU\\Missing"}, 1, "key not found"},
      {{"delete", "HKCU\\Present", "Nope"}, 1, "value \"Nope\" not found"},
      {{"delete", "HKCU"}, 1, "a root key cannot be deleted"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& arg : c.Args) label += arg + " ";
    SCOPED_TRACE(label);
    const TRun run = Run(c.Args);
    EXPECT_EQ(run.Exit, c.Exit);
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    // Usage text appears exactly when the exit code is 2.
    EXPECT_EQ(run.Err.find("Usage:") != std::string::npos, c.Exit == 2) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  // Nothing was written by the failed commands.
  HKEY key = 0;
  // K is the key that every failing set names, so its absence shows that argument checks run
  // before any key is created.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "K", KEY_READ, key), ERROR_FILE_NOT_FOUND);

  // --help prints usage to stdout and exits with 0, unlike a usage error.
  const TRun help = Run({"--help"});
  EXPECT_EQ(help.Exit, 0);
  // rfind with position 0 returning 0 means the output starts with the usage line.
  EXPECT_EQ(help.Out.rfind("Usage: cvreg", 0), 0u) << help.Out;
  EXPECT_EQ(help.Err, "");
}

TEST_F(CvregTest, RefusedWriteIsAFailure) {
  // 4096 bytes from a fixed seed give the same unusable registry file on every run.
  std::string garbage(4096, '\0');
  std::mt19937 rng(3);
  for (char& c : garbage) c = static_cast<char>(rng());
  CvTest::WriteFileBytes(RegistryFile(), garbage);
  // The store refuses the write, so set must exit with 1. The library's warning names the file,
  // the program reports access denied, and the file's bytes stay as they were.
  const TRun run = Run({"set", "HKCU\\K", "V", "REG_SZ", "x"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_NE(run.Err.find("cvregistry: warning: " + RegistryFile()), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("cvreg: cannot create HKEY_CURRENT_USER\\K: access denied"), std::string::npos) << run.Err;
  EXPECT_EQ(CvTest::ReadFileBytes(RegistryFile()), garbage);
}

}  // namespace
