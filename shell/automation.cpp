/*
 * Connects the D-Bus automation interface to the main window. Each TApp slot wraps one main-window
 * command in a lambda and hands it to Perform. Perform checks that the main form exists and is not
 * busy, runs the command, and turns a false result or an exception into an error reply through
 * QDBusContext. TAutomationServer creates TApp with its adaptor, registers the object before
 * claiming the service name, and then polls the connection every second so a lost bus reaches the
 * handler. RunServerRegistration is a separate start path that only writes or removes the
 * registration.
 */
#include "shell/automation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QThread>
#include <QWidget>

#include <cstdio>

#include "automation_adaptor.h"
#include "host/kernel/Cvkernel.h"
#include "shell/application.h"
#include "shell/automation_names.h"
#include "shell/install.h"
#include "shell/main_form.h"
#include "shell/shell_texts.h"
#include "util/Utils.h"

namespace Shell {
namespace {

// How often a serving program looks whether its bus connection still exists.
constexpr int kConnectionWatchMs = 1000;
// How long registration waits for the bus to reread its activation files.
constexpr int kReloadTimeoutMs = 5000;

bool IsNameElement(const std::string& s) {
  // The rules of a D-Bus name element: non-empty, not starting with a digit, only ASCII letters,
  // digits and underscore. "E2" passes; "2E" or a demangled template name such as "Foo<int>"
  // fails.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

QString ExceptionMessage(const std::exception& e) {
  const std::string what = e.what();
  // An empty what() is replaced by the ExceptionText form of the class name, so the reply message
  // is not empty.
  return QString::fromStdString(what.empty() ? ExceptionText(ExceptionClassName(e), what) : what);
}

}  // namespace

std::string AutomationErrorName(const std::exception* e) {
  if (e == nullptr) return kAutomationErrorFailed;
  std::string name = ExceptionClassName(*e);
  const size_t colon = name.rfind("::");
  // Keeps only what follows the last "::": "Utils::EConvertError" becomes "EConvertError".
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return IsNameElement(name) ? kAutomationErrorPrefix + name : std::string(kAutomationErrorFailed);
}

const char* AutomationBusyReason(const TMainForm& form) {
  // A modal dialog is checked first, so it decides the reason when a command is also running.
  if (Utils::ModalInteractionsOpen() > 0 || QApplication::activeModalWidget() != nullptr) return kAutomationBusyDialog;
  // A command that lets events through, or a nested event loop (a context menu, a drag).
  if (form.CommandRunning() || QThread::currentThread()->loopLevel() > 1) return kAutomationBusyCommand;
  return nullptr;
}

// ---- TApp ------------------------------------------------------------------------------------

TApp::TApp(QObject* parent) : QObject(parent) {}

void TApp::Perform(const TOperation& operation) {
  auto* form = dynamic_cast<TMainForm*>(Utils::GetMainForm());
  // No main form yet, or one of another class: nothing can run, so the reply is NotReady.
  if (form == nullptr) {
    sendErrorReply(kAutomationErrorNotReady, kAutomationNotReady);
    return;
  }
  if (const char* busy = AutomationBusyReason(*form)) {
    sendErrorReply(kAutomationErrorBusy, busy);
    return;
  }
  try {
    // False means CloseProject kept the open project, so the reply is Cancelled. std::exception is
    // caught before catch (...) so its class can name the error.
    if (!operation(*form)) sendErrorReply(kAutomationErrorCancelled, kAutomationCloseRefused);
  } catch (const std::exception& e) {
    sendErrorReply(QString::fromStdString(AutomationErrorName(&e)), ExceptionMessage(e));
  } catch (...) {
    sendErrorReply(kAutomationErrorFailed, kUnknownException);
  }
}

bool TApp::FileNameParameter(const QString& text, std::string& fileName) {
  // The error reply is already sent here, so callers just return on false without replying again.
  if (const auto error = CheckAutomationFileName(text, fileName)) {
    sendErrorReply(error->Name, QString::fromStdString(error->Message));
    return false;
  }
  return true;
}

void TApp::NewConfig() {
  Perform([](TMainForm& form) {
    form.NewProject();
    return true;
  });
}

void TApp::OpenConfig(const QString& FileName) {
  std::string file;
  if (!FileNameParameter(FileName, file)) return;
  // Opening replaces the project tree: the open project's windows must go with it first.
  Perform([&file](TMainForm& form) {
    if (!form.CloseProject()) return false;
    form.OpenProject(file, false);
    return true;
  });
}

void TApp::CloseConfig() {
  Perform([](TMainForm& form) {
    // CloseProject's result is not looked at, so this call replies with success whether or not the
    // project closed.
    form.CloseProject();
    return true;
  });
}

void TApp::StartRunning() {
  Perform([](TMainForm& form) {
    form.RunVerb(kVerbStartRun);
    return true;
  });
}

void TApp::StopRunning() {
  Perform([](TMainForm& form) {
    form.RunVerb(kVerbStopRun);
    return true;
  });
}

void TApp::OpenTemplate(const QString& Value) {
  std::string file;
  if (!FileNameParameter(Value, file)) return;
  Perform([&file](TMainForm& form) {
    if (!form.CloseProject()) return false;
    form.ApplyTemplate(file);
    return true;
  });
}

// ---- TAutomationServer -----------------------------------------------------------------------

TAutomationServer::TAutomationServer(QDBusConnection connection, QObject* parent)
    : QObject(parent), FConnection(std::move(connection)) {
  FWatch.setInterval(kConnectionWatchMs);
  connect(&FWatch, &QTimer::timeout, this, [this] { WatchConnection(); });
}

TAutomationServer::~TAutomationServer() {
  if (FOwnsName && FConnection.isConnected()) FConnection.unregisterService(kAutomationService);
  if (FRegistered) FConnection.unregisterObject(kAutomationPath);
}

bool TAutomationServer::Connected() const { return FConnection.isConnected(); }

bool TAutomationServer::NameTaken() const {
  if (!FConnection.isConnected() || FConnection.interface() == nullptr) return false;
  const QDBusReply<bool> owned = FConnection.interface()->isServiceRegistered(kAutomationService);
  return owned.isValid() && owned.value();
}

TAutomationStart TAutomationServer::Start() {
  if (!FConnection.isConnected() || FConnection.interface() == nullptr) return TAutomationStart::NoBus;
  if (FApp == nullptr) {
    // FApp is parented to the server and the adaptor to FApp, so Qt deletes both with the server.
    // The null check keeps one pair across repeated Start calls.
    FApp = new TApp(this);
    new TAppAdaptor(FApp);
  }
  if (!FRegistered) {
    // Registered once; a Start repeated after NameTaken or Failed reuses the registered object.
    FRegistered = FConnection.registerObject(kAutomationPath, FApp, QDBusConnection::ExportAdaptors);
    if (!FRegistered) return TAutomationStart::Failed;
  }
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = FConnection.interface()->registerService(
      kAutomationService, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) return TAutomationStart::Failed;
  if (reply.value() != QDBusConnectionInterface::ServiceRegistered) return TAutomationStart::NameTaken;
  FOwnsName = true;
  // The watch runs only once the name is owned.
  FWatch.start();
  return TAutomationStart::Serving;
}

void TAutomationServer::WatchConnection() {
  if (FConnection.isConnected()) return;
  // The name is gone with the connection, so the destructor no longer tries to unregister it.
  FOwnsName = false;
  // With no handler the watch stops at once. A handler answering false leaves the timer running,
  // so it is asked again on the next tick.
  if (!FBusLost || FBusLost()) FWatch.stop();
}

// ---- Registration ----------------------------------------------------------------------------

int RunServerRegistration(int& argc, char** argv, TServerRegistration registration) {
  // The bus connection wants an application object; no window is ever shown.
  QCoreApplication app(argc, argv);
  try {
    if (registration == TServerRegistration::Register)
      Install::RegisterAutomationServer(Glstate::ExecutablePath(),
                                        Utils::GlobalState->AppDirectory + "/" + kAutomationInterfaceFile);
    else
      Install::UnregisterAutomationServer();
  } catch (const std::exception& e) {
    // A failed registration exits with 1 and skips the reload below.
    std::fprintf(stderr, "cv32: %s\n", e.what());
    return 1;
  }
  // The bus reads activation files when it starts and when a folder it watches changes; a
  // folder that did not exist then is not watched, so it is told to read them again.
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The reload is best effort: it is skipped without a bus, its reply is ignored, and QDBus::Block
  // waits at most kReloadTimeoutMs.
  if (bus.isConnected())
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "ReloadConfig"),
             QDBus::Block, kReloadTimeoutMs);
  return 0;
}

}  // namespace Shell
