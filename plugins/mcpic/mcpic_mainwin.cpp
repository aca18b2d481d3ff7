/*
 * Builds the board-link window and makes it the view of a TBoardLinkEngine, which the window
 * creates with a TEngineHost adapter as both its view and its settings source. Board commands,
 * button clicks and serial-text timer ticks go straight to the engine, and the engine reports back
 * through the host into the labels, lamp and memo. The Save Reg and Load Reg buttons run their
 * file dialogs inside HoldBoardFor, so the engine stays busy across the dialogs' own event loops.
 * After a dialog they check that the window still exists before using the engine. Two button flags
 * and the avoid-initialisation setting are saved to and restored from the project tree.
 */
#include "plugins/mcpic/mcpic_mainwin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "host/components/led_label.h"
#include "host/tree/Cv_tree.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "util/Utils.h"
#include "util/form_helpers.h"

namespace mcpic_mainwin {

using namespace Cvmcpic_base;

namespace {

using Utils::Forms::Named;
using Utils::Forms::NewButton;

// Each key is appended to the path given to SaveState or RestoreState; for example, path "/W"
// gives "/W/ShowLoadButtons".
constexpr const char* kShowLoadButtonsValue = "/ShowLoadButtons";
constexpr const char* kShowSetupModulesValue = "/ShowSetupModulesButton";
constexpr const char* kAvoidInitValue = "/AvoidInit";
// QTimer takes milliseconds, so the engine's serial-text tick runs every 300 ms.
constexpr int kSerGarInterval = 300;

// Draws the 48×48 board icon: a green rounded board at y 8..40, a dark chip at x 14..34 and y
// 16..32, and four grey pins above and below the chip.
QPixmap BoardPicture() {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 80, 0), 2));
  painter.setBrush(QColor(0, 130, 60));
  painter.drawRoundedRect(QRectF(2, 8, 44, 32), 3, 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 30, 30));
  painter.drawRect(QRectF(14, 16, 20, 16));
  painter.setBrush(QColor(200, 200, 200));
  for (int i = 0; i < 4; ++i) {
    // The pins sit at x = 16, 21, 26 and 31 (16 + 5i). The top row spans y 13..16 and the bottom
    // row y 32..35, so each pin touches a chip edge.
    painter.drawRect(QRectF(16 + 5 * i, 13, 2, 3));
    painter.drawRect(QRectF(16 + 5 * i, 32, 2, 3));
  }
  return pixmap;
}

}  // namespace

// ---- File dialog settings -------------------------------------------------------------------

TFileDialogSettings::TFileDialogSettings(QObject* parent, TKind kind, std::string filter, std::string defaultExt,
                                         std::string fileName)
    : QObject(parent),
      Filter(std::move(filter)),
      DefaultExt(std::move(defaultExt)),
      FileName(std::move(fileName)),
      FKind(kind) {}

TFileDialogSettings::~TFileDialogSettings() = default;

bool TFileDialogSettings::Execute() {
  Utils::TDialogRequest request;
  request.Kind = FKind == fdOpen ? Utils::TDialogKind::OpenFile : Utils::TDialogKind::SaveFile;
  request.Filter = Filter;
  request.NameFilters = Utils::FileDialogNameFilters(Filter);
  // A leading dot is stripped, so OpenDialog1's ".hex" and SaveDialog1's "hex" both reach the
  // dialog as "hex".
  request.DefaultExt = DefaultExt.starts_with('.') ? DefaultExt.substr(1) : DefaultExt;
  request.FileName = FileName;
  request.InitialDir = InitialDir;
  // Opening requires an existing file; saving instead asks before overwriting one.
  request.FileMustExist = FKind == fdOpen;
  request.OverwritePrompt = FKind == fdSave;
  // The dialog runs an event loop in which the form owning these settings may be closed.
  const QPointer<TFileDialogSettings> alive(this);
  const Utils::TDialogResult result = Utils::ExecuteDialog(request);
  // FileName is left unchanged on cancel or an empty answer. It is also left unchanged once this
  // object has been deleted during the dialog, when its members must not be touched.
  if (alive.isNull() || result.ModalResult != Utils::mrOk || result.FileName.empty()) return false;
  FileName = result.FileName;
  return true;
}

