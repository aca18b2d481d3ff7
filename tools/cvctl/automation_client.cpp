/*
 * Holds the logic of the cvctl client that does not need the bus itself: turning the command line
 * into one remote method call, resolving file names, and turning failed calls into explanations.
 * ParseArguments looks the command word up in kCommands, whose entries name the bus method and say
 * whether a FILE must follow. When a call fails, ClassifyError sorts the bus error name. For an
 * unknown service or a failed activation, ActivationFileCandidates lists the folders a session bus
 * searches, and TraceActivation takes the first file that exists, parses it and checks the program
 * its Exec line starts. ServiceUnknownText or ActivationFailedText then turns that trace into
 * advice, which in most cases ends with the command to register the service again.
 */
#include "tools/cvctl/automation_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace Cvctl {
namespace {

// ---- Texts -----------------------------------------------------------------------------------

constexpr const char* kUsage =
    "Usage: cvctl COMMAND [FILE]\n"
    "\n"
    "Carries out one command in Corvane (cv32) through its automation service on the D-Bus\n"
    "session bus. When no cv32 runs, the bus starts one, provided the service is registered\n"
    "(cv32 -REGSERVER).\n"
    "\n"
    "Commands:\n"
    "  new              File > New\n"
    "  open FILE        closes the current project and opens the project FILE\n"
    "  close            File > Close\n"
    "  start            Run > Start Running\n"
    "  stop             Run > Stop Running\n"
    "  template FILE    closes the current project and makes the template FILE the new project\n"
    "  -h, --help       shows this help\n"
    "\n"
    "A relative FILE is taken from the current folder; a FILE starting with \"$\" (a path macro\n"
    "of cv32, such as $T/MCUDEMO.cvt) is passed on as it is. cvctl waits until cv32 has carried\n"
    "the command out, however long a question in cv32's window stays open.\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong command line.\n";

// Message pieces that are joined around command names, file names and paths at run time; the
// multi-line ones already carry the "cvctl: " prefix and their line breaks.
constexpr const char* kUnknownCommand = "unknown command \"";
constexpr const char* kTakesFile = " takes one FILE";
constexpr const char* kTakesNothing = " takes no arguments";
constexpr const char* kNoMessage = "no message";
constexpr const char* kNoErrorName = "no error name";
constexpr const char* kConnectFailed = "cannot connect to the D-Bus session bus";
// This advice follows the single failure line that NoSessionBusText builds from the connection
// error.
constexpr const char* kNoSessionBus =
    "cvctl: Corvane's automation service is reached over a D-Bus session bus, and none is\n"
    "cvctl: available here; a desktop session provides one, and so does dbus-run-session:\n"
    "cvctl:   dbus-run-session -- sh -c 'cvctl open demo.cvc && cvctl start'\n";
constexpr const char* kNotRegistered =
    "cvctl: no Corvane runs, and its automation service (se.trelso.Corvane) is not registered on\n"
    "cvctl: this session bus; register it with: ";
constexpr const char* kIgnoredFile = "cvctl: the bus ignores the activation file ";
constexpr const char* kUnreadFile =
    "cvctl: no Corvane runs, and this session bus does not know its automation service, although\n"
    "cvctl: the activation file ";
constexpr const char* kUnreadFileEnd =
    " describes it: the bus reads the folders of its own environment's\n"
    "cvctl: XDG_DATA_HOME and XDG_DATA_DIRS.\n";
constexpr const char* kActivationFile = "cvctl: the bus starts Corvane's automation service from ";
constexpr const char* kNoActivationFile =
    "cvctl: the bus could not start Corvane's automation service, and none of these activation\n"
    "cvctl: files exists (the bus may have read it elsewhere): ";
constexpr const char* kNoProgram = ", whose Exec line names no program: ";
constexpr const char* kStartsProgram = "; it starts ";
constexpr const char* kCouldNotRun = ", which could not be run: ";
constexpr const char* kStateMissing = "the file does not exist";
constexpr const char* kStateNotExecutable = "the file is not an executable program";
constexpr const char* kStatePresent = "the program exists but did not take the service's name";
constexpr const char* kRegisterAgain = "cvctl: register Corvane again with: ";
constexpr const char* kRegisterSuffix = " -REGSERVER";
constexpr const char* kPlainProgram = "cv32";
constexpr const char* kProblemUnreadable = "it cannot be read";
constexpr const char* kProblemNoGroup = "it has no [D-BUS Service] group";
constexpr const char* kProblemNoName = "its [D-BUS Service] group has no Name";
constexpr const char* kProblemNoExec = "its [D-BUS Service] group has no Exec";
constexpr const char* kProblemOtherName = "it describes the service ";
constexpr const char* kProblemBadEscape = "its line \"";
constexpr const char* kProblemBadEscapeEnd = "\" holds a \\ that is none of \\s \\t \\n \\r \\\\";

// The file a session bus looks for in each dbus-1/services folder of its data directories.
constexpr const char* kServiceFileName = "se.trelso.Corvane.service";
constexpr const char* kServiceGroup = "[D-BUS Service]";

// Each entry gives the command word, the bus method it calls, and whether a FILE follows.
constexpr TCommand kCommands[] = {
    {"new", "NewConfig", false},      {"open", "OpenConfig", true},   {"close", "CloseConfig", false},
    {"start", "StartRunning", false}, {"stop", "StopRunning", false}, {"template", "OpenTemplate", true},
};

// ---- Helpers ---------------------------------------------------------------------------------

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Carriage returns count as blanks, so lines from a file with CRLF endings parse like plain ones.
// A blank line gives an empty string.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The value of a key with its escapes replaced; std::nullopt for an escape the bus does not know.
std::optional<std::string> Unescaped(const std::string& value) {
  std::string result;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      result += value[i];
      continue;
    }
    // \s \t \n \r \\ and nothing else.
    static const std::string codes = "stnr\\", characters = " \t\n\r\\";
    // ++i steps past the backslash. A backslash at the very end gives npos, just like an unknown
    // code, so the value is refused. Example: a\sb becomes "a b".
    const size_t code = ++i < value.size() ? codes.find(value[i]) : std::string::npos;
    if (code == std::string::npos) return std::nullopt;
    // codes and characters line up by position, so the index found in one picks the replacement
    // from the other.
    result += characters[code];
  }
  return result;
}

