/*
 * Tests the command-line automation client: argument parsing, file name resolution, splitting and
 * quoting of exec lines, the search order for activation files, parsing of service files, and
 * activation tracing. Each table-driven test runs every row under a SCOPED_TRACE with its name, so
 * a failure reports which row broke. TraceNamesTheProgram writes real files inside a
 * TTempDirectory and reads them back through TraceActivation and the text builders.
 */
#include "tools/cvctl/automation_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/test_environment.h"

namespace {

using Cvctl::TAction;

// Commands are matched case-sensitively, as Start shows; a command takes exactly the file
// arguments it needs, and help accepts nothing after it.
TEST(CvctlArguments, CommandsMethodsAndCounts) {
  // An empty method and file name mark rows whose action is not Call; those columns are only
  // checked for Call rows.
  const struct {
    const char* name;
    std::vector<std::string> args;
    TAction action;
    std::string method, fileName;
  } cases[] = {
      {"help", {"--help"}, TAction::ShowHelp, "", ""},
      {"short help", {"-h"}, TAction::ShowHelp, "", ""},
      {"help with more", {"--help", "open"}, TAction::UsageError, "", ""},
      {"nothing", {}, TAction::UsageError, "", ""},
      {"unknown", {"frobnicate"}, TAction::UsageError, "", ""},
      {"command case", {"Start"}, TAction::UsageError, "", ""},
      {"open without file", {"open"}, TAction::UsageError, "", ""},
      {"open two files", {"open", "a.cvc", "b.cvc"}, TAction::UsageError, "", ""},
      {"start with file", {"start", "a.cvc"}, TAction::UsageError, "", ""},
      {"new", {"new"}, TAction::Call, "NewConfig", ""},
      {"open", {"open", "a.cvc"}, TAction::Call, "OpenConfig", "a.cvc"},
      {"open dash file", {"open", "-x.cvc"}, TAction::Call, "OpenConfig", "-x.cvc"},
      {"close", {"close"}, TAction::Call, "CloseConfig", ""},
      {"start", {"start"}, TAction::Call, "StartRunning", ""},
      {"stop", {"stop"}, TAction::Call, "StopRunning", ""},
      {"template", {"template", "$T/MCUDEMO.cvt"}, TAction::Call, "OpenTemplate", "$T/MCUDEMO.cvt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Cvctl::TInvocation invocation = Cvctl::ParseArguments(c.args);
    ASSERT_EQ(invocation.Action, c.action);
    if (c.action == TAction::UsageError) {
      // Only an empty argument list gives a usage error without a problem text; every other usage
      // error must explain itself.
      EXPECT_EQ(invocation.Problem.empty(), c.args.empty());
    }
    // Command is dereferenced only for Call rows, the only ones that carry a command.
    if (c.action != TAction::Call) continue;
    EXPECT_EQ(invocation.Command->Method, c.method);
    EXPECT_EQ(invocation.FileName, c.fileName);
  }
}

// A relative name is joined to the working directory with no normalising, so dots and .. stay;
// names starting with / or $ pass unchanged, and an empty name stays empty.
TEST(CvctlArguments, FileNamesSent) {
  const struct {
    const char* name;
    std::string in, cwd, out;
  } cases[] = {
      {"relative", "demo.cvc", "/home/u", "/home/u/demo.cvc"},
      {"relative in root", "demo.cvc", "/", "/demo.cvc"},
      {"relative folder", "sub/../demo.cvc", "/w", "/w/sub/../demo.cvc"},
      {"dot", "./demo.cvc", "/w", "/w/./demo.cvc"},
      {"absolute", "/tmp/demo.cvc", "/w", "/tmp/demo.cvc"},
      {"path macro", "$T/MCUDEMO.cvt", "/w", "$T/MCUDEMO.cvt"},
      {"empty", "", "/w", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cvctl::ResolveFileName(c.in, c.cwd), c.out);
  }
}

// Splitting follows shell word rules without expansion: blanks separate words, single quotes keep
// everything literally, and adjacent quoted parts join into one word.
TEST(CvctlActivation, ExecLineWords) {
  using Words = std::vector<std::string>;
  const struct {
    const char* name;
    std::string exec;
    bool ok;
    Words words;
  } cases[] = {
      {"plain", "/opt/bin/cv32 -AUTOMATION", true, {"/opt/bin/cv32", "-AUTOMATION"}},
      {"blanks", "  /opt/cv32\t -AUTOMATION  ", true, {"/opt/cv32", "-AUTOMATION"}},
      {"single quoted space", "'/opt/my tools/cv32' -AUTOMATION", true, {"/opt/my tools/cv32", "-AUTOMATION"}},
      {"single quote inside", "'/opt/it'\\''s/cv32' -AUTOMATION", true, {"/opt/it's/cv32", "-AUTOMATION"}},
      {"double quoted", "\"/opt/a \\\"b\\\" \\\\ \\$x \\`y $z/cv32\"", true, {"/opt/a \"b\" \\ $x `y $z/cv32"}},
      {"backslash in double quotes", "\"/opt/a\\b/cv32\"", true, {"/opt/a\\b/cv32"}},
      {"escaped blank", "/opt/my\\ tools/cv32", true, {"/opt/my tools/cv32"}},
      {"quotes join a word", "/opt/'a b'\"c\"/cv32", true, {"/opt/a bc/cv32"}},
      {"empty quotes", "'' x", true, {"", "x"}},
      {"nothing", "   ", true, {}},
      {"open single quote", "'/opt/cv32 -AUTOMATION", false, {}},
      {"open double quote", "\"/opt/cv32", false, {}},
      {"lone backslash", "/opt/cv32 \\", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto words = Cvctl::SplitExecLine(c.exec);
    ASSERT_EQ(words.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*words, c.words);
    }
  }
  // What the hints print for a path must read back as that path.
  for (const std::string path : {"/opt/cv32", "/opt/my tools/cv32", "/opt/it's/cv32", "/a\"b/$HOME/`x`\\", ""}) {
    // The paths include a single quote, a double quote, $HOME, backticks, a trailing backslash and
    // an empty string, so ShellQuote must survive each of these special cases.
    SCOPED_TRACE(path);
    EXPECT_EQ(Cvctl::SplitExecLine(Cvctl::ShellQuote(path) + " -REGSERVER"),
              (std::vector<std::string>{path, "-REGSERVER"}));
  }
}

// The data home comes first, then each entry of the data dirs list in order, and the file is
// appended to each; a relative or empty entry is dropped.
TEST(CvctlActivation, SearchOrder) {
  const std::string file = "/dbus-1/services/se.trelso.Corvane.service";
  using Paths = std::vector<std::string>;
  const struct {
    const char* name;
    const char *dataHome, *home, *dataDirs;
    Paths paths;
  } cases[] = {
      {"defaults", nullptr, "/h", nullptr, {"/h/.local/share" + file, "/usr/local/share" + file, "/usr/share" + file}},
      {"set", "/d", "/h", "/a:/b", {"/d" + file, "/a" + file, "/b" + file}},
      {"empty and relative", "", "/h", "rel::/b", {"/h/.local/share" + file, "/b" + file}},
      {"relative data home", "d", "/h", "", {"/h/.local/share" + file, "/usr/local/share" + file, "/usr/share" + file}},
      {"no home", nullptr, nullptr, "/a", {"/a" + file}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cvctl::ActivationFileCandidates(c.dataHome, c.home, c.dataDirs), c.paths);
  }
}

// What the bus accepts was found out with dbus-daemon itself: it replaces the escapes of a
// value and ignores the whole file for an escape it does not know.
TEST(CvctlActivation, ServiceFilesAsTheBusReadsThem) {
  // The group header and a matching Name line are both required before Exec is taken from the
  // file.
  const std::string group = "[D-BUS Service]\nName=se.trelso.Corvane\n";
  const struct {
    const char* name;
    std::string text;
    bool accepted;
    std::string exec;
  } cases[] = {
      {"registered", group + "Exec=/opt/cv32 -AUTOMATION\n", true, "/opt/cv32 -AUTOMATION"},
      {"comments, other groups, blanks, CRLF",
       "# cv32\n[Other]\nExec=/bin/true\n\n[D-BUS Service]\r\nName = se.trelso.Corvane\r\nExec= /opt/cv32 \r\n", true,
       "/opt/cv32"},
      {"escapes", group + "Exec=/opt/my\\sdir\\\\x\\ty\n", true, "/opt/my dir\\x\ty"},
      {"shell quote escape", group + "Exec='/opt/it'\\''s/cv32' -AUTOMATION\n", false, ""},
      {"bad escape elsewhere", "[Other]\nX=a\\qb\n" + group + "Exec=/opt/cv32\n", false, ""},
      {"backslash at end", group + "Exec=/opt/cv32\\\n", false, ""},
      {"no group", "Name=se.trelso.Corvane\nExec=/opt/cv32\n", false, ""},
      {"no exec", group, false, ""},
      {"no name", "[D-BUS Service]\nExec=/opt/cv32\n", false, ""},
      {"other name", "[D-BUS Service]\nName=se.trelso.Other\nExec=/opt/cv32\n", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Cvctl::TServiceFile file = Cvctl::ParseServiceFile(c.text);
    // Problem stays empty exactly for accepted files, and its text is printed when that check
    // fails.
    EXPECT_EQ(file.Problem.empty(), c.accepted) << file.Problem;
    if (c.accepted) {
      EXPECT_EQ(file.Exec, c.exec);
    }
  }
}

TEST(CvctlActivation, TraceNamesTheProgram) {
  // The first candidate that exists is the one read, even when it names a removed program.
  CvTest::TTempDirectory temp;
  // The missing file comes first in the candidate list, so the trace must skip it and stop at the
  // first file that exists.
  const std::string missing = temp.Path() + "/none.service";
  const std::string stale = temp.Path() + "/stale.service";
  const std::string other = temp.Path() + "/other.service";
  const std::string gone = temp.Path() + "/gone dir/cv32";
  // The single quotes keep the space in the directory name inside one word, so Program is the full
  // path.
  CvTest::WriteFileBytes(stale, "[D-BUS Service]\nName=se.trelso.Corvane\nExec='" + gone + "' -AUTOMATION\n");
  CvTest::WriteFileBytes(other, "[D-BUS Service]\nName=se.trelso.Corvane\nExec=/bin/true\n");
  Cvctl::TActivationTrace trace = Cvctl::TraceActivation({missing, stale, other});
  EXPECT_EQ(trace.File, stale);
  EXPECT_EQ(trace.Problem, "");
  EXPECT_EQ(trace.Program, gone);
  EXPECT_EQ(trace.State, Cvctl::TProgramState::Missing);
  // The failure text names the program and says why it could not run.
  EXPECT_NE(Cvctl::ActivationFailedText(trace, "").find(gone + ", which could not be run: the file does not exist"),
            std::string::npos);

  // The trace is reused, so each field checked below comes from this second call.
  trace = Cvctl::TraceActivation({other});
  EXPECT_EQ(trace.Program, "/bin/true");
  EXPECT_EQ(trace.State, Cvctl::TProgramState::Present);

  // A file that is not executable is named as such (this holds for root too: no x bit at all).
  const std::string plain = temp.Path() + "/plain";
  CvTest::WriteFileBytes(plain, "#!/bin/sh\n");
  // Mode 0644 sets no execute bit for anyone; root, too, cannot execute such a file.
  ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
  CvTest::WriteFileBytes(other, "[D-BUS Service]\nName=se.trelso.Corvane\nExec=" + plain + "\n");
  EXPECT_EQ(Cvctl::TraceActivation({other}).State, Cvctl::TProgramState::NotExecutable);

  // A registration the bus ignores is not called missing.
  CvTest::WriteFileBytes(other, "[D-BUS Service]\nName=se.trelso.Corvane\nExec='/opt/it'\\''s/cv32'\n");
  // The file is found and read, but its shell-style escape makes the bus reject it, so Problem is
  // set.
  trace = Cvctl::TraceActivation({missing, other});
  EXPECT_EQ(trace.File, other);
  EXPECT_NE(trace.Problem, "");
  const std::string text = Cvctl::ServiceUnknownText(trace, "/opt/cv32");
  EXPECT_NE(text.find("the bus ignores the activation file " + other), std::string::npos) << text;
  EXPECT_EQ(text.find("not registered"), std::string::npos) << text;
  // With no file found at all, the text says the service is not registered.
  EXPECT_NE(Cvctl::ServiceUnknownText(Cvctl::TraceActivation({missing}), "").find("not registered"), std::string::npos);
}

}  // namespace
