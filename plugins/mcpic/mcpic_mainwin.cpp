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

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

#include "host/components/led_label.h"
#include "host/tree/Cv_tree.h"
#include "util/Utils.h"

namespace mcpic_mainwin {

using namespace Cvmcpic_base;

namespace {

constexpr const char* kCaption = "PIC18+CAN";
constexpr const char* kOpenFilter = "Hex files (*.hex)|*.hex|All files (*.*)|*.*";
constexpr const char* kSaveFilter = "Hex files (*.hex)|*.hex|All Files (*.*)|*.*";
constexpr const char* kShowLoadButtonsValue = "/ShowLoadButtons";
constexpr const char* kShowSetupModulesValue = "/ShowSetupModulesButton";
constexpr const char* kAvoidInitValue = "/AvoidInit";
constexpr int kSerGarInterval = 300;

std::string RegisterReadFailedText(int32_t result) {
  return "The registers could not be read from the board (driver result " + std::to_string(result) + ").";
}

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
  request.DefaultExt = DefaultExt.starts_with('.') ? DefaultExt.substr(1) : DefaultExt;
  request.FileName = FileName;
  request.InitialDir = InitialDir;
  request.FileMustExist = FKind == fdOpen;
  request.OverwritePrompt = FKind == fdSave;
  // The dialog runs an event loop in which the form owning these settings may be closed.
  const QPointer<TFileDialogSettings> alive(this);
  const Utils::TDialogResult result = Utils::ExecuteDialog(request);
  if (alive.isNull() || result.ModalResult != Utils::mrOk || result.FileName.empty()) return false;
  FileName = result.FileName;
  return true;
}

// ---- Window ---------------------------------------------------------------------------------

const TPluginWindowClass TMCPicMainWindowClass = TPluginWindowClass::Of<TMCPicMainWindow>("TMCPicMainWindow", kCaption);

TMCPicMainWindow::TMCPicMainWindow(QWidget* owner) : TMCPicBaseWindow(owner), FSetupOutPort(kCanTransmitKind) {
  setObjectName(QStringLiteral("TMCPicMainWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
  // The board link is the other end of every window's command port: commands come in, replies
  // go out.
  FInPort.SetKind(kMCPicCommandKind);
  FOutPort.SetKind(kMCPicReplyKind);
  // It holds the serial line, so a project has at most one.
  TPluginWindowOptions options = GetOptions();
  options += pwoSingleInstance;
  SetOptions(options);

  auto named = [](QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleDescription(QString::fromLatin1(name));
    return widget;
  };

  Image1 = new QLabel(this);
  named(Image1, "Image1");
  Image1->setPixmap(BoardPicture());
  Label1 = new QLabel(QStringLiteral("Communication Port:"), this);
  named(Label1, "Label1");
  COMPort = new QLabel(this);
  named(COMPort, "COMPort");

  GroupBox1 = new QGroupBox(QStringLiteral("Eval Board Status"), this);
  named(GroupBox1, "GroupBox1");
  BoardStatus = new TLEDLabel(GroupBox1);
  named(BoardStatus, "BoardStatus");
  BoardStatus->SetColor(lcGreen);
  ChipStatusLabel = new QLabel(GroupBox1);
  named(ChipStatusLabel, "ChipStatusLabel");
  auto* statusLayout = new QVBoxLayout(GroupBox1);
  statusLayout->addWidget(BoardStatus);
  statusLayout->addWidget(ChipStatusLabel);

  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    named(b, name);
    b->setAccessibleName(QString::fromLatin1(caption).remove(QLatin1Char('&')));
    b->setAutoDefault(false);
    return b;
  };
  ResetBoardBtn = button("ResetBoardBtn", "&Reset Board");
  LoadRegisterBtn = button("LoadRegisterBtn", "&Load Reg");
  SaveRegisterBtn = button("SaveRegisterBtn", "&Save Reg");
  SetupModulesBtn = button("SetupModulesBtn", "Setup Modules");
  connect(ResetBoardBtn, &QPushButton::clicked, this, [this] { ResetBoardBtnClick(); });
  connect(LoadRegisterBtn, &QPushButton::clicked, this, [this] { LoadRegisterBtnClick(); });
  connect(SaveRegisterBtn, &QPushButton::clicked, this, [this] { SaveRegisterBtnClick(); });
  connect(SetupModulesBtn, &QPushButton::clicked, this, [this] { SetupModulesBtnClick(); });

  SerGarMemo = new QPlainTextEdit(this);
  named(SerGarMemo, "SerGarMemo");
  SerGarMemo->setReadOnly(true);
  SerGarMemo->setMaximumBlockCount(2000);

  OpenDialog1 = new TFileDialogSettings(this, TFileDialogSettings::fdOpen, kOpenFilter, ".hex", "*.hex");
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1 = new TFileDialogSettings(this, TFileDialogSettings::fdSave, kSaveFilter, "hex", "*.hex");
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

  SerGarTimer = new QTimer(this);
  SerGarTimer->setObjectName(QStringLiteral("SerGarTimer"));
  SerGarTimer->setInterval(kSerGarInterval);
  connect(SerGarTimer, &QTimer::timeout, this, [this] { SerGarTimerTimer(); });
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

  COMPort->setText(QStringLiteral("COM%1").arg(GetPort() + 1));
  ApplyButtonVisibility();
}

TMCPicMainWindow::~TMCPicMainWindow() {
  while (!FDeferred.empty()) {
    FDeferred.front()->Release();
    FDeferred.pop_front();
  }
}

int TMCPicMainWindow::GetOutportCount() { return 2; }

TMessagePort* TMCPicMainWindow::GetOutports(int index) {
  if (index == 1) return &FSetupOutPort;
  return TMCPicBaseWindow::GetOutports(index);
}

// ---- Board work guard -----------------------------------------------------------------------

void TMCPicMainWindow::BeginBoardWork() {
  if (FBusy++ == 0) ResetBoardBtn->setEnabled(false);
}

void TMCPicMainWindow::EndBoardWork() {
  if (FBusy == 0 || --FBusy > 0) return;
  ResetBoardBtn->setEnabled(true);
  // Commands that arrived while the board was being reset, in their order. One of them may be
  // a reset again; the rest then wait for that one.
  while (FBusy == 0 && !FDeferred.empty()) {
    const TKFMessage* msg = FDeferred.front();
    FDeferred.pop_front();
    HandleMessage(msg);
  }
}

void TMCPicMainWindow::HoldBoardFor(const std::function<void(const QPointer<TMCPicMainWindow>& alive)>& work) {
  const QPointer<TMCPicMainWindow> alive(this);
  BeginBoardWork();
  try {
    work(alive);
  } catch (...) {
    if (!alive.isNull()) EndBoardWork();
    throw;
  }
  if (!alive.isNull()) EndBoardWork();
}

void TMCPicMainWindow::AfterResetWait(std::function<void()> next) {
  // The board needs the time after its reset; the user interface keeps running meanwhile. The
  // timer belongs to the window, so nothing runs once the window is gone.
  QTimer::singleShot(kResetWaitMs, this, std::move(next));
}

// ---- Commands -------------------------------------------------------------------------------

void TMCPicMainWindow::MsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  if (FBusy > 0) {
    // A reset is waiting for the board: the command waits too, keeping its reference.
    FDeferred.push_back(msg);
    return;
  }
  HandleMessage(msg);
}

void TMCPicMainWindow::HandleMessage(const TKFMessage* msg) {
  const TReleaseOnExit release{msg};
  if (const auto* command = msg->As<TMCPicDataMsg>()) {
    HandleCommand(*command);
  } else if (const auto* frame = msg->As<TKFCanMessage>()) {
    TransmitFrame(*frame);
  }
}

uint8_t TMCPicMainWindow::ReadByte(int32_t address) {
  uint8_t value = 0;
  PicDriver().ReadRegister(address, &value, 1);
  return value;
}

void TMCPicMainWindow::WriteByte(int32_t address, uint8_t value) { PicDriver().WriteRegister(address, &value, 1); }

void TMCPicMainWindow::HandleCommand(const TMCPicDataMsg& msg) {
  const TPicDriverCalls& driver = PicDriver();
  switch (msg.MsgType) {
    case mcpReadAllRegisters:
      BroadcastAllRegisters();
      break;
    case mcpWriteAllRegisters:
      for (int32_t i = 0; i < kRegisterImageSize; ++i) {
        if (!msg.Mask.Contains(i)) continue;
        WriteByte(*ImageIndexToAddress(i), msg.Data[i]);
        // The board confirms each write before the next one; the value is of no interest.
        ReadByte(kCanStatAddress);
      }
      BroadcastAllRegisters();
      break;
    case mcpReadBuffer: {
      TMCPicDataMsg* reply = TMCPicDataMsg::Create(mcpReadBuffer);
      reply->Address = msg.Address;
      uint8_t buffer[kRegisterBufferSize] = {};
      driver.ReadRegister(msg.Address, buffer, kRegisterBufferSize);
      std::memcpy(reply->Buffer, buffer, sizeof buffer);
      PostAndRelease(reply);
      break;
    }
    case mcpWriteBuffer: {
      uint8_t buffer[kRegisterBufferSize];
      std::memcpy(buffer, msg.Buffer, sizeof buffer);
      const int32_t address = msg.Address;
      // The control register goes last: writing it with its request bit set starts the
      // transmission, so the identifier and data must already be in place.
      driver.WriteRegister(address + 1, buffer + 1, kRegisterBufferSize - 1);
      driver.WriteRegister(address, buffer, 1);
      break;
    }
    case mcpInitMode: {
      uint8_t cancon = ReadByte(kCanConAddress);
      if (msg.Data[0] != 0)
        cancon |= kCanConConfigRequest;
      else
        cancon &= static_cast<uint8_t>(~kCanConConfigRequest);
      WriteByte(kCanConAddress, cancon);
      UpdateChipStatus(cancon);
      BroadcastAllRegisters();
      break;
    }
    case mcpWriteBitRate:
      for (int32_t i = 0; i < 3; ++i) WriteByte(kBrgCon1Address + i, msg.Data[i]);
      break;
    case mcpResetBoard:
      ResetBoard();
      break;
    case mcpWriteFilters: {
      uint8_t filters[32];
      std::memcpy(filters, msg.Data, sizeof filters);
      driver.WriteRegister(0, filters, 12);
      driver.WriteRegister(12, filters + 12, 12);
      driver.WriteRegister(24, filters + 24, 8);
      break;
    }
    case mcpReadCanMessages:
      PollReceiveBuffers();
      break;
    case mcpBusOn: {
      const bool on = msg.Data[0] != 0;
      uint8_t cancon = ReadByte(kCanConAddress);
      if (on)
        cancon &= static_cast<uint8_t>(~kCanConConfigRequest);
      else
        cancon |= kCanConConfigRequest;
      WriteByte(kCanConAddress, cancon);
      UpdateChipStatus(cancon);
      if (!on)
        driver.BusOff();
      else if (GetAvoidInitialization())
        driver.BusOnNoInit();
      else
        driver.BusOn();
      BroadcastAllRegisters();
      break;
    }
    case mcpClearOverrun: {
      uint8_t comstat = ReadByte(kComStatAddress);
      if (msg.Data[0] != 0) comstat &= static_cast<uint8_t>(~kComStatRx0Overflow);
      if (msg.Data[1] != 0) comstat &= static_cast<uint8_t>(~kComStatRx1Overflow);
      WriteByte(kComStatAddress, comstat);
      BroadcastAllRegisters();
      break;
    }
    case mcpReadErrorRegister: {
      if (!FConnected) break;
      TMCPicDataMsg* reply = TMCPicDataMsg::Create(mcpReadErrorRegister);
      reply->Data[0] = ReadByte(kComStatAddress);
      reply->Data[1] = ReadByte(kCanStatAddress);
      PostAndRelease(reply);
      break;
    }
    case mcpInitComPort: {
      const int32_t port = msg.Port;
      const int32_t baudRateExp = msg.BaudRateExp;
      // A negative port number would be stored as a huge one and shown as "COM0"; keep the
      // port in use instead and only refresh the display.
      if (port < 0) {
        UpdateConnectStatus();
        break;
      }
      driver.SetSerialPort(port, static_cast<int32_t>(GetSerialBaudRateExp()));
      SetPort(static_cast<uint32_t>(port));
      if (driver.CheckSerialPort() == 0 && driver.SetSerialBaudRate(static_cast<uint8_t>(baudRateExp)) == 0)
        SetSerialBaudRateExp(static_cast<uint32_t>(baudRateExp));
      UpdateConnectStatus();
      break;
    }
    default:
      break;
  }
}

void TMCPicMainWindow::TransmitFrame(const TKFCanMessage& frame) {
  uint8_t bytes[8];
  std::memcpy(bytes, frame.Data.data(), sizeof bytes);
  PicDriver().CanWrite(0, frame.Id, DriverFlagsFromKernel(frame.Flags), frame.Dlc, bytes);
}

// ---- Broadcast, poll, connection ------------------------------------------------------------

void TMCPicMainWindow::BroadcastAllRegisters() {
  if (!FConnected) return;
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpReadAllRegisters);
  const TReleaseOnExit release{msg};
  for (const TRegisterRead& read : BroadcastReadPlan()) {
    uint8_t block[kRegisterBufferSize] = {};
    PicDriver().ReadRegister(read.Address, block, read.Count);
    std::memcpy(msg->Data + read.ImageIndex, block, static_cast<size_t>(read.Count));
  }
  UpdateConnectStatus();
  FOutPort.PostMessage(msg);
}

