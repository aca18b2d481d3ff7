// Window tests of project documents and the main window's commands, with the kernel's test
// plug-in registered through a module manager and every dialog scripted.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QCheckBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/kernel/Cvkernel.h"
#include "host/tree/Cv_tree.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/main_form.h"
#include "shell/module_manager.h"
#include "shell/project_files.h"
#include "shell/recent_documents.h"
#include "shell/splash_screen.h"
#include "shell/templates.h"
#include "tests/shell/test_plugin_manager.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

// The window class of the kernel's test plug-in; each of its windows has a "NoteEdit" line edit
// whose text is stored under the window's State/Note, as StoredNote reads it back.
constexpr const char* kSink = "TTestSinkWindow";

// The log shared by every TVerbWindow; SetUp clears it for each test, and the verb test clears it
// for each case.
std::vector<std::string> gVerbs;

// A plug-in window that records the verbs it receives, with its name.
class TVerbWindow : public TPluginWindow {
public:
  TVerbWindow(QWidget* owner, std::string name) : TPluginWindow(owner), FName(std::move(name)) {}
  // Logs the window's name followed by the verb, e.g. "a1" for window "a" and verb 1, so the log
  // shows the order of both windows and verbs.
  void ExecuteVerb(int verb) override { gVerbs.push_back(FName + std::to_string(verb)); }

private:
  std::string FName;
};

class ProjectsTest : public CvTest::TTempEnvironment {
protected:
  // Runs once: makes the application if there is none and creates the test plug-in module manager,
  // so the sink class exists for every test; NewForm hands the same manager call to each form.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "shell_projects_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new Shell::TCvApplication(argc, argv);
    CvTest::TestPluginModuleManager();
  }

  // The global state lives across tests in the same process, so every flag a test may change is
  // set back here before the form is built.
  void SetUp() override {
    Glstate::TGlobalState& state = *Utils::GlobalState;
    state.SetDebugMode(false);
    state.AutomationMode = false;
    state.NoSave = false;
    state.SetUseHexAsDefault(false);
    state.AutoSaveLayout = false;
    state.AutoSaveConfig = false;
    state.SetLayoutModified(false);
    state.SetConfigModified(false);
    // Points the splash setting at a package file that does not exist in the temporary folder.
    Utils::SetAppRegistryString(Shell::kSplashSection, Shell::kSplashValue, TempDir() + "/none.bpl");
    gVerbs.clear();
    FForm = NewForm();
    // The form restored the settings' defaults (AutoSaveConfig on); each test sets its own.
    state.AutoSaveLayout = false;
    state.AutoSaveConfig = false;
  }

  // The write and form-runner seams are cleared before the form is destroyed. The menu manager's
  // running flag is reset because the run-verb tests leave it set.
  void TearDown() override {
    Shell::SetWriteFaultInjector({});
    Utils::SetModalFormRunner({});
    FForm.reset();
    MenuManager->SetRunning(false);
  }

  // The arguments are parsed and applied to the global state before the form is constructed from
  // the same parsed line.
  static std::unique_ptr<Shell::TMainForm> NewForm(std::vector<std::string> args = {}) {
    const Shell::TCommandLine line = Shell::ParseCommandLine(args);
    Shell::ApplyCommandLine(line, *Utils::GlobalState);
    auto form = std::make_unique<Shell::TMainForm>(line);
    // The second start-up phase runs only where a test asks for it.
    form->FFirstShow = true;
    form->FModuleMgr = CvTest::TestPluginModuleManager();
    return form;
  }

  QAction* Action(const char* name) const {
    auto* action = FForm->findChild<QAction*>(name);
    // A missing name is a non-fatal failure, and null is returned.
    EXPECT_NE(action, nullptr) << name;
    return action;
  }

  // Creates the window through the global ProjectManager by class name and, when that succeeds,
  // types the note into its edit.
  TPluginWindow* AddSink(const std::string& note) {
    TPluginWindow* window = ProjectManager->AddWindow(kSink);
    EXPECT_NE(window, nullptr);
    if (window != nullptr) window->findChild<QLineEdit*>("NoteEdit")->setText(QString::fromStdString(note));
    return window;
  }

  // Notes in the order PluginWindows lists the windows; windows without a "NoteEdit" are skipped.
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (TPluginWindow* window : FForm->PluginWindows())
      if (auto* edit = window->findChild<QLineEdit*>("NoteEdit")) notes.push_back(edit->text().toStdString());
    return notes;
  }

  // A saved project with two sink windows; the form is left without a project.
  std::string MakeProject(const std::string& name, const std::string& note = "first") {
    // The scripted answers live only for this call, so they cannot answer a later test's dialogs.
    CvTest::TScriptedDialogs dialogs;
    FForm->NewEmptyProject();
    AddSink(note);
    AddSink("second");
    const std::string file = TempDir() + "/" + name;
    // Queued for the save dialog that SaveProjectFileAs shows for the untitled project.
    dialogs.AnswerFile(Utils::mrOk, file);
    EXPECT_TRUE(FForm->SaveProjectFileAs());
    EXPECT_TRUE(FForm->CloseProject());
    return file;
  }

  // Loads the file afresh, so the test sees what is on disk; "(none)" tells a missing note apart
  // from an empty one.
  static std::string StoredNote(const std::string& file, const std::string& window) {
    Cv_tree::TRegistryTree tree;
    Shell::TLoadFailure failure;
    EXPECT_TRUE(Shell::LoadTreeFile(tree, "/Root/Config", file, failure)) << failure.Text;
    return tree.ReadStringDef("/Root/Config/Windows/" + window + "/State/Note", "(none)");
  }

  // The recent-projects list, newest first, as the reopen test shows.
  static std::vector<std::string> History() {
    std::vector<std::string> list;
    Utils::ReadHistoryList(Shell::kProjectsMRU, list);
    return list;
  }

  std::string Title() const { return FForm->windowTitle().toStdString(); }

  std::unique_ptr<Shell::TMainForm> FForm;
};

