#include "tools/cvctl/automation_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/test_environment.h"

namespace {

using Cvctl::TAction;

TEST(CvctlArguments, CommandsMethodsAndCounts) {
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
      EXPECT_EQ(invocation.Problem.empty(), c.args.empty());
    }
    if (c.action != TAction::Call) continue;
    EXPECT_EQ(invocation.Command->Method, c.method);
    EXPECT_EQ(invocation.FileName, c.fileName);
  }
}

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
    SCOPED_TRACE(path);
    EXPECT_EQ(Cvctl::SplitExecLine(Cvctl::ShellQuote(path) + " -REGSERVER"),
              (std::vector<std::string>{path, "-REGSERVER"}));
  }
}

TEST(CvctlActivation, SearchOrderAndServiceFiles) {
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

  // The first candidate that exists is the one read, even when it names a removed program.
  CvTest::TTempDirectory temp;
  const std::string missing = temp.Path() + "/none.service";
  const std::string stale = temp.Path() + "/stale.service";
  const std::string other = temp.Path() + "/other.service";
  CvTest::WriteFileBytes(stale,
                         "# written by cv32 -REGSERVER\n[Other]\nExec=/bin/true\n\n[D-BUS Service]\r\n"
                         "Name = se.trelso.Corvane\r\nExec='" +
                             temp.Path() + "/gone dir/cv32' -AUTOMATION\r\n");
  CvTest::WriteFileBytes(other, "[D-BUS Service]\nName=se.trelso.Corvane\nExec=/bin/true\n");
  Cvctl::TActivationTrace trace = Cvctl::TraceActivation({missing, stale, other});
  EXPECT_EQ(trace.File, stale);
  EXPECT_TRUE(trace.Readable);
  EXPECT_EQ(trace.Program, temp.Path() + "/gone dir/cv32");
  EXPECT_EQ(trace.State, Cvctl::TProgramState::Missing);
  EXPECT_NE(Cvctl::ActivationFailedText(trace, "").find(trace.Program), std::string::npos);

  trace = Cvctl::TraceActivation({other});
  EXPECT_EQ(trace.Program, "/bin/true");
  EXPECT_EQ(trace.State, Cvctl::TProgramState::Present);

  // A file that is not executable is named as such (this holds for root too: no x bit at all).
  const std::string plain = temp.Path() + "/plain";
  CvTest::WriteFileBytes(plain, "#!/bin/sh\n");
  ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
  CvTest::WriteFileBytes(other, "[D-BUS Service]\nExec=" + plain + "\n");
  EXPECT_EQ(Cvctl::TraceActivation({other}).State, Cvctl::TProgramState::NotExecutable);

  CvTest::WriteFileBytes(other, "Name=se.trelso.Corvane\nExec=/bin/true\n");
  trace = Cvctl::TraceActivation({other});
  EXPECT_EQ(trace.File, other);
  EXPECT_FALSE(trace.Readable);
}

}  // namespace
