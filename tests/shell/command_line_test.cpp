/*
 * Tests how command-line arguments become a TCommandLine: ParseCommandLine reads the switches and
 * file names, CommandLineAction picks what the program does from the result, and ApplyCommandLine
 * copies its flags into a global state. Most tests are tables run in a loop, with SCOPED_TRACE
 * naming the failing case. The file-existence check is passed in, so a slash argument can be
 * judged either as a path or as a switch without touching the disk. UsageText is checked to name
 * every switch.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/Glstate.h"

namespace {

using Shell::TCommandLineAction;

// The file checks of these tests answer from a list, not from the machine's file system.
Shell::TFileExists Files(std::vector<std::string> existing) {
  // The list is moved into the lambda, so the check outlives the caller's vector. Each path is
  // compared exactly, and an empty list means no file exists.
  return [existing = std::move(existing)](const std::string& path) {
    for (const std::string& file : existing)
      if (file == path) return true;
    return false;
  };
}

// Switches are matched whatever their case, after either a dash or a slash, and only as whole
// words, as "-DEBUG" shows. Of install and uninstall only the later one stays set. An unknown
// switch adds the help bit, and help outranks install. The automation switches leave Switches at
// 0. The last file named becomes the project, and switches between files still apply.
TEST(ParseCommandLine, SwitchTable) {
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    TCommandLineAction action;
    uint8_t switches;
    bool debug, automation, noSave;
    std::string project;
  } cases[] = {
      {"no arguments", {}, TCommandLineAction::Run, 0, false, false, false, ""},
      {"debug", {"-D"}, TCommandLineAction::Run, 0, true, false, false, ""},
      {"debug lower case slash", {"/d"}, TCommandLineAction::Run, 0, true, false, false, ""},
      {"nosave with slash", {"/nosave"}, TCommandLineAction::Run, 0, false, false, true, ""},
      {"install", {"-INSTALL"}, TCommandLineAction::Install, Shell::kSwitchInstall, false, false, false, ""},
      {"install then uninstall", {"-install", "-uninstall"}, TCommandLineAction::Uninstall, Shell::kSwitchUninstall,
       false, false, false, ""},
      {"uninstall then install", {"-Uninstall", "/Install"}, TCommandLineAction::Install, Shell::kSwitchInstall,
       false, false, false, ""},
      {"silent install", {"-INSTALL", "-SILENT"}, TCommandLineAction::Install,
       Shell::kSwitchInstall | Shell::kSwitchSilent, false, false, false, ""},
      {"silent alone runs", {"-silent"}, TCommandLineAction::Run, Shell::kSwitchSilent, false, false, false, ""},
      {"-H", {"-H"}, TCommandLineAction::ShowHelp, Shell::kSwitchHelp, false, false, false, ""},
      {"-?", {"/?"}, TCommandLineAction::ShowHelp, Shell::kSwitchHelp, false, false, false, ""},
      {"-help", {"-help"}, TCommandLineAction::ShowHelp, Shell::kSwitchHelp, false, false, false, ""},
      {"unknown switch", {"-x"}, TCommandLineAction::ShowHelp, Shell::kSwitchHelp, false, false, false, ""},
      {"lone dash", {"-"}, TCommandLineAction::ShowHelp, Shell::kSwitchHelp, false, false, false, ""},
      {"switch with prefix of known", {"-DEBUG"}, TCommandLineAction::ShowHelp, Shell::kSwitchHelp, false, false,
       false, ""},
      {"help wins over install", {"-INSTALL", "-x"}, TCommandLineAction::ShowHelp,
       Shell::kSwitchInstall | Shell::kSwitchHelp, false, false, false, ""},
      {"embedding", {"-Embedding"}, TCommandLineAction::Run, 0, false, true, false, ""},
      {"automation", {"/AUTOMATION"}, TCommandLineAction::Run, 0, false, true, false, ""},
      {"regserver", {"-regserver"}, TCommandLineAction::Run, 0, false, true, false, ""},
      {"unregserver", {"-UnRegServer"}, TCommandLineAction::Run, 0, false, true, false, ""},
      {"one file", {"a.cvc"}, TCommandLineAction::Run, 0, false, false, false, "a.cvc"},
      {"two files: the last counts", {"a.cvc", "-D", "b.cvc"}, TCommandLineAction::Run, 0, true, false, false,
       "b.cvc"},
      {"dash inside a file name", {"my-project.cvc"}, TCommandLineAction::Run, 0, false, false, false,
       "my-project.cvc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shell::TCommandLine line = Shell::ParseCommandLine(c.args, Files({}));
    EXPECT_EQ(Shell::CommandLineAction(line), c.action);
    EXPECT_EQ(line.Switches, c.switches);
    EXPECT_EQ(line.DebugMode, c.debug);
    EXPECT_EQ(line.AutomationMode, c.automation);
    EXPECT_EQ(line.NoSave, c.noSave);
    EXPECT_EQ(line.ProjectFile, c.project);
  }
}

// A later registration switch replaces an earlier one, and -Embedding between them changes
// nothing; every one of these cases turns on AutomationMode.
TEST(ParseCommandLine, ServerRegistrationTheLaterSwitchCounts) {
  using Shell::TServerRegistration;
  const struct {
    std::vector<std::string> args;
    TServerRegistration expected;
  } cases[] = {
      {{"-AUTOMATION"}, TServerRegistration::None},
      {{"/RegServer"}, TServerRegistration::Register},
      {{"-unregserver"}, TServerRegistration::Unregister},
      {{"-REGSERVER", "-UNREGSERVER"}, TServerRegistration::Unregister},
      {{"-UNREGSERVER", "-Embedding", "-REGSERVER"}, TServerRegistration::Register},
  };
  for (const auto& c : cases) {
    const Shell::TCommandLine line = Shell::ParseCommandLine(c.args, Files({}));
    EXPECT_EQ(line.ServerRegistration, c.expected) << c.args.front();
    EXPECT_TRUE(line.AutomationMode);
  }
}

// A slash argument with a further slash, or with a .cvc or .cvt extension in any case, is taken as
// a file without the existence check. "/rig" counts as a file only if it exists, and an existing
// "/d" beats the debug switch. Dash arguments are never files, and a lone slash asks for help.
TEST(ParseCommandLine, SlashArgumentsThatAreFileNames) {
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> existing;
    TCommandLineAction action;
    bool debug, noSave;
    std::string project;
  } cases[] = {
      {"absolute project path", {"/home/u/rig.cvc"}, {}, TCommandLineAction::Run, false, false, "/home/u/rig.cvc"},
      {"absolute template path", {"/srv/t/Bench.CVT"}, {}, TCommandLineAction::Run, false, false, "/srv/t/Bench.CVT"},
      {"path without extension", {"/home/u/rig"}, {}, TCommandLineAction::Run, false, false, "/home/u/rig"},
      {"project in the root folder", {"/rig.cvc"}, {}, TCommandLineAction::Run, false, false, "/rig.cvc"},
      {"template in the root folder, upper case", {"/RIG.CVT"}, {}, TCommandLineAction::Run, false, false,
       "/RIG.CVT"},
      {"existing file without extension", {"/rig"}, {"/rig"}, TCommandLineAction::Run, false, false, "/rig"},
      {"existing file named like a switch", {"/d"}, {"/d"}, TCommandLineAction::Run, false, false, "/d"},
      {"known switch that is no file", {"/d"}, {"/rig"}, TCommandLineAction::Run, true, false, ""},
      {"unknown switch stays a switch", {"/rig"}, {}, TCommandLineAction::ShowHelp, false, false, ""},
      {"switch and file", {"/nosave", "/home/u/a b.cvc"}, {}, TCommandLineAction::Run, false, true,
       "/home/u/a b.cvc"},
      {"the last file counts", {"/home/u/a.cvc", "-D", "/home/u/b.cvc"}, {}, TCommandLineAction::Run, true, false,
       "/home/u/b.cvc"},
      {"dash switches are never files", {"-home/u/rig.cvc"}, {"-home/u/rig.cvc"}, TCommandLineAction::ShowHelp,
       false, false, ""},
      {"lone slash", {"/"}, {}, TCommandLineAction::ShowHelp, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shell::TCommandLine line = Shell::ParseCommandLine(c.args, Files(c.existing));
    EXPECT_EQ(Shell::CommandLineAction(line), c.action);
    EXPECT_EQ(line.DebugMode, c.debug);
    EXPECT_EQ(line.NoSave, c.noSave);
    EXPECT_EQ(line.ProjectFile, c.project);
  }
}

// Applying only turns flags on: the second line has no -D, yet debug mode stays on from the first.
TEST(ParseCommandLine, ApplySetsOnlyTheGivenFlags) {
  Glstate::TGlobalState state;
  Shell::ApplyCommandLine(Shell::ParseCommandLine({"-D"}), state);
  EXPECT_TRUE(state.GetDebugMode());
  EXPECT_FALSE(state.AutomationMode);
  EXPECT_FALSE(state.NoSave);
  Shell::ApplyCommandLine(Shell::ParseCommandLine({"-EMBEDDING", "/NOSAVE"}), state);
  EXPECT_TRUE(state.GetDebugMode());
  EXPECT_TRUE(state.AutomationMode);
  EXPECT_TRUE(state.NoSave);
}

TEST(ParseCommandLine, UsageNamesEverySwitch) {
  const std::string usage = Shell::UsageText();
  for (const char* name : {"-D", "-INSTALL", "-UNINSTALL", "-SILENT", "-HELP", "-?", "-REGSERVER", "-UNREGSERVER",
                           "-AUTOMATION", "-EMBEDDING", "-NOSAVE"}) {
    SCOPED_TRACE(name);
    // Every switch must appear in its upper-case dash form, including -? and the server switches.
    EXPECT_NE(usage.find(name), std::string::npos);
  }
}

}  // namespace
