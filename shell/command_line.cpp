/*
 * Turns the program's arguments into a TCommandLine, then into one action and into flags of the
 * global state. ParseCommandLine walks the arguments once. Each argument starting with "-" or "/"
 * is read as an upper-case "-NAME" and matched, unless a "/" argument is taken for a file name.
 * Every other argument, and each such file name, becomes the project file, and the last one wins.
 * CommandLineAction picks the action by fixed precedence, and ApplyCommandLine only raises flags.
 */
#include "shell/command_line.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "shell/shell_texts.h"
#include "util/Glstate.h"

namespace Shell {
namespace {

// Only ASCII a to z change, so a switch with non-ASCII letters never matches a name of the table.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The switches of the table, as they read after their first character has become "-".
constexpr const char* kKnownSwitches[] = {
    "-D", "-INSTALL", "-UNINSTALL", "-SILENT", "-H", "-?", "-HELP",
    "-REGSERVER", "-UNREGSERVER", "-AUTOMATION", "-EMBEDDING", "-NOSAVE",
};

bool IsKnownSwitch(const std::string& name) {
  for (const char* known : kKnownSwitches)
    if (name == known) return true;
  return false;
}

bool EndsWith(const std::string& s, const char* suffix) {
  const std::string tail(suffix);
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A "/" argument is an absolute file name rather than a switch when a file of that name
// exists, or when it is no switch of the table and looks like a path or a project file.
bool IsSlashFileName(const std::string& arg, const std::string& name, const TFileExists& fileExists) {
  // An existing file wins even over a table name, and the check uses the raw argument, not the
  // upper-cased name.
  if (fileExists && fileExists(arg)) return true;
  if (IsKnownSwitch(name)) return false;
  // The search starts at index 1 to skip the leading "/": "/home/x" is a path, while "/FOO" stays
  // an unknown switch and asks for help. The suffix test runs on the upper-cased name, so ".cvc"
  // matches in any case.
  return arg.find('/', 1) != std::string::npos || EndsWith(name, ".CVC") || EndsWith(name, ".CVT");
}

bool ExistingFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) { return ParseCommandLine(args, ExistingFile); }

TCommandLine ParseCommandLine(const std::vector<std::string>& args, const TFileExists& fileExists) {
  TCommandLine result;
  for (const std::string& arg : args) {
    const bool switchLike = !arg.empty() && (arg[0] == '-' || arg[0] == '/');
    // The first character becomes "-" whichever it was, so "/install" and "-Install" both read
    // "-INSTALL".
    const std::string name = switchLike ? UpperAscii("-" + arg.substr(1)) : std::string();
    // Each non-switch overwrites ProjectFile, so of "a.cvc b.cvc" only b.cvc is kept; an empty
    // argument counts as a non-switch too.
    if (!switchLike || (arg[0] == '/' && IsSlashFileName(arg, name, fileExists))) {
      result.ProjectFile = arg;
      continue;
    }
    if (name == "-D") {
      result.DebugMode = true;
    } else if (name == "-INSTALL") {
      // The later of install and uninstall clears the other's bit, so "-INSTALL -UNINSTALL" leaves
      // only kSwitchUninstall.
      result.Switches = static_cast<uint8_t>((result.Switches | kSwitchInstall) & ~kSwitchUninstall);
    } else if (name == "-UNINSTALL") {
      result.Switches = static_cast<uint8_t>((result.Switches | kSwitchUninstall) & ~kSwitchInstall);
    } else if (name == "-SILENT") {
      result.Switches |= kSwitchSilent;
    } else if (name == "-REGSERVER" || name == "-UNREGSERVER") {
      result.AutomationMode = true;
      result.ServerRegistration =
          name == "-REGSERVER" ? TServerRegistration::Register : TServerRegistration::Unregister;
    } else if (name == "-AUTOMATION" || name == "-EMBEDDING") {
      result.AutomationMode = true;
    } else if (name == "-NOSAVE") {
      result.NoSave = true;
    } else {
      // "-H", "-?", "-HELP" and every switch nobody knows.
      result.Switches |= kSwitchHelp;
    }
  }
  return result;
}

TCommandLineAction CommandLineAction(const TCommandLine& commandLine) {
  // Help outranks the rest, so "-INSTALL -H" shows help.
  if (commandLine.Switches & kSwitchHelp) return TCommandLineAction::ShowHelp;
  if (commandLine.Switches & kSwitchInstall) return TCommandLineAction::Install;
  if (commandLine.Switches & kSwitchUninstall) return TCommandLineAction::Uninstall;
  return TCommandLineAction::Run;
}

void ApplyCommandLine(const TCommandLine& commandLine, Glstate::TGlobalState& state) {
  if (commandLine.DebugMode) state.SetDebugMode(true);
  if (commandLine.AutomationMode) state.AutomationMode = true;
  if (commandLine.NoSave) state.NoSave = true;
}

const char* UsageText() { return kUsageText; }

}  // namespace Shell
