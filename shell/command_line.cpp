#include "shell/command_line.h"

#include <cstddef>

#include "util/Glstate.h"

namespace Shell {
namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsSwitch(const std::string& arg) { return !arg.empty() && (arg[0] == '-' || arg[0] == '/'); }

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine result;
  for (const std::string& arg : args) {
    if (!IsSwitch(arg)) {
      result.ProjectFile = arg;
      continue;
    }
    const std::string name = UpperAscii("-" + arg.substr(1));
    if (name == "-D") {
      result.DebugMode = true;
    } else if (name == "-INSTALL") {
      result.Switches = static_cast<uint8_t>((result.Switches | kSwitchInstall) & ~kSwitchUninstall);
    } else if (name == "-UNINSTALL") {
      result.Switches = static_cast<uint8_t>((result.Switches | kSwitchUninstall) & ~kSwitchInstall);
    } else if (name == "-SILENT") {
      result.Switches |= kSwitchSilent;
    } else if (name == "-REGSERVER" || name == "-UNREGSERVER" || name == "-AUTOMATION" || name == "-EMBEDDING") {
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

const char* UsageText() {
  return "Usage: cv32 [switches] [project file]\n"
         "\n"
         "Starts Corvane and opens the project file, if one is given (of several, the last).\n"
         "Switches begin with \"-\" or \"/\"; case does not matter.\n"
         "\n"
         "  -D                  debug mode: shows the Edit and Debug menus, the Project Manager,\n"
         "                      the Module Manager and Save As Template\n"
         "  -NOSAVE             never offers to save the project when it closes\n"
         "  -INSTALL            writes Corvane's settings, file types and support links, then ends\n"
         "  -UNINSTALL          removes what -INSTALL wrote and the user's settings, then ends\n"
         "                      (of -INSTALL and -UNINSTALL the last one given counts)\n"
         "  -SILENT             installs or uninstalls without messages\n"
         "  -AUTOMATION, -EMBEDDING\n"
         "                      started by or for another program: no start-up dialogs, no tips,\n"
         "                      no project is opened\n"
         "  -REGSERVER, -UNREGSERVER\n"
         "                      registers or removes the automation service, then ends\n"
         "  -H, -?, -HELP       shows this text and ends; so does any other switch\n";
}

}  // namespace Shell
