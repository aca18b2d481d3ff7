/*
 * Sets up the program-wide state and keeps its flags in the per-user registry. The constructor
 * takes the application directory and a two-character temp-file prefix from the running
 * executable's path. SaveToRegistry and RestoreFromRegistry store the flags as 0/1 integers under
 * the "Desktop" key. The hex flag always goes through SetUseHexAsDefault, so the number base
 * follows it.
 */
#include "util/Glstate.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "util/registry_access.h"

namespace Glstate {

namespace {

constexpr const char* kDesktopKey = "Desktop";

// A name without '/' gives an empty directory, and a root path such as "/tool" also gives ""
// because the slash is at index 0.
std::string DirectoryPart(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink does not add a terminator, so the count it returns sets the length. For
  // "/opt/app/bin/tool" the directory is "/opt/app/bin" and the prefix "to". A failure (-1) or an
  // empty result gives "".
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

TGlobalState::TGlobalState() {
  // The executable path is read once for each field on purpose: each field stands on its
  // own, as a caller that changes one must not see the other move.
  AppDirectory = DirectoryPart(ExecutablePath());
  FTempfilePrefix = FileNamePart(ExecutablePath()).substr(0, 2);
}

void TGlobalState::SaveToRegistry() {
  Utils::SetUserRegistryInteger(kDesktopKey, "AutoSaveLayout", AutoSaveLayout ? 1 : 0);
  Utils::SetUserRegistryInteger(kDesktopKey, "AutoSaveConfig", AutoSaveConfig ? 1 : 0);
  Utils::SetUserRegistryInteger(kDesktopKey, "KeepHelpOnTop", KeepHelpOnTop ? 1 : 0);
  Utils::SetUserRegistryInteger(kDesktopKey, "UseHexAsDefault", FUseHexAsDefault ? 1 : 0);
}

void TGlobalState::RestoreFromRegistry() {
  AutoSaveLayout = Utils::GetUserRegistryInteger(kDesktopKey, "AutoSaveLayout", 0) != 0;
  AutoSaveConfig = Utils::GetUserRegistryInteger(kDesktopKey, "AutoSaveConfig", 1) != 0;
  PC = Utils::GetUserRegistryInteger(kDesktopKey, "PC", 1) != 0;
  KeepHelpOnTop = Utils::GetUserRegistryInteger(kDesktopKey, "KeepHelpOnTop", 1) != 0;
  // The value is read into a bool and handed to the setter, so the default number base is reset as
  // well: true selects base 0, false base 1.
  SetUseHexAsDefault(Utils::GetUserRegistryInteger(kDesktopKey, "UseHexAsDefault", 0) != 0);
}

void TGlobalState::SetUseHexAsDefault(bool value) {
  FUseHexAsDefault = value;
  Utils::SetDefaultNumberBase(value ? 0 : 1);
}

}  // namespace Glstate
