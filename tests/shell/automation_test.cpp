// The automation server on a real session bus (the test runs under dbus-run-session): a
// second connection of this process calls the methods as a client would, while the main
// window, with the kernel's test plug-in and scripted dialogs, carries them out.

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLineEdit>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/kernel/Cvkernel.h"
#include "shell/application.h"
#include "shell/automation.h"
#include "shell/automation_names.h"
#include "shell/main_form.h"
#include "shell/module_manager.h"
#include "shell/splash_screen.h"
#include "tests/support/event_wait.h"
#include "tests/shell/test_plugin_manager.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

// The window class that MakeProject adds to a project; the note is held in its line edit named
// NoteEdit, which Notes reads back.
constexpr const char* kSink = "TTestSinkWindow";

// Shared by every TVerbWindow in call order and cleared in SetUp, so each test sees only its own
// verbs.
std::vector<std::string> gVerbs;

// Records the verbs it receives; verb `FailOn` raises, as a faulty plug-in window may.
class TVerbWindow : public TPluginWindow {
public:
  // The tests create these with new and never delete them; the form is passed as owner. With
  // failOn left at 0, only verb 0 raises, and these tests send 1 and 2.
  TVerbWindow(QWidget* owner, std::string name, int failOn = 0)
      : TPluginWindow(owner), FName(std::move(name)), FFailOn(failOn) {}
  void ExecuteVerb(int verb) override {
    // Throwing before the push means a failing verb leaves no entry in gVerbs.
    if (verb == FFailOn) throw EConvertError("the window cannot start");
    // Entries are the name followed by the verb number, for example "a" and 2 give "a2".
    gVerbs.push_back(FName + std::to_string(verb));
  }

private:
  std::string FName;
  int FFailOn;
};

// One application object serves the whole process and is never deleted; each test builds a fresh
// form, server and client connection on top of it.
class AutomationTest : public CvTest::TTempEnvironment {
protected:
  static void SetUpTestSuite() {
    // Static because QApplication keeps references to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "shell_automation_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new Shell::TCvApplication(argc, argv);
    CvTest::TestPluginModuleManager();
  }

  // AutomationMode and NoSave are set before the form is built from the command line; the
  // auto-save and modified flags are cleared after it, so later closes neither save nor ask unless
  // a test sets them again.
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    Glstate::TGlobalState& state = *Utils::GlobalState;
    state.AutomationMode = true;
    state.NoSave = false;
    Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, TempDir() + "/none.bpl");
    gVerbs.clear();
    FForm = std::make_unique<Shell::TMainForm>(Shell::ParseCommandLine({"-AUTOMATION"}));
    FForm->FFirstShow = true;
    FForm->FModuleMgr = CvTest::TestPluginModuleManager();
    state.AutoSaveLayout = false;
    state.AutoSaveConfig = false;
    state.SetLayoutModified(false);
    state.SetConfigModified(false);
    // Start must report Serving, or the client calls below would find no service on the bus.
    FServer = std::make_unique<Shell::TAutomationServer>(QDBusConnection::sessionBus());
    ASSERT_EQ(FServer->Start(), Shell::TAutomationStart::Serving);
    // A separate, named connection, so each call goes through the bus daemon as a client's would,
    // instead of staying inside the server's connection.
    FClient = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "automation-test-client"));
    ASSERT_TRUE(FClient->isConnected());
  }

  // The dialog responder is cleared first so later tests do not inherit a script. A named
  // connection stays registered until disconnectFromBus. The running state lives in MenuManager,
  // outside the form, so it is reset by hand.
  void TearDown() override {
    Utils::SetDialogResponder({});
    FClient.reset();
    QDBusConnection::disconnectFromBus("automation-test-client");
    FServer.reset();
    FForm.reset();
    MenuManager->SetRunning(false);
  }

  // Calls `method` as a client and runs the event loop until the reply is in.
  QDBusMessage Call(const char* method, const QVariantList& args = {},
                    const char* interface = Shell::kAutomationInterface) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(Shell::kAutomationService, Shell::kAutomationPath, interface, method);
    message.setArguments(args);
    // The call is asynchronous because the server answers in this same thread, which needs the
    // event loop that RunUntil keeps running; a blocking wait would not run that loop.
    QDBusPendingCall pending = FClient->asyncCall(message);
    EXPECT_TRUE(CvTest::RunUntil([&pending] { return pending.isFinished(); })) << method << ": no reply";
    return pending.reply();
  }

  static std::string ErrorOf(const QDBusMessage& reply) {
    // Success is turned into a fixed text, so one string comparison checks both success and the
    // error name.
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName().toStdString() : std::string("(success)");
  }

  bool ActionEnabled(const char* name) const { return FForm->findChild<QAction*>(name)->isEnabled(); }

  // Only windows that contain a NoteEdit are listed, so TVerbWindow instances are left out.
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (TPluginWindow* window : FForm->PluginWindows())
      if (auto* edit = window->findChild<QLineEdit*>("NoteEdit")) notes.push_back(edit->text().toStdString());
    return notes;
  }

  // A saved project with one sink window noting `note`; the form is left without a project.
  std::string MakeProject(const std::string& name, const std::string& note) {
    // The scripted dialogs answer the save dialog with `file`; closing afterwards lets the next
    // MakeProject or OpenConfig start from a form with no project.
    CvTest::TScriptedDialogs dialogs;
    FForm->NewEmptyProject();
    TPluginWindow* window = ProjectManager->AddWindow(kSink);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) window->findChild<QLineEdit*>("NoteEdit")->setText(QString::fromStdString(note));
    const std::string file = TempDir() + "/" + name;
    dialogs.AnswerFile(Utils::mrOk, file);
    EXPECT_TRUE(FForm->SaveProjectFileAs());
    EXPECT_TRUE(FForm->CloseProject());
    return file;
  }

  std::unique_ptr<Shell::TMainForm> FForm;
  std::unique_ptr<Shell::TAutomationServer> FServer;
  std::unique_ptr<QDBusConnection> FClient;
};