// Without a known registering program the plain program name is suggested; otherwise the path is
// shell-quoted so that it still works when pasted if it holds spaces.
std::string RegisterCommand(const std::string& registeringProgram) {
  return (registeringProgram.empty() ? std::string(kPlainProgram) : ShellQuote(registeringProgram)) + kRegisterSuffix;
}

// An empty path is Missing without any call to stat. A directory, or a file without execute
// permission, is NotExecutable.
TProgramState StateOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return TProgramState::Missing;
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return TProgramState::NotExecutable;
  return TProgramState::Present;
}

// Present gets its own text because it describes a program that exists but did not take the
// service's bus name.
const char* StateText(TProgramState state) {
  switch (state) {
    case TProgramState::Missing:
      return kStateMissing;
    case TProgramState::NotExecutable:
      return kStateNotExecutable;
    case TProgramState::Present:
      break;
  }
  return kStatePresent;
}

}  // namespace

// ---- Command line ----------------------------------------------------------------------------

TInvocation ParseArguments(const std::vector<std::string>& args) {
  TInvocation result;
  // With no arguments the default TInvocation comes back, with no Problem set.
  if (args.empty()) return result;
  // -h or --help counts only as the sole argument.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    result.Action = TAction::ShowHelp;
    return result;
  }
  const TCommand* command = nullptr;
  for (const TCommand& c : kCommands)
    if (args[0] == c.Name) command = &c;
  if (command == nullptr) {
    result.Problem = kUnknownCommand + args[0] + "\"";
    return result;
  }
  // Example: "open" alone has 1 argument where 2 are expected, which gives "open takes one FILE".
  const size_t expected = command->TakesFile ? 2 : 1;
  if (args.size() != expected) {
    result.Problem = std::string(command->Name) + (command->TakesFile ? kTakesFile : kTakesNothing);
    return result;
  }
  result.Action = TAction::Call;
  result.Command = command;
  if (command->TakesFile) result.FileName = args[1];
  return result;
}

