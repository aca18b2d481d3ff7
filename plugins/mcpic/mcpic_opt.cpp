/*
 * Implements the options dialog. On each show it loads the clock, port, serial rate and reset
 * setting into its controls. Only when OK closed it does it write the clock and reset setting back
 * and post an mcpInitComPort message with the chosen rate code and port. PortDeviceText builds the
 * text shown beside the selected port.
 */
#include "plugins/mcpic/mcpic_opt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "plugins/mcpic/board_driver.h"
#include "plugins/mcpic/board_link.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "util/Utils.h"
#include "util/form_helpers.h"

namespace mcpic_opt {

using namespace Cvmcpic_base;

namespace {
constexpr const char* kCaption = mcpic_texts::kOptionsCaption;
// The port list offers ports 0..5.
constexpr int kPortCount = 6;
// The clock as the integer edit holds it, in kHz; the upper bound keeps Hz inside 32 bits.
constexpr int kMinClockKHz = 1;
// 4294967 kHz × 1000 = 4,294,967,000 Hz, just below the 32-bit limit of 4,294,967,295.
constexpr int kMaxClockKHz = 4294967;

using Utils::Forms::Named;
using Utils::Forms::Q;
}  // namespace

// An empty device gives the no-device suffix, and "sim" or "sim:…" gives the simulated-board
// suffix. Any other device is appended after the separator.
std::string PortDeviceText(int port, const std::string& device) {
  const std::string name = mcpic_mainwin::ComPortText(static_cast<uint32_t>(port));
  if (device.empty()) return name + mcpic_texts::kNoDeviceSuffix;
  if (device == "sim" || device.starts_with("sim:")) return name + mcpic_texts::kSimulatedBoardSuffix;
  return name + mcpic_texts::kDeviceSeparator + device;
}

const TPluginWindowClass TMCPicOptionsFormClass = TPluginWindowClass::Of<TMCPicOptionsForm>("TMCPicOptionsForm", kCaption);

TMCPicOptionsForm::TMCPicOptionsForm(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicOptionsForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  // Not part of a project; application-modal, and frees itself when closed.
  TPluginWindowOptions options = GetOptions();
  options += pwoNotStored;
  options += pwoDialog;
  SetOptions(options);

  auto* hardware = Named(new QGroupBox(Q(mcpic_texts::kHardwareGroupCaption), this), "GroupBox1");
  FreqIntEdit = Named(new QSpinBox(hardware), "FreqIntEdit");
  FreqIntEdit->setRange(kMinClockKHz, kMaxClockKHz);
  COMBRateComboBox = Named(new QComboBox(hardware), "COMBRateComboBox");
  PortAddrComboBox = Named(new QComboBox(hardware), "PortAddrComboBox");
  for (int i = 0; i < kPortCount; ++i) PortAddrComboBox->addItem(Q(mcpic_mainwin::ComPortText(static_cast<uint32_t>(i))));
  PortDeviceLabel = Named(new QLabel(hardware), "PortDeviceLabel");

  auto* grid = new QGridLayout(hardware);
  auto* freqLabel = new QLabel(Q(mcpic_texts::kClockFrequencyCaption), hardware);
  freqLabel->setBuddy(FreqIntEdit);
  grid->addWidget(freqLabel, 0, 0);
  grid->addWidget(FreqIntEdit, 0, 1);
  grid->addWidget(new QLabel(Q(mcpic_texts::kClockUnitCaption), hardware), 0, 2);
  auto* rateLabel = new QLabel(Q(mcpic_texts::kBaudRateCaption), hardware);
  rateLabel->setBuddy(COMBRateComboBox);
  grid->addWidget(rateLabel, 1, 0);
  grid->addWidget(COMBRateComboBox, 1, 1);
  grid->addWidget(new QLabel(Q(mcpic_texts::kBaudRateUnitCaption), hardware), 1, 2);
  auto* portLabel = new QLabel(Q(mcpic_texts::kComPortCaption), hardware);
  portLabel->setBuddy(PortAddrComboBox);
  grid->addWidget(portLabel, 2, 0);
  grid->addWidget(PortAddrComboBox, 2, 1);
  grid->addWidget(PortDeviceLabel, 2, 2);

  auto* current = Named(new QGroupBox(Q(mcpic_texts::kCurrentOptionsGroupCaption), this), "GroupBox2");
  PIC18C658Reset = Named(new QCheckBox(Q(mcpic_texts::kResetOnOpenCaption), current), "PIC18C658Reset");
  auto* currentLayout = new QVBoxLayout(current);
  currentLayout->addWidget(PIC18C658Reset);

  OkBtn = Named(new QPushButton(Q(mcpic_texts::kOkCaption), this), "OkBtn");
  CancelBtn = Named(new QPushButton(Q(mcpic_texts::kCancelCaption), this), "CancelBtn");
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  // Keeps the device label in step with the selected port.
  connect(PortAddrComboBox, &QComboBox::currentIndexChanged, this, [this] { UpdatePortDevice(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hardware);
  layout->addWidget(current);
  layout->addLayout(buttons);
}

TMCPicOptionsForm::~TMCPicOptionsForm() = default;

void TMCPicOptionsForm::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

void TMCPicOptionsForm::FormShow() {
  // Clears the result and the closed flag so that every show starts a fresh session.
  FModalResult = Utils::mrNone;
  FClosed = false;
  // Hz are truncated to kHz and clamped. For example, 20,000,000 Hz shows 20000, and 0 Hz shows 1.
  FreqIntEdit->setValue(static_cast<int>(std::clamp<uint32_t>(GetClockFrequency() / 1000, kMinClockKHz, kMaxClockKHz)));
  const uint32_t port = GetPort();
  // A port outside 0..5 leaves no selection, which FormClose treats as keeping the current port.
  PortAddrComboBox->setCurrentIndex(port < kPortCount ? static_cast<int>(port) : -1);
  UpdatePortDevice();
  // The checkbox is the inverse of AvoidInitialization.
  PIC18C658Reset->setChecked(!GetAvoidInitialization());
  // The list is rebuilt on every show, so its items are not duplicated. Item i holds the rate of
  // code i + 1.
  COMBRateComboBox->clear();
  for (int32_t code = 1; code <= mcpic_mainwin::kBaudRateCodeCount; ++code)
    COMBRateComboBox->addItem(QString::number(mcpic_mainwin::BaudRateOfCode(code)));
  const uint32_t code = GetSerialBaudRateExp();
  // Code 1 selects index 0; code 0 or a code above kBaudRateCodeCount leaves no selection.
  COMBRateComboBox->setCurrentIndex(code >= 1 && code <= static_cast<uint32_t>(mcpic_mainwin::kBaudRateCodeCount)
                                        ? static_cast<int>(code) - 1
                                        : -1);
}

void TMCPicOptionsForm::FormClose() {
  // Makes a second close in the same session a no-op.
  if (FClosed) return;
  FClosed = true;
  // On Cancel, or on a close without OK, nothing is written and no message is posted.
  if (FModalResult != Utils::mrOk) return;
  // Converts kHz back to Hz; for example, 20000 gives 20,000,000.
  SetClockFrequency(static_cast<uint32_t>(FreqIntEdit->value()) * 1000u);
  SetAvoidInitialization(!PIC18C658Reset->isChecked());
  // A list without a selection keeps the board link's current port and rate.
  const int rateIndex = COMBRateComboBox->currentIndex();
  const int portIndex = PortAddrComboBox->currentIndex();
  TMCPicDataMsg* msg = TMCPicDataMsg::Create(mcpInitComPort);
  // Selected index k gives rate code k + 1, the inverse of the mapping in FormShow.
  msg->BaudRateExp = rateIndex >= 0 ? rateIndex + 1 : static_cast<int32_t>(GetSerialBaudRateExp());
  msg->Port = portIndex >= 0 ? portIndex : static_cast<int32_t>(GetPort());
  PostAndRelease(msg);
}

void TMCPicOptionsForm::OkBtnClick() {
  // The result is set before close(), so FormClose sees it in closeEvent.
  FModalResult = Utils::mrOk;
  close();
}

void TMCPicOptionsForm::CancelBtnClick() {
  FModalResult = Utils::mrCancel;
  close();
}

void TMCPicOptionsForm::UpdatePortDevice() {
  // With no selection (-1) the device label is cleared.
  const int port = PortAddrComboBox->currentIndex();
  PortDeviceLabel->setText(
      port >= 0 ? QString::fromStdString(PortDeviceText(port, mcpic_mainwin::PicDeviceForPort(port))) : QString());
}

void TMCPicOptionsForm::showEvent(QShowEvent* event) {
  // The controls are filled before the base class handles the show.
  FormShow();
  TMCPicBaseWindow::showEvent(event);
}

void TMCPicOptionsForm::closeEvent(QCloseEvent* event) {
  // The settings are written before the base class handles the close.
  FormClose();
  TMCPicBaseWindow::closeEvent(event);
}

}  // namespace mcpic_opt
