// Installation and removal of the main program's settings, file associations and support
// links, and the reader of those support links.
//
// Installing writes, in this order: the machine-wide skeleton below AppRegistryPath in the
// local-machine hive ("Dirs", "Modules", "Modules\Exclude", "URL"), the file classes of
// project (.cvc), template (.cvt) and history-list (.hst) files in the classes-root hive,
// and then the desktop's own file associations under $XDG_DATA_HOME: a desktop entry for
// cv32 that opens .cvc and .cvt files and a shared-mime-info package describing all three
// file types. Removing deletes all of that and the per-user settings tree.
//
// Nothing here ends the process: the functions return whether they were carried out and
// the main program decides what follows. Questions and messages go through the dialog
// seam (Utils::MessageDlg). User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/desktop_files.h"
#include "util/Sysutils.h"

namespace Install {

// A registry key or a desktop file could not be written or removed. The message names
// the key or file and the reason. Whatever was done before the failure stays done.
class EInstallError : public Exception {
public:
  using Exception::Exception;
  ~EInstallError() override;
};

// Installs the program. Not silent: first asks "This will install Corvane on your
// computer." (information, OK/Cancel); any answer but OK returns false with nothing
// written. Then writes every registry key and desktop file, runs the desktop database
// tools when they exist, and (not silent) ends with "Installation complete.". Silent: no
// question and no message at all. Returns true when the installation was carried out.
// Throws EInstallError on a registry or file failure. The program path written is
// Glstate::ExecutablePath().
bool InstallProgram(bool silent);

// Removes the program's settings. Not silent: first asks "This will remove Corvane's
// Registry entries." (information, OK/Cancel); any answer but OK returns false with
// nothing removed. Then deletes, each with everything below it, AppRegistryPath
// (local machine), the six file-class keys (classes root) and UserRegistryPath (current
// user), then the desktop files, runs the desktop database tools when they exist and (not
// silent) ends with "Installation complete.". Keys or files already missing are fine.
// Returns true when the removal was carried out; throws EInstallError on a failure.
bool UninstallProgram(bool silent);

// ---- Support links ----------------------------------------------------------------------

// Value names of the support-link table below the machine-wide subkey "URL", by index.
inline constexpr const char* kSupportLinkValueNames[6] = {"Base",    "OEMBase", "Product",
                                                           "OEMProduct", "EMail",   "OEMEmail"};
// Only indexes 0 .. kSupportLinkCount-1 are ever listed in the Internet menu.
inline constexpr int kSupportLinkCount = 5;

struct TSupportLink {
  int Index = 0;        // 0..5, the position in kSupportLinkValueNames
  std::string Name;     // the caption: the text before the first comma
  std::string Address;  // the text after the first comma, at most 255 characters
};

struct TSupportInfo {
  std::vector<TSupportLink> Links;  // always six entries, index 0..5; missing values are empty
  int32_t Mask = -1;                // bit i selects link i; -1 when "Mask" is absent
};

// Splits one stored link text at its first comma. Text without a comma is all caption
// and has no address. The address is cut to 255 characters.
TSupportLink ParseSupportLink(int index, const std::string& text);

// Reads the whole table and the mask from the machine-wide subkey "URL"
// (Utils::GetAppRegistryString/Integer: a missing value or one of the wrong type reads
// as empty text, a "Mask" that is missing or not an integer as -1). Never throws.
TSupportInfo ReadSupportInfo() noexcept;

// The links the main window's "Inter&net" submenu lists, in order: every index i from 0
// to kSupportLinkCount-1 whose bit is set in the mask. An entry whose value is missing
// is still listed (empty caption and address); opening an empty address does nothing.
std::vector<TSupportLink> ReadSupportLinks() noexcept;

// ---- Desktop file associations --------------------------------------------------------

// $XDG_DATA_HOME, or $HOME/.local/share when it is unset or not absolute.
std::string DataHome();
// DataHome() + "/applications/se.trelso.Corvane.desktop"
std::string DesktopEntryPath();
// DataHome() + "/mime/packages/se.trelso.Corvane.xml"
std::string MimePackagePath();


// Writes both files (creating their folders) and runs the database tools. Throws
// EInstallError when a file cannot be written.
void InstallDesktopFiles(const std::string& programPath);
// Removes both files (missing ones are fine) and runs the database tools. Throws
// EInstallError when a file exists but cannot be removed.
void UninstallDesktopFiles();

// ---- Automation server registration ------------------------------------------------------

// DataHome() + "/dbus-1/services/se.trelso.Corvane.service"
std::string AutomationServiceFilePath();
// The activation file for `programPath`: the service name and the command line
// "<programPath> -AUTOMATION", the path single-quoted when it holds anything but letters,
// digits and "/._-+,:@%=" (the bus splits the line as a shell would). Throws EInstallError
// for a path with a control character, which no activation file can hold.
std::string AutomationServiceFileText(const std::string& programPath);
// Registers the automation server: the classes-root keys a local automation server has (its
// program identifier, class, type library and interface; the type library names
// `interfaceFile`, the interface description), then the activation file. Throws
// EInstallError when a key or the file cannot be written.
void RegisterAutomationServer(const std::string& programPath, const std::string& interfaceFile);
// Removes all of that; keys or a file already missing are fine. Throws EInstallError when
// something exists but cannot be removed.
void UnregisterAutomationServer();

enum class TToolResult { NotFound, Succeeded, Failed, TimedOut };

// Runs `tool` (looked up in PATH when it has no "/") with `args`, standard input from
// /dev/null, and waits at most `timeoutMs`; a tool still running then is killed. A tool
// that is not installed gives NotFound; a nonzero exit or a signal gives Failed. Never
// throws.
TToolResult RunDatabaseTool(const std::string& tool, const std::vector<std::string>& args,
                            int timeoutMs = 10000) noexcept;

// Runs "update-mime-database DataHome()/mime" and "update-desktop-database
// DataHome()/applications", each when installed. Their results do not matter to the
// installation: a desktop without them rereads the folders itself.
void UpdateDesktopDatabases() noexcept;

}  // namespace Install