// A leading '/' means absolute and a leading '$' a path macro; neither is relative. An empty name
// is not relative either, so ResolveFileName returns it unchanged.
bool IsRelativeFileName(const std::string& name) { return !name.empty() && name[0] != '/' && name[0] != '$'; }

std::string ResolveFileName(const std::string& name, const std::string& workingDirectory) {
  if (!IsRelativeFileName(name)) return name;
  // No second slash is added when the working directory already ends with one.
  if (!workingDirectory.empty() && workingDirectory.back() == '/') return workingDirectory + name;
  return workingDirectory + "/" + name;
}

std::string CallDescription(const TCommand& command, const std::string& fileName) {
  // Example: "open" with a.cfg describes OpenConfig("a.cfg"), and "new" describes NewConfig().
  return std::string(command.Method) + (command.TakesFile ? "(\"" + fileName + "\")" : "()");
}

const char* UsageText() { return kUsage; }

// ---- Failures --------------------------------------------------------------------------------

TErrorKind ClassifyError(const std::string& errorName) {
  // NameHasNoOwner is the answer when a call does not allow activation; cvctl's calls do, but a
  // bus that refuses activation altogether answers the same way.
  if (errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      errorName == "org.freedesktop.DBus.Error.NameHasNoOwner")
    return TErrorKind::ServiceUnknown;
  // Errors in the Spawn family mean the bus tried to start the service and that attempt failed.
  if (StartsWith(errorName, "org.freedesktop.DBus.Error.Spawn.")) return TErrorKind::ActivationFailed;
  return TErrorKind::Other;
}

std::string FailureLine(const std::string& what, const std::string& message, const std::string& errorName) {
  // Line breaks inside the message become spaces so that the failure stays on one line; an empty
  // or blank message becomes kNoMessage.
  std::string text = Trim(message);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  if (text.empty()) text = kNoMessage;
  return "cvctl: " + what + ": " + text + " (" + (errorName.empty() ? std::string(kNoErrorName) : errorName) + ")\n";
}

// The connection failure line comes first, then the advice to run under a session bus.
std::string NoSessionBusText(const std::string& message, const std::string& errorName) {
  return FailureLine(kConnectFailed, message, errorName) + kNoSessionBus;
}

// ---- Activation file -------------------------------------------------------------------------

std::vector<std::string> ActivationFileCandidates(const char* xdgDataHome, const char* home, const char* xdgDataDirs) {
  const std::string suffix = std::string("/dbus-1/services/") + kServiceFileName;
  std::vector<std::string> result;
  // XDG_DATA_HOME is used only when it is an absolute path; otherwise HOME/.local/share stands in,
  // and with neither there is no per-user candidate.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
    result.push_back(xdgDataHome + suffix);
  else if (home != nullptr && home[0] == '/')
    result.push_back(std::string(home) + "/.local/share" + suffix);
  // An unset or empty XDG_DATA_DIRS falls back to the two standard folders.
  const std::string dirs =
      xdgDataDirs != nullptr && xdgDataDirs[0] != '\0' ? xdgDataDirs : "/usr/local/share:/usr/share";
  std::stringstream list(dirs);
  std::string dir;
  // Empty and relative entries are skipped, so "/opt/share::rel" gives only /opt/share.
  while (std::getline(list, dir, ':'))
    if (!dir.empty() && dir[0] == '/') result.push_back(dir + suffix);
  return result;
}

TServiceFile ParseServiceFile(const std::string& text) {
  TServiceFile result;
  bool inGroup = false, hadGroup = false, hadName = false, hadExec = false;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header switches inGroup off, so keys under it are ignored. hadGroup
      // remembers that the service group was seen once.
      inGroup = line == kServiceGroup;
      hadGroup = hadGroup || inGroup;
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The escape check comes before the inGroup test, so a bad escape under any group marks the
    // file.
    const std::optional<std::string> value = Unescaped(Trim(line.substr(equals + 1)));
    // The bus refuses the whole file for one bad escape, in whichever group.
    if (!value) {
      // Only the first bad line is reported; later ones are still skipped.
      if (result.Problem.empty()) result.Problem = kProblemBadEscape + line + kProblemBadEscapeEnd;
      continue;
    }
    if (!inGroup) continue;
    const std::string key = Trim(line.substr(0, equals));
    // A key that appears twice keeps its last value.
    if (key == "Name") {
      result.Name = *value;
      hadName = true;
    } else if (key == "Exec") {
      result.Exec = *value;
      hadExec = true;
    }
  }
  // Problems are reported in a fixed order: bad escape first, then a missing group, a missing
  // Name, a missing Exec, and last a Name other than kServiceName.
  if (!result.Problem.empty()) return result;
  if (!hadGroup)
    result.Problem = kProblemNoGroup;
  else if (!hadName)
    result.Problem = kProblemNoName;
  else if (!hadExec)
    result.Problem = kProblemNoExec;
  else if (result.Name != kServiceName)
    result.Problem = kProblemOtherName + result.Name + ", not " + kServiceName;
  return result;
}

