/*
 * Tests the registry API in-process against a temporary SQLite-backed file. The cases cover key
 * paths, value round trips, the buffer-size rules, enumeration order, access rights and handle
 * checks, and deletion. They also cover how the file name is resolved and how the store copes when
 * the file is unusable, read-only, or shared by threads and processes. Small helpers open a fresh
 * handle for each operation and close it before returning. LeaveFile switches CORVANE_REGISTRY
 * away and back so the store of the test's file is closed before the file is read directly or a
 * child is forked. RunInChild and CHILD_EXPECT_EQ bring checks made in a forked child back as
 * text, because gtest assertions in a child do not reach the parent's results.
 */
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/test_environment.h"

using namespace Registry;

namespace {

// Copies raw bytes into a string, keeping any NULs.
std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// Creates the key at path under root with full access, writes one value and closes the key.
// Returns the first failing code. An empty path writes onto root itself.
LONG SetValue(HKEY root, const std::string& path, const std::string& name, uint32_t type, const std::string& data) {
  HKEY key = 0;
  LONG rc = RegCreateKeyEx(root, path, KEY_ALL_ACCESS, key);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueEx(key, name, type, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
  RegCloseKey(key);
  return rc;
}

LONG SetDword(HKEY root, const std::string& path, const std::string& name, uint32_t value) {
  // Builds the DWORD little-endian whatever the host order, e.g. 1 becomes 01 00 00 00.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return SetValue(root, path, name, REG_DWORD, Bytes(bytes, 4));
}

// Reads a value through a fresh handle; the result code, or the data and type.
LONG GetValue(HKEY root, const std::string& path, const std::string& name, std::string& data,
              uint32_t* type = nullptr) {
  HKEY key = 0;
  LONG rc = RegOpenKeyEx(root, path, KEY_READ, key);
  if (rc != ERROR_SUCCESS) return rc;
  uint32_t size = 0;
  // The first call passes no buffer and only asks for the size; the second call reads the data.
  rc = RegQueryValueEx(key, name, type, nullptr, size);
  if (rc == ERROR_SUCCESS) {
    // The extra byte keeps the buffer non-empty, so a zero-length value still passes a non-null
    // pointer and is read rather than treated as a size query.
    std::vector<uint8_t> buffer(size + 1);
    rc = RegQueryValueEx(key, name, type, buffer.data(), size);
    // The second call sets size to the bytes actually written, which trims the string. data is
    // left unchanged when the query fails.
    data = Bytes(buffer.data(), size);
  }
  RegCloseKey(key);
  return rc;
}

std::vector<std::string> SubKeys(HKEY key) {
  std::vector<std::string> names;
  char name[512];
  uint32_t size = sizeof name;
  // Each call rewrites size with the name length, so the capacity is restored before every index.
  // The loop ends at the first code other than success, normally ERROR_NO_MORE_ITEMS.
  for (uint32_t i = 0; RegEnumKeyEx(key, i, name, size = sizeof name) == ERROR_SUCCESS; ++i) names.emplace_back(name, size);
  return names;
}

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  char name[512];
  uint32_t size = sizeof name;
  // Passing null for type and data makes each call fetch only the name.
  for (uint32_t i = 0; RegEnumValue(key, i, name, size = sizeof name, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
    names.emplace_back(name, size);
  return names;
}

// Makes later root-relative calls use another file, so the store of the test's file is
// closed (its write-ahead log checkpointed) before the test looks at the file or forks.
void LeaveFile(const std::string& dir) {
  // CORVANE_REGISTRY must already be set, because a null getenv result cannot build a string. The
  // copy is taken before setenv changes the variable.
  const std::string current = std::getenv("CORVANE_REGISTRY");
  setenv("CORVANE_REGISTRY", (dir + "/elsewhere/registry.sqlite3").c_str(), 1);
  HKEY key = 0;
  // Opening a root while the other file is named is what makes the store change files.
  RegOpenKeyEx(HKEY_CURRENT_USER, "", KEY_READ, key);
  RegCloseKey(key);
  // Restoring the variable sends the next root-relative call back to the test's file.
  setenv("CORVANE_REGISTRY", current.c_str(), 1);
}

using RegistryTest = CvTest::TTempEnvironment;

// Checks path resolution: case-insensitive lookup, empty components skipped, a 255-character limit
// per component, and no NUL in names.
TEST_F(RegistryTest, PathsAreCaseInsensitiveAndIgnoreEmptyComponents) {
  bool created = false;
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Alpha\\Beta", KEY_ALL_ACCESS, key, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  // Handles returned by open and create compare below the predefined root values.
  EXPECT_LT(key, HKEY_CLASSES_ROOT);
  RegCloseKey(key);

  const std::string utf8Name = [] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += "\xC3\xA9";  // 255 characters, 510 bytes
    return s;
  }();
  struct TCase {
    const char* Label;
    std::string Path;
    LONG Open;
  } const cases[] = {
      {"other case", "SOFTWARE\\alpha\\BETA", ERROR_SUCCESS},
      {"empty components", "\\Software\\\\Alpha\\Beta\\", ERROR_SUCCESS},
      {"missing leaf", "Software\\Alpha\\Gamma", ERROR_FILE_NOT_FOUND},
      {"missing middle", "Software\\Gamma\\Beta", ERROR_FILE_NOT_FOUND},
      {"other hive", "", ERROR_SUCCESS},
      {"name of 256", "Software\\" + std::string(256, 'x'), ERROR_INVALID_PARAMETER},
      {"NUL in name", std::string("Soft\0ware", 9), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, c.Path, KEY_READ, key), c.Open);
    if (c.Open == ERROR_SUCCESS) RegCloseKey(key);
  }
  // HKLM is a separate tree, so keys created under HKCU are not found there.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", KEY_READ, key), ERROR_FILE_NOT_FOUND);

  // The limit counts characters, not bytes.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\" + utf8Name, KEY_READ, key), ERROR_SUCCESS);
  RegCloseKey(key);

  // Creating again with another case finds the key and keeps the name first written.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\ALPHA", KEY_READ, key, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, key), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", utf8Name}));
  RegCloseKey(key);
}

// The store keeps data without reading it: embedded NULs, every byte value, empty data, any type
// number up to 0xFFFFFFFF, backslashes in value names, and UTF-8 names all round-trip unchanged.
TEST_F(RegistryTest, ValuesComeBackByteForByte) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  struct TCase {
    const char* Label;
    std::string Name;
    uint32_t Type;
    std::string Data;
  } const cases[] = {
      {"string with NULs", "Text", REG_SZ, std::string("a\0b\0", 4)},
      {"expand string", "Path", REG_EXPAND_SZ, std::string("%HOME%\\x\0", 9)},
      {"all bytes", "Blob", REG_BINARY, allBytes},
      {"dword", "Number", REG_DWORD, std::string("\xff\xff\xff\x7f", 4)},
      {"empty data", "Empty", REG_BINARY, ""},
      {"unknown type", "Odd", 77, "xyz"},
      {"largest type", "Max", 0xFFFFFFFFu, "1"},
      {"default value", "", REG_SZ, std::string("default\0", 8)},
      {"backslash in name", "a\\b", REG_NONE, "n"},
      {"UTF-8 name", "Gr\xC3\xB6\xC3\x9F" "e", REG_SZ, std::string("\xE2\x82\xAC\0", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Values", c.Name, c.Type, c.Data), ERROR_SUCCESS);
  }
  LeaveFile(TempDir());  // read back from the file, not from anything kept in memory
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    std::string data;
    // A preset type that no real case uses shows whether the query really writes the type.
    uint32_t type = 12345;
    ASSERT_EQ(GetValue(HKEY_CURRENT_USER, "Values", c.Name, data, &type), ERROR_SUCCESS);
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(data, c.Data);
  }
  std::string ignored;
  // "(Default)" is only a display label; the default value is the empty name.
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Values", "(Default)", ignored), ERROR_FILE_NOT_FOUND);
}

// Checks the size rules of RegQueryValueEx using an 8-byte value.
TEST_F(RegistryTest, QueryBufferContract) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "K", "V", REG_BINARY, "12345678"), ERROR_SUCCESS);
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "K", KEY_READ, key), ERROR_SUCCESS);
  uint8_t buffer[8];
  // The 0xEE fill would show any partial write into a buffer that is too small.
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);
  uint32_t type = 0;
  uint32_t size = 7;
  // A 7-byte buffer gets ERROR_MORE_DATA, with size raised to the needed 8 and the type still
  // reported.
  EXPECT_EQ(RegQueryValueEx(key, "V", &type, buffer, size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(Bytes(buffer, 8), std::string(8, '\xEE'));  // untouched
  size = 0;
  // A null buffer is a size query and succeeds.
  EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, nullptr, size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  size = 8;
  EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, buffer, size), ERROR_SUCCESS);
  EXPECT_EQ(Bytes(buffer, 8), "12345678");
  // A missing name fails even as a size query.
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// Subkeys b, C, a and values b, C, a are created in that order. Rewriting "B" replaces the data of
// "b" where it stands. Deleting "c" removes "C", and "c" is then added at the end. Deleting key
// "B" removes "b", and recreating it puts "b" last. The result is subkeys C, a, b and values b, a,
// c.
TEST_F(RegistryTest, EnumerationKeepsCreationOrderAndFirstSpelling) {
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Order", KEY_ALL_ACCESS, key), ERROR_SUCCESS);
  for (const char* name : {"b", "C", "a"}) {
    HKEY sub = 0;
    ASSERT_EQ(RegCreateKeyEx(key, name, KEY_READ, sub), ERROR_SUCCESS);
    RegCloseKey(sub);
    // An empty path writes the value onto key itself.
    ASSERT_EQ(SetValue(key, "", name, REG_SZ, "x"), ERROR_SUCCESS);
  }
  // Rewriting under another spelling replaces the data in place.
  ASSERT_EQ(SetValue(key, "", "B", REG_DWORD, "abcd"), ERROR_SUCCESS);
  // Deleting and recreating moves a name to the end.
  ASSERT_EQ(RegDeleteValue(key, "c"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(key, "", "c", REG_SZ, "y"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKey(key, "B"), ERROR_SUCCESS);
  HKEY sub = 0;
  ASSERT_EQ(RegCreateKeyEx(key, "b", KEY_READ, sub), ERROR_SUCCESS);
  RegCloseKey(sub);

  EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"b", "a", "c"}));
  std::string data;
  uint32_t type = 0;
  EXPECT_EQ(GetValue(key, "", "b", data, &type), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data, "abcd");
  uint32_t subKeys = 0;
  uint32_t values = 0;
  EXPECT_EQ(RegQueryInfoKey(key, &subKeys, &values), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(values, 3u);
  char name[8];
  uint32_t size = sizeof name;
  // Index 3 equals the count, so both enumerations report no more items.
  EXPECT_EQ(RegEnumKeyEx(key, 3, name, size), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumValue(key, 3, name, size, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

// On input, the size counts room for the NUL. After ERROR_MORE_DATA it holds the needed size
// including the NUL, 5 for "Four", and the buffer is untouched. After success it holds the length
// without the NUL, 4.
TEST_F(RegistryTest, EnumerationBuffers) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "E\\Four", "Name", REG_BINARY, "123456"), ERROR_SUCCESS);
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "E", KEY_READ, key), ERROR_SUCCESS);
  char name[8] = "#######";
  uint32_t size = 4;  // no room for the NUL
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(name), "#######");
  size = 5;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::string(name), "Four");
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "E\\Four", KEY_READ, key), ERROR_SUCCESS);
  uint8_t data[8] = {};
  uint32_t dataSize = 5;
  uint32_t type = 0;
  size = sizeof name;
  // Data of 6 bytes does not fit in 5, so the call fails and reports the needed 6.
  EXPECT_EQ(RegEnumValue(key, 0, name, size, &type, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 6u);
  // A data buffer with no size pointer is rejected.
  EXPECT_EQ(RegEnumValue(key, 0, name, size, &type, data, nullptr), ERROR_INVALID_PARAMETER);
  dataSize = sizeof data;
  EXPECT_EQ(RegEnumValue(key, 0, name, size, &type, data, &dataSize), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, size), "Name");
  EXPECT_EQ(Bytes(data, dataSize), "123456");
  EXPECT_EQ(type, REG_BINARY);
  RegCloseKey(key);
}

