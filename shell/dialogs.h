// The main program's start-up dialogs and small windows: the welcome dialog,
// the safety warning and its F7 confirmation, the tip of the day, the About box
// and the text window "A Message From Our Sponsor".
//
// Every choice the user makes is stored in the per-user settings (section
// empty): the values "ShowWelcome", "ShowUsageWarning", "ShowTipsAtStartup" and
// "TipIndex".
//
// Nothing here ends the process: a dialog the user quits answers
// TStartupDecision::Quit, and the main program turns that into exit code 0
// without saving anything.
//
// Each form is thin; the decisions it makes live in the toolkit-free functions
// declared first, which the tests call directly. The forms are shown through
// Utils::RunModalForm (util/forms.h), which tests script to drive a form
// offscreen (clicks, key presses) instead of waiting on a real modal loop.
//
// User-interface thread only. None of the functions throws unless it says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class IAboutDialog;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QRadioButton;
class QTimer;

namespace Shell {

// What the main program does after a start-up dialog.
enum class TStartupDecision {
  Continue, // go on with start-up
  Quit      // the user quit: exit with code 0, save nothing
};

// Per-user value names and help contexts of this unit.
inline constexpr const char *kShowWelcomeValue = "ShowWelcome";
inline constexpr const char *kShowUsageWarningValue = "ShowUsageWarning";
inline constexpr const char *kShowTipsAtStartupValue = "ShowTipsAtStartup";
inline constexpr const char *kTipIndexValue = "TipIndex";
inline constexpr int32_t kUsageWarningHelpContext = 110030;

// ---- Toolkit-free decisions
// --------------------------------------------------------------

// The three choices of the welcome dialog.
enum TWelcomeChoice { wcOnlineHelp, wcLastMinuteInfo, wcStartUsing };

// How the user left one showing of the welcome dialog.
struct TWelcomeAnswer {
  bool Quit = false; // "Quit" (or the window closed)
  TWelcomeChoice Choice = wcLastMinuteInfo;
  bool DontAskAgain = false;
};

// What one pass of the welcome loop does after the dialog closed.
struct TWelcomeStep {
  bool Quit = false; // end the program now; nothing else of the step happens
  bool StoreWelcomeOff = false;  // write "ShowWelcome" = 0
  bool ShowHelpContents = false; // run the main window's Help Contents action
  bool OpenReadme = false;       // open "readme.txt" of the program directory
  bool Again = false;            // show the dialog once more
};
TWelcomeStep DecideWelcomeStep(const TWelcomeAnswer &answer) noexcept;

// The effects of the welcome loop and the safety warning that belong to the
// main window. An empty function does nothing.
struct TStartupActions {
  std::function<void()> HelpContents; // Help > Contents
  std::function<void(const std::string &path)>
      OpenDocument; // shell "open" of a file;
                    // empty: QDesktopServices
  std::function<void(int32_t helpContext)>
      ShowHelpContext; // "Tell me more"; empty: the
                       // application's help handler
};

// Runs the welcome loop with `show` standing for one showing of the dialog
// (called again while the loop goes on). Stores "ShowWelcome" = 0 when asked;
// Quit as soon as `show` answers Quit.
TStartupDecision RunWelcomeLoop(const std::function<TWelcomeAnswer()> &show,
                                const TStartupActions &actions);

// The safety warning's flow: `showWarning` answers the modal result of
// "Warning!" and whether its check box was ticked; `confirm` the modal result
// of "Remove Warning?" (mrOk for F7). Stores "ShowUsageWarning" = 0 only when
// both said OK.
struct TWarningAnswer {
  int ModalResult = 0; // Utils::mrOk, mrCancel ...
  bool DontShowAgain = false;
};
TStartupDecision
RunUsageWarningFlow(const std::function<TWarningAnswer()> &showWarning,
                    const std::function<int()> &confirm);

// Tip index arithmetic over `count` tips. With count <= 0 every function
// answers 0 and the tip store must not be indexed.
int32_t NextTipIndex(int32_t index,
                     int32_t count) noexcept; // "&Next Tip", also on showing
int32_t PreviousTipIndex(int32_t index,
                         int32_t count) noexcept; // "&Previous Tip"
// An index read from the settings brought into 0..count-1 (0 for an empty
// store), so that a stored value from a longer store never indexes past the
// end.
int32_t ClampTipIndex(int32_t index, int32_t count) noexcept;

// Builds the tip store: every file matching "TI*.txt" in `dir` (names compared
// with case, as the file system does), in directory order; every line of each,
// empty or not, is one tip (a trailing "\r" is dropped). A missing directory
// gives an empty store. Throws EInOutError (util/Sysutils.h) naming the file
// when a matching file cannot be read.
std::vector<std::string> LoadTips(const std::string &dir);

// The text every line of `lines` followed by "\r\n" (the clipboard form of the
// text window).
std::string JoinLinesCrLf(const std::vector<std::string> &lines);

// What the About box shows, read from the settings by ReadAboutBoxContent.
struct TAboutBoxContent {
  bool Flag = false;       // GlobalState->AboutBoxFlag
  std::string MainTitle;   // machine-wide "Desktop\MainTitle", default "Corvane
                           // for Windows"
  std::string WwwAddress;  // address of support link 1
  std::string MailAddress; // address of support link 5
};
// Fills `content` from the global state and the settings; the two addresses are
// the caller's (the support links belong to installation).
TAboutBoxContent ReadAboutBoxContent(const std::string &wwwAddress,
                                     const std::string &mailAddress);
// The About box call sequence on the form's about-dialog interface: the flag,
// lines 0-2 cleared, line 4 the main title, link 0 "WWW: <address>", link 1
// "E-Mail: <address>", link 2 empty (end of list).
void FillAboutBox(IAboutDialog &about, const TAboutBoxContent &content);

// ---- What the main program calls
// ---------------------------------------------------------

// The start of CompleteStartup: the welcome loop, then the safety warning, each
// skipped when GlobalState->AutomationMode is set or its value ("ShowWelcome",
// "ShowUsageWarning", default 1) is 0. Quit when the user quit either one.
TStartupDecision RunStartupDialogs(QWidget *owner,
                                   const TStartupActions &actions);
TStartupDecision ShowWelcome(QWidget *owner, const TStartupActions &actions);
TStartupDecision ShowUsageWarning(QWidget *owner,
                                  const TStartupActions &actions);

// True when start-up shows the tip of the day ("ShowTipsAtStartup", default 1,
// not 0). Automation mode is the caller's check (start-up stops before the
// tips).
bool TipsAtStartupEnabled();
// The tip of the day with the tips of `dir` (the Help menu and start-up pass
// Utils::ExpandPath("$H")); stores "ShowTipsAtStartup" and "TipIndex"
// afterwards. A tip file that cannot be read is reported as an error message
// through the dialog seam; the dialog is then not shown and nothing is stored.
void ShowTipOfTheDay(QWidget *owner, const std::string &dir);

// The About box: creates the form class "TAboutBox" (the splash module
// registers it), runs FillAboutBox when it offers the about-dialog interface,
// shows it modally and releases it. Does nothing when no "TAboutBox" is
// registered.
void ShowAboutBox(QWidget *owner, const std::string &wwwAddress,
                  const std::string &mailAddress);

// The text window with `lines`, shown modally (the diagnostic commands).
void ShowTextWindow(QWidget *owner, const std::vector<std::string> &lines);

} // namespace Shell