TEST_F(AutomationTest, IntrospectionCarriesTheDispatchIdentifiersAndTheLibrary) {
  const QDBusMessage reply = Call("Introspect", {}, "org.freedesktop.DBus.Introspectable");
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  QXmlStreamReader xml(reply.arguments().value(0).toString());
  std::map<std::string, std::string> dispatchIds, interfaceNotes;
  std::map<std::string, std::string> argNames;
  // Only elements inside the automation interface are read; a new interface element resets the
  // current method.
  bool inOurs = false;
  std::string method;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto name = xml.name().toString().toStdString();
    const auto attr = [&xml](const char* a) { return xml.attributes().value(a).toString().toStdString(); };
    if (name == "interface") {
      inOurs = attr("name") == Shell::kAutomationInterface;
      method.clear();
    } else if (inOurs && name == "method") {
      method = attr("name");
    } else if (inOurs && name == "arg") {
      // Only the last arg of each method is kept, and methods without arguments get no entry.
      argNames[method] = attr("name") + ":" + attr("type");
    } else if (inOurs && name == "annotation") {
      (method.empty() ? interfaceNotes[attr("name")] : dispatchIds[method]) = attr("value");
    }
  }
  // Identifiers 4, 5 and 8 are absent, so the numbering has gaps and is not a count of methods.
  EXPECT_EQ(dispatchIds, (std::map<std::string, std::string>{{"NewConfig", "1"},
                                                             {"OpenConfig", "2"},
                                                             {"CloseConfig", "3"},
                                                             {"StartRunning", "6"},
                                                             {"StopRunning", "7"},
                                                             {"OpenTemplate", "9"}}));
  EXPECT_EQ(argNames, (std::map<std::string, std::string>{{"OpenConfig", "FileName:s"}, {"OpenTemplate", "Value:s"}}));
  EXPECT_EQ(interfaceNotes["se.trelso.Corvane.Library.Id"], Shell::kAutomationLibraryId);
  EXPECT_EQ(interfaceNotes["se.trelso.Corvane.Library.HelpString"], Shell::kAutomationLibraryHelp);
  EXPECT_EQ(interfaceNotes["se.trelso.Corvane.Interface.Id"], Shell::kAutomationInterfaceId);
  EXPECT_EQ(interfaceNotes["se.trelso.Corvane.Class.Id"], Shell::kAutomationClassId);
  EXPECT_EQ(interfaceNotes["se.trelso.Corvane.Class.HelpString"], Shell::kAutomationClassHelp);
}

