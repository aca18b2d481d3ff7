// The start-up dialogs, the tip of the day, the About box with the splash
// module, and the text window. Forms are driven through the modal-form runner,
// offscreen, by clicking their buttons and sending them keys.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/kernel/core/about_dialog.h"
#include "host/kernel/window_classes.h"
#include "host/splash/splash_exports.h"
#include "shell/dialogs.h"
#include "shell/shell_texts.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_environment.h"
#include "util/Utils.h"

namespace {

using Shell::TStartupDecision;

using CvTest::EnsureApplication;

// Reads a user registry integer with -99 as the default, so -99 in the tests below means the value
// was never written.
int32_t UserInt(const char *name) {
  return Utils::GetUserRegistryInteger("", name, -99);
}

// Installs a modal-form runner for one test: each showing of a form is handed
// to the next script step, which drives the shown form and answers its result.
class TFormScript {
public:
  using TStep = std::function<int(QDialog &)>;
  // Keeps the runner it replaces so the destructor can restore it. Each showing is logged by
  // object name for Shown(). A showing beyond the last step fails the test and answers Rejected
  // instead of indexing past the steps.
  explicit TFormScript(std::vector<TStep> steps) : FSteps(std::move(steps)) {
    FPrevious = Utils::SetModalFormRunner([this](QDialog &form) {
      FShown.push_back(form.objectName().toStdString());
      if (FNext >= FSteps.size()) {
        ADD_FAILURE() << "unexpected form " << form.objectName().toStdString();
        return static_cast<int>(QDialog::Rejected);
      }
      // As exec() does: a form shown again starts without a result.
      form.setResult(0);
      // Showing the form makes its children visible and lets key events and focus checks work as
      // they would under exec(). Hiding it afterwards means a form shown again starts hidden.
      form.show();
      // Whatever the step answers is returned to the code that showed the form as the form's modal
      // result.
      const int result = FSteps[FNext++](form);
      form.hide();
      return result;
    });
  }
  // Restores the earlier runner first, then checks that every scripted step was used; a step left
  // over means a form the test expected never appeared.
  ~TFormScript() {
    Utils::SetModalFormRunner(std::move(FPrevious));
    EXPECT_EQ(FNext, FSteps.size()) << "scripted forms never shown";
  }
  // Copying is deleted because the installed runner captures this, and a copy would leave the
  // runner bound to the original object.
  TFormScript(const TFormScript &) = delete;
  TFormScript &operator=(const TFormScript &) = delete;
  const std::vector<std::string> &Shown() const { return FShown; }

private:
  std::vector<TStep> FSteps;
  // Index of the next step to run; it advances as each step starts.
  size_t FNext = 0;
  std::vector<std::string> FShown;
  Utils::TModalFormRunner FPrevious;
};

// Clicks the child `name` of `form`, failing the test when there is none.
void Click(QDialog &form, const char *name) {
  // QAbstractButton covers push buttons, radio buttons and check boxes alike. A failed ASSERT here
  // returns from Click only, so the calling step goes on, but the failure is still recorded.
  auto *button = form.findChild<QAbstractButton *>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// A form step that ticks the given buttons in order and answers the form's
// result.
TFormScript::TStep ClickAll(std::vector<const char *> names) {
  // Names are captured by value, so the step keeps them after the vector passed in is gone.
  // form.result() is 0 when none of the clicks closed the form.
  return [names](QDialog &form) {
    for (const char *name : names)
      Click(form, name);
    return form.result();
  };
}

class ShellDialogs : public CvTest::TTempEnvironment {
protected:
  // Automation mode is saved and cleared so the startup dialogs actually show (a later test shows
  // they are skipped with it on); TearDown restores it. The actions only log strings into FEvents,
  // so tests can check which actions ran and in what order.
  void SetUp() override {
    EnsureApplication();
    FAutomation = Utils::GlobalState->AutomationMode;
    Utils::GlobalState->AutomationMode = false;
    FActions.HelpContents = [this] { FEvents.push_back("help contents"); };
    FActions.OpenDocument = [this](const std::string &path) {
      FEvents.push_back("open " + path);
    };
    FActions.ShowHelpContext = [this](int32_t context) {
      FEvents.push_back("context " + std::to_string(context));
    };
  }
  void TearDown() override { Utils::GlobalState->AutomationMode = FAutomation; }

  Shell::TStartupActions FActions;
  std::vector<std::string> FEvents;
  bool FAutomation = false;
};

// ---- Welcome loop
// ----------------------------------------------------------------------------

TEST(WelcomeStep, EachChoiceAndTheCheckBox) {
  using Shell::TWelcomeAnswer;
  // Each case pairs a welcome answer (quit, choice, don't-ask box) with the step it must give.
  // Quit wins over both the choice and the box. The box stores the welcome as off and ends the
  // loop, yet the chosen help still runs. Only help and readme ask again.
  const struct {
    const char *name;
    TWelcomeAnswer answer;
    bool quit, storeOff, help, readme, again;
  } cases[] = {
      {"quit ignores everything else",
       {true, Shell::wcOnlineHelp, true},
       true,
       false,
       false,
       false,
       false},
      {"help, asked again",
       {false, Shell::wcOnlineHelp, false},
       false,
       false,
       true,
       false,
       true},
      {"readme, asked again",
       {false, Shell::wcLastMinuteInfo, false},
       false,
       false,
       false,
       true,
       true},
      {"start using ends the loop",
       {false, Shell::wcStartUsing, false},
       false,
       false,
       false,
       false,
       false},
      {"don't ask: help still shown, loop ends",
       {false, Shell::wcOnlineHelp, true},
       false,
       true,
       true,
       false,
       false},
      {"don't ask with start",
       {false, Shell::wcStartUsing, true},
       false,
       true,
       false,
       false,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Shell::TWelcomeStep step = Shell::DecideWelcomeStep(c.answer);
    EXPECT_EQ(step.Quit, c.quit);
    EXPECT_EQ(step.StoreWelcomeOff, c.storeOff);
    EXPECT_EQ(step.ShowHelpContents, c.help);
    EXPECT_EQ(step.OpenReadme, c.readme);
    EXPECT_EQ(step.Again, c.again);
  }
}

// Three showings of one form. Readme starts selected. Help runs the help action and asks again.
// Readme then opens readme.txt under the application directory. Start ends the loop with Continue.
// The form keeps its selection between showings.
TEST_F(ShellDialogs, WelcomeFormLoopsUntilStartAndKeepsTheLastChoices) {
  Utils::GlobalState->AppDirectory = "/opt/cv";
  bool readmeWasInitial = false;
  bool helpStillChecked = false;
  TFormScript script({
      [&](QDialog &form) {
        readmeWasInitial =
            form.findChild<QRadioButton *>("ChoiceReadme")->isChecked();
        Click(form, "ChoiceHelp");
        Click(form, "OKBtn");
        return form.result();
      },
      [&](QDialog &form) {
        // The same form object: the user's last choice is still selected.
        helpStillChecked =
            form.findChild<QRadioButton *>("ChoiceHelp")->isChecked();
        Click(form, "ChoiceReadme");
        Click(form, "OKBtn");
        return form.result();
      },
      ClickAll({"ChoiceStart", "OKBtn"}),
  });
  EXPECT_EQ(Shell::ShowWelcome(nullptr, FActions), TStartupDecision::Continue);
  EXPECT_TRUE(readmeWasInitial);
  EXPECT_TRUE(helpStillChecked);
  EXPECT_EQ(FEvents, (std::vector<std::string>{"help contents",
                                               "open /opt/cv/readme.txt"}));
  EXPECT_EQ(UserInt(Shell::kShowWelcomeValue), -99)
      << "nothing stored without the check box";
}

// Ticking the box with help stores 0 and still shows help, and a stored 0 then skips the dialog
// altogether. With the value back at 1, quitting with the box ticked returns Quit and leaves the
// stored 1 alone.
TEST_F(ShellDialogs, WelcomeDontAskAgainAndQuit) {
  {
    TFormScript script({ClickAll({"ChoiceHelp", "DontAskCheck", "OKBtn"})});
    EXPECT_EQ(Shell::ShowWelcome(nullptr, FActions),
              TStartupDecision::Continue);
    EXPECT_EQ(UserInt(Shell::kShowWelcomeValue), 0);
    EXPECT_EQ(FEvents, (std::vector<std::string>{"help contents"}));
  }
  {
    // Stored 0: the dialog is skipped (the script would fail on any form
    // shown).
    TFormScript script({});
    EXPECT_EQ(Shell::ShowWelcome(nullptr, FActions),
              TStartupDecision::Continue);
  }
  Utils::SetUserRegistryInteger("", Shell::kShowWelcomeValue, 1);
  {
    TFormScript script({ClickAll({"DontAskCheck", "QuitBtn"})});
    EXPECT_EQ(Shell::ShowWelcome(nullptr, FActions), TStartupDecision::Quit);
    EXPECT_EQ(UserInt(Shell::kShowWelcomeValue), 1)
        << "quitting stores nothing";
  }
}

// The banner rests with offset 0, all of its text fitting, and its accessible name holds the whole
// text. The loops wait in 50 ms slices: up to 6 s for the first move, which must come no sooner
// than 2 s, then up to 8 s in all for a larger offset.
TEST_F(ShellDialogs, WelcomeBannerShowsItsWholeTextThenScrollsRightToLeft) {
  TWelcomeForm form;
  form.show();
  auto *banner = form.findChild<QWidget *>(QStringLiteral("Banner"));
  ASSERT_NE(banner, nullptr);
  const QString text = form.BannerText();
  EXPECT_EQ(text, QString::fromUtf8(Shell::kWelcomeBanner).trimmed());
  EXPECT_EQ(banner->accessibleName(), text)
      << "a screen reader reads the whole banner, not a moving slice";
  EXPECT_GT(banner->contentsRect().width(),
            banner->fontMetrics().horizontalAdvance(text))
      << "the resting banner shows its whole text";
  EXPECT_EQ(form.BannerOffset(), 0)
      << "it rests in place when the dialog opens";

  QElapsedTimer clock;
  clock.start();
  while (form.BannerOffset() == 0 && clock.elapsed() < 6000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_GE(clock.elapsed(), 2000) << "it rests a while before it moves";
  const int first = form.BannerOffset();
  EXPECT_GT(first, 0);
  while (form.BannerOffset() == first && clock.elapsed() < 8000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_GT(form.BannerOffset(), first) << "moving left, step by step";
}

TEST_F(ShellDialogs, WelcomeChoicesFollowTheArrowKeys) {
  TWelcomeForm form;
  form.show();
  // The form must be the active window for the key press to reach its focus widget.
  QApplication::setActiveWindow(&form);
  auto *readme = form.findChild<QRadioButton *>(QStringLiteral("ChoiceReadme"));
  auto *start = form.findChild<QRadioButton *>(QStringLiteral("ChoiceStart"));
  ASSERT_TRUE(readme && start);
  EXPECT_EQ(form.focusWidget(), readme)
      << "the dialog opens with the checked choice in focus";
  // Down moves the checked choice from readme to start, and Answer reports the new choice.
  QTest::keyClick(form.focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(start->isChecked());
  EXPECT_EQ(form.Answer(QDialog::Accepted).Choice, Shell::wcStartUsing);
}

// ---- Safety warning
// --------------------------------------------------------------------------

TEST_F(ShellDialogs, UsageWarningPaths) {
  // Sends one key press straight to the shown form and answers whatever result the form then
  // holds.
  auto key = [](Qt::Key k) {
    return [k](QDialog &form) {
      QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
      QApplication::sendEvent(&form, &press);
      return form.result();
    };
  };
  // Quit stores nothing even with the box ticked. OK with the box ticked brings up a second form
  // that only F7 confirms, storing 0. Any other key, Return and Escape included, quits without
  // storing.
  const struct {
    const char *name;
    std::vector<TFormScript::TStep> steps;
    TStartupDecision decision;
    int32_t stored; // -99: not written
  } cases[] = {
      {"quit",
       {ClickAll({"DontShowCheck", "QuitBtn"})},
       TStartupDecision::Quit,
       -99},
      {"accepted, box not ticked",
       {ClickAll({"OKBtn"})},
       TStartupDecision::Continue,
       -99},
      {"ticked, F7 confirms",
       {ClickAll({"DontShowCheck", "OKBtn"}), key(Qt::Key_F7)},
       TStartupDecision::Continue,
       0},
      {"ticked, other key quits",
       {ClickAll({"DontShowCheck", "OKBtn"}), key(Qt::Key_A)},
       TStartupDecision::Quit,
       -99},
      {"ticked, Return quits",
       {ClickAll({"DontShowCheck", "OKBtn"}), key(Qt::Key_Return)},
       TStartupDecision::Quit,
       -99},
      {"ticked, Escape quits",
       {ClickAll({"DontShowCheck", "OKBtn"}), key(Qt::Key_Escape)},
       TStartupDecision::Quit,
       -99},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The user registry key is erased before each case so a 0 stored by an earlier case does not
    // skip the warning.
    Utils::EraseRegistryKey(Utils::HKEY_CURRENT_USER,
                            Utils::GlobalState->GetUserRegistryPath());
    TFormScript script(c.steps);
    EXPECT_EQ(Shell::ShowUsageWarning(nullptr, FActions), c.decision);
    EXPECT_EQ(UserInt(Shell::kShowUsageWarningValue), c.stored);
  }
}

// Tell me more calls the help action with its context and leaves the form shown with no result
// yet; OK afterwards still returns Continue.
TEST_F(ShellDialogs, TellMeMoreOpensHelpAndKeepsTheWarningOpen) {
  bool stillOpen = false;
  TFormScript script({[&](QDialog &form) {
    Click(form, "TellMeMoreBtn");
    stillOpen = form.isVisible() && form.result() == 0;
    Click(form, "OKBtn");
    return form.result();
  }});
  EXPECT_EQ(Shell::ShowUsageWarning(nullptr, FActions),
            TStartupDecision::Continue);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(FEvents, (std::vector<std::string>{"context 110030"}));
}

// An empty script fails on any form shown, so both runs must skip every dialog: first through
// automation mode, then with both stored values at 0.
TEST_F(ShellDialogs, StartupDialogsSkippedByValuesOrAutomation) {
  TFormScript none({});
  Utils::GlobalState->AutomationMode = true;
  EXPECT_EQ(Shell::RunStartupDialogs(nullptr, FActions),
            TStartupDecision::Continue);
  Utils::GlobalState->AutomationMode = false;
  Utils::SetUserRegistryInteger("", Shell::kShowWelcomeValue, 0);
  Utils::SetUserRegistryInteger("", Shell::kShowUsageWarningValue, 0);
  EXPECT_EQ(Shell::RunStartupDialogs(nullptr, FActions),
            TStartupDecision::Continue);
}

// Quitting at the welcome returns Quit before the usage warning is shown; Shown confirms that only
// the welcome form appeared.
TEST_F(ShellDialogs, QuittingTheWelcomeSkipsTheWarning) {
  TFormScript script({ClickAll({"QuitBtn"})});
  EXPECT_EQ(Shell::RunStartupDialogs(nullptr, FActions),
            TStartupDecision::Quit);
  EXPECT_EQ(script.Shown(), (std::vector<std::string>{"TWelcomeForm"}));
}

// ---- Tips
// ------------------------------------------------------------------------------------

TEST(TipIndex, Arithmetic) {
  // Next and previous wrap around the count, and a count of 0 gives 0 both ways. An index outside
  // 0..count-1 is treated as the last: 9 and -3 with 5 tips both give next 0 and previous 3, as
  // index 4 does.
  const struct {
    const char *name;
    int32_t index, count, next, previous;
  } cases[] = {
      {"middle", 2, 5, 3, 1},
      {"last wraps forward", 4, 5, 0, 3},
      {"first wraps backward", 0, 5, 1, 4},
      {"one tip", 0, 1, 0, 0},
      {"empty store", 3, 0, 0, 0},
      {"stored index past the end", 9, 5, 0, 3},
      {"negative stored index", -3, 5, 0, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shell::NextTipIndex(c.index, c.count), c.next);
    EXPECT_EQ(Shell::PreviousTipIndex(c.index, c.count), c.previous);
  }
}

class Tips : public ShellDialogs {
protected:
  // Each tips test gets an empty help folder inside the temporary directory.
  void SetUp() override {
    ShellDialogs::SetUp();
    FDir = TempDir() + "/help";
    std::filesystem::create_directories(FDir);
  }
  std::string FDir;
};

// Only regular files whose names start with an upper-case TI and end in .txt are read; a directory
// named like one, a lower-case name and another extension are skipped. Every line counts, empty
// ones too. A trailing CR is dropped, a last line without a newline is kept, and an empty file
// adds nothing: 3 + 2 = 5 tips.
TEST_F(Tips, StoreReadsEveryLineOfTheTipFilesOnly) {
  CvTest::WriteFileBytes(FDir + "/TIa.txt", "a0\r\n\na2\n");
  CvTest::WriteFileBytes(FDir + "/TIb.txt", "b0\nb1");
  CvTest::WriteFileBytes(FDir + "/TIempty.txt", "");
  CvTest::WriteFileBytes(FDir + "/tips.txt", "lower case prefix\n");
  CvTest::WriteFileBytes(FDir + "/TIc.doc", "other extension\n");
  std::filesystem::create_directory(FDir + "/TIdir.txt");
  std::vector<std::string> tips = Shell::LoadTips(FDir);
  ASSERT_EQ(tips.size(), 5u);
  // Directory order is the file system's; the lines of each file stay together
  // and in order.
  const bool aFirst = tips[0] == "a0";
  const std::vector<std::string> a{"a0", "", "a2"}, b{"b0", "b1"};
  std::vector<std::string> expected = aFirst ? a : b;
  expected.insert(expected.end(), (aFirst ? b : a).begin(),
                  (aFirst ? b : a).end());
  EXPECT_EQ(tips, expected);
  // A missing folder gives no tips rather than an error.
  EXPECT_TRUE(Shell::LoadTips(TempDir() + "/missing").empty());
}

// Opening advances once from the stored index, and closing advances once more and stores the
// result: stored 1 shows t2 and stores 3. From 4 of 5 the opening wraps to t0. Next and Prev move
// the shown tip before closing, so Prev from t0 shows t4 and then stores 0. An index of 77 behaves
// as the last index.
TEST_F(Tips, DialogAdvancesOnShowingAndClosing) {
  CvTest::WriteFileBytes(FDir + "/TI1.txt", "t0\nt1\nt2\nt3\nt4\n");
  const struct {
    const char *name;
    int32_t storedIndex;
    std::vector<const char *> clicks;
    const char *shownAtEnd;
    int32_t storedAfter;
  } cases[] = {
      {"last stored wraps to first", 4, {}, "t0", 1},
      {"opening shows two past the last", 1, {}, "t2", 3},
      {"next", 1, {"NextTipBtn"}, "t3", 4},
      {"previous from the first shows the last", 4, {"PrevTipBtn"}, "t4", 0},
      {"damaged index", 77, {}, "t0", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Utils::SetUserRegistryInteger("", Shell::kTipIndexValue, c.storedIndex);
    QString shown;
    TFormScript script({[&](QDialog &form) {
      for (const char *name : c.clicks)
        Click(form, name);
      shown = form.findChild<QLabel *>("TipText")->text();
      Click(form, "OKBtn");
      return form.result();
    }});
    Shell::ShowTipOfTheDay(nullptr, FDir);
    EXPECT_EQ(shown.toStdString(), c.shownAtEnd);
    EXPECT_EQ(UserInt(Shell::kTipIndexValue), c.storedAfter);
  }
}

// With nothing stored, tips at startup are on and the box starts ticked; unticking it stores 0 and
// turns them off. The next showing starts unticked, and closing it leaves the 0 in place.
TEST_F(Tips, CheckBoxFollowsAndStoresShowTipsAtStartup) {
  CvTest::WriteFileBytes(FDir + "/TI1.txt", "t0\n");
  EXPECT_TRUE(Shell::TipsAtStartupEnabled());
  bool initiallyTicked = false;
  {
    TFormScript script({[&](QDialog &form) {
      initiallyTicked =
          form.findChild<QCheckBox *>("ShowTipsCheck")->isChecked();
      Click(form, "ShowTipsCheck");
      Click(form, "OKBtn");
      return form.result();
    }});
    Shell::ShowTipOfTheDay(nullptr, FDir);
  }
  EXPECT_TRUE(initiallyTicked);
  EXPECT_EQ(UserInt(Shell::kShowTipsAtStartupValue), 0);
  EXPECT_FALSE(Shell::TipsAtStartupEnabled());
  {
    TFormScript script({[&](QDialog &form) {
      initiallyTicked =
          form.findChild<QCheckBox *>("ShowTipsCheck")->isChecked();
      Click(form, "OKBtn");
      return form.result();
    }});
    Shell::ShowTipOfTheDay(nullptr, FDir);
  }
  EXPECT_FALSE(initiallyTicked);
  EXPECT_EQ(UserInt(Shell::kShowTipsAtStartupValue), 0);
}

// An empty tip file leaves the store empty: the dialog shows its no-tips text, Next is disabled
// and 0 is stored as the index.
TEST_F(Tips, EmptyStoreAndUnreadableFile) {
  CvTest::WriteFileBytes(FDir + "/TIempty.txt", "");
  Utils::SetUserRegistryInteger("", Shell::kTipIndexValue, 3);
  QString shown;
  bool nextEnabled = true;
  {
    TFormScript script({[&](QDialog &form) {
      shown = form.findChild<QLabel *>("TipText")->text();
      nextEnabled = form.findChild<QPushButton *>("NextTipBtn")->isEnabled();
      Click(form, "OKBtn");
      return form.result();
    }});
    Shell::ShowTipOfTheDay(nullptr, FDir);
  }
  EXPECT_EQ(shown.toStdString(), "There are no tips to show.");
  EXPECT_FALSE(nextEnabled);
  EXPECT_EQ(UserInt(Shell::kTipIndexValue), 0);

  // A link to nowhere matches the pattern but cannot be read (a permission test
  // would pass as root).
  std::filesystem::create_symlink(FDir + "/gone", FDir + "/TIbroken.txt");
  // LoadTips throws EInOutError for the broken link. ShowTipOfTheDay instead reports one error
  // naming the file, shows no form and keeps the stored index at 3.
  EXPECT_THROW(Shell::LoadTips(FDir), EInOutError);
  Utils::SetUserRegistryInteger("", Shell::kTipIndexValue, 3);
  CvTest::TScriptedDialogs dialogs;
  dialogs.Answer(Utils::mrOk);
  TFormScript noForm({});
  Shell::ShowTipOfTheDay(nullptr, FDir);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Type, Utils::mtError);
  EXPECT_NE(dialogs.Requests()[0].Text.find("TIbroken.txt"), std::string::npos);
  EXPECT_EQ(UserInt(Shell::kTipIndexValue), 3) << "nothing stored";
}

// ---- About box and splash module
// --------------------------------------------------------------

// Records the calls on the about-dialog interface in order.
class TRecordingAbout : public IAboutDialog {
public:
  // AddRef and Release return 1 and free nothing, since the object lives on the stack.
  // QueryInterface finds no interface, so only the recorded setters matter.
  virtual ~TRecordingAbout() = default;
  HRESULT QueryInterface(const GUID &, void **) override {
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  void SetFlag(bool flag) override {
    Calls.push_back(std::string("flag ") + (flag ? "1" : "0"));
  }
  void SetTextLine(int32_t i, const std::string &t) override {
    Calls.push_back("line " + std::to_string(i) + " " + t);
  }
  void SetLink(int32_t i, const std::string &t,
               const std::string &target) override {
    Calls.push_back("link " + std::to_string(i) + " " + t + " -> " + target);
  }
  bool GetFlag() override { return false; }
  std::vector<std::string> Calls;
};

TEST_F(ShellDialogs, AboutBoxCallSequence) {
  Utils::GlobalState->AboutBoxFlag = true;
  Shell::TAboutBoxContent content =
      Shell::ReadAboutBoxContent("https://w", "mailto:m");
  Utils::GlobalState->AboutBoxFlag = false;
  EXPECT_EQ(content.MainTitle, "Corvane for Windows");
  TRecordingAbout about;
  Shell::FillAboutBox(about, content);
  EXPECT_EQ(about.Calls,
            (std::vector<std::string>{"flag 1", "line 0 ", "line 1 ", "line 2 ",
                                      "line 4 Corvane for Windows",
                                      "link 0 WWW: https://w -> https://w",
                                      "link 1 E-Mail: mailto:m -> mailto:m",
                                      "link 2  -> "}));
  Utils::SetAppRegistryString("Desktop", "MainTitle", "Bench Rig");
  EXPECT_EQ(Shell::ReadAboutBoxContent("", "").MainTitle, "Bench Rig");
}

class SplashModule : public ShellDialogs {
protected:
  static void SetUpTestSuite() {
    EnsureApplication();
    // The splash module is loaded once for the suite from beside the test executable. Loading it
    // registers its form classes, which the tests below look up by name.
    const std::string path = std::filesystem::path(Glstate::ExecutablePath())
                                 .parent_path()
                                 .string() +
                             "/wsplash.bpl";
    FHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    // Only a module that actually loaded is closed.
    if (FHandle != nullptr)
      dlclose(FHandle);
    FHandle = nullptr;
  }
  void SetUp() override {
    ShellDialogs::SetUp();
    // Each test fails with dlerror's text when the suite could not load the module.
    ASSERT_NE(FHandle, nullptr) << dlerror();
  }
  static void *FHandle;
};
void *SplashModule::FHandle = nullptr;

// Text set before any splash form exists is picked up by a form created later, later updates reach
// the live form, and a null text clears the label.
TEST_F(SplashModule, SplashFormShowsTheCurrentText) {
  ASSERT_TRUE(IsClassRegistered("TSplashForm"));
  auto update = reinterpret_cast<TUpdateSplashTextProc>(
      dlsym(FHandle, kUpdateSplashTextSymbol));
  ASSERT_NE(update, nullptr);
  update("Loading...");
  std::unique_ptr<QWidget> splash(GetFormByName("TSplashForm", nullptr));
  ASSERT_NE(splash, nullptr);
  auto text = [&] {
    return splash->findChild<QLabel *>("SplashText")->text().toStdString();
  };
  EXPECT_EQ(text(), "Loading...")
      << "a form created later starts with the current text";
  EXPECT_EQ(splash->findChild<QLabel *>("ProductName")->text().toStdString(),
            "Corvane");
  EXPECT_EQ(
      splash->findChild<QLabel *>("Version")->text().left(8).toStdString(),
      "Version ");
  update("Initializing...");
  EXPECT_EQ(text(), "Initializing...");
  update(nullptr);
  EXPECT_EQ(text(), "");
}

TEST_F(SplashModule, AboutBoxShowsTitleAndLinksUpToTheEndOfTheList) {
  ASSERT_TRUE(IsClassRegistered("TAboutBox"));
  std::string line4, link0, link1;
  std::vector<std::string> tabOrder;
  bool line0Visible = true, link2Exists = true;
  TFormScript script({[&](QDialog &form) {
    line4 = form.findChild<QLabel *>("TextLine4")->text().toStdString();
    line0Visible = form.findChild<QLabel *>("TextLine0")->isVisible();
    link0 = form.findChild<QLabel *>("Link0")->text().toStdString();
    link1 = form.findChild<QLabel *>("Link1")->text().toStdString();
    link2Exists = form.findChild<QLabel *>("Link2") != nullptr;
    // Tab goes down the links, then to OK below them.
    for (QWidget *w = form.findChild<QLabel *>("Link0"); w != nullptr && tabOrder.size() < 3;
         w = w->nextInFocusChain())
      if (w->focusPolicy() & Qt::TabFocus) tabOrder.push_back(w->objectName().toStdString());
    Click(form, "OKBtn");
    return form.result();
  }});
  Shell::ShowAboutBox(nullptr, "https://example.org/cv",
                      "mailto:cv@example.org");
  EXPECT_EQ(script.Shown(), (std::vector<std::string>{"TAboutBox"}));
  EXPECT_EQ(line4, "Corvane for Windows");
  EXPECT_FALSE(line0Visible);
  EXPECT_EQ(
      link0,
      "<a href=\"https://example.org/cv\">WWW: https://example.org/cv</a>");
  EXPECT_EQ(
      link1,
      "<a href=\"mailto:cv@example.org\">E-Mail: mailto:cv@example.org</a>");
  EXPECT_FALSE(link2Exists);
  EXPECT_EQ(tabOrder, (std::vector<std::string>{"Link0", "Link1", "OKBtn"}));
}

TEST_F(SplashModule, AboutBoxInterfaceAndEndOfList) {
  std::unique_ptr<QWidget> form(CreateFormByName("TAboutBox", nullptr));
  ASSERT_NE(form, nullptr);
  auto *unknown = dynamic_cast<IUnknown *>(form.get());
  ASSERT_NE(unknown, nullptr);
  void *object = nullptr;
  EXPECT_EQ(unknown->QueryInterface(IID_ICVPlugin, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(unknown->QueryInterface(IID_IAboutDialog, &object), S_OK);
  auto *about = static_cast<IAboutDialog *>(object);
  about->SetFlag(true);
  EXPECT_TRUE(about->GetFlag());
  about->SetLink(0, "a", "x:a");
  about->SetLink(1, "b & <c>", "x:b");
  about->SetLink(2, "c", "x:c");
  about->SetLink(1, "", ""); // ends the list after link 0
  about->SetLink(-1, "bad", "bad");
  about->SetTextLine(7, "ignored");
  EXPECT_NE(form->findChild<QLabel *>("Link0"), nullptr);
  EXPECT_EQ(form->findChild<QLabel *>("Link1"), nullptr);
  EXPECT_EQ(form->findChild<QLabel *>("Link2"), nullptr);
  about->SetLink(1, "b & <c>", "x:b");
  EXPECT_EQ(form->findChild<QLabel *>("Link1")->text().toStdString(),
            "<a href=\"x:b\">b &amp; &lt;c&gt;</a>");
  about->Release();
}

// Passes only when the splash module is not loaded; without a registered TAboutBox, ShowAboutBox
// shows no form, which the empty script checks.
TEST_F(ShellDialogs, AboutBoxWithoutTheClassDoesNothing) {
  ASSERT_FALSE(IsClassRegistered("TAboutBox"))
      << "run with the splash module unloaded";
  TFormScript none({});
  Shell::ShowAboutBox(nullptr, "a", "b");
}

// ---- Text window
// -----------------------------------------------------------------------------

TEST_F(ShellDialogs, TextWindowCopiesAllOrSelectedLinesInListOrder) {
  // Items 2 and 0 are selected in that order, yet Copy Selected copies them in list order. Each
  // copied line ends in CR LF, the last one too, and with no selection the clipboard is set to
  // empty text.
  TTextWindow window;
  EXPECT_EQ(window.windowTitle().toStdString(), "A Message From Our Sponsor");
  window.SetLines({"AllocMemCount = 3 blocks", "second", "third"});
  auto *list = window.findChild<QListWidget *>("Lines");
  ASSERT_NE(list, nullptr);
  list->item(2)->setSelected(true);
  list->item(0)->setSelected(true);
  QMenu *menu = window.PopupMenu();
  // Triggers the first menu action whose caption matches exactly, and fails the test when none
  // does.
  auto trigger = [&](const char *caption) {
    for (QAction *action : menu->actions())
      if (action->text() == QString::fromLatin1(caption))
        return action->trigger();
    ADD_FAILURE() << "no menu item " << caption;
  };
  trigger("Copy Selected");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "AllocMemCount = 3 blocks\r\nthird\r\n");
  trigger("Copy All");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "AllocMemCount = 3 blocks\r\nsecond\r\nthird\r\n");
  list->clearSelection();
  trigger("Copy Selected");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
}

} // namespace
