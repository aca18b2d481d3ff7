// The command line of cv32: switches and the project file named on it. Toolkit-free; the
// decision what to do with it is returned, and only main() acts on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Glstate {
class TGlobalState;
}

namespace Shell {

// Bits of TCommandLine::Switches.
inline constexpr uint8_t kSwitchHelp = 0x02;
inline constexpr uint8_t kSwitchInstall = 0x04;
inline constexpr uint8_t kSwitchUninstall = 0x08;
inline constexpr uint8_t kSwitchSilent = 0x10;

// What "-REGSERVER" and "-UNREGSERVER" ask for; of the two, the later one counts.
enum class TServerRegistration { None, Register, Unregister };

struct TCommandLine {
  uint8_t Switches = 0;
  bool DebugMode = false;       // "-D"
  bool AutomationMode = false;  // "-REGSERVER", "-UNREGSERVER", "-AUTOMATION", "-EMBEDDING"
  bool NoSave = false;          // "-NOSAVE"
  TServerRegistration ServerRegistration = TServerRegistration::None;
  // The last argument that is not a switch; empty when there is none.
  std::string ProjectFile;
};

// Answers whether `path` names an existing file (not a directory).
using TFileExists = std::function<bool(const std::string& path)>;

// Reads the arguments after the program name. An argument that starts with "-" is a switch,
// compared without regard to ASCII case; an unknown switch asks for help. An argument that
// starts with "/" is a switch too (its "/" read as "-"), unless it is a file name, which is
// how desktops pass the files they open: an argument that names an existing file, or one that
// is no known switch and holds a further "/" or ends in ".cvc" or ".cvt" (any case). Never
// throws except on memory exhaustion.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
// The same with the file check given (tests use it to stay off the real file system).
TCommandLine ParseCommandLine(const std::vector<std::string>& args, const TFileExists& fileExists);

// What the program does once the command line is read, in the order of precedence.
enum class TCommandLineAction { Run, ShowHelp, Install, Uninstall };
TCommandLineAction CommandLineAction(const TCommandLine& commandLine);

// Copies the debug, automation and no-save switches into the global state (flags the
// command line does not give are left as they are).
void ApplyCommandLine(const TCommandLine& commandLine, Glstate::TGlobalState& state);

// The command-line help printed on standard output for -H, -?, -HELP and unknown switches.
const char* UsageText();

}  // namespace Shell
