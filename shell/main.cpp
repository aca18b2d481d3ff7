// cv32, the main program: reads the command line, then either prints its help, installs or
// removes the program, or runs the main window until it closes. The only place that ends
// the process.
#include <QSessionManager>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/alloc_stats.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/main_form.h"
#include "shell/options_dlg.h"
#include "util/Utils.h"

#if CV_HAVE_INSTALL
#include "shell/install.h"
#endif

namespace {

#if CV_HAVE_INSTALL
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
#endif

}  // namespace

int main(int argc, char** argv) {
  Shell::InstallAllocCounting();
  const Shell::TCommandLine commandLine = Shell::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (Shell::CommandLineAction(commandLine)) {
    case Shell::TCommandLineAction::ShowHelp:
      std::fputs(Shell::UsageText(), stdout);
      return 0;
    case Shell::TCommandLineAction::Install:
    case Shell::TCommandLineAction::Uninstall:
#if CV_HAVE_INSTALL
      return RunInstallation(argc, argv, commandLine,
                             Shell::CommandLineAction(commandLine) == Shell::TCommandLineAction::Install);
#else
      std::fputs("cv32: installation is not available in this build.\n", stderr);
      return 1;
#endif
    case Shell::TCommandLineAction::Run:
      break;
  }
  Shell::ApplyCommandLine(commandLine, *Utils::GlobalState);

  Shell::TCvApplication app(argc, argv);
  Shell::AdjustApplicationFont();
  Shell::RegisterShellWindowClasses();

  Shell::TMainForm mainForm(commandLine);
  // The desktop's log-off query runs the same close request as File > Exit.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainForm, [&mainForm](QSessionManager& manager) {
    if (!manager.allowsInteraction() || !mainForm.QueryEndSession()) manager.cancel();
  });
  mainForm.show();
  return app.exec();
}