std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < exec.size() && std::string("\"\\$`").find(exec[i + 1]) != std::string::npos) {
        word += exec[++i];
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (c == '\'' || c == '"') {
      // inWord is set at the opening quote, so an empty pair '' still produces an empty word.
      quote = c;
      inWord = true;
    } else if (c == '\\') {
      // A backslash at the end has no character to take, so the line is refused.
      if (i + 1 == exec.size()) return std::nullopt;
      word += exec[++i];
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string ShellQuote(const std::string& word) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-=:,@%";
  // A word made only of these characters needs no quotes; an empty word always gets quotes so that
  // it stays a word.
  if (!word.empty() && word.find_first_not_of(plain) == std::string::npos) return word;
  std::string quoted = "'";
  // A single quote closes the quoting, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TActivationTrace TraceActivation(const std::vector<std::string>& candidates) {
  TActivationTrace trace;
  trace.Searched = candidates;
  for (const std::string& candidate : candidates) {
    struct stat st {};
    // The first candidate that stat finds is taken, whatever kind of file it is; reading it
    // decides the rest.
    if (::stat(candidate.c_str(), &st) != 0) continue;
    trace.File = candidate;
    break;
  }
  if (trace.File.empty()) return trace;
  std::ifstream in(trace.File, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that could not be opened leaves the stream failed and is reported as unreadable.
  if (!in) {
    trace.Problem = kProblemUnreadable;
    return trace;
  }
  const TServiceFile service = ParseServiceFile(text.str());
  trace.Problem = service.Problem;
  trace.Exec = service.Exec;
  const std::optional<std::vector<std::string>> words = SplitExecLine(service.Exec);
  // Program stays empty when Exec cannot be split or holds no words; StateOf then reports Missing.
  if (words && !words->empty()) trace.Program = words->front();
  trace.State = StateOf(trace.Program);
  return trace;
}

std::string ServiceUnknownText(const TActivationTrace& trace, const std::string& registeringProgram) {
  // No activation file exists at all, so the advice is to register the service.
  if (trace.File.empty()) return kNotRegistered + RegisterCommand(registeringProgram) + "\n";
  if (!trace.Problem.empty())
    return kIgnoredFile + trace.File + ": " + trace.Problem + "\n" + kRegisterAgain +
           RegisterCommand(registeringProgram) + "\n";
  // A valid file exists but the bus did not know the service, so the bus must be reading other
  // folders than these.
  return kUnreadFile + trace.File + kUnreadFileEnd;
}

std::string ActivationFailedText(const TActivationTrace& trace, const std::string& registeringProgram) {
  std::string text;
  if (trace.File.empty()) {
    text = kNoActivationFile;
    // The searched paths are joined with commas, in search order.
    for (size_t i = 0; i < trace.Searched.size(); ++i) text += (i == 0 ? "" : ", ") + trace.Searched[i];
    text += "\n";
  } else if (!trace.Problem.empty()) {
    text = kIgnoredFile + trace.File + ": " + trace.Problem + "\n";
  } else if (trace.Program.empty()) {
    text = kActivationFile + trace.File + kNoProgram + trace.Exec + "\n";
  } else {
    text = kActivationFile + trace.File + kStartsProgram + trace.Program + kCouldNotRun + StateText(trace.State) + "\n";
  }
  // Whichever case applied, the text ends with the command to register again.
  return text + kRegisterAgain + RegisterCommand(registeringProgram) + "\n";
}

}  // namespace Cvctl
