/*
 * Shows the start-up dialogs, the tip of the day, the about box and a text window, with the
 * decisions kept apart from the Qt forms. The welcome and usage-warning flows get the form as a
 * callback that returns an answer, so DecideWelcomeStep, RunWelcomeLoop and RunUsageWarningFlow
 * work without windows. The flows store "don't show again" choices as user registry values through
 * Utils. RunStartupDialogs shows the welcome loop first and the warning only after it; both are
 * skipped in automation mode or when their stored value is 0. Tips come from TI*.txt files, and
 * their index wraps through ClampTipIndex, NextTipIndex and PreviousTipIndex.
 */
#include "shell/dialogs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "host/kernel/core/about_dialog.h"
#include "host/kernel/window_classes.h"
#include "shell/main_form.h"
#include "shell/shell_texts.h"
#include "util/Htmlhelpapi.h"
#include "util/Utils.h"
#include "util/form_helpers.h"

namespace {

// The banner moves at about ten characters a second, in small steps so that it
// glides; it rests first (and after every round) so that it can be read whole.
constexpr int kBannerTickMs = 40;
constexpr int kBannerCharsPerSecond = 10;
// The rest is counted down in 40 ms ticks, so the text stays still for 75 ticks before it moves.
constexpr int kBannerRestMs = 3000;

// ---- Helpers
// -------------------------------------------------------------------------------

using Utils::Forms::Captioned;
using Utils::Forms::Named;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

// The array is taken by reference so that N is its count; the lines are joined with "\n", with no
// newline after the last.
template <size_t N> QString JoinLines(const char *const (&lines)[N]) {
  QStringList list;
  for (const char *line : lines)
    list << Q(line);
  return list.join(QLatin1Char('\n'));
}

bool IsAutomation() {
  // Without a global state the program counts as not automated, so the dialogs are shown.
  return Utils::GlobalState != nullptr && Utils::GlobalState->AutomationMode;
}

} // namespace

// A one-line text that scrolls from right to left through a box as wide as the
// text: it rests in place, leaves to the left while its next copy comes in from
// the right, and rests again once the copy has taken its place. So the whole
// text is readable whenever it rests.
class TMarquee final : public QFrame {
public:
  TMarquee(const QString &text, QWidget *parent)
      : QFrame(parent), FText(text.trimmed()) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAccessibleName(FText);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    const QFontMetrics metrics(font());
    // The gap between copies is as wide as six spaces in the widget's font.
    FGap = metrics.horizontalAdvance(QStringLiteral("      "));
    // Example: with an average character 7 px wide, the step is 7 * 10 * 40 / 1000 = 2 px per
    // tick, about 50 px a second. The max keeps a tiny font moving by at least 1 px.
    FStep = std::max(1, metrics.averageCharWidth() * kBannerCharsPerSecond *
                            kBannerTickMs / 1000);
    auto *timer = new QTimer(this);
    timer->setInterval(kBannerTickMs);
    connect(timer, &QTimer::timeout, this, [this] { Tick(); });
    timer->start();
  }

  QString Text() const { return FText; }
  int Offset() const { return FOffset; }

  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    const int margin = frameWidth() + metrics.averageCharWidth();
    // The width is the text plus, on each side, the frame and one average character, so the
    // resting text fits whole.
    return {metrics.horizontalAdvance(FText) + 2 * margin,
            metrics.height() + 2 * frameWidth() + 4};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setClipRect(area);
    const int margin = fontMetrics().averageCharWidth();
    const int round = fontMetrics().horizontalAdvance(FText) + FGap;
    // Copies are drawn one round (text plus gap) apart, starting at the margin shifted left by
    // FOffset, so the next copy enters as the first one leaves.
    for (int x = area.left() + margin - FOffset; x < area.right(); x += round)
      painter.drawText(QRect(x, area.top(), round, area.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, FText);
  }