TEST_F(ProjectsTest, SaveAsCloseAndOpenBringTheWindowsBack) {
  CvTest::TScriptedDialogs dialogs;
  FForm->NewEmptyProject();
  // With no file name and no template, the caption ends in " -  []".
  EXPECT_EQ(Title(), "Corvane for Windows -  []");
  EXPECT_TRUE(Action("FileSaveAsAction")->isEnabled());
  EXPECT_TRUE(Action("FileCloseAction")->isEnabled());
  AddSink("alpha");
  AddSink("beta");
  Utils::GlobalState->SetUseHexAsDefault(true);
  const std::string file = TempDir() + "/rig.cvc";
  dialogs.AnswerFile(Utils::mrOk, file);
  Action("FileSaveAction")->trigger();

  ASSERT_EQ(dialogs.Requests().size(), 1u);
  const Utils::TDialogRequest& request = dialogs.Requests()[0];
  EXPECT_EQ(request.Kind, Utils::TDialogKind::SaveFile);
  EXPECT_EQ(request.Filter, Shell::kSaveFilter);
  EXPECT_EQ(request.DefaultExt, "cvc");
  // An untitled project proposes "project1.cvc" in the save dialog.
  EXPECT_EQ(request.FileName, "project1.cvc");
  EXPECT_EQ(Title(), "Corvane for Windows - rig.cvc []");
  // The folder of the saved file is remembered as LastSaveDir.
  EXPECT_EQ(Utils::GetUserRegistryString("", "LastSaveDir", ""), TempDir());
  EXPECT_EQ(History(), std::vector<std::string>{file});
  EXPECT_NE(CvTest::ReadFileBytes(Shell::RecentDocumentsPath()).find("file://" + file), std::string::npos);
  EXPECT_FALSE(Utils::GlobalState->GetConfigModified());

  Cv_tree::TRegistryTree stored;
  Shell::TLoadFailure failure;
  ASSERT_TRUE(Shell::LoadTreeFile(stored, "/Root/Config", file, failure));
  EXPECT_TRUE(stored.KeyExists("/Root/Config/CorvaneProj/Desktop"));
  EXPECT_EQ(stored.ReadIntegerDef("/Root/Config/Global/UseHex", -1), 1);
  EXPECT_FALSE(stored.KeyExists("/Root/Config/CorvaneTemplate"));
  EXPECT_EQ(stored.GetKeyNames("/Root/Config/Windows").size(), 2u);

  Action("FileCloseAction")->trigger();
  EXPECT_TRUE(FForm->PluginWindows().empty());
  EXPECT_FALSE(FForm->FProjectOpen);
  EXPECT_EQ(Title(), "Corvane for Windows");
  EXPECT_FALSE(Action("FileSaveAsAction")->isEnabled());
  EXPECT_FALSE(Action("FileCloseAction")->isEnabled());

  // Hex is turned off and running is started before the open, so the checks below show that hex
  // comes back from the file and that opening a project stops the running state.
  Utils::GlobalState->SetUseHexAsDefault(false);
  FForm->RunVerb(kVerbStartRun);
  EXPECT_TRUE(FForm->OpenProject(file, false));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(Utils::GlobalState->GetUseHexAsDefault());
  EXPECT_TRUE(Action("RunStartRunning")->isEnabled());
  EXPECT_FALSE(Action("RunStopRunning")->isEnabled());
  EXPECT_EQ(Title(), "Corvane for Windows - rig.cvc []");
  // The save dialog is still the only request: neither closing an unmodified project nor opening
  // one asks anything.
  EXPECT_EQ(dialogs.Requests().size(), 1u) << "nothing to ask when opening and closing";
}

// A .cvt opened as a project takes the same name with .cvc, stays out of the recent list, and
// loses its template description from the tree.
TEST_F(ProjectsTest, TemplateFileOpensAsUnlistedProjectSavedThroughTheDialog) {
  Cv_tree::TRegistryTree tmpl;
  tmpl.WriteString("/Root/Config/CorvaneTemplate/LongName", "A bench rig");
  tmpl.WriteString("/Root/Config/CorvaneTemplate/ShortName", "Rig");
  tmpl.WriteString("/Root/Config/CorvaneTemplate/Icon", "RIG");
  tmpl.WriteInteger("/Root/Config/Global/UseHex", 1);
  const std::string file = TempDir() + "/x.cvt";
  tmpl.SaveKey("/Root/Config", file);

  CvTest::TScriptedDialogs dialogs;
  ASSERT_TRUE(FForm->OpenProject(file, false));
  EXPECT_EQ(FForm->FProjectFileName, TempDir() + "/x.cvc");
  EXPECT_TRUE(History().empty());
  EXPECT_FALSE(FForm->ProjectTree->KeyExists("/Root/Config/CorvaneTemplate"));
  EXPECT_EQ(Title(), "Corvane for Windows - x.cvc []");

  dialogs.AnswerFile(Utils::mrCancel);
  // The first save goes through the dialog, proposing the .cvc name; a cancelled dialog returns
  // false, and the template file is not touched.
  EXPECT_FALSE(FForm->SaveProjectFile());
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Kind, Utils::TDialogKind::SaveFile);
  EXPECT_EQ(dialogs.Requests()[0].FileName, TempDir() + "/x.cvc");
  EXPECT_EQ(CvTest::ReadFileBytes(file).find("LongName") != std::string::npos, true) << "the template is untouched";

  dialogs.AnswerFile(Utils::mrOk, TempDir() + "/x.cvc");
  EXPECT_TRUE(FForm->SaveProjectFile());
  EXPECT_EQ(History(), std::vector<std::string>{TempDir() + "/x.cvc"});
  // Saved once under its own name, the project is saved in place from now on.
  Utils::GlobalState->SetConfigModified(true);
  EXPECT_TRUE(FForm->SaveProjectFile());
  // The count is still 2: after one save under its own name, the second save went in place without
  // a dialog.
  EXPECT_EQ(dialogs.Requests().size(), 2u);
}

TEST_F(ProjectsTest, TemplateFileOpenedDirectlyKeepsItsDescriptionWhenSavedAsTemplate) {
  Cv_tree::TRegistryTree tmpl;
  tmpl.WriteString("/Root/Config/CorvaneTemplate/LongName", "A bench rig");
  tmpl.WriteString("/Root/Config/CorvaneTemplate/ShortName", "Rig");
  tmpl.WriteString("/Root/Config/CorvaneTemplate/Icon", "BOARD");
  tmpl.WriteString("/Root/Config/Windows/Window1/Class", kSink);
  const std::string file = TempDir() + "/rig.cvt";
  // SaveKey writes the subtree below /Root/Config to the file, in the same form LoadTreeFile
  // reads.
  tmpl.SaveKey("/Root/Config", file);

  CvTest::TScriptedDialogs dialogs;
  ASSERT_TRUE(FForm->OpenProject(file, false));
  const std::string copy = TempDir() + "/rig2.cvt";
  dialogs.AnswerFile(Utils::mrOk, copy);
  // Saving a project opened from a template as a template again must carry over the description it
  // was opened with.
  ASSERT_TRUE(FForm->SaveAsTemplate());
  Cv_tree::TRegistryTree stored;
  Shell::TLoadFailure failure;
  ASSERT_TRUE(Shell::LoadTreeFile(stored, "/Root/Config", copy, failure)) << failure.Text;
  EXPECT_EQ(stored.ReadStringDef("/Root/Config/CorvaneTemplate/LongName", ""), "A bench rig");
  EXPECT_EQ(stored.ReadStringDef("/Root/Config/CorvaneTemplate/ShortName", ""), "Rig");
  EXPECT_EQ(stored.ReadStringDef("/Root/Config/CorvaneTemplate/Icon", ""), "BOARD");
  EXPECT_EQ(stored.GetKeyNames("/Root/Config/Windows").size(), 1u);

  // A project opened after it carries no description of its own.
  EXPECT_TRUE(FForm->CloseProject());
  // MakeProject leaves no project open, so the project opened next is a plain one, and the
  // template fields must be empty for it.
  const std::string project = MakeProject("plain.cvc");
  ASSERT_TRUE(FForm->OpenProject(project, false));
  EXPECT_TRUE(FForm->FTemplateLongName.empty());
  EXPECT_TRUE(FForm->FTemplateIcon.empty());
}