// Stop sends verb 2 and Start sends verb 1 to each window in creation order. The second Start
// sends again, which gives a2 b2, then a1 b1 twice.
TEST_F(AutomationTest, RunCommandsSendTheirVerbsEveryTimeAndSwitchTheActions) {
  new TVerbWindow(FForm.get(), "a");
  new TVerbWindow(FForm.get(), "b");
  // Stop without a start still reaches every window and enables Start.
  EXPECT_EQ(ErrorOf(Call("StopRunning")), "(success)");
  EXPECT_TRUE(ActionEnabled("RunStartRunning"));
  EXPECT_FALSE(ActionEnabled("RunStopRunning"));
  EXPECT_EQ(ErrorOf(Call("StartRunning")), "(success)");
  EXPECT_EQ(ErrorOf(Call("StartRunning")), "(success)");
  EXPECT_FALSE(ActionEnabled("RunStartRunning"));
  EXPECT_TRUE(ActionEnabled("RunStopRunning"));
  EXPECT_TRUE(MenuManager->GetRunning());
  EXPECT_EQ(gVerbs, (std::vector<std::string>{"a2", "b2", "a1", "b1", "a1", "b1"}));
}

TEST_F(AutomationTest, ProjectCommandsActOnTheMainWindowWithTheirQuestions) {
  const std::string first = MakeProject("first.cvc", "one");
  const std::string second = MakeProject("second.cvc", "two");
  CvTest::TScriptedDialogs dialogs;

  EXPECT_EQ(ErrorOf(Call("OpenConfig", {QString::fromStdString(first)})), "(success)");
  EXPECT_EQ(FForm->FProjectFileName, first);
  EXPECT_EQ(Notes(), std::vector<std::string>{"one"});

  // Opening another project closes this one first: its windows do not stay behind.
  EXPECT_EQ(ErrorOf(Call("OpenConfig", {QString::fromStdString(second)})), "(success)");
  EXPECT_EQ(Notes(), std::vector<std::string>{"two"});

  // A changed project asks; Cancel keeps it open, and nothing else is opened.
  Utils::GlobalState->SetConfigModified(true);
  dialogs.Answer(Utils::mrCancel);
  EXPECT_EQ(ErrorOf(Call("OpenConfig", {QString::fromStdString(first)})), Shell::kAutomationErrorCancelled);
  EXPECT_EQ(FForm->FProjectFileName, second);
  // Cancel on a close still gives a success reply; only the project staying open shows the choice.
  dialogs.Answer(Utils::mrCancel);
  EXPECT_EQ(ErrorOf(Call("CloseConfig")), "(success)") << "closing reports what the user chose itself";
  EXPECT_TRUE(FForm->FProjectOpen);
  // No discards the changes and closes the project.
  dialogs.Answer(Utils::mrNo);
  EXPECT_EQ(ErrorOf(Call("CloseConfig")), "(success)");
  EXPECT_FALSE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->PluginWindows().empty());
  // Three questions: one from the cancelled open and one from each of the two closes.
  EXPECT_EQ(dialogs.Texts().size(), 3u) << "each question asked once";

  // A template becomes the new, untitled project.
  EXPECT_EQ(ErrorOf(Call("OpenTemplate", {QString(CV_TEMPLATE_FIXTURES "/Pair.cvt")})), "(success)");
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->FProjectFileName.empty());
  EXPECT_EQ(FForm->FTemplateFileName, CV_TEMPLATE_FIXTURES "/Pair.cvt");
  EXPECT_EQ(FForm->PluginWindows().size(), 2u);

  // File > New, here without the new-project dialog: an empty project.
  Utils::SetUserRegistryInteger("Desktop", "DisableOpenDlg", 1);
  EXPECT_EQ(ErrorOf(Call("NewConfig")), "(success)");
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->FTemplateFileName.empty());
  EXPECT_TRUE(FForm->PluginWindows().empty());
}