private:
  void Tick() {
    // While resting, a tick only counts down and nothing is repainted.
    if (FRestLeftMs > 0) {
      FRestLeftMs -= kBannerTickMs;
      return;
    }
    const int round = fontMetrics().horizontalAdvance(FText) + FGap;
    FOffset += FStep;
    // Once the offset reaches a whole round, the next copy stands where the first started, so
    // resetting to 0 looks the same. Example: text 200 px plus gap 30 px at 2 px per tick takes
    // 115 ticks, 4.6 s, and then the rest starts.
    if (FOffset >= round) {
      FOffset = 0;
      FRestLeftMs = kBannerRestMs;
    }
    update();
  }

  QString FText;
  int FGap = 0;
  int FStep = 1;
  int FOffset = 0;
  // The count starts at the full rest, so the banner is still when first shown.
  int FRestLeftMs = kBannerRestMs;
};

namespace Shell {

// ---- Toolkit-free decisions
// --------------------------------------------------------------

TWelcomeStep DecideWelcomeStep(const TWelcomeAnswer &answer) noexcept {
  TWelcomeStep step;
  // Quit overrides everything; a ticked "don't ask" is then not stored.
  if (answer.Quit) {
    step.Quit = true;
    return step;
  }
  // "Don't ask again" ends the loop after this round, even when the choice asked for help or the
  // readme.
  bool stop = answer.DontAskAgain;
  step.StoreWelcomeOff = answer.DontAskAgain;
  switch (answer.Choice) {
  case wcOnlineHelp:
    step.ShowHelpContents = true;
    break;
  case wcLastMinuteInfo:
    step.OpenReadme = true;
    break;
  // "Start using" ends the loop, but turns the welcome off only if the box is ticked.
  case wcStartUsing:
    stop = true;
    break;
  }
  step.Again = !stop;
  return step;
}

TStartupDecision RunWelcomeLoop(const std::function<TWelcomeAnswer()> &show,
                                const TStartupActions &actions) {
  for (;;) {
    const TWelcomeStep step = DecideWelcomeStep(show());
    if (step.Quit)
      return TStartupDecision::Quit;
    if (step.StoreWelcomeOff)
      Utils::SetUserRegistryInteger("", kShowWelcomeValue, 0);
    if (step.ShowHelpContents && actions.HelpContents)
      actions.HelpContents();
    if (step.OpenReadme) {
      // Without a global state the readme path becomes "/readme.txt".
      const std::string dir = Utils::GlobalState != nullptr
                                  ? Utils::GlobalState->AppDirectory
                                  : std::string();
      const std::string readme = dir + "/readme.txt";
      // OpenDocument is used when given; otherwise the desktop opens the file by its type.
      if (actions.OpenDocument)
        actions.OpenDocument(readme);
      else
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(readme)));
    }
    if (!step.Again)
      return TStartupDecision::Continue;
  }
}

TStartupDecision
RunUsageWarningFlow(const std::function<TWarningAnswer()> &showWarning,
                    const std::function<int()> &confirm) {
  const TWarningAnswer answer = showWarning();
  // Any result but OK, such as the Quit button, ends the program.
  if (answer.ModalResult != Utils::mrOk)
    return TStartupDecision::Quit;
  if (answer.DontShowAgain) {
    // Turning the warning off needs a second confirmation. Declining it quits the program, and the
    // value is stored only after a confirmation.
    if (confirm() != Utils::mrOk)
      return TStartupDecision::Quit;
    Utils::SetUserRegistryInteger("", kShowUsageWarningValue, 0);
  }
  return TStartupDecision::Continue;
}

int32_t ClampTipIndex(int32_t index, int32_t count) noexcept {
  // Without tips every index is 0, so callers never index an empty list.
  if (count <= 0)
    return 0;
  // Out of range (a store that shrank, a damaged value): treat it as the last
  // tip, so the next one shown is the first.
  if (index < 0 || index >= count)
    return count - 1;
  return index;
}

int32_t NextTipIndex(int32_t index, int32_t count) noexcept {
  if (count <= 0)
    return 0;
  index = ClampTipIndex(index, count);
  // Example with 5 tips: 2 goes to 3 and 4 wraps to 0; an out-of-range 9 is clamped to 4 and so
  // also gives 0.
  return index < count - 1 ? index + 1 : 0;
}