TEST_F(ProjectsTest, SaveAsTemplateWritesTheDescriptionWithTheTemplateFilter) {
  CvTest::TScriptedDialogs dialogs;
  FForm->NewEmptyProject();
  // The description is set on the form directly; SaveAsTemplate writes it under CorvaneTemplate in
  // the file.
  FForm->FTemplateLongName = "Long";
  FForm->FTemplateShortName = "Short";
  FForm->FTemplateIcon = "ICON1";
  const std::string file = TempDir() + "/t.cvt";
  dialogs.AnswerFile(Utils::mrOk, file);
  ASSERT_TRUE(FForm->SaveAsTemplate());
  EXPECT_EQ(dialogs.Requests()[0].Filter, Shell::kTemplateSaveFilter);
  EXPECT_EQ(dialogs.Requests()[0].DefaultExt, "cvt");
  EXPECT_TRUE(History().empty()) << "templates stay out of the recent list";
  Cv_tree::TRegistryTree stored;
  Shell::TLoadFailure failure;
  ASSERT_TRUE(Shell::LoadTreeFile(stored, "/Root/Config", file, failure));
  EXPECT_EQ(stored.ReadStringDef("/Root/Config/CorvaneTemplate/LongName", ""), "Long");
  EXPECT_EQ(stored.ReadStringDef("/Root/Config/CorvaneTemplate/ShortName", ""), "Short");
  EXPECT_EQ(stored.ReadStringDef("/Root/Config/CorvaneTemplate/Icon", ""), "ICON1");

  // Saved again in place, the template keeps its description.
  Utils::GlobalState->SetConfigModified(true);
  ASSERT_TRUE(FForm->SaveProjectFile());
  // Still one request: a file saved as a template can be saved again in place, without a dialog,
  // and keeps its description.
  EXPECT_EQ(dialogs.Requests().size(), 1u);
  Cv_tree::TRegistryTree again;
  ASSERT_TRUE(Shell::LoadTreeFile(again, "/Root/Config", file, failure));
  EXPECT_EQ(again.ReadStringDef("/Root/Config/CorvaneTemplate/LongName", ""), "Long");
}