void TMCPicMainWindow::PollReceiveBuffers() {
  for (int32_t buffer = 0; buffer < 2 && FConnected; ++buffer) {
    int32_t id = 0;
    int32_t flags = 0;
    int32_t length = 0;
    uint8_t bytes[8] = {};
    const int32_t result = PicDriver().CanReqRead(buffer, &id, &flags, &length, bytes);
    if (result == 0) {
      TKFCanMessage* frame = TKFCanMessage::Create();
      frame->Id = id;
      frame->Dlc = length;
      frame->Flags = KernelFlagsFromDriver(flags);
      frame->Channel = 1;
      std::memcpy(frame->Data.data(), bytes, sizeof bytes);
      PostAndRelease(frame);
    } else if (result == kDriverNoFrame) {
      break;
    } else if (result < kDriverNoFrame) {
      if (++FReadErrorCount > kMaxReadErrors) {
        PicDriver().CloseSerialPort();
        UpdateConnectStatus();
      }
    }
  }
}

void TMCPicMainWindow::UpdateConnectStatus() {
  COMPort->setText(QStringLiteral("COM%1").arg(GetPort() + 1));
  const TPicDriverCalls& driver = PicDriver();
  uint8_t canstat = 0;
  int32_t readResult = 0;
  const int32_t checkResult = driver.CheckSerialPort();
  if (checkResult == 0) readResult = driver.ReadRegister(kCanStatAddress, &canstat, 1);
  const TConnectState state = ConnectStateOf(checkResult, readResult);
  if (state != TConnectState::Connected) {
    FCanInitialized = false;
    FConnected = false;
    BoardStatus->SetCaption(ConnectStateText(state));
    BoardStatus->SetLit(true);
    BoardStatus->SetColorValue(lcRed);
  } else {
    FConnected = true;
    showGarbage();
    driver.DllInit();
    BoardStatus->SetCaption(kConnectedText);
    BoardStatus->SetLit(true);
    BoardStatus->SetColorValue(lcGreen);
    if (!FCanInitialized) {
      if (GetCanInitExit()) {
        driver.CanInit();
        driver.BusOff();
      } else {
        driver.CanExit();
      }
      FCanInitialized = true;
    }
  }
  UpdateChipStatus(canstat);
}

