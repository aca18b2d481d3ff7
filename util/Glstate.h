// Unit Glstate: the process-wide settings object. The one instance is Utils::GlobalState,
// created when the utility library is loaded and never destroyed; nobody else creates one.
// Used on the user-interface thread only.
#pragma once

#include <string>

#include "util/cv32utilcore_export.h"

namespace Glstate {

inline constexpr const char* kDefaultRegistryPath = "Software\\TRELSO AB\\Corvane\\4.0";

class CV32UTILCORE_EXPORT TGlobalState {
public:
  // Sets every field to its starting value; reads nothing from the registry.
  TGlobalState();
  TGlobalState(const TGlobalState&) = delete;
  TGlobalState& operator=(const TGlobalState&) = delete;

  // Writes AutoSaveLayout, AutoSaveConfig, KeepHelpOnTop, UseHexAsDefault as 0/1 to the
  // per-user subkey "Desktop".
  void SaveToRegistry();
  // Reads AutoSaveLayout (0), AutoSaveConfig (1), PC (1), KeepHelpOnTop (1) and
  // UseHexAsDefault (0) from the per-user subkey "Desktop"; the last goes through
  // SetUseHexAsDefault.
  void RestoreFromRegistry();

  bool GetLayoutModified() const { return FLayoutModified; }
  void SetLayoutModified(bool value) { FLayoutModified = value; }
  bool GetConfigModified() const { return FConfigModified; }
  void SetConfigModified(bool value) { FConfigModified = value; }
  const std::string& GetAppRegistryPath() const { return FAppRegistryPath; }
  void SetAppRegistryPath(const std::string& value) { FAppRegistryPath = value; }
  const std::string& GetUserRegistryPath() const { return FUserRegistryPath; }
  void SetUserRegistryPath(const std::string& value) { FUserRegistryPath = value; }
  const std::string& GetTempfilePrefix() const { return FTempfilePrefix; }
  void SetTempfilePrefix(const std::string& value) { FTempfilePrefix = value; }
  bool GetDebugMode() const { return FDebugMode; }
  void SetDebugMode(bool value) { FDebugMode = value; }
  bool GetUseHexAsDefault() const { return FUseHexAsDefault; }
  // Stores the flag and sets the default base of numeric entry fields: 0 (hexadecimal)
  // when true, 1 (decimal) when false.
  void SetUseHexAsDefault(bool value);

  std::string AppDirectory;  // directory of the running executable, no trailing "/"
  bool AutoSaveLayout = false;
  bool AutoSaveConfig = true;
  bool PC = false;
  bool KeepHelpOnTop = false;
  bool AboutBoxFlag = false;
  bool AutomationMode = false;
  bool NoSave = false;

private:
  bool FLayoutModified = false;
  bool FConfigModified = false;
  std::string FAppRegistryPath = kDefaultRegistryPath;
  std::string FUserRegistryPath = kDefaultRegistryPath;
  std::string FTempfilePrefix;
  bool FDebugMode = false;
  bool FUseHexAsDefault = false;
};

// Path of the running executable (from /proc/self/exe); empty if it cannot be read.
CV32UTILCORE_EXPORT std::string ExecutablePath();

}  // namespace Glstate
