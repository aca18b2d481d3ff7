// cvctl: carries out one command in cv32 through its automation service on the session bus
// (cvctl --help). Exit status: 0 done, 1 failed, 2 wrong command line.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cvctl/automation_client.h"

namespace {

// libdbus's "no timeout" (DBUS_TIMEOUT_INFINITE), which Qt hands on to it as it is: a command
// replies only when cv32 has carried it out, and it may wait on a question a person answers.
constexpr int kNoTimeout = INT_MAX;

void Print(FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

// The current folder; empty, with `error` set, when it cannot be found (it was removed).
std::string WorkingDirectory(int& error) {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      error = errno;
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The cv32 installed next to this program, which the hints name; empty when there is none.
std::string RegisteringProgram() {
  const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/cv32";
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

QDBusMessage Call(const QDBusConnection& bus, const Cvctl::TCommand& command, const std::string& fileName) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(Cvctl::kServiceName, Cvctl::kObjectPath, Cvctl::kInterfaceName, command.Method);
  if (command.TakesFile) message << QString::fromStdString(fileName);
  // The bus starts a registered cv32 when none runs.
  message.setAutoStartService(true);
  return bus.call(message, QDBus::Block, kNoTimeout);
}

// Asks the bus to read its configuration and service folders again: an activation file that
// was written after the bus last looked is then known. Its own failure changes nothing, as the
// retried call reports what is still wrong.
void ReloadBusConfiguration(const QDBusConnection& bus) {
  const QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                              "org.freedesktop.DBus", "ReloadConfig");
  bus.call(message, QDBus::Block);
}

}  // namespace

int main(int argc, char** argv) {
  const Cvctl::TInvocation invocation = Cvctl::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  switch (invocation.Action) {
    case Cvctl::TAction::ShowHelp:
      Print(stdout, Cvctl::UsageText());
      return Cvctl::kExitSuccess;
    case Cvctl::TAction::UsageError:
      if (!invocation.Problem.empty()) Print(stderr, "cvctl: " + invocation.Problem + "\n\n");
      Print(stderr, Cvctl::UsageText());
      return Cvctl::kExitUsage;
    case Cvctl::TAction::Call:
      break;
  }
  const Cvctl::TCommand& command = *invocation.Command;

  std::string fileName = invocation.FileName;
  if (Cvctl::IsRelativeFileName(fileName)) {
    int error = 0;
    const std::string cwd = WorkingDirectory(error);
    if (cwd.empty()) {
      const char* errorName = strerrorname_np(error);
      Print(stderr, Cvctl::FailureLine("cannot find the current folder for " + fileName, std::strerror(error),
                                       errorName != nullptr ? errorName : ""));
      return Cvctl::kExitFailure;
    }
    fileName = Cvctl::ResolveFileName(fileName, cwd);
  }

  QCoreApplication app(argc, argv);
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    const QDBusError error = bus.lastError();
    Print(stderr, Cvctl::NoSessionBusText(error.message().toStdString(), error.name().toStdString()));
    return Cvctl::kExitFailure;
  }

  QDBusMessage reply = Call(bus, command, fileName);
  if (reply.type() == QDBusMessage::ErrorMessage &&
      Cvctl::ClassifyError(reply.errorName().toStdString()) == Cvctl::TErrorKind::ServiceUnknown) {
    ReloadBusConfiguration(bus);
    reply = Call(bus, command, fileName);
  }
  if (reply.type() != QDBusMessage::ErrorMessage) return Cvctl::kExitSuccess;

  const std::string errorName = reply.errorName().toStdString();
  Print(stderr,
        Cvctl::FailureLine(Cvctl::CallDescription(command, fileName), reply.errorMessage().toStdString(), errorName));
  const Cvctl::TErrorKind kind = Cvctl::ClassifyError(errorName);
  if (kind == Cvctl::TErrorKind::Other) return Cvctl::kExitFailure;
  // The bus found no activation file it accepts, or could not run the program of the one it
  // found: what the file says tells the user what to fix.
  const Cvctl::TActivationTrace trace = Cvctl::TraceActivation(
      Cvctl::ActivationFileCandidates(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS")));
  Print(stderr, kind == Cvctl::TErrorKind::ServiceUnknown ? Cvctl::ServiceUnknownText(trace, RegisteringProgram())
                                                          : Cvctl::ActivationFailedText(trace, RegisteringProgram()));
  return Cvctl::kExitFailure;
}
