/*
 * Checks the program's global settings object: the values a new object starts with, how
 * RestoreFromRegistry reads flags from the Desktop subkey under the user path, which flags
 * SaveToRegistry writes, and how changing the user path moves both. Most tests build their own
 * TGlobalState so that earlier changes cannot leak in. The last test uses the shared
 * Utils::GlobalState, because the registry helpers read that object's paths. TearDown therefore
 * puts the shared paths back after every test.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/Registry.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

using Utils::HKEY_CURRENT_USER;

// Key under which save and restore keep the flags, built from the default path the same way the
// tests expect the object to build it.
const std::string kDesktop = std::string(Glstate::kDefaultRegistryPath) + "\\Desktop";

class GlobalState : public CvTest::TTempEnvironment {
protected:
  // The shared object's paths are put back so that other tests see the defaults.
  void TearDown() override {
    Utils::GlobalState->SetUserRegistryPath(Glstate::kDefaultRegistryPath);
    Utils::GlobalState->SetAppRegistryPath(Glstate::kDefaultRegistryPath);
  }
};

TEST_F(GlobalState, StartsWithTheDocumentedValues) {
  ASSERT_NE(Utils::GlobalState, nullptr);
  // A fresh object rather than the shared one, so nothing earlier tests changed on
  // Utils::GlobalState affects these checks.
  const Glstate::TGlobalState state;
  EXPECT_FALSE(state.GetLayoutModified());
  EXPECT_FALSE(state.GetConfigModified());
  EXPECT_EQ(state.GetAppRegistryPath(), "Software\\TRELSO AB\\Corvane\\4.0");
  EXPECT_EQ(state.GetUserRegistryPath(), "Software\\TRELSO AB\\Corvane\\4.0");
  EXPECT_FALSE(state.GetDebugMode());
  EXPECT_FALSE(state.AutoSaveLayout);
  EXPECT_TRUE(state.AutoSaveConfig);
  EXPECT_FALSE(state.PC);
  EXPECT_FALSE(state.KeepHelpOnTop);
  EXPECT_FALSE(state.GetUseHexAsDefault());
  EXPECT_FALSE(state.AutomationMode);
  EXPECT_FALSE(state.NoSave);

  // This test program is the running executable.
  const std::string exe = Glstate::ExecutablePath();
  // AppDirectory is expected to be everything before the last '/' of the executable path, which is
  // the folder with no trailing separator.
  const std::string dir = exe.substr(0, exe.rfind('/'));
  EXPECT_EQ(state.AppDirectory, dir);
  EXPECT_NE(state.AppDirectory.back(), '/');
  // The prefix is the first two characters of the executable's file name: for
  // "/opt/bin/glstate_test", dir is "/opt/bin" and substr(9, 2) gives "gl".
  EXPECT_EQ(state.GetTempfilePrefix(), exe.substr(dir.size() + 1, 2));
}

TEST_F(GlobalState, RestoreFromEmptyRegistryGivesDefaults) {
  Glstate::TGlobalState state;
  // Set away from the values restore should give, so the checks below show that restore overwrote
  // them even with no stored values.
  state.KeepHelpOnTop = false;
  state.SetUseHexAsDefault(true);
  state.RestoreFromRegistry();
  EXPECT_FALSE(state.AutoSaveLayout);
  EXPECT_TRUE(state.AutoSaveConfig);
  // With the registry empty, PC and KeepHelpOnTop come back true, although a newly constructed
  // object starts with them false.
  EXPECT_TRUE(state.PC);
  EXPECT_TRUE(state.KeepHelpOnTop);
  EXPECT_FALSE(state.GetUseHexAsDefault());
  // The default number base is process-wide; with hex off it is expected to be 1 after restore.
  EXPECT_EQ(Utils::GetDefaultNumberBase(), 1);
}

TEST_F(GlobalState, RestoreReadsAnyNonZeroAsTrue) {
  for (const char* name : {"AutoSaveLayout", "PC", "KeepHelpOnTop", "UseHexAsDefault"})
    Utils::SetRegistryInteger(HKEY_CURRENT_USER, kDesktop, name, 7);
  Utils::SetRegistryInteger(HKEY_CURRENT_USER, kDesktop, "AutoSaveConfig", 0);
  Glstate::TGlobalState state;
  state.RestoreFromRegistry();
  EXPECT_TRUE(state.AutoSaveLayout);
  EXPECT_FALSE(state.AutoSaveConfig);
  EXPECT_TRUE(state.PC);
  EXPECT_TRUE(state.KeepHelpOnTop);
  EXPECT_TRUE(state.GetUseHexAsDefault());
  EXPECT_EQ(Utils::GetDefaultNumberBase(), 0);
  // Hex on gave base 0; the base is global, so it is put back to 1 for later tests.
  Utils::SetDefaultNumberBase(1);
}

TEST_F(GlobalState, SaveWritesFourFlagsAsDwordsAndNeverPC) {
  Glstate::TGlobalState state;
  state.AutoSaveLayout = true;
  state.AutoSaveConfig = false;
  state.KeepHelpOnTop = true;
  // PC is set to true only to show that saving skips it.
  state.PC = true;
  state.SaveToRegistry();

  std::vector<std::string> names;
  Utils::GetRegistryValueNames(HKEY_CURRENT_USER, kDesktop, names);
  // Exactly these four names in this order: PC does not appear among them.
  EXPECT_EQ(names, (std::vector<std::string>{"AutoSaveLayout", "AutoSaveConfig", "KeepHelpOnTop", "UseHexAsDefault"}));
  // -1 is the fallback, so a missing value can be told apart from a stored 0.
  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, kDesktop, "AutoSaveLayout", -1), 1);
  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, kDesktop, "AutoSaveConfig", -1), 0);
  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, kDesktop, "KeepHelpOnTop", -1), 1);
  // Written as 0 because a new object's hex flag is false.
  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, kDesktop, "UseHexAsDefault", -1), 0);

  Glstate::TGlobalState restored;
  restored.RestoreFromRegistry();
  EXPECT_TRUE(restored.AutoSaveLayout);
  EXPECT_FALSE(restored.AutoSaveConfig);
  EXPECT_TRUE(restored.KeepHelpOnTop);
}

TEST_F(GlobalState, ChangedUserPathMovesWhereSettingsGo) {
  // The registry helpers read the paths of the shared object, so this test uses it.
  auto& state = *Utils::GlobalState;
  state.SetUserRegistryPath("Software\\Test\\Other");
  state.AutoSaveLayout = true;
  state.SaveToRegistry();
  // Cleared after saving, so the restore below can only pass by reading the value back from the
  // new path.
  state.AutoSaveLayout = false;

  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, "Software\\Test\\Other\\Desktop", "AutoSaveLayout", -1), 1);
  // Nothing is left under the default user path.
  EXPECT_EQ(Utils::GetRegistryInteger(HKEY_CURRENT_USER, kDesktop, "AutoSaveLayout", -1), -1);
  EXPECT_EQ(Utils::GetAppRegistryInteger("Desktop", "AutoSaveLayout", -1), -1) << "the machine-wide path is separate";

  state.RestoreFromRegistry();
  EXPECT_TRUE(state.AutoSaveLayout);
  // Reset so the shared object does not carry the flag into other tests.
  state.AutoSaveLayout = false;
}

}  // namespace