// Opened read-only or made read-only with mode 0444, a project is saved through the dialog, and a
// cancelled dialog leaves it modified; a writable project is saved in place.
TEST_F(ProjectsTest, ReadOnlyProjectsAreSavedThroughTheDialog) {
  const struct {
    const char* name;
    bool openReadOnly, fileReadOnly, throughDialog;
  } cases[] = {
      {"opened read-only", true, false, true},
      {"file read-only", false, true, true},
      {"writable", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = MakeProject(std::string(c.name) + ".cvc");
    if (c.fileReadOnly) {
      ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    }
    CvTest::TScriptedDialogs dialogs;
    ASSERT_TRUE(FForm->OpenProject(file, c.openReadOnly));
    Utils::GlobalState->SetConfigModified(true);
    if (c.throughDialog) dialogs.AnswerFile(Utils::mrCancel);
    EXPECT_EQ(FForm->SaveProjectFile(), !c.throughDialog);
    EXPECT_EQ(dialogs.Requests().size(), c.throughDialog ? 1u : 0u);
    EXPECT_EQ(Utils::GlobalState->GetConfigModified(), c.throughDialog);
    // The cancelled save left the project modified, so closing asks again; No closes it without
    // saving.
    if (c.throughDialog) dialogs.Answer(Utils::mrNo);
    EXPECT_TRUE(FForm->CloseProject());
  }
}

// Both parts modified with both autosaves on is the AutoSave case of DecideClose. The file is
// written without a question, and auto.BAK keeps the previous note.
TEST_F(ProjectsTest, AutosaveOnCloseSavesWithoutAQuestion) {
  const std::string file = MakeProject("auto.cvc");
  CvTest::TScriptedDialogs dialogs;
  ASSERT_TRUE(FForm->OpenProject(file, false));
  FForm->PluginWindows()[0]->findChild<QLineEdit*>("NoteEdit")->setText("changed");
  Utils::GlobalState->AutoSaveLayout = true;
  Utils::GlobalState->AutoSaveConfig = true;
  Utils::GlobalState->SetLayoutModified(true);
  Utils::GlobalState->SetConfigModified(true);
  EXPECT_TRUE(FForm->CloseProject());
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_EQ(StoredNote(file, "Window1"), "changed");
  EXPECT_EQ(StoredNote(TempDir() + "/auto.BAK", "Window1"), "first");
  EXPECT_FALSE(Utils::GlobalState->GetConfigModified());
}

// Cancel keeps the project open and unsaved; No closes it without saving; Yes saves and then
// closes. The note on disk shows which of these happened.
TEST_F(ProjectsTest, CloseQuestionAnswers) {
  const struct {
    const char* name;
    int answer;
    bool closes;
    std::string noteOnDisk;
  } cases[] = {
      {"Cancel", Utils::mrCancel, false, "first"},
      {"No", Utils::mrNo, true, "first"},
      {"Yes", Utils::mrYes, true, "changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = MakeProject(std::string(c.name) + ".cvc");
    CvTest::TScriptedDialogs dialogs;
    ASSERT_TRUE(FForm->OpenProject(file, false));
    FForm->PluginWindows()[0]->findChild<QLineEdit*>("NoteEdit")->setText("changed");
    Utils::GlobalState->SetConfigModified(true);
    dialogs.Answer(c.answer);
    EXPECT_EQ(FForm->CloseProject(), c.closes);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    const Utils::TDialogRequest& question = dialogs.Requests()[0];
    EXPECT_EQ(question.Text, "Save changes to " + std::string(c.name) + ".cvc?");
    EXPECT_EQ(question.Type, Utils::mtConfirmation);
    EXPECT_EQ(question.Buttons, (Utils::TMsgDlgButtons{Utils::mbYes, Utils::mbNo, Utils::mbCancel, Utils::mbHelp}));
    EXPECT_EQ(question.HelpContext, 100080);
    EXPECT_EQ(FForm->FProjectOpen, !c.closes);
    EXPECT_EQ(FForm->PluginWindows().empty(), c.closes);
    EXPECT_EQ(StoredNote(file, "Window1"), c.noteOnDisk);
    // A refused close leaves the project open, so it is closed here with No before the next case.
    if (!c.closes) {
      dialogs.Answer(Utils::mrNo);
      EXPECT_TRUE(FForm->CloseProject());
    }
  }
}

TEST_F(ProjectsTest, UntitledProjectAsksAndCancelledNameRefusesClosing) {
  CvTest::TScriptedDialogs dialogs;
  FForm->NewEmptyProject();
  AddSink("x");
  EXPECT_TRUE(Utils::GlobalState->GetConfigModified()) << "adding a window modifies the project";
  // Answer returns the script, so answers chain in the order the dialogs come: Yes to the
  // question, then Cancel in the file dialog, which refuses the close.
  dialogs.Answer(Utils::mrYes).AnswerFile(Utils::mrCancel);
  EXPECT_FALSE(FForm->CloseProject());
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Save changes to project (untitled)?"});
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_EQ(FForm->PluginWindows().size(), 1u);
  // NoSave never asks.
  Utils::GlobalState->NoSave = true;
  EXPECT_TRUE(FForm->CloseProject());
  // Two requests from before: NoSave closed without adding any.
  EXPECT_EQ(dialogs.Requests().size(), 2u);
}

// An EROFS injected at each step shows an error message, answered OK. The file name, title,
// modified flags and file contents must all stay as they were.
TEST_F(ProjectsTest, FailedSaveKeepsProjectNameAndModifiedFlags) {
  const struct {
    const char* name;
    Shell::TWriteStep step;
    const char* messageStart;
  } cases[] = {
      {"backup", Shell::TWriteStep::Backup, "Error creating backup file"},
      {"rename", Shell::TWriteStep::Rename, "Error renaming file"},
      {"write", Shell::TWriteStep::Write, "Error writing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = MakeProject(std::string(c.name) + ".cvc");
    const std::string before = CvTest::ReadFileBytes(file);
    CvTest::TScriptedDialogs dialogs;
    ASSERT_TRUE(FForm->OpenProject(file, false));
    FForm->PluginWindows()[0]->findChild<QLineEdit*>("NoteEdit")->setText("changed");
    Utils::GlobalState->SetConfigModified(true);
    Utils::GlobalState->SetLayoutModified(true);
    // The injector stays active through the Save As and the autosave close below; it is removed
    // only before the final close.
    Shell::SetWriteFaultInjector([&c](Shell::TWriteStep step) { return step == c.step ? EROFS : 0; });
    dialogs.Answer(Utils::mrOk);
    EXPECT_FALSE(FForm->SaveProjectFile());
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    const std::string message = dialogs.Texts()[0];
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_NE(message.find(std::strerror(EROFS)), std::string::npos) << message;
    EXPECT_EQ(dialogs.Requests()[0].Type, Utils::mtError);
    EXPECT_TRUE(Utils::GlobalState->GetConfigModified());
    EXPECT_TRUE(Utils::GlobalState->GetLayoutModified());
    EXPECT_EQ(FForm->FProjectFileName, file);
    EXPECT_EQ(Title(), "Corvane for Windows - " + std::string(c.name) + ".cvc []");
    EXPECT_EQ(CvTest::ReadFileBytes(file), before);

    // Save As to another name that fails keeps the old name and folder.
    dialogs.AnswerFile(Utils::mrOk, TempDir() + "/elsewhere.cvc").Answer(Utils::mrOk);
    EXPECT_FALSE(FForm->SaveProjectFileAs());
    EXPECT_EQ(FForm->FProjectFileName, file);
    // Closing with autosave, whose save fails, refuses.
    Utils::GlobalState->AutoSaveConfig = Utils::GlobalState->AutoSaveLayout = true;
    dialogs.Answer(Utils::mrOk);
    EXPECT_FALSE(FForm->CloseProject());
    EXPECT_TRUE(FForm->FProjectOpen);
    Shell::SetWriteFaultInjector({});
    Utils::GlobalState->AutoSaveConfig = Utils::GlobalState->AutoSaveLayout = false;
    // With the injector and autosave off, closing asks; No leaves the file exactly as it was
    // before the test.
    dialogs.Answer(Utils::mrNo);
    EXPECT_TRUE(FForm->CloseProject());
    EXPECT_EQ(CvTest::ReadFileBytes(file), before);
  }
}

// A failed open shows two messages in order, the load failure and then "Failed to open project",
// leaves no project open, and adds nothing to the recent list.
TEST_F(ProjectsTest, OpenFailureShowsTheLoadMessageThenFailedToOpen) {
  const std::string text = TempDir() + "/text.cvc";
  CvTest::WriteFileBytes(text, "no project here");
  const struct {
    const char* name;
    std::string file, first;
    int32_t help;
  } cases[] = {
      {"not JSON", text, "I don't understand the contents of \"" + text + "\"", 100040},
      {"a directory", TempDir(), "Can't open file \"" + TempDir() + "\".", 100070},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CvTest::TScriptedDialogs dialogs;
    dialogs.Answer(Utils::mrOk).Answer(Utils::mrOk);
    EXPECT_FALSE(FForm->OpenProject(c.file, false));
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_EQ(dialogs.Requests()[0].Text, c.first);
    EXPECT_EQ(dialogs.Requests()[0].HelpContext, c.help);
    EXPECT_EQ(dialogs.Requests()[0].Buttons, (Utils::TMsgDlgButtons{Utils::mbOK, Utils::mbHelp}));
    EXPECT_EQ(dialogs.Requests()[1].Text, "Failed to open project \"" + c.file + "\".");
    EXPECT_EQ(dialogs.Requests()[1].HelpContext, 100090);
    EXPECT_FALSE(FForm->FProjectOpen);
    EXPECT_EQ(Title(), "Corvane for Windows");
    EXPECT_TRUE(History().empty());
  }
}

// The menu has five fixed items, ReopenItem0 to ReopenItem4, refilled from the recent list on
// aboutToShow. After six entries the oldest, /p/a.cvc, is no longer shown.
TEST_F(ProjectsTest, ReopenListOrderVisibilityAndChoice) {
  auto* menu = FForm->findChild<QMenu*>("ReopenMenu");
  ASSERT_NE(menu, nullptr);
  // Visible items give their text and hidden ones give "-", so unused slots show in the result.
  const auto items = [this] {
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
      auto* item = FForm->findChild<QAction*>(QString("ReopenItem%1").arg(i));
      shown.push_back(item->isVisible() ? item->text().toStdString() : "-");
    }
    return shown;
  };
  const std::string project = MakeProject("b.cvc", "from b");
  Utils::AddToHistoryList(Shell::kProjectsMRU, "/p/a.cvc");
  Utils::AddToHistoryList(Shell::kProjectsMRU, project);
  Utils::AddToHistoryList(Shell::kProjectsMRU, "/p/c.cvc");
  emit menu->aboutToShow();
  EXPECT_EQ(items(), (std::vector<std::string>{"&0 /p/c.cvc", "&1 " + project, "&2 /p/a.cvc", "-", "-"}));
  for (const char* more : {"/p/d.cvc", "/p/e.cvc", "/p/f.cvc"}) Utils::AddToHistoryList(Shell::kProjectsMRU, more);
  emit menu->aboutToShow();
  EXPECT_EQ(items(), (std::vector<std::string>{"&0 /p/f.cvc", "&1 /p/e.cvc", "&2 /p/d.cvc", "&3 /p/c.cvc",
                                               "&4 " + project}));
  CvTest::TScriptedDialogs dialogs;
  // Choosing the fifth item opens that project for writing and moves it to the front of the recent
  // list.
  FForm->findChild<QAction*>("ReopenItem4")->trigger();
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_EQ(FForm->FProjectFileName, project);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"from b", "second"}));
  EXPECT_EQ(History().front(), project);
  EXPECT_FALSE(FForm->FReadOnly);
}