// ---- Engine host ----------------------------------------------------------------------------

class TMCPicMainWindow::TEngineHost final : public IBoardLinkView, public IBoardSettings {
public:
  // Holds a reference to the window, so it must not outlive the window's controls. The window owns
  // it through FHost.
  explicit TEngineHost(TMCPicMainWindow& window) : FWindow(window) {}

  void ShowPort(const std::string& text) override { FWindow.COMPort->setText(QString::fromStdString(text)); }
  // The lamp is always lit. TBoardLamp::Green shows green and every other lamp value shows red.
  void ShowConnection(const std::string& text, TBoardLamp lamp) override {
    FWindow.BoardStatus->SetCaption(text);
    FWindow.BoardStatus->SetLit(true);
    FWindow.BoardStatus->SetColorValue(lamp == TBoardLamp::Green ? lcGreen : lcRed);
  }
  void ShowChipStatus(const std::string& text) override {
    FWindow.ChipStatusLabel->setText(QString::fromStdString(text));
  }
  void AppendSerialText(const std::string& text) override {
    // fromLatin1 turns each byte into one character, so raw serial bytes never fail to decode: n
    // bytes always give n characters.
    FWindow.SerGarMemo->appendPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  }
  // Disables the Reset button while the engine reports busy and enables it again afterwards.
  void ShowBusy(bool busy) override { FWindow.ResetBoardBtn->setEnabled(!busy); }

  uint32_t GetPort() const override { return FWindow.GetPort(); }
  void SetPort(uint32_t port) override { FWindow.SetPort(port); }
  uint32_t GetSerialBaudRateExp() const override { return FWindow.GetSerialBaudRateExp(); }
  void SetSerialBaudRateExp(uint32_t code) override { FWindow.SetSerialBaudRateExp(code); }
  bool GetAvoidInitialization() const override { return FWindow.GetAvoidInitialization(); }
  bool GetCanInitExit() const override { return FWindow.GetCanInitExit(); }

private:
  TMCPicMainWindow& FWindow;
};

// ---- Window ---------------------------------------------------------------------------------

const TPluginWindowClass TMCPicMainWindowClass =
    TPluginWindowClass::Of<TMCPicMainWindow>("TMCPicMainWindow", kMainWindowCaption);