int32_t PreviousTipIndex(int32_t index, int32_t count) noexcept {
  if (count <= 0)
    return 0;
  index = ClampTipIndex(index, count);
  // Example with 5 tips: 0 wraps to 4; an out-of-range -3 is clamped to 4 and gives 3.
  return index > 0 ? index - 1 : count - 1;
}

std::vector<std::string> LoadTips(const std::string &dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> tips;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A missing or unreadable directory gives no tips rather than an error.
  if (ec)
    return tips;
  for (const fs::directory_entry &entry : it) {
    const std::string name = entry.path().filename().string();
    // The name must start with "TI" and end in ".txt", both case-sensitive; "TI.txt", with six
    // characters, is the shortest that passes.
    if (name.size() < 6 || name.compare(0, 2, "TI") != 0 ||
        name.compare(name.size() - 4, 4, ".txt") != 0)
      continue;
    std::error_code statError;
    // status follows links, so a link to a tip file counts. A directory is skipped silently, even
    // one named like a tip file.
    const fs::file_status status = fs::status(entry.path(), statError);
    if (fs::is_directory(status))
      continue;
    const std::string path = entry.path().string();
    // Anything else that is not a plain file (a broken link, a pipe) cannot be
    // read as tips; a pipe would even block the start-up.
    if (statError || !fs::is_regular_file(status)) {
      // A failed status reports its own error; a non-regular file has none, so EINVAL is used for
      // it.
      const int err = statError ? statError.value() : EINVAL;
      throw EInOutError(Shell::CannotReadTipFileText(path, std::strerror(err)));
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
      throw EInOutError(
          Shell::CannotReadTipFileText(path, std::strerror(errno)));
    std::ostringstream content;
    content << file.rdbuf();
    // Only bad() counts as failure, because reading to the end also sets eof and may set fail.
    if (file.bad())
      throw EInOutError(
          Shell::CannotReadTipFileText(path, "input/output error"));
    const std::string text = content.str();
    size_t start = 0;
    // Each line of each file is one tip, empty lines included, and a CR before the newline is
    // dropped. A final newline adds no empty tip because the loop stops at the text's end.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos)
        end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      tips.push_back(std::move(line));
      start = end + 1;
    }
  }
  return tips;
}

std::string JoinLinesCrLf(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  return text;
}

TAboutBoxContent ReadAboutBoxContent(const std::string &wwwAddress,
                                     const std::string &mailAddress) {
  TAboutBoxContent content;
  content.Flag =
      Utils::GlobalState != nullptr && Utils::GlobalState->AboutBoxFlag;
  content.MainTitle = MainTitle();
  content.WwwAddress = wwwAddress;
  content.MailAddress = mailAddress;
  return content;
}

void FillAboutBox(IAboutDialog &about, const TAboutBoxContent &content) {
  about.SetFlag(content.Flag);
  for (int32_t line = 0; line <= 2; ++line)
    about.SetTextLine(line, "");
  about.SetTextLine(4, content.MainTitle);
  // Each link text is the shell text with %1 replaced by the address, and the bare address goes
  // with it.
  about.SetLink(0,
                Q(Shell::kWwwLink)
                    .arg(QString::fromStdString(content.WwwAddress))
                    .toStdString(),
                content.WwwAddress);
  about.SetLink(1,
                Q(Shell::kMailLink)
                    .arg(QString::fromStdString(content.MailAddress))
                    .toStdString(),
                content.MailAddress);
  about.SetLink(2, "", "");
}

// ---- What the main program calls
// ---------------------------------------------------------

TStartupDecision ShowWelcome(QWidget *owner, const TStartupActions &actions) {
  // The stored value defaults to 1, so the welcome shows until a 0 is stored.
  if (IsAutomation() ||
      Utils::GetUserRegistryInteger("", kShowWelcomeValue, 1) == 0)
    return TStartupDecision::Continue;
  // One form for the whole loop, so the user's last choices stay selected.
  TWelcomeForm form(owner);
  return RunWelcomeLoop(
      [&form] { return form.Answer(Utils::RunModalForm(form)); }, actions);
}