void TMCPicMainWindow::UpdateChipStatus(uint32_t value) {
  ChipStatusLabel->setText(FConnected ? QString::fromStdString(ChipStatusText(value)) : QString());
  FChipStatus = value;
}

// ---- Start, port, reset ---------------------------------------------------------------------

void TMCPicMainWindow::Start() {
  TMCPicBaseWindow::Start();
  BeginBoardWork();
  SetBoardAddress(GetPort());
  if (GetAvoidInitialization()) {
    FinishStart();
    return;
  }
  showGarbage();
  PicDriver().ResetBoard();
  AfterResetWait([this] {
    showGarbage();
    PicDriver().InitBoard();
    FinishStart();
  });
}

void TMCPicMainWindow::FinishStart() {
  FCanInitialized = false;
  FReadErrorCount = 0;
  UpdateConnectStatus();
  BroadcastAllRegisters();
  EndBoardWork();
}

void TMCPicMainWindow::SetBoardAddress(uint32_t port) {
  SetPort(port);
  PicDriver().SetSerialPort(static_cast<int32_t>(port), static_cast<int32_t>(GetSerialBaudRateExp()));
  BroadcastAllRegisters();
}

void TMCPicMainWindow::ResetBoard() {
  BeginBoardWork();
  FCanInitialized = false;
  FReadErrorCount = 0;
  showGarbage();
  PicDriver().SetSerialPort(static_cast<int32_t>(GetPort()), static_cast<int32_t>(GetSerialBaudRateExp()));
  PicDriver().ResetBoard();
  AfterResetWait([this] {
    showGarbage();
    PicDriver().InitBoard();
    BroadcastAllRegisters();
    UpdateConnectStatus();
    EndBoardWork();
  });
}