// KEY_READ cannot write or delete values, and KEY_SET_VALUE cannot query or enumerate. Creating a
// subkey needs KEY_CREATE_SUB_KEY.
TEST_F(RegistryTest, RightsAndHandles) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "R\\Sub", "V", REG_SZ, "x"), ERROR_SUCCESS);
  HKEY reader = 0;
  HKEY writer = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "R\\Sub", KEY_READ, reader), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "R\\Sub", KEY_SET_VALUE, writer), ERROR_SUCCESS);
  // Two opens of the same key get separate handles.
  EXPECT_NE(reader, writer);
  const uint8_t byte = 1;
  uint32_t size = 0;
  char name[16];
  uint32_t nameSize = sizeof name;
  EXPECT_EQ(RegSetValueEx(reader, "V", REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(reader, "V"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueEx(writer, "V", nullptr, nullptr, size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegEnumKeyEx(writer, 0, name, nameSize), ERROR_ACCESS_DENIED);
  HKEY sub = 0;
  EXPECT_EQ(RegCreateKeyEx(reader, "New", KEY_READ, sub), ERROR_ACCESS_DENIED);  // needs KEY_CREATE_SUB_KEY
  EXPECT_EQ(RegSetValueEx(writer, "V", REG_BINARY, &byte, 1), ERROR_SUCCESS);
  // Null data with a non-zero size is rejected.
  EXPECT_EQ(RegSetValueEx(writer, "W", REG_BINARY, nullptr, 1), ERROR_INVALID_PARAMETER);
  // A value name may have at most 16383 characters; the 16384-character name here fails.
  EXPECT_EQ(RegSetValueEx(writer, std::string(16384, 'n'), REG_BINARY, &byte, 1), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(writer, std::string(16383, 'n'), REG_BINARY, &byte, 1), ERROR_SUCCESS);

  ASSERT_EQ(RegCloseKey(writer), ERROR_SUCCESS);
  // Zero, the handle just closed, an arbitrary number and 0x80000003, which RootName below does
  // not know, are all rejected, even by close.
  for (const HKEY bad : {HKEY{0}, writer, HKEY{0x7FFFFFFF}, HKEY{0x80000003}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RegQueryValueEx(bad, "V", nullptr, nullptr, size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(bad, "V", REG_BINARY, &byte, 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(bad, "", KEY_READ, sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteTree(bad, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  }
  // Closing a predefined root returns success.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  RegCloseKey(reader);
}

// A handle stays tied to the key it opened, not to the path. Once that key is deleted, every call
// except close reports ERROR_KEY_DELETED, even with a new key at the same path.
TEST_F(RegistryTest, HandleOfDeletedKeyReportsIt) {
  HKEY victim = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "D\\Victim", KEY_ALL_ACCESS, victim), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "D\\Victim"), ERROR_SUCCESS);
  // A key created right after the deletion must not take over the old handle.
  HKEY other = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "D\\Victim", KEY_ALL_ACCESS, other), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(other, "", "V", REG_SZ, "new"), ERROR_SUCCESS);

  const uint8_t byte = 1;
  uint32_t size = 0;
  uint32_t count = 0;
  char name[16];
  uint32_t nameSize = sizeof name;
  HKEY sub = 0;
  EXPECT_EQ(RegQueryValueEx(victim, "V", nullptr, nullptr, size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueEx(victim, "V", REG_BINARY, &byte, 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyEx(victim, 0, name, nameSize), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumValue(victim, 0, name, nameSize, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryInfoKey(victim, &count, &count), ERROR_KEY_DELETED);
  EXPECT_EQ(RegOpenKeyEx(victim, "", KEY_READ, sub), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyEx(victim, "Child", KEY_ALL_ACCESS, sub), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(victim), ERROR_SUCCESS);
  RegCloseKey(other);
}

// RegDeleteKey removes only keys without subkeys and never a root. RegDeleteTree removes whole
// subtrees; with an empty path it empties the key but keeps it.
TEST_F(RegistryTest, DeletingKeys) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "T\\A\\B\\C", "deep", REG_SZ, "1"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "T\\A", "mid", REG_SZ, "2"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "T", "top", REG_SZ, "3"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "", "rootValue", REG_SZ, "4"), ERROR_SUCCESS);

  // The refused delete must leave the key's own values in place, as the next check shows.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "T\\A"), ERROR_ACCESS_DENIED);  // has subkeys
  std::string data;
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "T\\A", "mid", data), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "T\\A\\B\\C"), ERROR_SUCCESS);
  // Deleting again reports the key as missing.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "T\\A\\B\\C"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);  // a root stays

  // An empty path empties the key but keeps it.
  HKEY top = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "T", KEY_READ, top), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(top, ""), ERROR_SUCCESS);
  uint32_t subKeys = 9;
  uint32_t values = 9;
  EXPECT_EQ(RegQueryInfoKey(top, &subKeys, &values), ERROR_SUCCESS);
  EXPECT_EQ(subKeys + values, 0u);
  RegCloseKey(top);
  // Emptying T did not touch values stored on the root above it.
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "", "rootValue", data), ERROR_SUCCESS);

  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "T\\X\\Y", "v", REG_SZ, "5"), ERROR_SUCCESS);
  // The lowercase path deletes T, since lookup ignores case.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "t"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "T"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegDeleteValue(HKEY_CURRENT_USER, "rootValue"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(HKEY_CURRENT_USER, "rootValue"), ERROR_FILE_NOT_FOUND);

  // Nothing may be left behind in the file: no orphaned values or keys.
  LeaveFile(TempDir());
  sqlite3* db = nullptr;
  // Read-only access lets the check look at the tables without changing the file.
  ASSERT_EQ(sqlite3_open_v2(RegistryFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM reg_values), (SELECT count(*) FROM reg_keys)", -1,
                               &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
  EXPECT_EQ(sqlite3_column_int(stmt, 1), 3);  // the roots
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// CORVANE_REGISTRY names the file directly. Otherwise an absolute XDG_CONFIG_HOME gives
// <dir>/corvane/registry.sqlite3, and else HOME gives ~/.config/corvane/registry.sqlite3. A
// relative XDG_CONFIG_HOME is ignored.
TEST_F(RegistryTest, FileNameFollowsEnvironment) {
  const std::string dir = TempDir();
  struct TCase {
    const char* Label;
    const char* Registry;
    const char* Config;
    const char* Home;
    std::string Expected;
  } const cases[] = {
      {"explicit file", "/x/r.db", "/cfg", "/home/u", "/x/r.db"},
      {"XDG folder", nullptr, "/cfg", "/home/u", "/cfg/corvane/registry.sqlite3"},
      {"home folder", nullptr, nullptr, "/home/u", "/home/u/.config/corvane/registry.sqlite3"},
      {"relative XDG folder ignored", nullptr, "cfg", "/home/u", "/home/u/.config/corvane/registry.sqlite3"},
  };
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // A null value unsets the variable, so each case sees exactly the variables it lists.
    auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    put("CORVANE_REGISTRY", c.Registry);
    put("XDG_CONFIG_HOME", c.Config);
    put("HOME", c.Home);
    EXPECT_EQ(RegistryFileName(), c.Expected);
  }
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");

  // The folder and the file are created private, whatever the umask allows.
  unsetenv("CORVANE_REGISTRY");
  // With CORVANE_REGISTRY unset, the file is placed under dir/config/corvane.
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  // A umask of 0 would allow any mode, so the 0700 and 0600 checked below must come from the store
  // itself.
  const mode_t oldMask = umask(0);
  const LONG rc = SetDword(HKEY_CURRENT_USER, "K", "V", 1);
  umask(oldMask);
  ASSERT_EQ(rc, ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/config/corvane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir + "/config/corvane/registry.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// After CORVANE_REGISTRY changes, root-relative calls use the new file, but a handle opened
// earlier keeps reading and writing its original file.
TEST_F(RegistryTest, HandlesKeepTheirFileWhenTheEnvironmentChanges) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "K", "V", REG_SZ, "first"), ERROR_SUCCESS);
  HKEY old = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "K", KEY_ALL_ACCESS, old), ERROR_SUCCESS);
  setenv("CORVANE_REGISTRY", (TempDir() + "/second.sqlite3").c_str(), 1);
  std::string data;
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "K", "V", data), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetValue(old, "", "W", REG_SZ, "via old handle"), ERROR_SUCCESS);
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "K", "W", data), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetValue(old, "", "V", data), ERROR_SUCCESS);
  EXPECT_EQ(data, "first");
  RegCloseKey(old);
  setenv("CORVANE_REGISTRY", RegistryFile().c_str(), 1);
  // Once the variable points back, the value written through the old handle is visible.
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "K", "W", data), ERROR_SUCCESS);
}