TEST_F(AutomationTest, FailuresReplyAsTheCommandReportsThem) {
  // A file that cannot be opened: the command shows its messages, and the call succeeds.
  {
    CvTest::TScriptedDialogs dialogs;
    // The missing file brings up two messages, and both are answered with OK.
    dialogs.Answer(Utils::mrOk).Answer(Utils::mrOk);
    EXPECT_EQ(ErrorOf(Call("OpenConfig", {QString::fromStdString(TempDir() + "/missing.cvc")})), "(success)");
    ASSERT_EQ(dialogs.Texts().size(), 2u);
    EXPECT_NE(dialogs.Texts()[1].find("Failed to open project"), std::string::npos);
  }
  // The same open, when showing its message raises: an error reply with the exception.
  Utils::SetDialogResponder([](const Utils::TDialogRequest&) -> Utils::TDialogResult {
    throw EInOutError("no display for the message");
  });
  const QDBusMessage raised = Call("OpenConfig", {QString::fromStdString(TempDir() + "/missing.cvc")});
  EXPECT_EQ(ErrorOf(raised), "se.trelso.Corvane.Error.EInOutError");
  EXPECT_EQ(raised.errorMessage().toStdString(), "no display for the message");
  Utils::SetDialogResponder({});

  // A window that raises on Start: an error reply, and the program goes on serving.
  new TVerbWindow(FForm.get(), "a", kVerbStartRun);
  const QDBusMessage start = Call("StartRunning");
  EXPECT_EQ(ErrorOf(start), "se.trelso.Corvane.Error.EConvertError");
  EXPECT_EQ(start.errorMessage().toStdString(), "the window cannot start");
  EXPECT_EQ(ErrorOf(Call("StopRunning")), "(success)");
  EXPECT_EQ(gVerbs, std::vector<std::string>{"a2"});

  // Bad arguments: the bus library's own errors; an empty name: ours. Nothing runs.
  const struct {
    const char* method;
    QVariantList args;
    const char* error;  // null: any of the library's errors
  } bad[] = {
      {"OpenConfig", {42}, nullptr},
      {"OpenConfig", {}, nullptr},
      {"StartRunning", {QString("x")}, nullptr},
      {"OpenTemplate", {QString("a"), QString("b")}, nullptr},
      {"OpenConfig", {QString()}, Shell::kAutomationErrorInvalidFileName},
      {"Frobnicate", {}, nullptr},
  };
  for (const auto& c : bad) {
    const std::string error = ErrorOf(Call(c.method, c.args));
    if (c.error != nullptr)
      EXPECT_EQ(error, c.error) << c.method;
    else
      EXPECT_EQ(error.rfind("org.freedesktop.DBus.Error.", 0), 0u) << c.method << ": " << error;
  }
  EXPECT_EQ(gVerbs, std::vector<std::string>{"a2"});
  EXPECT_FALSE(FForm->FProjectOpen);
}

TEST_F(AutomationTest, CallWhileADialogIsOpenIsRefusedAndNeverRunsInsideIt) {
  new TVerbWindow(FForm.get(), "a");
  FForm->NewEmptyProject();
  Utils::GlobalState->SetConfigModified(true);
  std::string nested;
  // The save question of CloseConfig stays open while a second call comes in.
  Utils::SetDialogResponder([&](const Utils::TDialogRequest&) -> Utils::TDialogResult {
    nested = ErrorOf(Call("StartRunning"));
    return {Utils::mrCancel};
  });
  // The outer close still succeeds; the Cancel it got keeps the project open.
  EXPECT_EQ(ErrorOf(Call("CloseConfig")), "(success)");
  EXPECT_EQ(nested, Shell::kAutomationErrorBusy);
  EXPECT_TRUE(gVerbs.empty()) << "the refused Start did not run";
  EXPECT_TRUE(FForm->FProjectOpen);
  // Once the dialog is closed, calls run again.
  EXPECT_EQ(ErrorOf(Call("StartRunning")), "(success)");
  EXPECT_EQ(gVerbs, std::vector<std::string>{"a1"});
}

TEST(AutomationFileName, TextsBecomeTheirUtf8BytesOrAreRefused) {
  std::string name;
  // The expected value is the UTF-8 encoding of the same text; a leading U+FEFF is kept as its
  // bytes, not stripped.
  ASSERT_TRUE(Shell::AutomationFileName(QString::fromUtf8("/tmp/Mätning €.cvc"), name));
  EXPECT_EQ(name, "/tmp/M\xC3\xA4tning \xE2\x82\xAC.cvc");
  EXPECT_FALSE(Shell::AutomationFileName(QString(QChar(0xD800)) + "x.cvc", name)) << "unpaired surrogate";
  ASSERT_TRUE(Shell::AutomationFileName(QString(QChar(0xFEFF)) + "x.cvc", name)) << "leading U+FEFF";
  EXPECT_EQ(name, "\xEF\xBB\xBFx.cvc");
  EXPECT_FALSE(Shell::AutomationFileName(QString("a") + QChar(0) + "b.cvc", name)) << "NUL";
  // The refusal travels as a bus string, which would end at the NUL.
  const auto refusal = Shell::CheckAutomationFileName(QString("a") + QChar(0) + "b.cvc", name);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->Message, "\"a\\0b.cvc\" cannot be used as a file name.");
  // A null error name falls back to the generic failure error.
  EXPECT_EQ(Shell::AutomationErrorName(nullptr), Shell::kAutomationErrorFailed);
}

}  // namespace