// RunVerb passes each verb to every plug-in window, "a" before "b". In the table, 1 sets the
// running state and 2 clears it, while any other verb is passed on without changing it; the
// actions' enabled states follow that flag.
TEST_F(ProjectsTest, RunVerbsActionsAndRunningFlag) {
  const struct {
    const char* name;
    std::vector<int> verbs;
    std::vector<std::string> log;
    bool startEnabled, stopEnabled, running;
  } cases[] = {
      {"start twice", {1, 1}, {"a1", "b1", "a1", "b1"}, false, true, true},
      {"stop without start", {2}, {"a2", "b2"}, true, false, false},
      {"start then stop", {1, 2}, {"a1", "b1", "a2", "b2"}, true, false, false},
      {"another verb changes nothing", {1, 4}, {"a1", "b1", "a4", "b4"}, false, true, true},
      {"verb 4 alone", {4}, {"a4", "b4"}, true, false, false},
  };
  // Parented to the form, the windows are deleted with it when TearDown resets FForm.
  new TVerbWindow(FForm.get(), "a");
  new TVerbWindow(FForm.get(), "b");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the stopped state; the log entries of that stop verb are cleared right
    // after.
    FForm->RunVerb(kVerbStopRun);
    gVerbs.clear();
    for (int verb : c.verbs) FForm->RunVerb(verb);
    EXPECT_EQ(gVerbs, c.log);
    EXPECT_EQ(Action("RunStartRunning")->isEnabled(), c.startEnabled);
    EXPECT_EQ(Action("RunStopRunning")->isEnabled(), c.stopEnabled);
    EXPECT_EQ(MenuManager->GetRunning(), c.running);
  }
  // The actions run the same.
  FForm->RunVerb(kVerbStopRun);
  gVerbs.clear();
  Action("RunStartRunning")->trigger();
  Action("RunStopRunning")->trigger();
  EXPECT_EQ(gVerbs, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

// With no set-up form class registered, the action does nothing: the runner is never called, no
// dialog is asked for, and no top-level widget is left behind.
TEST_F(ProjectsTest, MeasurementSetupWithoutSetupFormDoesNothing) {
  CvTest::TScriptedDialogs dialogs;
  int forms = 0;
  Utils::SetModalFormRunner([&forms](QDialog&) {
    ++forms;
    return static_cast<int>(QDialog::Rejected);
  });
  const auto before = QApplication::topLevelWidgets().size();
  Action("DebugMeasurementSetupItem")->trigger();
  EXPECT_EQ(forms, 0);
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

// A set-up form that releases itself when closed, as a form may: the program shows it through
// the modal-form seam and releases it once, not a second time after its modal loop.
TEST_F(ProjectsTest, MeasurementSetupReleasesASelfReleasingFormOnce) {
  // made, gone and shown count the factory calls, the form deletions and the runner calls; each
  // must be exactly 1.
  int made = 0, gone = 0, shown = 0;
  Utils::SetModalFormRunner([&shown](QDialog& form) {
    ++shown;
    return form.exec();
  });
  ASSERT_TRUE(RegisterFormClass("TSetupForm", [&made, &gone](QWidget* owner) -> QWidget* {
    auto* form = new QDialog(owner);
    // WA_DeleteOnClose makes Qt delete the form when it closes, so a second release by the program
    // would show up in the counters.
    form->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(form, &QObject::destroyed, [&gone] { ++gone; });
    // Closed as soon as its modal loop runs.
    QTimer::singleShot(0, form, &QDialog::reject);
    ++made;
    return form;
  }));
  // Removes the registration at the end of the scope, even when a later assertion returns early.
  struct TUnregister {
    ~TUnregister() { UnregisterFormClass("TSetupForm"); }
  } unregister;
  const auto before = QApplication::topLevelWidgets().size();
  Action("DebugMeasurementSetupItem")->trigger();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST_F(ProjectsTest, MemStatShowsTheCounterLines) {
  std::vector<std::string> lines;
  // The runner reads the "Lines" list out of the dialog before accepting, because the dialog is
  // gone once the action returns.
  Utils::SetModalFormRunner([&lines](QDialog& dialog) {
    if (auto* list = dialog.findChild<QListWidget*>("Lines"))
      for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return static_cast<int>(QDialog::Accepted);
  });
  Action("DebugMemStatItem")->trigger();
  ASSERT_GE(lines.size(), 2u);
  // The counters are live values, so only the shape is checked: a whole block count, and a size
  // with three decimals in a field of at least four characters.
  EXPECT_TRUE(QRegularExpression("^AllocMemCount = \\d+ blocks$").match(QString::fromStdString(lines[0])).hasMatch())
      << lines[0];
  EXPECT_TRUE(QRegularExpression("^AllocMemSize = [ \\d]{4,}\\.\\d{3} KB$").match(QString::fromStdString(lines[1])).hasMatch())
      << lines[1];
}

// A window whose class is not loaded gets one message, answered OK; its keys must still be in the
// file after a save.
TEST_F(ProjectsTest, ProjectNamingAMissingPluginKeepsItsKeys) {
  Cv_tree::TRegistryTree tree;
  tree.WriteString("/Root/Config/Windows/Window7/Class", "TNotLoadedWindow");
  tree.WriteString("/Root/Config/Windows/Window7/Plugin", "{11111111-2222-3333-4444-555555555555}");
  tree.WriteString("/Root/Config/Windows/Window7/State/Note", "keep me");
  tree.CreateKey("/Root/Config/Wiring");
  const std::string file = TempDir() + "/missing.cvc";
  tree.SaveKey("/Root/Config", file);

  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrOk);
  ASSERT_TRUE(FForm->OpenProject(file, false));
  ASSERT_EQ(dialogs.Texts().size(), 1u);
  EXPECT_NE(dialogs.Texts()[0].find("Window class \"TNotLoadedWindow\" is not available"), std::string::npos);
  // Adding a window marks the project modified, so the save that follows really writes, in place.
  AddSink("new one");
  EXPECT_TRUE(FForm->SaveProjectFile());
  EXPECT_EQ(StoredNote(file, "Window7"), "keep me");
}

TEST_F(ProjectsTest, FileNewWithoutTheDialogMakesAnEmptyProject) {
  // DisableOpenDlg set for the user makes File New build an empty project directly, without the
  // new-project dialog.
  Utils::SetUserRegistryInteger("Desktop", "DisableOpenDlg", 1);
  CvTest::TScriptedDialogs dialogs;
  Action("FileNewAction")->trigger();
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->FProjectFileName.empty());
  EXPECT_EQ(Title(), "Corvane for Windows -  []");
  EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(ProjectsTest, StartupOpensTheCommandLineProject) {
  const std::string file = MakeProject("cmd.cvc", "from the command line");
  // The welcome, usage and tips settings are turned off so that CompleteStartup shows no forms of
  // its own.
  for (const char* value : {"ShowWelcome", "ShowUsageWarning", "ShowTipsAtStartup"})
    Utils::SetUserRegistryInteger("", value, 0);
  FForm.reset();
  // A relative name is opened from the current folder and kept as a full name.
  const std::string cwd = Utils::GetCurrentDir();
  ASSERT_EQ(::chdir(TempDir().c_str()), 0);
  FForm = NewForm({"cmd.cvc"});
  CvTest::TScriptedDialogs dialogs;
  const Shell::TCompleteStartupResult result = FForm->CompleteStartup();
  // The folder is restored right after start-up, before any expectation can fail.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_EQ(result, Shell::TCompleteStartupResult::Continue);
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_EQ(FForm->FProjectFileName, file);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"from the command line", "second"}));
  EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(ProjectsTest, ViewMenuProjectManagerToggles) {
  // Debug mode is switched on before the View menu is used; aboutToShow sets the item's check to
  // the project manager's visibility, and triggering the item toggles it.
  Utils::GlobalState->SetDebugMode(true);
  auto* view = FForm->findChild<QMenu*>("ViewMenu");
  QAction* item = Action("ViewProjectManagerItem");
  ASSERT_NE(ProjectManager, nullptr);
  ProjectManager->hide();
  emit view->aboutToShow();
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  EXPECT_TRUE(ProjectManager->isVisible());
  emit view->aboutToShow();
  EXPECT_TRUE(item->isChecked());
  item->trigger();
  EXPECT_FALSE(ProjectManager->isVisible());
}