TEST_F(RegistryTest, FileRemovedWhileInUseIsCreatedAgain) {
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "K", "V", 1), ERROR_SUCCESS);
  // Removing the -wal and -shm files along with the main file leaves nothing of the store on disk.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(RegistryFile() + suffix);
  std::string data;
  // Reads now see an empty store, and the next write creates the file again.
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "K", "V", data), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "K", "V", 2), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(RegistryFile()));
}

// Four threads write 100 values each to their own key; every key must end with all 100 values.
TEST_F(RegistryTest, ThreadsShareTheStore) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (uint32_t i = 0; i < 100; ++i)
        SetDword(HKEY_CURRENT_USER, "Threads\\T" + std::to_string(t), "v" + std::to_string(i), i);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Threads\\T" + std::to_string(t), KEY_READ, key), ERROR_SUCCESS);
    uint32_t values = 0;
    EXPECT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 100u);
    RegCloseKey(key);
  }
}

// Root names are accepted in long or short form, in any case. HKU and any text with a path after
// the root are rejected. RootName returns an empty string for an unknown root value.
TEST(RegistryRootNames, ParseAndPrint) {
  struct TCase {
    const char* Text;
    bool Ok;
    HKEY Root;
  } const cases[] = {
      {"HKEY_CURRENT_USER", true, HKEY_CURRENT_USER}, {"hkcu", true, HKEY_CURRENT_USER},
      {"HKLM", true, HKEY_LOCAL_MACHINE},             {"hkey_classes_root", true, HKEY_CLASSES_ROOT},
      {"HKCR", true, HKEY_CLASSES_ROOT},              {"HKU", false, 0},
      {"", false, 0},                                 {"HKCU\\Software", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    HKEY root = 0;
    EXPECT_EQ(ParseRootName(c.Text, root), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(root, c.Root);
    }
  }
  EXPECT_EQ(RootName(HKEY_LOCAL_MACHINE), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(RootName(0x80000003u), "");
}

// ---- files the store cannot use ----

// Files that must act as an empty read-only registry, stay untouched and be reported once.
TEST_F(RegistryTest, UnusableFilesAreLeftAlone) {
  struct TCase {
    const char* Label;
    std::function<void(const std::string&)> Make;
  } const cases[] = {
      {"random bytes",
       [](const std::string& path) {
         // A fixed seed gives the same bytes on every run.
         std::mt19937 rng(7);
         std::string bytes(8192, '\0');
         for (char& c : bytes) c = static_cast<char>(rng());
         CvTest::WriteFileBytes(path, bytes);
       }},
      {"unknown format version",
       [](const std::string& path) {
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         // The file has a reg_keys table, so only the format version number marks it as foreign.
         sqlite3_exec(db, "CREATE TABLE reg_keys(x); PRAGMA user_version = 99;", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"another program's database",
       [](const std::string& path) {
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('keep me');", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // Each case uses its own file, so the bytes compared are only those that case made.
    const std::string path = TempDir() + "/unusable" + std::to_string(index++) + ".sqlite3";
    c.Make(path);
    const std::string before = CvTest::ReadFileBytes(path);
    setenv("CORVANE_REGISTRY", path.c_str(), 1);

    // All eight calls share one capture, so the count below checks that the file is reported in a
    // single line.
    testing::internal::CaptureStderr();
    HKEY key = 0;
    std::string data;
    const uint8_t byte = 1;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "", "V", data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "V", REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "", KEY_WRITE, key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "", KEY_READ, key), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeys(key).empty());
    RegCloseKey(key);
    const std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_EQ(CvTest::ReadFileBytes(path), before);
    // No -wal file may appear beside the file.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    EXPECT_NE(warnings.find("cvregistry: warning: " + path + ": "), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("settings will not be saved"), std::string::npos) << warnings;
  }
}

// Runs `body` in a child process; its failures come back as text.
template <typename TBody>
std::string RunInChild(TBody body, int* exitCode = nullptr, std::string* childStderr = nullptr) {
  // report carries the child's failure text, and errors replaces the child's stderr so warnings
  // can be checked.
  int report[2];
  int errors[2];
  // Returns "pipe failed" without forking if either pipe cannot be made.
  if (pipe(report) != 0 || pipe(errors) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    close(errors[0]);
    dup2(errors[1], STDERR_FILENO);
    std::string failures;
    const int code = body(failures);
    // _exit skips exit handlers and gtest teardown in the child's copy of the process. Exit code
    // 99 means the report could not be written.
    if (!failures.empty() && write(report[1], failures.data(), failures.size()) < 0) _exit(99);
    _exit(code);
  }
  // The parent closes its write ends so that each read ends at EOF once the child exits.
  close(report[1]);
  close(errors[1]);
  auto drain = [](int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
  };
  std::string failures = drain(report[0]);
  const std::string err = drain(errors[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports -1.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (childStderr) *childStderr = err;
  return failures;
}

// Needs a string named failures in scope, and adds the expression text and line number for each
// mismatch. The if is unbraced, so an else written after it would bind to it.
#define CHILD_EXPECT_EQ(a, b) \
  if ((a) != (b)) failures += std::string(#a " != " #b " at line ") + std::to_string(__LINE__) + "\n"

// A file the user may not write, whether its own mode or its folder forbids it, is read
// and never changed, and nothing is created beside it (no empty -wal or -shm files).
TEST_F(RegistryTest, ReadOnlyFileIsReadButNeverWritten) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\Kept", "V", REG_SZ, "kept"), ERROR_SUCCESS);
  // Leaving the file first means the child opens it fresh, and the bytes read below include
  // everything written.
  LeaveFile(TempDir());
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  // Root ignores file modes, so the child becomes "nobody": a folder it owns is writable
  // to it, one of root's with mode 0755 is not; a file of root's with mode 0644 is not.
  struct TCase {
    const char* Label;
    bool FolderWritable;
  };
  const TCase cases[] = {{"read-only file in a writable folder", true}, {"read-only folder", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    if (root && c.FolderWritable) {
      ASSERT_EQ(chown(TempDir().c_str(), kNobody, kNobody), 0);
    }
    chmod(TempDir().c_str(), c.FolderWritable ? 0700 : (root ? 0755 : 0555));
    chmod(RegistryFile().c_str(), root ? 0644 : 0444);
    const std::string before = CvTest::ReadFileBytes(RegistryFile());
    std::vector<std::string> listBefore;
    // The entry list lets the later comparison prove that no -wal or -shm file was created.
    for (const auto& entry : std::filesystem::directory_iterator(TempDir())) listBefore.push_back(entry.path());

    // This exit code lets the parent tell "could not drop root" apart from a failed check.
    constexpr int kCannotDropRights = 77;
    int code = 0;
    std::string warnings;
    const std::string childFailures = RunInChild(
        [root](std::string& failures) {
          // setgroups and setgid must come before setuid, because after setuid the process can no
          // longer change its groups.
          if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return kCannotDropRights;
          std::string data;
          CHILD_EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "software\\kept", "V", data), ERROR_SUCCESS);
          CHILD_EXPECT_EQ(data, "kept");
          HKEY key = 0;
          // Opening an existing key with KEY_READ through create is not a write, so it succeeds on
          // a read-only file.
          CHILD_EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Kept", KEY_READ, key), ERROR_SUCCESS);
          const uint8_t byte = 1;
          CHILD_EXPECT_EQ(RegSetValueEx(key, "V", REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED);
          CHILD_EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "V", REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED);
          CHILD_EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kept", KEY_SET_VALUE, key), ERROR_ACCESS_DENIED);
          CHILD_EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\New", KEY_READ, key), ERROR_ACCESS_DENIED);
          CHILD_EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software"), ERROR_ACCESS_DENIED);
          CHILD_EXPECT_EQ(RegDeleteValue(HKEY_CURRENT_USER, "V"), ERROR_ACCESS_DENIED);
          return 0;
        },
        &code, &warnings);
    // Owner and modes are restored before the skip and before any check, so the next case and the
    // fixture find the folder as it was.
    const int restored = root ? chown(TempDir().c_str(), 0, 0) : 0;
    chmod(TempDir().c_str(), 0700);
    chmod(RegistryFile().c_str(), 0600);
    if (code == kCannotDropRights) GTEST_SKIP() << "cannot switch to user nobody (65534) to make the file read-only";
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(childFailures, "");
    EXPECT_EQ(CvTest::ReadFileBytes(RegistryFile()), before);
    std::vector<std::string> listAfter;
    for (const auto& entry : std::filesystem::directory_iterator(TempDir())) listAfter.push_back(entry.path());
    std::sort(listBefore.begin(), listBefore.end());
    std::sort(listAfter.begin(), listAfter.end());
    EXPECT_EQ(listAfter, listBefore);
    // Stray files are removed so a failure in one case does not carry over to the next.
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(RegistryFile() + suffix);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    // Exactly one warning line must name the file as read-only.
    EXPECT_NE(warnings.find(RegistryFile() + ": the file is read-only"), std::string::npos) << warnings;
  }
}

TEST_F(RegistryTest, TwoProgramsWritingAtOnce) {
  // Two children each write 2000 uniquely named values to one key.
  constexpr int kPerChild = 2000;
  // Both children start together, so they also race to create the file.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child closes its own write end, since otherwise its read would never see EOF.
      close(gate[1]);
      char c;
      if (read(gate[0], &c, 1) < 0) _exit(98);
      int failed = 0;
      for (int i = 0; i < kPerChild; ++i) {
        const std::string name = "c" + std::to_string(child) + "_" + std::to_string(i);
        // Values are child * 100000 + i, e.g. child 1, i 5 gives 100005, so each value shows which
        // child wrote it.
        if (SetDword(HKEY_CURRENT_USER, "Software\\Concurrent", name, static_cast<uint32_t>(child * 100000 + i)) !=
            ERROR_SUCCESS)
          ++failed;
      }
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Closing the last write end gives both children EOF at once, which releases them together.
  close(gate[0]);
  close(gate[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child failed to write";
  }

  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Concurrent", KEY_READ, key), ERROR_SUCCESS);
  uint32_t values = 0;
  EXPECT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
  // 2 × 2000 = 4000 values: no write from either child may be lost.
  EXPECT_EQ(values, 2u * kPerChild);
  int wrong = 0;
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kPerChild; ++i) {
      uint32_t value = 0;
      // size is reset on each pass because the query rewrites it.
      uint32_t size = sizeof value;
      const std::string name = "c" + std::to_string(child) + "_" + std::to_string(i);
      if (RegQueryValueEx(key, name, nullptr, reinterpret_cast<uint8_t*>(&value), size) != ERROR_SUCCESS ||
          value != static_cast<uint32_t>(child * 100000 + i))
        ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  RegCloseKey(key);
}

}  // namespace
