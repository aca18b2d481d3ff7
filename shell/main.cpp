// cv32, the main program: reads the command line, then either registers or removes the
// automation server, prints its help, installs or removes the program, or runs the main
// window until it closes. The only place that ends
// the process.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "shell/alloc_stats.h"
#include "shell/application.h"
#include "shell/automation.h"
#include "shell/command_line.h"
#include "shell/diagnostics.h"
#include "shell/install.h"
#include "shell/main_form.h"
#include "shell/options_dlg.h"
#include "util/Utils.h"

namespace {

// Installation and removal, then the exit code. Without -SILENT they ask and report through
// message boxes, which need the window system.
int RunInstallation(int& argc, char** argv, const Shell::TCommandLine& commandLine, bool install) {
  const bool silent = (commandLine.Switches & Shell::kSwitchSilent) != 0;
  std::unique_ptr<Shell::TCvApplication> app;
  if (!silent) app = std::make_unique<Shell::TCvApplication>(argc, argv);
  try {
    if (install)
      Install::InstallProgram(silent);
    else
      Install::UninstallProgram(silent);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cv32: %s\n", e.what());
    if (!silent) Shell::ShowUnhandledException(&e);
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Shell::InstallAllocCounting();
  const Shell::TCommandLine commandLine = Shell::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // The automation server's registration reads the command line before anything else does.
  if (commandLine.ServerRegistration != Shell::TServerRegistration::None)
    return Shell::RunServerRegistration(argc, argv, commandLine.ServerRegistration);
  switch (Shell::CommandLineAction(commandLine)) {
    case Shell::TCommandLineAction::ShowHelp:
      std::fputs(Shell::UsageText(), stdout);
      return 0;
    case Shell::TCommandLineAction::Install:
    case Shell::TCommandLineAction::Uninstall:
      return RunInstallation(argc, argv, commandLine,
                             Shell::CommandLineAction(commandLine) == Shell::TCommandLineAction::Install);
    case Shell::TCommandLineAction::Run:
      break;
  }
  Shell::ApplyCommandLine(commandLine, *Utils::GlobalState);

  Shell::TCvApplication app(argc, argv);
  // The diagnostics' probe runs on Qt timers, so it starts once the application object exists,
  // and ends before it goes.
  const std::unique_ptr<Shell::TDiagnosticsRecorder> diagnostics = Shell::StartDiagnosticsFromEnvironment();
  Shell::AdjustApplicationFont();
  Shell::RegisterShellWindowClasses();

  return Shell::RunMainWindow(commandLine);
}