TStartupDecision ShowUsageWarning(QWidget *owner,
                                  const TStartupActions &actions) {
  if (IsAutomation() ||
      Utils::GetUserRegistryInteger("", kShowUsageWarningValue, 1) == 0)
    return TStartupDecision::Continue;
  // Help goes to the callback when one is given, else straight to HtmlHelpContext at the warning's
  // context.
  auto tellMeMore = [&actions] {
    if (actions.ShowHelpContext)
      actions.ShowHelpContext(kUsageWarningHelpContext);
    else
      Htmlhelpapi::HtmlHelpContext(kUsageWarningHelpContext);
  };
  return RunUsageWarningFlow(
      [&] {
        TUsageWarningForm form(owner, tellMeMore);
        const int result = Utils::RunModalForm(form);
        // Only Accepted maps to OK, so closing the window counts as cancel and quits.
        return TWarningAnswer{result == QDialog::Accepted ? Utils::mrOk
                                                          : Utils::mrCancel,
                              form.DontShowAgain()};
      },
      [owner] {
        // The confirmation form accepts only on F7; see KeyPressed.
        TUsageWarning2 form(owner);
        return Utils::RunModalForm(form) == QDialog::Accepted ? Utils::mrOk
                                                              : Utils::mrCancel;
      });
}

TStartupDecision RunStartupDialogs(QWidget *owner,
                                   const TStartupActions &actions) {
  // A quit at the welcome skips the warning.
  if (ShowWelcome(owner, actions) == TStartupDecision::Quit)
    return TStartupDecision::Quit;
  return ShowUsageWarning(owner, actions);
}

bool TipsAtStartupEnabled() {
  return Utils::GetUserRegistryInteger("", kShowTipsAtStartupValue, 1) != 0;
}

void ShowTipOfTheDay(QWidget *owner, const std::string &dir) {
  std::vector<std::string> tips;
  try {
    // If a tip file cannot be read, the error is shown, the form is not opened and no stored value
    // changes.
    tips = LoadTips(dir);
  } catch (const EInOutError &e) {
    Utils::MessageDlg(e.Message(), Utils::mtError, {Utils::mbOK});
    return;
  }
  // The stored index may be out of range; the form clamps it whenever it shows a tip.
  const int32_t index = Utils::GetUserRegistryInteger("", kTipIndexValue, 0);
  const bool showAtStartup = TipsAtStartupEnabled();
  TTipOfTheDayForm form(std::move(tips), index, showAtStartup, owner);
  Utils::RunModalForm(form);
  Utils::SetUserRegistryInteger("", kShowTipsAtStartupValue,
                                form.ShowAtStartup() ? 1 : 0);
  // done() advances the index past the tip last shown. Example with 5 tips: stored 2, the form
  // shows 3 on opening, and 4 is stored on closing.
  Utils::SetUserRegistryInteger("", kTipIndexValue, form.CurrentIndex());
}

void ShowAboutBox(QWidget *owner, const std::string &wwwAddress,
                  const std::string &mailAddress) {
  std::unique_ptr<QWidget> form;
  try {
    // Form creation may throw; its message is shown and nothing else happens. A null form shows
    // nothing.
    form.reset(CreateFormByName("TAboutBox", owner));
  } catch (const std::exception &e) {
    Utils::MessageDlg(e.what(), Utils::mtError, {Utils::mbOK});
    return;
  }
  if (!form)
    return;
  if (auto *unknown = dynamic_cast<IUnknown *>(form.get())) {
    void *object = nullptr;
    // The about dialog is filled only through this interface, and the reference it hands out is
    // released afterwards. A form without the interface is shown as created.
    if (unknown->QueryInterface(IID_IAboutDialog, &object) == S_OK &&
        object != nullptr) {
      auto *about = static_cast<IAboutDialog *>(object);
      FillAboutBox(*about, ReadAboutBoxContent(wwwAddress, mailAddress));
      about->Release();
    }
  }
  if (auto *dialog = qobject_cast<QDialog *>(form.get())) {
    // A dialog runs modally as it is, and the unique_ptr deletes it afterwards.
    Utils::RunModalForm(*dialog);
    return;
  }
  // A form that is not a dialog is shown modally inside one.
  QDialog host(owner);
  host.setWindowTitle(form->windowTitle());
  auto *layout = new QVBoxLayout(&host);
  // The host now owns the form, hence release(); the form is destroyed with host when the function
  // returns.
  form->setParent(&host, Qt::Widget);
  layout->addWidget(form.release());
  Utils::RunModalForm(host);
}