TEST_F(ProjectsTest, OpenDialogStartsAtTheLastProjectAndPassesReadOnly) {
  const std::string file = MakeProject("dlg.cvc");
  CvTest::TScriptedDialogs dialogs;
  // The third argument ticks the read-only box, so the project opens read-only and cannot be saved
  // in place.
  dialogs.AnswerFile(Utils::mrOk, file, true);
  Action("FileOpenAction")->trigger();
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  const Utils::TDialogRequest& request = dialogs.Requests()[0];
  EXPECT_EQ(request.Kind, Utils::TDialogKind::OpenFile);
  EXPECT_EQ(request.Filter, Shell::kOpenFilter);
  EXPECT_EQ(request.DefaultExt, "cvc");
  EXPECT_EQ(request.FileName, file) << "the newest recent project";
  EXPECT_TRUE(request.ShowReadOnly);
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->FReadOnly);
  EXPECT_FALSE(FForm->CanSaveProjectInPlace());
}

// Applying a template leaves the project untitled, copies the template's description into the
// form, and takes on its NoSave, which also ends when the project closes.
TEST_F(ProjectsTest, ApplyTemplateKeepsTheProjectUntitledAndNoSaveEndsWithIt) {
  Cv_tree::TRegistryTree tmpl;
  tmpl.WriteString("/Root/Config/CorvaneTemplate/LongName", "Long text");
  tmpl.WriteString("/Root/Config/CorvaneTemplate/ShortName", "Short");
  tmpl.WriteString("/Root/Config/CorvaneTemplate/Icon", "ICON2");
  tmpl.WriteInteger("/Root/Config/CorvaneTemplate/NoSave", 1);
  tmpl.WriteString("/Root/Config/Windows/Window1/Class", kSink);
  tmpl.WriteString("/Root/Config/Windows/Window1/State/Note", "from the template");
  const std::string file = TempDir() + "/base.cvt";
  tmpl.SaveKey("/Root/Config", file);

  CvTest::TScriptedDialogs dialogs;
  FForm->ApplyTemplate(file);
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->FProjectFileName.empty());
  EXPECT_EQ(FForm->FTemplateLongName, "Long text");
  EXPECT_EQ(FForm->FTemplateShortName, "Short");
  EXPECT_EQ(FForm->FTemplateIcon, "ICON2");
  EXPECT_TRUE(Utils::GlobalState->NoSave);
  EXPECT_EQ(Notes(), std::vector<std::string>{"from the template"});
  EXPECT_EQ(Title(), "Corvane for Windows -  [base.cvt]");
  Utils::GlobalState->SetConfigModified(true);
  EXPECT_TRUE(FForm->CloseProject()) << "a NoSave template is never offered for saving";
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_FALSE(Utils::GlobalState->NoSave) << "NoSave of the template ends with its project";

  // A project based on the template: the template comes first, the project's values win.
  Cv_tree::TRegistryTree project;
  // A project that names a template: the template is loaded first and the project's own values
  // override it, so its note wins.
  project.WriteString("/Root/Config/Template", file);
  project.WriteString("/Root/Config/Windows/Window1/Class", kSink);
  project.WriteString("/Root/Config/Windows/Window1/State/Note", "from the project");
  const std::string projectFile = TempDir() + "/based.cvc";
  project.SaveKey("/Root/Config", projectFile);
  ASSERT_TRUE(FForm->OpenProject(projectFile, false));
  EXPECT_EQ(Notes(), std::vector<std::string>{"from the project"});
  EXPECT_EQ(FForm->FProjectFileName, projectFile);
  EXPECT_FALSE(FForm->ProjectTree->KeyExists("/Root/Config/CorvaneTemplate"));
}

// ---- The new-project flow with the real dialogs ---------------------------------------------

// Drives the real forms shown through the modal seam: the new-project dialog takes the radio
// button `choice` (none: Cancel), the template selection the item captioned `templateCaption`
// (none: Cancel). Records the objectName of every form shown, in order.
struct TFormScript {
  // The objectName of the radio button to pick in the new-project dialog; null rejects the dialog.
  const char* Choice = nullptr;
  const char* TemplateCaption = nullptr;
  std::vector<std::string> Shown;
  std::vector<std::string> NewProjectCaptions;