// The setup out-port carries the kernel's CAN transmit kind, so the default wiring joins it to a
// CAN controller's transmit in-port.
TMCPicMainWindow::TMCPicMainWindow(QWidget* owner) : TMCPicBaseWindow(owner), FSetupOutPort(kCanTransmitKind) {
  setObjectName(QStringLiteral("TMCPicMainWindow"));
  setWindowTitle(QString::fromLatin1(kMainWindowCaption));
  // The board link is the other end of every window's command port: commands come in, replies
  // go out.
  FInPort.SetKind(kMCPicCommandKind);
  FOutPort.SetKind(kMCPicReplyKind);
  // It holds the serial line, so a project has at most one.
  TPluginWindowOptions options = GetOptions();
  options += pwoSingleInstance;
  SetOptions(options);

  Image1 = Named(new QLabel(this), "Image1");
  Image1->setPixmap(BoardPicture());
  Label1 = Named(new QLabel(QString::fromLatin1(kPortLabelCaption), this), "Label1");
  COMPort = Named(new QLabel(this), "COMPort");

  GroupBox1 = Named(new QGroupBox(QString::fromLatin1(kStatusGroupCaption), this), "GroupBox1");
  BoardStatus = Named(new TLEDLabel(GroupBox1), "BoardStatus");
  BoardStatus->SetColor(lcGreen);
  ChipStatusLabel = Named(new QLabel(GroupBox1), "ChipStatusLabel");
  auto* statusLayout = new QVBoxLayout(GroupBox1);
  statusLayout->addWidget(BoardStatus);
  statusLayout->addWidget(ChipStatusLabel);

  ResetBoardBtn = NewButton(this, kResetBoardCaption, "ResetBoardBtn");
  LoadRegisterBtn = NewButton(this, kLoadRegisterCaption, "LoadRegisterBtn");
  SaveRegisterBtn = NewButton(this, kSaveRegisterCaption, "SaveRegisterBtn");
  SetupModulesBtn = NewButton(this, kSetupModulesCaption, "SetupModulesBtn");
  connect(ResetBoardBtn, &QPushButton::clicked, this, [this] { ResetBoardBtnClick(); });
  connect(LoadRegisterBtn, &QPushButton::clicked, this, [this] { LoadRegisterBtnClick(); });
  connect(SaveRegisterBtn, &QPushButton::clicked, this, [this] { SaveRegisterBtnClick(); });
  connect(SetupModulesBtn, &QPushButton::clicked, this, [this] { SetupModulesBtnClick(); });

  SerGarMemo = Named(new QPlainTextEdit(this), "SerGarMemo");
  SerGarMemo->setReadOnly(true);
  // Keeps at most 2000 lines; older serial text is dropped from the top.
  SerGarMemo->setMaximumBlockCount(2000);

  // Both dialog settings are QObject children of the window and are deleted with it.
  OpenDialog1 =
      new TFileDialogSettings(this, TFileDialogSettings::fdOpen, kOpenRegisterFilter, ".hex", kRegisterFilePattern);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1 =
      new TFileDialogSettings(this, TFileDialogSettings::fdSave, kSaveRegisterFilter, "hex", kRegisterFilePattern);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

  // The host must exist before the engine, which keeps references to it as both its view and its
  // settings.
  FHost = std::make_unique<TEngineHost>(*this);
  FEngine = std::make_unique<TBoardLinkEngine>(PicDriver(), FOutPort, FSetupOutPort, *FHost, *FHost);

  SerGarTimer = new QTimer(this);
  SerGarTimer->setObjectName(QStringLiteral("SerGarTimer"));
  SerGarTimer->setInterval(kSerGarInterval);
  connect(SerGarTimer, &QTimer::timeout, this, [this] { SerGarTimerTimer(); });
  // Starts ticking at construction, before Start; each tick goes to SerGarTimerTimer.
  SerGarTimer->start();

  auto* top = new QHBoxLayout;
  top->addWidget(Image1);
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(Label1);
  portRow->addWidget(COMPort);
  portRow->addStretch(1);
  auto* topRight = new QVBoxLayout;
  topRight->addLayout(portRow);
  topRight->addWidget(GroupBox1);
  top->addLayout(topRight, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ResetBoardBtn);
  buttons->addWidget(LoadRegisterBtn);
  buttons->addWidget(SaveRegisterBtn);
  buttons->addWidget(SetupModulesBtn);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->addWidget(SerGarMemo, 1);
  resize(460, 340);

  // Shows the configured port before Start runs.
  COMPort->setText(QString::fromStdString(ComPortText(GetPort())));
  // Both flags start false, so Load, Save and Setup stay hidden until RestoreState sets them.
  ApplyButtonVisibility();
}

// The engine goes first (members are destroyed in reverse order): it releases the commands
// that waited and cancels a pending reset wait before its host and the controls go.
TMCPicMainWindow::~TMCPicMainWindow() = default;

// Out-port 0 comes from the base class and out-port 1 is FSetupOutPort.
int TMCPicMainWindow::GetOutportCount() { return 2; }

TMessagePort* TMCPicMainWindow::GetOutports(int index) {
  if (index == 1) return &FSetupOutPort;
  // Every index other than 1 goes to the base class.
  return TMCPicBaseWindow::GetOutports(index);
}

// ---- Forwarding to the engine ---------------------------------------------------------------

void TMCPicMainWindow::MsgHandler(const TKFMessage* msg) { FEngine->MsgHandler(msg); }

// The base class starts first, then the engine connects and resets the board.
void TMCPicMainWindow::Start() {
  TMCPicBaseWindow::Start();
  FEngine->Start();
}

void TMCPicMainWindow::PollReceiveBuffers() { FEngine->PollReceiveBuffers(); }
void TMCPicMainWindow::UpdateConnectStatus() { FEngine->UpdateConnectStatus(); }
void TMCPicMainWindow::UpdateChipStatus(uint32_t value) { FEngine->UpdateChipStatus(value); }
void TMCPicMainWindow::SetBoardAddress(uint32_t port) { FEngine->SetBoardAddress(port); }
void TMCPicMainWindow::ResetBoard() { FEngine->ResetBoard(); }
void TMCPicMainWindow::BroadcastAllRegisters() { FEngine->BroadcastAllRegisters(); }
void TMCPicMainWindow::showGarbage() { FEngine->ReadSerialText(); }
void TMCPicMainWindow::SerGarTimerTimer() { FEngine->SerialTextTimerTick(); }