void ShowTextWindow(QWidget *owner, const std::vector<std::string> &lines) {
  TTextWindow window(owner);
  window.SetLines(lines);
  Utils::RunModalForm(window);
}

} // namespace Shell

// ---- TWelcomeForm
// --------------------------------------------------------------------------

TWelcomeForm::TWelcomeForm(QWidget *owner) : QDialog(owner) {
  Named(this, "TWelcomeForm");
  setWindowTitle(Q(Shell::kWelcomeCaption));
  setAccessibleName(Q(Shell::kWelcomeCaption));

  auto *layout = new QVBoxLayout(this);
  auto *heading = Named(new QLabel(Q(Shell::kWelcomeHeading), this), "Heading");
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  heading->setFont(big);
  layout->addWidget(heading);

  FBanner = Named(new TMarquee(Q(Shell::kWelcomeBanner), this), "Banner");
  layout->addWidget(FBanner);

  layout->addWidget(
      Named(new QLabel(Q(Shell::kWelcomeQuestion), this), "Question"));
  FChoiceHelp = Captioned(new QRadioButton(Q(Shell::kWelcomeChoiceHelp), this),
                          "ChoiceHelp");
  FChoiceReadme = Captioned(
      new QRadioButton(Q(Shell::kWelcomeChoiceReadme), this), "ChoiceReadme");
  FChoiceStart = Captioned(
      new QRadioButton(Q(Shell::kWelcomeChoiceStart), this), "ChoiceStart");
  for (QRadioButton *radio : {FChoiceHelp, FChoiceReadme, FChoiceStart})
    layout->addWidget(radio);
  // Readme is preselected, which matches what Answer reports when neither of the other two choices
  // is checked.
  FChoiceReadme->setChecked(true);
  // The keyboard starts on the chosen answer, so the arrow keys move between the answers.
  FChoiceReadme->setFocus();
  FDontAsk =
      Captioned(new QCheckBox(Q(Shell::kWelcomeDontAsk), this), "DontAskCheck");
  layout->addWidget(FDontAsk);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *ok = NewButton(this, Shell::kOK, "OKBtn");
  ok->setDefault(true);
  auto *quit = NewButton(this, Shell::kQuit, "QuitBtn");
  buttons->addWidget(ok);
  buttons->addWidget(quit);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

Shell::TWelcomeAnswer TWelcomeForm::Answer(int result) const {
  Shell::TWelcomeAnswer answer;
  // Only OK accepts; Quit, Escape and closing the window all reject.
  answer.Quit = result != QDialog::Accepted;
  // Help and start are tested first; every other state counts as last-minute info.
  answer.Choice = FChoiceHelp->isChecked()    ? Shell::wcOnlineHelp
                  : FChoiceStart->isChecked() ? Shell::wcStartUsing
                                              : Shell::wcLastMinuteInfo;
  answer.DontAskAgain = FDontAsk->isChecked();
  return answer;
}

QString TWelcomeForm::BannerText() const { return FBanner->Text(); }
int TWelcomeForm::BannerOffset() const { return FBanner->Offset(); }

// ---- TUsageWarningForm
// ---------------------------------------------------------------------

TUsageWarningForm::TUsageWarningForm(QWidget *owner,
                                     std::function<void()> tellMeMore)
    : QDialog(owner), FTellMeMore(std::move(tellMeMore)) {
  Named(this, "TUsageWarningForm");
  setWindowTitle(Q(Shell::kWarningCaption));
  setAccessibleName(Q(Shell::kWarningCaption));

  auto *layout = new QVBoxLayout(this);
  auto *text =
      Named(new QLabel(JoinLines(Shell::kWarningLines), this), "WarningText");
  // Plain text, so the warning lines are never read as rich text.
  text->setTextFormat(Qt::PlainText);
  layout->addWidget(text);
  FDontShow = Captioned(new QCheckBox(Q(Shell::kWarningDontShow), this),
                        "DontShowCheck");
  layout->addWidget(FDontShow);

  auto *buttons = new QHBoxLayout;
  auto *ok = NewButton(this, Shell::kWarningOK, "OKBtn");
  ok->setDefault(true);
  auto *more = NewButton(this, Shell::kWarningTellMore, "TellMeMoreBtn");
  auto *quit = NewButton(this, Shell::kQuit, "QuitBtn");
  buttons->addWidget(ok);
  buttons->addWidget(more);
  buttons->addWidget(quit);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
  // "Tell me more" leaves the form open; only OK and Quit close it.
  connect(more, &QPushButton::clicked, this, [this] {
    if (FTellMeMore)
      FTellMeMore();
  });
}

bool TUsageWarningForm::DontShowAgain() const { return FDontShow->isChecked(); }

// ---- TUsageWarning2
// ------------------------------------------------------------------------

TUsageWarning2::TUsageWarning2(QWidget *owner) : QDialog(owner) {
  Named(this, "TUsageWarning2");
  setWindowTitle(Q(Shell::kWarning2Caption));
  setAccessibleName(Q(Shell::kWarning2Caption));
  auto *layout = new QVBoxLayout(this);
  auto *text =
      Named(new QLabel(JoinLines(Shell::kWarning2Lines), this), "ConfirmText");
  text->setTextFormat(Qt::PlainText);
  layout->addWidget(text);
  // The form itself takes focus so that keys reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // The form answers every key itself, before any child could take it.
  text->installEventFilter(this);
}

bool TUsageWarning2::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent *>(event));
    // True swallows the key, so the label never acts on it.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Every key decides, Escape and Return included (QDialog would otherwise treat