  // Rejects when the choice is missing, disabled or not found, or when the caption does not match
  // exactly one item. Otherwise it accepts, so the returned result is Accepted.
  int Run(QDialog& form) {
    Shown.push_back(form.objectName().toStdString());
    if (form.objectName() == "TNewProjectDlg") {
      NewProjectCaptions.push_back(form.windowTitle().toStdString());
      if (Choice == nullptr) return QDialog::Rejected;
      auto* radio = form.findChild<QRadioButton*>(Choice);
      EXPECT_NE(radio, nullptr) << Choice;
      if (radio == nullptr || !radio->isEnabled()) return QDialog::Rejected;
      radio->setChecked(true);
    } else if (form.objectName() == "TSelectTemplateDialog") {
      if (TemplateCaption == nullptr) return QDialog::Rejected;
      auto* list = form.findChild<QListWidget*>("TemplateList");
      EXPECT_NE(list, nullptr);
      if (list == nullptr) return QDialog::Rejected;
      const QList<QListWidgetItem*> items = list->findItems(TemplateCaption, Qt::MatchExactly);
      EXPECT_EQ(items.size(), 1) << TemplateCaption;
      if (items.size() != 1) return QDialog::Rejected;
      // ClearAndSelect leaves the chosen template as the only selection.
      list->setCurrentItem(items.first(), QItemSelectionModel::ClearAndSelect);
    } else {
      ADD_FAILURE() << "unexpected form " << form.objectName().toStdString();
      return QDialog::Rejected;
    }
    form.accept();
    return form.result();
  }
};

class NewProjectFlow : public ProjectsTest {
protected:
  void SetUp() override {
    ProjectsTest::SetUp();
    // "$T" is the test template set, whose windows belong to the kernel's test plug-in.
    Utils::SetAppRegistryString("Dirs", "Templates", CV_TEMPLATE_FIXTURES);
  }

  // The runner keeps a reference to the script, so the script must outlive every form the test
  // triggers.
  void UseScript(TFormScript& script) {
    Utils::SetModalFormRunner([&script](QDialog& form) { return script.Run(form); });
  }

  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (TPluginWindow* window : FForm->PluginWindows()) captions.push_back(window->windowTitle().toStdString());
    return captions;
  }
};

// The table expects the chosen option to be stored as OpenDlgValue: template 0, open 1, wizard 2,
// empty 3, previous 4. On Cancel the value stays at the -1 written before each case.
TEST_F(NewProjectFlow, FileNewActsOnEachChoice) {
  const std::string previous = MakeProject("previous.cvc", "from previous");
  const std::string other = MakeProject("other.cvc", "from other");
  const struct Case {
    const char* name;
    const char* choice;
    const char* templateCaption;
    std::string openAnswer;  // the file chosen in the open dialog; empty: no open dialog
    std::vector<std::string> forms;
    bool open;
    std::string projectFile, templateFile;
    std::vector<std::string> captions;
    std::vector<std::string> notes;
    int storedChoice;  // "OpenDlgValue" afterwards; -1: not written
  } cases[] = {
      {"template", "TemplateRadio", "Source and Sink", "", {"TNewProjectDlg", "TSelectTemplateDialog"}, true, "",
       std::string(CV_TEMPLATE_FIXTURES) + "/Pair.cvt", {"Test Source", "Test Sink"}, {}, 0},
      {"template, selection cancelled", "TemplateRadio", nullptr, "", {"TNewProjectDlg", "TSelectTemplateDialog"},
       false, "", "", {}, {}, 0},
      {"open an existing project", "OpenRadio", nullptr, other, {"TNewProjectDlg"}, true, other, "",
       {"Test Sink", "Test Sink"}, {"from other", "second"}, 1},
      {"wizard does nothing", "WizardRadio", nullptr, "", {"TNewProjectDlg"}, false, "", "", {}, {}, 2},
      {"empty project", "EmptyRadio", nullptr, "", {"TNewProjectDlg"}, true, "", "", {}, {}, 3},
      {"open previous", "PreviousRadio", nullptr, "", {"TNewProjectDlg"}, true, previous, "",
       {"Test Sink", "Test Sink"}, {"from previous", "second"}, 4},
      {"cancel does nothing", nullptr, nullptr, "", {"TNewProjectDlg"}, false, "", "", {}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous project offered by the dialog is the newest of the recent list.
    Utils::AddToHistoryList(Shell::kProjectsMRU, previous);
    Utils::SetUserRegistryInteger("Desktop", "OpenDlgValue", -1);
    TFormScript script{c.choice, c.templateCaption, {}, {}};
    UseScript(script);
    CvTest::TScriptedDialogs dialogs;
    if (!c.openAnswer.empty()) dialogs.AnswerFile(Utils::mrOk, c.openAnswer);
    Action("FileNewAction")->trigger();

    EXPECT_EQ(script.Shown, c.forms);
    EXPECT_EQ(script.NewProjectCaptions, std::vector<std::string>{"Corvane for Windows"});
    ASSERT_EQ(dialogs.Requests().size(), c.openAnswer.empty() ? 0u : 1u);
    if (!c.openAnswer.empty()) {
      EXPECT_EQ(dialogs.Requests()[0].Kind, Utils::TDialogKind::OpenFile);
      EXPECT_EQ(dialogs.Requests()[0].FileName, previous) << "the open dialog starts at the newest recent project";
    }
    EXPECT_EQ(FForm->FProjectOpen, c.open);
    EXPECT_EQ(FForm->FProjectFileName, c.projectFile);
    EXPECT_EQ(FForm->FTemplateFileName, c.templateFile);
    EXPECT_FALSE(FForm->FReadOnly);
    EXPECT_EQ(Captions(), c.captions);
    if (!c.notes.empty()) {
      EXPECT_EQ(Notes(), c.notes);
    }
    EXPECT_EQ(Utils::GetUserRegistryInteger("Desktop", "OpenDlgValue", -1), c.storedChoice);
    EXPECT_FALSE(Utils::GlobalState->GetConfigModified());
    // NoSave makes the close ask nothing, whatever state the case left behind.
    Utils::GlobalState->NoSave = true;  // close without a question, whatever the case left
    EXPECT_TRUE(FForm->CloseProject());
    Utils::GlobalState->NoSave = false;
  }
}

// File New first closes the open, modified project. Cancel to its question stops File New before
// any dialog appears; No closes the project, and the empty-project choice follows.
TEST_F(NewProjectFlow, FileNewClosesTheOpenProjectFirstAndStopsWhenRefused) {
  const std::string file = MakeProject("open.cvc");
  ASSERT_TRUE(FForm->OpenProject(file, false));
  Utils::GlobalState->SetConfigModified(true);
  TFormScript script{"EmptyRadio", nullptr, {}, {}};
  UseScript(script);
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrCancel);
  Action("FileNewAction")->trigger();
  EXPECT_TRUE(script.Shown.empty()) << "no dialog when the project stays open";
  EXPECT_EQ(FForm->FProjectFileName, file);
  EXPECT_EQ(FForm->PluginWindows().size(), 2u);

  dialogs.Answer(Utils::mrNo);
  Action("FileNewAction")->trigger();
  EXPECT_EQ(script.Shown, std::vector<std::string>{"TNewProjectDlg"});
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->FProjectFileName.empty());
  EXPECT_TRUE(FForm->PluginWindows().empty());
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Save changes to open.cvc?", "Save changes to open.cvc?"}));
}

