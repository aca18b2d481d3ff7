/*
 * Tests the Utils registry helpers against the store of a temporary test environment, checking
 * both through the helpers and through raw Registry calls that go around them. The User variants
 * address HKEY_CURRENT_USER and the App variants HKEY_LOCAL_MACHINE, each joining kBase with an
 * optional subkey. The tests cover the type and bytes each setter stores, defaults for wrong
 * types, for missing values and for strings too long for the read buffer, names that ignore case
 * but keep their first spelling, value names in creation order up to a name too long for the
 * buffer, emptying a key without removing it, the writable check, and a damaged store file that
 * gives defaults, stays unchanged and draws a single warning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

using Utils::HKEY_CURRENT_USER;
using Utils::HKEY_LOCAL_MACHINE;

// The path that the User and App helpers put in front of their subkey.
const std::string kBase = Glstate::kDefaultRegistryPath;

// RegistryFile(), which names the store file, comes from TTempEnvironment.
class RegistryAccess : public CvTest::TTempEnvironment {};

// Raw access to what the helpers stored, bypassing them.
struct TStored {
  bool Found = false;
  uint32_t Type = 0;
  std::string Bytes;
};

// Found stays false when the key cannot be opened or the value cannot be queried. A missing key
// therefore reads the same as a missing value.
TStored ReadRaw(uint32_t root, const std::string& key, const std::string& name) {
  TStored s;
  Registry::HKEY k = 0;
  if (Registry::RegOpenKeyEx(root, key, Registry::KEY_QUERY_VALUE, k) != Registry::ERROR_SUCCESS) return s;
  uint8_t buffer[4096];
  // Goes in as the buffer's capacity and comes back as the number of stored bytes, so Bytes holds
  // exactly what is stored, including any terminating NUL.
  uint32_t size = sizeof buffer;
  if (Registry::RegQueryValueEx(k, name, &s.Type, buffer, size) == Registry::ERROR_SUCCESS) {
    s.Found = true;
    s.Bytes.assign(reinterpret_cast<const char*>(buffer), size);
  }
  Registry::RegCloseKey(k);
  return s;
}

// Creates the key if needed and stores the bytes under exactly the given type, so tests can plant
// values that the helpers never write. A failing ASSERT only returns from this helper; the calling
// test goes on.
void WriteRaw(uint32_t root, const std::string& key, const std::string& name, uint32_t type,
              const std::string& bytes) {
  Registry::HKEY k = 0;
  ASSERT_EQ(Registry::RegCreateKeyEx(root, key, Registry::KEY_ALL_ACCESS, k), Registry::ERROR_SUCCESS);
  ASSERT_EQ(Registry::RegSetValueEx(k, name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size())),
            Registry::ERROR_SUCCESS);
  Registry::RegCloseKey(k);
}

// Opens for reading only and closes the key again, so the check never creates the key it looks
// for.
bool KeyExists(uint32_t root, const std::string& key) {
  Registry::HKEY k = 0;
  if (Registry::RegOpenKeyEx(root, key, Registry::KEY_READ, k) != Registry::ERROR_SUCCESS) return false;
  Registry::RegCloseKey(k);
  return true;
}

TEST_F(RegistryAccess, UserAndAppVariantsJoinBasePathAndSubkey) {
  EXPECT_EQ(Utils::GetUserRegistryInteger("", "ShowWelcome", 1), 1);
  // An empty subkey writes to kBase itself, as the raw read on the next line confirms.
  Utils::SetUserRegistryInteger("", "ShowWelcome", 0);
  // An empty subkey addresses the base path itself, without a trailing separator.
  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, kBase, "ShowWelcome", 1), 0);
  EXPECT_EQ(Utils::GetUserRegistryInteger("", "ShowWelcome", 1), 0);

  Utils::SetUserRegistryString("Desktop", "Layout", "tiled");
  EXPECT_EQ(Utils::GetRegistryString(HKEY_CURRENT_USER, kBase + "\\Desktop", "Layout", ""), "tiled");

  // The machine-wide tree is another hive: the per-user value is not visible there.
  EXPECT_EQ(Utils::GetAppRegistryString("Desktop", "Layout", "none"), "none");
  // A nested subkey creates both levels, Modules and Modules\Exclude, and only in the machine
  // hive.
  Utils::SetAppRegistryInteger("Modules\\Exclude", "cvdemo.bpl", 1);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kBase + "\\Modules"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kBase + "\\Modules\\Exclude"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase + "\\Modules"));
  EXPECT_EQ(Utils::GetAppRegistryInteger("Modules\\Exclude", "cvdemo.bpl", 0), 1);
}

TEST_F(RegistryAccess, ValuesKeepTheirTypeAndBytes) {
  Utils::SetUserRegistryInteger("T", "Negative", -5);
  Utils::SetUserRegistryString("T", "Text", "5");
  const auto dword = ReadRaw(HKEY_CURRENT_USER, kBase + "\\T", "Negative");
  EXPECT_EQ(dword.Type, Registry::REG_DWORD);
  // -5 as a 32-bit two's-complement value is FFFFFFFB, stored with the low byte first as FB FF FF
  // FF.
  EXPECT_EQ(dword.Bytes, std::string("\xfb\xff\xff\xff", 4));
  const auto text = ReadRaw(HKEY_CURRENT_USER, kBase + "\\T", "Text");
  EXPECT_EQ(text.Type, Registry::REG_SZ);
  // A string value keeps its terminating NUL, so "5" takes two bytes.
  EXPECT_EQ(text.Bytes, std::string("5\0", 2));
  EXPECT_EQ(Utils::GetUserRegistryInteger("T", "Negative", 0), -5);

  // Values the helpers never write, so that the cases below can read them with the wrong getter.
  WriteRaw(HKEY_CURRENT_USER, kBase + "\\T", "Expand", Registry::REG_EXPAND_SZ, std::string("$E/x\0", 5));
  WriteRaw(HKEY_CURRENT_USER, kBase + "\\T", "Bytes", Registry::REG_BINARY, std::string("\1\0\0\0", 4));

  // Each case reads with a getter whose type does not match the stored value, or reads a value
  // that is missing, and must get the caller's default, 77 or "default", instead of converted
  // data.
  const struct {
    const char* name;
    const char* value;
    bool asInteger;
  } wrongType[] = {
      {"string read as integer", "Text", true},
      {"integer read as string", "Negative", false},
      {"expandable string read as string", "Expand", false},
      {"binary read as integer", "Bytes", true},
      {"missing value", "Nothing", true},
  };
  for (const auto& c : wrongType) {
    SCOPED_TRACE(c.name);
    if (c.asInteger)
      EXPECT_EQ(Utils::GetUserRegistryInteger("T", c.value, 77), 77);
    else
      EXPECT_EQ(Utils::GetUserRegistryString("T", c.value, "default"), "default");
  }
}

TEST_F(RegistryAccess, StringsLongerThanTheBufferGiveTheDefault) {
  const struct {
    const char* name;
    size_t length;
    bool fits;
  } cases[] = {
      {"511 characters and the NUL fill the buffer", 511, true},
      {"512 characters need 513 bytes", 512, false},
      {"600 characters", 600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value(c.length, 'x');
    Utils::SetUserRegistryString("Long", "Value", value);
    // 511 characters plus their NUL make 512 bytes and come back whole. 512 characters need 513
    // bytes, and then the default comes back rather than cut text.
    EXPECT_EQ(Utils::GetUserRegistryString("Long", "Value", "default"), c.fits ? value : "default");
  }
  // Text after an embedded NUL is not part of the string.
  WriteRaw(HKEY_CURRENT_USER, kBase + "\\Long", "Nul", Registry::REG_SZ, std::string("ab\0cd\0", 6));
  // The read stops at the first NUL, so "ab\0cd\0" gives "ab".
  EXPECT_EQ(Utils::GetUserRegistryString("Long", "Nul", ""), "ab");
}

TEST_F(RegistryAccess, NamesIgnoreCaseAndKeepTheFirstSpelling) {
  Utils::SetUserRegistryInteger("Desktop\\Panes", "SplitterPos", 120);
  // The key path and the value name are given in a different case and still find the value 120.
  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, "SOFTWARE\\trelso ab\\corvane\\4.0\\DESKTOP\\panes",
                                      "splitterpos", 0),
            120);
  // Written under an all-capitals spelling, the value is updated in place and not created a second
  // time.
  Utils::SetUserRegistryInteger("DESKTOP\\PANES", "SPLITTERPOS", 130);
  std::vector<std::string> names;
  Utils::GetRegistryValueNames(HKEY_CURRENT_USER, kBase + "\\Desktop\\Panes", names);
  // One name, spelled as it was first written, though the last write used capitals.
  EXPECT_EQ(names, std::vector<std::string>{"SplitterPos"});
  EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop\\Panes", "SplitterPos", 0), 130);
}

TEST_F(RegistryAccess, ValueNamesComeInCreationOrderAndStopAtLongNames) {
  std::vector<std::string> names{"stale"};
  // names starts with a stale entry to show that the call clears it even when the key cannot be
  // opened.
  Utils::GetRegistryValueNames(HKEY_CURRENT_USER, kBase + "\\Missing", names);
  EXPECT_TRUE(names.empty()) << "the list is cleared even when the key is missing";

  // The empty name is a value like any other and keeps its place in creation order.
  for (const char* name : {"zeta", "Alpha", "", "mid"}) Utils::SetUserRegistryInteger("Order", name, 1);
  Utils::SetUserRegistryInteger("Order", std::string(128, 'n'), 1);
  // "after" is written after the long name, and its absence from the result shows that enumeration
  // ends at the long name instead of skipping it.
  Utils::SetUserRegistryInteger("Order", "after", 1);
  Utils::GetRegistryValueNames(HKEY_CURRENT_USER, kBase + "\\Order", names);
  // A name of 128 characters does not fit the 128-byte buffer and ends the list.
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Alpha", "", "mid"}));
}

TEST_F(RegistryAccess, EraseRegistryKeyEmptiesButKeepsTheKey) {
  const std::string key = kBase + "\\Modules\\Exclude";
  // Values, a nested subkey two levels deep, another subkey, and a sibling value in the parent
  // that must survive the erase.
  for (const char* name : {"a.bpl", "b.bpl", "c.bpl"}) Utils::SetRegistryInteger(HKEY_LOCAL_MACHINE, key, name, 1);
  Utils::SetRegistryString(HKEY_LOCAL_MACHINE, key + "\\One\\Deeper", "x", "1");
  Utils::SetRegistryString(HKEY_LOCAL_MACHINE, key + "\\Two", "y", "2");
  Utils::SetRegistryString(HKEY_LOCAL_MACHINE, kBase + "\\Modules", "Sibling", "kept");

  // Removes every value and subkey below key, at any depth, but keeps key itself and leaves its
  // parent alone.
  Utils::EraseRegistryKey(HKEY_LOCAL_MACHINE, key);

  ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key));
  Registry::HKEY k = 0;
  ASSERT_EQ(Registry::RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, Registry::KEY_READ, k), Registry::ERROR_SUCCESS);
  // Preset to 99 so that a query that wrote nothing would fail the checks for zero.
  uint32_t subKeys = 99, values = 99;
  EXPECT_EQ(Registry::RegQueryInfoKey(k, &subKeys, &values), Registry::ERROR_SUCCESS);
  Registry::RegCloseKey(k);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(Utils::GetRegistryString(HKEY_LOCAL_MACHINE, kBase + "\\Modules", "Sibling", ""), "kept");

  // Erasing a key that does not exist neither fails nor creates it.
  Utils::EraseRegistryKey(HKEY_LOCAL_MACHINE, kBase + "\\Nowhere");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kBase + "\\Nowhere"));
}

TEST_F(RegistryAccess, WritableOnlyWhenTheKeyExists) {
  // A key that does not exist counts as not writable.
  EXPECT_FALSE(Utils::IsRegistryKeyWritable(HKEY_CURRENT_USER, kBase + "\\Fresh"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase + "\\Fresh")) << "the check must not create the key";
  Utils::SetUserRegistryInteger("Fresh", "v", 1);
  EXPECT_TRUE(Utils::IsRegistryKeyWritable(HKEY_CURRENT_USER, kBase + "\\Fresh"));
}

TEST_F(RegistryAccess, DamagedStoreGivesDefaultsAndIsLeftAlone) {
  std::string garbage;
  // A fixed, repeatable byte pattern that the store cannot parse.
  for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
  CvTest::WriteFileBytes(RegistryFile(), garbage);

  // Stderr is captured across all five calls so that the warnings can be counted afterwards.
  testing::internal::CaptureStderr();
  Utils::SetUserRegistryInteger("Desktop", "AutoSaveLayout", 1);
  Utils::SetUserRegistryString("Desktop", "Name", "x");
  EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop", "AutoSaveLayout", 42), 42);
  EXPECT_EQ(Utils::GetUserRegistryString("Desktop", "Name", "def"), "def");
  EXPECT_FALSE(Utils::IsRegistryKeyWritable(HKEY_CURRENT_USER, kBase));
  const std::string warnings = testing::internal::GetCapturedStderr();

  // The file is byte for byte as written, so the setters did not overwrite the damaged store.
  EXPECT_EQ(CvTest::ReadFileBytes(RegistryFile()), garbage);
  EXPECT_NE(warnings.find(RegistryFile()), std::string::npos) << warnings;
  // The first and last occurrence of the path are the same, so the five calls produced exactly one
  // warning.
  EXPECT_EQ(warnings.find(RegistryFile()), warnings.rfind(RegistryFile())) << "warn once: " << warnings;
}

TEST(NumberBase, FollowsTheHexadecimalDefault) {
  Glstate::TGlobalState state;
  state.SetUseHexAsDefault(true);
  // 0 while hexadecimal is the default and 1 once it is switched off, following the setting made
  // through state.
  EXPECT_EQ(Utils::GetDefaultNumberBase(), 0);
  EXPECT_TRUE(state.GetUseHexAsDefault());
  state.SetUseHexAsDefault(false);
  EXPECT_EQ(Utils::GetDefaultNumberBase(), 1);
}

}  // namespace
