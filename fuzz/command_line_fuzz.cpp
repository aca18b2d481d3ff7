// ParseCommandLine on argument vectors built from arbitrary bytes: the input is split at its
// NUL bytes, as a program's arguments arrive (each one a C string, possibly empty). The file
// check is answered from the input too (a name ending in '#' exists), so no run touches the
// file system and a run repeats exactly. Whatever the arguments, the result must hold what
// the header promises; anything else aborts.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/command_line.h"

using namespace Shell;

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "command_line_fuzz: %s\n", what);
    std::abort();
  }
}

bool FakeFileExists(const std::string& path) { return !path.empty() && path.back() == '#'; }

// A "-" argument that the table does not hold must ask for help.
bool IsTableSwitch(const std::string& arg) {
  static const char* const kTable[] = {"-D",    "-INSTALL",   "-UNINSTALL",   "-SILENT",     "-H",         "-?",
                                       "-HELP", "-REGSERVER", "-UNREGSERVER", "-AUTOMATION", "-EMBEDDING", "-NOSAVE"};
  for (const char* name : kTable)
    if (strcasecmp(arg.c_str(), name) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  if (size > 0) args.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }

  const TCommandLine result = ParseCommandLine(args, FakeFileExists);

  constexpr uint8_t kKnownBits = kSwitchHelp | kSwitchInstall | kSwitchUninstall | kSwitchSilent;
  Check((result.Switches & ~kKnownBits) == 0, "a switch bit outside the known ones");
  Check((result.Switches & kSwitchInstall) == 0 || (result.Switches & kSwitchUninstall) == 0,
        "install and uninstall both asked for");
  Check(result.ServerRegistration == TServerRegistration::None || result.AutomationMode,
        "a server registration without automation mode");

  // The project file is the last argument taken as a file: never a "-" argument, and none
  // before the last plain one (empty, or starting with neither "-" nor "/").
  size_t lastPlain = args.size();
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].empty() || (args[i][0] != '-' && args[i][0] != '/')) lastPlain = i;
  bool fromArgs = result.ProjectFile.empty() && lastPlain == args.size();
  for (size_t i = lastPlain == args.size() ? 0 : lastPlain; i < args.size() && !fromArgs; ++i)
    fromArgs = args[i] == result.ProjectFile && (i == lastPlain || args[i][0] == '/');
  Check(fromArgs, "the project file is no argument that may name one");

  bool unknownDash = false;
  for (const std::string& arg : args)
    if (!arg.empty() && arg[0] == '-' && !IsTableSwitch(arg)) unknownDash = true;
  if (unknownDash) Check((result.Switches & kSwitchHelp) != 0, "an unknown switch did not ask for help");
  if (!args.empty() && !args.back().empty() && args.back()[0] == '/' && FakeFileExists(args.back()))
    Check(result.ProjectFile == args.back(), "an existing \"/\" file at the end was read as a switch");

  const TCommandLineAction action = CommandLineAction(result);
  if (result.Switches & kSwitchHelp) Check(action == TCommandLineAction::ShowHelp, "help does not win");
  if (result.Switches == 0) Check(action == TCommandLineAction::Run, "no switch but no run");
  return 0;
}