TEST_F(NewProjectFlow, ApplyTemplateOfTheTestSetLeavesAnUntitledProjectWiredByKind) {
  CvTest::TScriptedDialogs dialogs;
  // "$T" stands for the Templates folder set in SetUp; the two windows must be wired with output 0
  // of the source to input 0 of the sink.
  FForm->ApplyTemplate("$T/Pair.cvt");
  EXPECT_TRUE(FForm->FProjectOpen);
  EXPECT_TRUE(FForm->FProjectFileName.empty());
  EXPECT_FALSE(FForm->FFromTemplate);
  EXPECT_EQ(FForm->FTemplateFileName, std::string(CV_TEMPLATE_FIXTURES) + "/Pair.cvt");
  EXPECT_EQ(FForm->FTemplateShortName, "Source and Sink");
  EXPECT_EQ(FForm->FTemplateLongName, "A test source wired by kind to a test sink.");
  EXPECT_EQ(FForm->FTemplateIcon, "CANBUS");
  EXPECT_FALSE(Utils::GlobalState->NoSave);
  EXPECT_FALSE(Utils::GlobalState->GetConfigModified());
  EXPECT_EQ(Title(), "Corvane for Windows -  [Pair.cvt]");
  EXPECT_TRUE(History().empty());
  ASSERT_EQ(Captions(), (std::vector<std::string>{"Test Source", "Test Sink"}));
  const std::vector<TPluginWindow*> windows = FForm->PluginWindows();
  EXPECT_TRUE(ProjectManager->IsConnected(windows[0], 0, windows[1], 0));
  EXPECT_TRUE(dialogs.Requests().empty());

  // Saving asks for a name, proposing the default one: the template file stays untouched.
  const std::string before = CvTest::ReadFileBytes(std::string(CV_TEMPLATE_FIXTURES) + "/Pair.cvt");
  dialogs.AnswerFile(Utils::mrOk, TempDir() + "/mine.cvc");
  ASSERT_TRUE(FForm->SaveProjectFile());
  // The save proposes the default "project1.cvc", not the template's name, so the template file
  // stays as it was.
  EXPECT_EQ(dialogs.Requests()[0].FileName, "project1.cvc");
  EXPECT_EQ(CvTest::ReadFileBytes(std::string(CV_TEMPLATE_FIXTURES) + "/Pair.cvt"), before);
  EXPECT_EQ(Title(), "Corvane for Windows - mine.cvc [Pair.cvt]");
}

// Either DisableOpenDlg setting, for the user or for the machine, stops start-up from offering the
// new-project dialog, and no project is opened then.
TEST_F(NewProjectFlow, StartupOffersTheNewProjectDialogWithoutACommandLineProject) {
  for (const char* value : {"ShowWelcome", "ShowUsageWarning", "ShowTipsAtStartup"})
    Utils::SetUserRegistryInteger("", value, 0);
  const struct Case {
    const char* name;
    bool userDisabled, appDisabled;
    std::vector<std::string> forms;
    bool open;
  } cases[] = {
      {"dialog enabled", false, false, {"TNewProjectDlg"}, true},
      {"disabled for the user", true, false, {}, false},
      {"disabled for the machine", false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utils::SetUserRegistryInteger("Desktop", "DisableOpenDlg", c.userDisabled ? 1 : 0);
    Utils::SetAppRegistryInteger("Desktop", "DisableOpenDlg", c.appDisabled ? 1 : 0);
    // Each case builds a fresh form after its settings have been written.
    FForm.reset();
    FForm = NewForm();
    TFormScript script{"EmptyRadio", nullptr, {}, {}};
    UseScript(script);
    CvTest::TScriptedDialogs dialogs;
    EXPECT_EQ(FForm->CompleteStartup(), Shell::TCompleteStartupResult::Continue);
    EXPECT_EQ(script.Shown, c.forms);
    EXPECT_EQ(FForm->FProjectOpen, c.open);
    EXPECT_TRUE(dialogs.Requests().empty());
    // The runner is cleared because the script it refers to ends with the loop body.
    Utils::SetModalFormRunner({});
  }
}

// OK writes the four description values into the project tree and marks it modified; Cancel writes
// nothing. The fields are filled in both cases to show that Cancel throws them away.
TEST_F(NewProjectFlow, FixTemplateWritesTheDescriptionMarksTheProjectModifiedAndSavesIt) {
  const struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"OK", true}, {"Cancel", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FForm->NewEmptyProject();
    ASSERT_FALSE(Utils::GlobalState->GetConfigModified());
    Utils::SetModalFormRunner([&c](QDialog& form) {
      EXPECT_EQ(form.objectName(), "TFixupTemplateForm");
      form.findChild<QLineEdit*>("IconEdit")->setText("BOARD");
      form.findChild<QLineEdit*>("ShortNameEdit")->setText("Bench");
      form.findChild<QLineEdit*>("LongNameEdit")->setText("The bench rig");
      form.findChild<QCheckBox*>("NoSaveCheck")->setChecked(true);
      if (!c.ok) return static_cast<int>(QDialog::Rejected);
      form.accept();
      return form.result();
    });
    Action("DebugFixTemplateItem")->trigger();
    Utils::SetModalFormRunner({});
    const std::string key = "/Root/Config/CorvaneTemplate";
    EXPECT_EQ(Utils::GlobalState->GetConfigModified(), c.ok);
    EXPECT_EQ(FForm->ProjectTree->ReadStringDef(key + "/Icon", "-"), c.ok ? "BOARD" : "-");
    EXPECT_EQ(FForm->ProjectTree->ReadStringDef(key + "/ShortName", "-"), c.ok ? "Bench" : "-");
    EXPECT_EQ(FForm->ProjectTree->ReadStringDef(key + "/LongName", "-"), c.ok ? "The bench rig" : "-");
    EXPECT_EQ(FForm->ProjectTree->ReadIntegerDef(key + "/NoSave", -1), c.ok ? 1 : -1);
    if (!c.ok) continue;

    // Saved as a template, the file carries the description typed in.
    CvTest::TScriptedDialogs dialogs;
    const std::string file = TempDir() + "/bench.cvt";
    dialogs.AnswerFile(Utils::mrOk, file);
    ASSERT_TRUE(FForm->SaveAsTemplate());
    EXPECT_FALSE(Utils::GlobalState->GetConfigModified());
    Cv_tree::TRegistryTree stored;
    Shell::TLoadFailure failure;
    ASSERT_TRUE(Shell::LoadTreeFile(stored, "/Root/Config", file, failure)) << failure.Text;
    EXPECT_EQ(stored.ReadStringDef(key + "/Icon", ""), "BOARD");
    EXPECT_EQ(stored.ReadStringDef(key + "/ShortName", ""), "Bench");
    EXPECT_EQ(stored.ReadStringDef(key + "/LongName", ""), "The bench rig");
    EXPECT_EQ(stored.ReadIntegerDef(key + "/NoSave", 0), 1);
    EXPECT_TRUE(FForm->CloseProject());
  }
}

}  // namespace