// ---- The forms
// ---------------------------------------------------------------------------
// Children carry objectNames (and accessible names) for tests and GUI robots.

class TMarquee;

// "Welcome to Corvane !": radio buttons "ChoiceHelp", "ChoiceReadme",
// "ChoiceStart", check box "DontAskCheck", buttons "OKBtn" (accept) and
// "QuitBtn" (reject), the scrolling banner "Banner" (its accessible name is the
// whole banner text).
class TWelcomeForm : public QDialog {
public:
  explicit TWelcomeForm(QWidget *owner = nullptr);
  // The user's answer after the form closed with `result`.
  Shell::TWelcomeAnswer Answer(int result) const;
  // The banner's text, and how far (in pixels) it has moved to the left of its
  // resting place.
  QString BannerText() const;
  int BannerOffset() const;

private:
  QRadioButton *FChoiceHelp;
  QRadioButton *FChoiceReadme;
  QRadioButton *FChoiceStart;
  QCheckBox *FDontAsk;
  TMarquee *FBanner;
};

// "Warning!": label "WarningText", buttons "OKBtn", "TellMeMoreBtn", "QuitBtn",
// check box "DontShowCheck". "Tell me more" calls `tellMeMore` and leaves the
// form open.
class TUsageWarningForm : public QDialog {
public:
  explicit TUsageWarningForm(QWidget *owner = nullptr,
                             std::function<void()> tellMeMore = {});
  bool DontShowAgain() const;

private:
  QCheckBox *FDontShow;
  std::function<void()> FTellMeMore;
};

// "Remove Warning?": sees every key first; F7 closes it with Accepted (mrOk for
// the flow), any other key with Rejected. Auto-repeated presses are ignored.
class TUsageWarning2 : public QDialog {
public:
  explicit TUsageWarning2(QWidget *owner = nullptr);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void KeyPressed(int key);
};

// "Tip of the Day": label "TipText", check box "ShowTipsCheck", buttons
// "NextTipBtn", "PrevTipBtn", "OKBtn". Showing it advances once; closing it
// advances once more.
class TTipOfTheDayForm : public QDialog {
public:
  TTipOfTheDayForm(std::vector<std::string> tips, int32_t index,
                   bool showAtStartup, QWidget *owner = nullptr);
  int32_t CurrentIndex() const { return FIndex; }
  bool ShowAtStartup() const;
  QString TipText() const;

  // Both run when the buttons are clicked; public for the start-up code's own
  // use.
  void NextTip();
  void PreviousTip();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  void ShowCurrent();
  std::vector<std::string> FTips;
  int32_t FIndex;
  bool FShown = false;
  QLabel *FText;
  QCheckBox *FShowTips;
};

// "A Message From Our Sponsor": list box "Lines" (multiple selection) with the
// pop-up menu "PopupMenu" holding "Copy All" and "Copy Selected".
class TTextWindow : public QDialog {
public:
  explicit TTextWindow(QWidget *owner = nullptr);
  void SetLines(const std::vector<std::string> &lines);
  void CopyAll();
  void CopySelected();
  QMenu *PopupMenu() const { return FPopup; }

private:
  QListWidget *FList;
  QMenu *FPopup;
};