// them itself). Repeats of a key still held from the warning before (its
// Return) are not a new answer.
void TUsageWarning2::keyPressEvent(QKeyEvent *event) {
  if (!event->isAutoRepeat())
    KeyPressed(event->key());
}

void TUsageWarning2::KeyPressed(int key) {
  // F7 accepts; any other key, Escape and Return included, rejects, which RunUsageWarningFlow
  // reads as a quit.
  done(key == Qt::Key_F7 ? QDialog::Accepted : QDialog::Rejected);
}

// ---- TTipOfTheDayForm
// ----------------------------------------------------------------------

TTipOfTheDayForm::TTipOfTheDayForm(std::vector<std::string> tips, int32_t index,
                                   bool showAtStartup, QWidget *owner)
    : QDialog(owner), FTips(std::move(tips)), FIndex(index) {
  Named(this, "TTipOfTheDayForm");
  setWindowTitle(Q(Shell::kTipCaption));
  setAccessibleName(Q(Shell::kTipCaption));

  auto *layout = new QVBoxLayout(this);
  auto *title = Named(new QLabel(Q(Shell::kTipTitle), this), "TitleLabel");
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  title->setFont(big);
  layout->addWidget(title);
  FText = Named(new QLabel(this), "TipText");
  FText->setTextFormat(Qt::PlainText);
  FText->setWordWrap(true);
  FText->setMinimumSize(360, 80);
  FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(FText, 1);
  FShowTips =
      Named(new QCheckBox(Q(Shell::kTipShowAtStartup), this), "ShowTipsCheck");
  FShowTips->setAccessibleName(
      QString(Q(Shell::kTipShowAtStartup)).remove(QLatin1Char('&')).trimmed());
  FShowTips->setChecked(showAtStartup);
  layout->addWidget(FShowTips);

  auto *buttons = new QHBoxLayout;
  auto *previous = NewButton(this, Shell::kTipPrevious, "PrevTipBtn");
  auto *next = NewButton(this, Shell::kTipNext, "NextTipBtn");
  auto *ok = NewButton(this, Shell::kTipOK, "OKBtn");
  ok->setDefault(true);
  buttons->addWidget(previous);
  buttons->addWidget(next);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  // "&OK" is also the cancel button: both close the form the same way.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(next, &QPushButton::clicked, this, [this] { NextTip(); });
  connect(previous, &QPushButton::clicked, this, [this] { PreviousTip(); });
  const bool haveTips = !FTips.empty();
  // With no tips both buttons are disabled and ShowCurrent shows the no-tips text.
  next->setEnabled(haveTips);
  previous->setEnabled(haveTips);
  // This shows the tip at the stored index; showEvent moves on to the next tip when the form is
  // first shown.
  ShowCurrent();
}

