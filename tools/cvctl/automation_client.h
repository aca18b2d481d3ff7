// The toolkit-free part of cvctl, the command-line client of cv32's automation service on the
// D-Bus session bus: the command table, the file names sent, the activation file a failed
// start is traced back to, and every text cvctl prints. Plain C++ and POSIX; the bus calls
// are main.cpp's. Nothing here throws except on memory exhaustion, and nothing ends the
// process: the functions return texts and decisions, main() prints and exits.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Cvctl {

// The automation service of cv32 (shell/se.trelso.Corvane._App.xml).
inline constexpr const char* kServiceName = "se.trelso.Corvane";
inline constexpr const char* kObjectPath = "/App";
inline constexpr const char* kInterfaceName = "se.trelso.Corvane._App";

// Exit statuses of cvctl.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// One command of the command line and the method of the interface it calls.
struct TCommand {
  const char* Name;    // "open"
  const char* Method;  // "OpenConfig"
  bool TakesFile;      // one FILE argument, sent as the method's only (string) argument
};

enum class TAction { Call, ShowHelp, UsageError };

struct TInvocation {
  TAction Action = TAction::UsageError;
  const TCommand* Command = nullptr;  // Call: one of the six commands
  std::string FileName;               // Call of a command that takes a file: FILE as given
  std::string Problem;                // UsageError: what is wrong, one line; empty without arguments
};

// Reads the arguments after the program name: "-h" or "--help" alone asks for the usage; else
// the first argument names a command, followed by exactly the arguments it takes.
TInvocation ParseArguments(const std::vector<std::string>& args);

// Whether FILE names a file relative to the current folder: not empty, and starting neither
// with "/" nor with "$" (the path macros of cv32, such as "$T/x.cvt", which cv32 expands).
bool IsRelativeFileName(const std::string& name);

// The name sent for FILE: a relative one joined to `workingDirectory` (an absolute folder),
// because cv32's own current folder is not the caller's; any other goes as it is. The name
// is not normalised: "a/../b" and "a/b" differ when "a" is a symbolic link.
std::string ResolveFileName(const std::string& name, const std::string& workingDirectory);

// The call as failure messages name it: `OpenConfig("/tmp/demo.cvc")`, `StartRunning()`.
std::string CallDescription(const TCommand& command, const std::string& fileName);

// The usage text, for standard output (--help) or standard error (wrong command line).
const char* UsageText();

// ---- Failures --------------------------------------------------------------------------------

enum class TErrorKind {
  ServiceUnknown,    // no program owns the name and the bus knows no activation file for it
  ActivationFailed,  // the bus found an activation file but its program did not start
  Other,             // an error of cv32's, of the interface or of the bus
};
TErrorKind ClassifyError(const std::string& errorName);

// "cvctl: <what>: <message> (<error name>)", one line: line breaks of the message become
// spaces, and an empty message or name is said to be missing.
std::string FailureLine(const std::string& what, const std::string& message, const std::string& errorName);

// The lines printed when cvctl cannot connect to a session bus, given the connection's error.
std::string NoSessionBusText(const std::string& message, const std::string& errorName);

// ---- Activation file -------------------------------------------------------------------------

// Where a session bus looks for the activation file se.trelso.Corvane.service, in its order
// of precedence: $XDG_DATA_HOME/dbus-1/services ($HOME/.local/share when XDG_DATA_HOME is unset,
// empty or relative), then each absolute folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share
// when unset or empty) with /dbus-1/services. nullptr stands for a variable that is unset.
std::vector<std::string> ActivationFileCandidates(const char* xdgDataHome, const char* home, const char* xdgDataDirs);

// An activation file as the bus reads it.
struct TServiceFile {
  std::string Name;
  // The values with their escapes replaced, as the bus does before it splits the Exec line:
  // \s, \t, \n, \r and \\ stand for a blank, a tab, a line feed, a carriage return and a \.
  std::string Exec;
  // Why the bus ignores the file, empty when it does not: no "[D-BUS Service]" group, any other
  // character (or none) after a \, no Name or Exec in the group, another Name.
  std::string Problem;
};
// Reads the text of an activation file. Comments and blank lines are skipped, so are keys of
// other groups; blanks around "=" are dropped.
TServiceFile ParseServiceFile(const std::string& text);

// Splits an Exec line (its escapes replaced) into the program and its arguments as the bus
// does before it runs them, by the quoting rules of the shell: '…' keeps everything up to the
// next ', "…" keeps everything but \" \\ \$ \` (which give the character), and a \ outside
// quotes keeps the next character. std::nullopt when a quote is not closed or the line ends in
// a lone \.
std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec);

// `word` as one word for a shell (and SplitExecLine): as it is when it holds only characters
// no shell treats specially, else in single quotes, a ' inside written '\''.
std::string ShellQuote(const std::string& word);

enum class TProgramState { Missing, NotExecutable, Present };

// What cvctl found out about the activation file after the bus could not start the service.
struct TActivationTrace {
  std::vector<std::string> Searched;             // the candidates, in order
  std::string File;                              // the first candidate that exists; empty when none does
  std::string Problem;                           // why the bus ignores File (ParseServiceFile's, or unreadable)
  std::string Exec;                              // File's Exec line, escapes replaced
  std::string Program;                           // the Exec line's first word; empty when it has none
  TProgramState State = TProgramState::Missing;  // of Program
};

// Finds the first existing file among `candidates` and reads it and the state of the program
// its Exec line names (a regular file that may be executed is Present).
TActivationTrace TraceActivation(const std::vector<std::string>& candidates);

// The lines printed after the trace. `registeringProgram` is the cv32 installed next to cvctl,
// empty when there is none: the texts then name plain "cv32".
// The service is still unknown after the bus reread its configuration: no file (not
// registered), a file the bus ignores, or one in a folder the bus does not read.
std::string ServiceUnknownText(const TActivationTrace& trace, const std::string& registeringProgram);
// The bus found the file but could not start its program.
std::string ActivationFailedText(const TActivationTrace& trace, const std::string& registeringProgram);

}  // namespace Cvctl