// ---- Buttons --------------------------------------------------------------------------------

void TMCPicMainWindow::ResetBoardBtnClick() { FEngine->ResetBoardButton(); }

// BeginBoardWork keeps the engine busy while `work` runs. EndBoardWork follows on both normal
// return and exception, but only if the window, and so its engine, still exists. The exception is
// rethrown unchanged.
void TMCPicMainWindow::HoldBoardFor(const std::function<void(const QPointer<TMCPicMainWindow>& alive)>& work) {
  const QPointer<TMCPicMainWindow> alive(this);
  FEngine->BeginBoardWork();
  try {
    work(alive);
  } catch (...) {
    if (!alive.isNull()) FEngine->EndBoardWork();
    throw;
  }
  if (!alive.isNull()) FEngine->EndBoardWork();
}

// An empty optional means the operation succeeded, and no dialog is shown.
void TMCPicMainWindow::ShowError(const std::optional<std::string>& text) {
  if (text.has_value()) Utils::MessageDlg(*text, Utils::mtError, {Utils::mbOK});
}

void TMCPicMainWindow::SaveRegisterBtnClick() {
  // Returns at once while busy, for example on a click made during another file operation's
  // dialog.
  if (FEngine->Busy()) return;
  HoldBoardFor([this](const QPointer<TMCPicMainWindow>& alive) {
    // Only the first use starts from the expanded "$E" folder. Execute never changes InitialDir,
    // so later uses start from the same folder.
    if (SaveDialog1->InitialDir.empty()) SaveDialog1->InitialDir = Utils::ExpandPath("$E");
    // The dialog's event loop may close the window. A null `alive` means FEngine and the dialog
    // settings are gone.
    if (!SaveDialog1->Execute() || alive.isNull()) return;
    ShowError(FEngine->SaveRegisters(SaveDialog1->FileName));
  });
}

void TMCPicMainWindow::LoadRegisterBtnClick() {
  if (FEngine->Busy()) return;
  HoldBoardFor([this](const QPointer<TMCPicMainWindow>& alive) {
    // Same steps as saving: default folder, dialog, then an alive check before the engine reads
    // the file.
    if (OpenDialog1->InitialDir.empty()) OpenDialog1->InitialDir = Utils::ExpandPath("$E");
    if (!OpenDialog1->Execute() || alive.isNull()) return;
    ShowError(FEngine->LoadRegisters(OpenDialog1->FileName));
  });
}

void TMCPicMainWindow::SetupModulesBtnClick() { FEngine->SetupModules(); }

// ---- Project state --------------------------------------------------------------------------

void TMCPicMainWindow::ApplyButtonVisibility() {
  // Load and Save share one flag.
  LoadRegisterBtn->setVisible(FShowLoadButtons);
  SaveRegisterBtn->setVisible(FShowLoadButtons);
  SetupModulesBtn->setVisible(FShowSetupModulesButton);
}

void TMCPicMainWindow::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  // Booleans are stored as 1 or 0.
  tree.WriteInteger(path + kShowLoadButtonsValue, FShowLoadButtons ? 1 : 0);
  tree.WriteInteger(path + kShowSetupModulesValue, FShowSetupModulesButton ? 1 : 0);
  tree.WriteInteger(path + kAvoidInitValue, GetAvoidInitialization() ? 1 : 0);
  TMCPicBaseWindow::SaveState(tree, path);
}

void TMCPicMainWindow::RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TMCPicBaseWindow::RestoreState(tree, path);
  // A missing value reads as 0, which hides the buttons and leaves initialisation on.
  FShowLoadButtons = tree.ReadIntegerDef(path + kShowLoadButtonsValue, 0) != 0;
  FShowSetupModulesButton = tree.ReadIntegerDef(path + kShowSetupModulesValue, 0) != 0;
  SetAvoidInitialization(tree.ReadIntegerDef(path + kAvoidInitValue, 0) != 0);
  // Applies the restored flags to the buttons.
  ApplyButtonVisibility();
}

}  // namespace mcpic_mainwin