bool TTipOfTheDayForm::ShowAtStartup() const { return FShowTips->isChecked(); }

QString TTipOfTheDayForm::TipText() const { return FText->text(); }

void TTipOfTheDayForm::NextTip() {
  FIndex = Shell::NextTipIndex(FIndex, static_cast<int32_t>(FTips.size()));
  ShowCurrent();
}

void TTipOfTheDayForm::PreviousTip() {
  FIndex = Shell::PreviousTipIndex(FIndex, static_cast<int32_t>(FTips.size()));
  ShowCurrent();
}

void TTipOfTheDayForm::ShowCurrent() {
  if (FTips.empty()) {
    FText->setText(Q(Shell::kNoTips));
    return;
  }
  // The index is clamped here because the constructor stores it unchecked.
  const int32_t shown =
      Shell::ClampTipIndex(FIndex, static_cast<int32_t>(FTips.size()));
  FText->setText(QString::fromStdString(FTips[static_cast<size_t>(shown)]));
}

void TTipOfTheDayForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Only the first showing advances; the window system may show the form again
  // after it was minimised.
  if (!FShown && !event->spontaneous()) {
    FShown = true;
    NextTip();
  }
}

void TTipOfTheDayForm::done(int result) {
  // The index advances once more on every close, accepted or not, so the index read afterwards is
  // past the tip last shown.
  FIndex = Shell::NextTipIndex(FIndex, static_cast<int32_t>(FTips.size()));
  QDialog::done(result);
}

// ---- TTextWindow
// ---------------------------------------------------------------------------

TTextWindow::TTextWindow(QWidget *owner) : QDialog(owner) {
  Named(this, "TTextWindow");
  setWindowTitle(Q(Shell::kTextWindowCaption));
  setAccessibleName(Q(Shell::kTextWindowCaption));
  auto *layout = new QVBoxLayout(this);
  FList = Named(new QListWidget(this), "Lines");
  // MultiSelection toggles a line with each click, with no modifier key needed.
  FList->setSelectionMode(QAbstractItemView::MultiSelection);
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(FList);
  resize(480, 320);

  FPopup = Named(new QMenu(this), "PopupMenu");
  QAction *copyAll = FPopup->addAction(Q(Shell::kCopyAll));
  copyAll->setObjectName(QStringLiteral("CopyAll"));
  QAction *copySelected = FPopup->addAction(Q(Shell::kCopySelected));
  copySelected->setObjectName(QStringLiteral("CopySelected"));
  connect(copyAll, &QAction::triggered, this, [this] { CopyAll(); });
  connect(copySelected, &QAction::triggered, this, [this] { CopySelected(); });
  connect(FList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) {
            // The position arrives in viewport coordinates, so it is mapped to global coordinates
            // through the viewport.
            FPopup->popup(FList->viewport()->mapToGlobal(pos));
          });
}

void TTextWindow::SetLines(const std::vector<std::string> &lines) {
  // Replaces all the lines shown before.
  FList->clear();
  for (const std::string &line : lines)
    FList->addItem(QString::fromStdString(line));
}

void TTextWindow::CopyAll() {
  std::vector<std::string> lines;
  for (int i = 0; i < FList->count(); ++i)
    lines.push_back(FList->item(i)->text().toStdString());
  // Every line goes to the clipboard, each ending with CR LF.
  QApplication::clipboard()->setText(
      QString::fromStdString(Shell::JoinLinesCrLf(lines)));
}

void TTextWindow::CopySelected() {
  // In list order, whatever order the user selected the lines in.
  std::vector<std::string> lines;
  for (int i = 0; i < FList->count(); ++i)
    if (FList->item(i)->isSelected())
      lines.push_back(FList->item(i)->text().toStdString());
  // With nothing selected, the clipboard gets an empty string.
  QApplication::clipboard()->setText(
      QString::fromStdString(Shell::JoinLinesCrLf(lines)));
}
