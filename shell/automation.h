// The automation server of cv32: the class App on the D-Bus session bus (service
// se.trelso.Corvane, object /App, interface se.trelso.Corvane._App; the interface is
// described by shell/se.trelso.Corvane._App.xml, from which its adaptor is generated).
//
// Each method performs one command of the main window on the user-interface thread, where
// the bus delivers every call, exactly as if the user had chosen it: its dialogs are shown
// and the reply goes out when the command has finished. A failure the command shows in a
// message box still replies with success; an exception the command raises becomes an error
// reply and the program goes on. A call that arrives while a dialog or another command is
// open is refused with se.trelso.Corvane.Error.Busy and never runs inside the first.
//
// Only a program started with "-AUTOMATION" or "-EMBEDDING" serves: it asks for the name
// without queueing, so a second one finds it taken and ends. The session bus only lets the
// user's own programs connect, so calls from other users cannot arrive.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <string>

#include "shell/automation_arguments.h"
#include "shell/command_line.h"

namespace Shell {

class TMainForm;

// The error name of the reply for an exception an operation raised: the interface's error
// prefix and the exception's class name without namespaces ("...Error.EConvertError"), or
// "...Error.Failed" when there is no usable class name (e null: not a std::exception).
std::string AutomationErrorName(const std::exception* e);

// Why a call is refused right now (a dialog is open, a command is running), or null.
const char* AutomationBusyReason(const TMainForm& form);

// The class App. It holds no state: it reaches the main window through the program's main
// form (Utils::GetMainForm()). The slots are the interface's methods, called by its adaptor.
class TApp : public QObject, protected QDBusContext {
  Q_OBJECT
public:
  explicit TApp(QObject* parent = nullptr);

public Q_SLOTS:
  // File > New with its dialogs.
  void NewConfig();
  // Closes the open project (with its save question), then opens FileName, not read-only.
  void OpenConfig(const QString& FileName);
  // File > Close with its save question.
  void CloseConfig();
  // Run > Start Running and Run > Stop Running.
  void StartRunning();
  void StopRunning();
  // Closes the open project (with its save question), then applies the template file Value:
  // it becomes the new, untitled project.
  void OpenTemplate(const QString& Value);

private:
  // False when the operation did nothing because the open project stayed open.
  using TOperation = std::function<bool(TMainForm& form)>;
  void Perform(const TOperation& operation);
  bool FileNameParameter(const QString& text, std::string& fileName);
};

enum class TAutomationStart { Serving, NoBus, NameTaken, Failed };

// Publishes one TApp on a bus connection and watches the connection.
class TAutomationServer : public QObject {
  Q_OBJECT
public:
  explicit TAutomationServer(QDBusConnection connection, QObject* parent = nullptr);
  // Releases the name and the object.
  ~TAutomationServer() override;

  bool Connected() const;
  // Another program owns the service name (checked before the main window is built).
  bool NameTaken() const;
  // Registers /App, then asks for the name (no queueing, no replacement). Serving starts the
  // watch of the connection.
  TAutomationStart Start();
  // Called when the connection is lost (looked at every second while serving), again every
  // second until it answers true: a handler that cannot act yet (a dialog is open) says false.
  void SetBusLostHandler(std::function<bool()> handler) { FBusLost = std::move(handler); }

private:
  void WatchConnection();

  QDBusConnection FConnection;
  TApp* FApp = nullptr;
  QTimer FWatch;
  bool FRegistered = false;
  bool FOwnsName = false;
  std::function<bool()> FBusLost;
};

// "-REGSERVER" and "-UNREGSERVER": writes or removes the registration (Install::
// RegisterAutomationServer), then asks the session bus, when there is one, to read its
// activation files again. Returns the exit code; a failure is told on standard error.
int RunServerRegistration(int& argc, char** argv, TServerRegistration registration);

}  // namespace Shell