void TMCPicMainWindow::showGarbage() {
  char buffer[kSerGarBufferSize] = {};
  int32_t count = 0;
  PicDriver().ReadSerGar(buffer, &count);
  if (count <= 0) return;
  // The driver terminates the text; never look past the buffer even if it did not.
  buffer[sizeof buffer - 1] = '\0';
  QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(strnlen(buffer, sizeof buffer)));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  SerGarMemo->appendPlainText(text);
}

void TMCPicMainWindow::SerGarTimerTimer() {
  if (FBusy > 0) return;
  showGarbage();
}

// ---- Buttons --------------------------------------------------------------------------------

void TMCPicMainWindow::ResetBoardBtnClick() {
  if (FBusy > 0) return;
  ResetBoard();
}

void TMCPicMainWindow::ShowError(const std::string& text) { Utils::MessageDlg(text, Utils::mtError, {Utils::mbOK}); }

void TMCPicMainWindow::SaveRegisterBtnClick() {
  if (FBusy > 0) return;
  HoldBoardFor([this](const QPointer<TMCPicMainWindow>& alive) {
    if (SaveDialog1->InitialDir.empty()) SaveDialog1->InitialDir = Utils::ExpandPath("$E");
    if (!SaveDialog1->Execute() || alive.isNull()) return;
    TRegisterFileImage image{};
    const int32_t result = PicDriver().ReadRegister(0, image.data(), static_cast<int32_t>(image.size()));
    if (result != 0) {
      // A file of zeros would pass for the board's registers; better no file at all.
      ShowError(RegisterReadFailedText(result));
      return;
    }
    try {
      SaveIntelHex(SaveDialog1->FileName, image);
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  });
}

void TMCPicMainWindow::LoadRegisterBtnClick() {
  if (FBusy > 0) return;
  HoldBoardFor([this](const QPointer<TMCPicMainWindow>& alive) {
    if (OpenDialog1->InitialDir.empty()) OpenDialog1->InitialDir = Utils::ExpandPath("$E");
    if (!OpenDialog1->Execute() || alive.isNull()) return;
    TRegisterFileImage image{};
    try {
      LoadIntelHex(OpenDialog1->FileName, image);
    } catch (const std::exception& e) {
      ShowError(e.what());
      return;
    }
    // The block write below must leave the controller in configuration mode.
    image[kCanConAddress] |= kCanConConfigRequest;
    const TPicDriverCalls& driver = PicDriver();
    uint8_t cancon = 0;
    const int32_t result = driver.ReadRegister(kCanConAddress, &cancon, 1);
    if (result != 0) {
      // Without the controller's mode there is nothing to restore it to; write nothing.
      ShowError(RegisterReadFailedText(result));
      return;
    }
    WriteByte(kCanConAddress, static_cast<uint8_t>(cancon | kCanConConfigRequest));
    driver.WriteRegister(0, image.data(), static_cast<int32_t>(image.size()));
    WriteByte(kCanConAddress, cancon);
    BroadcastAllRegisters();
  });
}

void TMCPicMainWindow::SetupModulesBtnClick() {
  for (const TCANMessage& record : SetupModulesFrames()) {
    TKFCanMessage* frame = TKFCanMessage::Create(record);
    const TReleaseOnExit release{frame};
    FSetupOutPort.PostMessage(frame);
  }
}

// ---- Project state --------------------------------------------------------------------------

void TMCPicMainWindow::ApplyButtonVisibility() {
  LoadRegisterBtn->setVisible(FShowLoadButtons);
  SaveRegisterBtn->setVisible(FShowLoadButtons);
  SetupModulesBtn->setVisible(FShowSetupModulesButton);
}

void TMCPicMainWindow::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  tree.WriteInteger(path + kShowLoadButtonsValue, FShowLoadButtons ? 1 : 0);
  tree.WriteInteger(path + kShowSetupModulesValue, FShowSetupModulesButton ? 1 : 0);
  tree.WriteInteger(path + kAvoidInitValue, GetAvoidInitialization() ? 1 : 0);
  TMCPicBaseWindow::SaveState(tree, path);
}

void TMCPicMainWindow::RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TMCPicBaseWindow::RestoreState(tree, path);
  FShowLoadButtons = tree.ReadIntegerDef(path + kShowLoadButtonsValue, 0) != 0;
  FShowSetupModulesButton = tree.ReadIntegerDef(path + kShowSetupModulesValue, 0) != 0;
  SetAvoidInitialization(tree.ReadIntegerDef(path + kAvoidInitValue, 0) != 0);
  ApplyButtonVisibility();
}

}  // namespace mcpic_mainwin
