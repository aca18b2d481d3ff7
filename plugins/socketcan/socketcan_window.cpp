/*
 * Builds the SocketCAN channel window's controls and connects them to a
 * Socketcan::TSocketCanChannel opened on the chosen interface. Going on the bus creates the
 * channel, and its wake-up callback queues TakeFrames onto this window's thread. TakeFrames drains
 * one batch into FStatistics, FErrorState and the out-port, and closes the channel when the batch
 * says the reader has ended. While the channel is open, frames from in-port 0 go to its Send. A
 * one-second timer passes the elapsed time and FBitRate to FStatistics.Update, and ShowBusState
 * keeps the LEDs and enabled controls in step with FChannel and FErrorState.
 */
#include "plugins/socketcan/socketcan_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "host/components/color_bar.h"
#include "host/components/led_label.h"
#include "host/tree/Cv_tree.h"
#include "plugins/socketcan/socketcan_texts.h"
#include "util/form_helpers.h"

namespace socketcan_window {

using namespace Socketcan;
using namespace socketcan_texts;
using Utils::Forms::Named;
using Utils::Forms::NewCaption;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

// Keys appended to the path that SaveState and RestoreState receive.
constexpr const char* kInterfaceValue = "/Interface";
constexpr const char* kBitRateValue = "/BitRate";

// Set only through SetSockets; while null, CurrentSockets falls back to SystemSockets().
ICanSockets* gSockets = nullptr;

// Both listing the interfaces and opening a channel go through this, so a replacement also affects
// the next refresh.
ICanSockets& CurrentSockets() { return gSockets != nullptr ? *gSockets : SystemSockets(); }

// A right-aligned count label that starts at "0"; every figure in the grid is one of these.
QLabel* NewFigure(QWidget* parent, const char* name) {
  auto* figure = Named(new QLabel(QStringLiteral("0"), parent), name);
  figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return figure;
}

// Shows the rate in kbit/s with three decimals only when it is not a whole kbit/s: 500000 gives
// "500", 83333 gives "83.333".
QString BitRateText(uint32_t rate) {
  return Q(kBitRateItem).arg(QString::number(rate / 1000.0, 'f', rate % 1000 == 0 ? 0 : 3));
}

}  // namespace

const TPluginWindowClass TSocketCanWindowClass = TPluginWindowClass::Of<TSocketCanWindow>("TSocketCanWindow", kCaption);

// Returns the previous pointer so that a test can put it back; std::exchange gives null when the
// system sockets were in use.
ICanSockets* TSocketCanWindow::SetSockets(ICanSockets* sockets) noexcept { return std::exchange(gSockets, sockets); }

// In-port 0 takes kCanTransmitKind messages and hands each to MsgHandler; the out-port carries
// kCanFramesKind.
TSocketCanWindow::TSocketCanWindow(QWidget* owner)
    : TPluginWindow(owner), FInPort(this, 0, kCanTransmitKind), FOutPort(kCanFramesKind) {
  FInPort.SetHandler(this, &TSocketCanWindow::MsgHandler);
  setWindowTitle(Q(kCaption));

  InterfaceCombo = Named(new QComboBox(this), "InterfaceCombo");
  InterfaceCombo->setToolTip(Q(kInterfaceHint));
  InterfaceCombo->setPlaceholderText(Q(kNoInterface));
  InterfaceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The width fits the absent-interface text for a name as long as "slcan10", so the combo keeps
  // its size as the list changes.
  InterfaceCombo->setMinimumContentsLength(QString(Q(kAbsentInterface)).arg(QStringLiteral("slcan10")).size());
  RefreshBtn = NewButton(this, kRefreshCaption, "RefreshBtn");
  RefreshBtn->setToolTip(Q(kRefreshHint));
  BitRateCombo = Named(new QComboBox(this), "BitRateCombo");
  BitRateCombo->setToolTip(Q(kBitRateHint));
  // Each item holds its rate in bit/s as data, which the activated handler and SetBitRate's
  // findData rely on.
  for (const uint32_t rate : kBitRates) BitRateCombo->addItem(BitRateText(rate), rate);

  BusOnLED = NewLEDLabel(this, kBusOnLedCaption, "BusOnLED", lcGreen);
  ErrorWarningLED = NewLEDLabel(this, kErrorWarningLedCaption, "ErrorWarningLED", lcYellow);
  ErrorPassiveLED = NewLEDLabel(this, kErrorPassiveLedCaption, "ErrorPassiveLED", lcYellow);
  BusOffLED = NewLEDLabel(this, kBusOffLedCaption, "BusOffLED", lcRed);
  RxMsgs = NewFigure(this, "RxMsgs");
  TxMsgs = NewFigure(this, "TxMsgs");
  ErrorMsgs = NewFigure(this, "ErrorMsgs");
  ErrorMsgs->setToolTip(Q(kErrorsHint));
  DroppedMsgs = NewFigure(this, "DroppedMsgs");
  DroppedMsgs->setToolTip(Q(kDroppedHint));
  rxMsgsPerSecond = NewFigure(this, "rxMsgsPerSecond");
  txMsgsPerSecond = NewFigure(this, "txMsgsPerSecond");
  ColorBar1 = Named(new TColorBar(this), "ColorBar1");
  ColorBar1->SetRange(0, 100);
  ColorBar1->setToolTip(Q(kBusLoadHint));
  busLoadLabel = NewFigure(this, "busLoadLabel");
  busLoadLabel->setText(QStringLiteral("0%"));
  busLoadLabel->setToolTip(Q(kBusLoadHint));
  // Reserves room for "100%" so that the bar does not shift as the load text grows.
  busLoadLabel->setMinimumWidth(busLoadLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
  OnBusBtn = NewButton(this, kOnBusCaption, "OnBusBtn");
  OffBusBtn = NewButton(this, kOffBusCaption, "OffBusBtn");
  ClearBtn = NewButton(this, kClearCaption, "ClearBtn");
  ClearBtn->setToolTip(Q(kClearHint));
  StatusLabel = Named(new QLabel(this), "StatusLabel");
  StatusLabel->setWordWrap(true);
  StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* choice = new QHBoxLayout;
  choice->addWidget(NewCaption(this, kInterfaceCaption, InterfaceCombo));
  choice->addWidget(InterfaceCombo, 1);
  choice->addWidget(RefreshBtn);
  choice->addSpacing(12);
  choice->addWidget(NewCaption(this, kBitRateCaption, BitRateCombo));
  choice->addWidget(BitRateCombo);

  auto* leds = new QVBoxLayout;
  for (TLEDLabel* led : {BusOnLED, ErrorWarningLED, ErrorPassiveLED, BusOffLED}) leds->addWidget(led);
  leds->addStretch(1);
  auto* figures = new QGridLayout;
  figures->addWidget(new QLabel(Q(kPerSecondCaption), this), 0, 2, Qt::AlignRight);
  struct TFigureRow {
    const char* Caption;
    QLabel* Total;
    QLabel* PerSecond;
  };
  int row = 1;
  // The error and dropped rows have no per-second figure, so column 2 stays empty for them.
  for (const TFigureRow& figure :
       {TFigureRow{kRxMsgsCaption, RxMsgs, rxMsgsPerSecond}, TFigureRow{kTxMsgsCaption, TxMsgs, txMsgsPerSecond},
        TFigureRow{kErrorMsgsCaption, ErrorMsgs, nullptr}, TFigureRow{kDroppedMsgsCaption, DroppedMsgs, nullptr}}) {
    figures->addWidget(NewCaption(this, figure.Caption, figure.Total), row, 0);
    figures->addWidget(figure.Total, row, 1);
    if (figure.PerSecond != nullptr) figures->addWidget(figure.PerSecond, row, 2);
    ++row;
  }
  figures->addWidget(NewCaption(this, kBusLoadCaption, ColorBar1), row, 0);
  auto* load = new QHBoxLayout;
  load->addWidget(ColorBar1, 1);
  load->addWidget(busLoadLabel);
  figures->addLayout(load, row, 1, 1, 2);
  figures->setColumnStretch(1, 1);
  figures->setColumnStretch(2, 1);
  // The stretch goes to the row below the bus load, which keeps the figures packed at the top.
  figures->setRowStretch(row + 1, 1);
  auto* statistics = new QHBoxLayout;
  statistics->addLayout(leds);
  statistics->addSpacing(12);
  statistics->addLayout(figures, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OnBusBtn);
  buttons->addWidget(OffBusBtn);
  buttons->addStretch(1);
  buttons->addWidget(ClearBtn);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice);
  layout->addLayout(statistics, 1);
  layout->addLayout(buttons);
  layout->addWidget(StatusLabel);
  resize(580, 260);

  // activated is emitted only on a user choice, not on FillInterfaces' setCurrentIndex. The item
  // data is the bare name, even for an absent interface whose text is decorated.
  connect(InterfaceCombo, &QComboBox::activated, this,
          [this](int index) { SelectInterface(InterfaceCombo->itemData(index).toString().toStdString()); });
  connect(RefreshBtn, &QPushButton::clicked, this, &TSocketCanWindow::RefreshBtnClick);
  connect(BitRateCombo, &QComboBox::activated, this,
          [this](int index) { SetBitRate(BitRateCombo->itemData(index).toUInt()); });
  connect(OnBusBtn, &QPushButton::clicked, this, &TSocketCanWindow::OnBusBtnClick);
  connect(OffBusBtn, &QPushButton::clicked, this, &TSocketCanWindow::OffBusBtnClick);
  connect(ClearBtn, &QPushButton::clicked, this, &TSocketCanWindow::ClearBtnClick);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kDisplayIntervalMs);
  connect(Timer1, &QTimer::timeout, this, &TSocketCanWindow::UpdateDisplay);
  Timer1->start();

  // SetBitRate needs BitRateCombo to exist. FillInterfaces picks the first listed interface when
  // none is chosen, and then enables Go On Bus only if it found one.
  SetBitRate(kDefaultBitRate);
  FillInterfaces();
  // Starts the interval that the first timer tick measures.
  FLastUpdate = Utils::Clock().Now();
  ShowFigures(FStatistics.Figures());
  ShowBusState();
  SetStatus(Q(kOffBusText), false);
}

// Closes the channel in the destructor body, before the ports, widgets and base class are torn
// down.
TSocketCanWindow::~TSocketCanWindow() { FChannel.reset(); }

int TSocketCanWindow::GetInportCount() { return 1; }

// Any other index is left to the base class.
TMessageQueue* TSocketCanWindow::GetInports(int index) {
  if (index == 0) return &FInPort;
  return TPluginWindow::GetInports(index);
}

int TSocketCanWindow::GetOutportCount() { return 1; }

TMessagePort* TSocketCanWindow::GetOutports(int index) {
  if (index == 0) return &FOutPort;
  return TPluginWindow::GetOutports(index);
}

// A frame is sent only while a channel is open; otherwise it is dropped without being counted.
// Every message is released, including ones that are not CAN frames.
void TSocketCanWindow::MsgHandler(const TKFMessage* msg) {
  if (msg == nullptr) return;
  const auto* frame = msg->As<TKFCanMessage>();
  if (frame != nullptr && FChannel != nullptr) {
    const TSendResult result = FChannel->Send(frame->ToRecord());
    // A full transmit queue loses the frame; anything else refused is an error of the send.
    if (result.Status == ssQueueFull)
      FStatistics.CountDropped(1);
    else if (result.Status != ssSent)
      FStatistics.CountError();
    // Only a failure changes the status, so a successful send leaves the last message standing.
    if (result.Status != ssSent) SetStatus(Q(SendErrorText(result, FInterface)), true);
  }
  msg->Release();
}

// The base class sees the verb first. Start and stop then take the same paths as the buttons, and
// those paths ignore a repeat.
void TSocketCanWindow::ExecuteVerb(int verb) {
  TPluginWindow::ExecuteVerb(verb);
  if (verb == kVerbStartRun)
    OnBusBtnClick();
  else if (verb == kVerbStopRun)
    OffBusBtnClick();
}

// ---- Interface --------------------------------------------------------------------------------

void TSocketCanWindow::FillInterfaces() {
  // Keeps the rebuild (clear, addItem, setCurrentIndex) from emitting the combo's signals.
  const QSignalBlocker block(InterfaceCombo);
  InterfaceCombo->clear();
  const std::vector<std::string> names = CurrentSockets().Interfaces();
  for (const std::string& name : names) InterfaceCombo->addItem(Q(name), Q(name));
  // A window with no choice yet takes the first interface there is.
  if (FInterface.empty() && !names.empty()) FInterface = names.front();
  // A chosen name that the system no longer lists is appended with the absent-interface text, so
  // the choice survives a refresh or a restore. Its data is the bare name, so findData below still
  // finds it.
  if (!FInterface.empty() && std::find(names.begin(), names.end(), FInterface) == names.end())
    InterfaceCombo->addItem(Q(kAbsentInterface).arg(Q(FInterface)), Q(FInterface));
  // When no item holds FInterface, findData answers -1 and the combo shows its placeholder.
  InterfaceCombo->setCurrentIndex(InterfaceCombo->findData(Q(FInterface)));
  // The accessible name is the caption without its mnemonic '&' and trailing ':'.
  InterfaceCombo->setAccessibleName(Q(kInterfaceCaption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
  ShowBusState();
}

void TSocketCanWindow::RefreshBtnClick() { FillInterfaces(); }

// Refused while a channel is open, because that channel stays on the interface it opened.
// Otherwise the list is read again, so the new name is selected or added as absent.
bool TSocketCanWindow::SelectInterface(const std::string& name) {
  if (FChannel != nullptr) return false;
  FInterface = name;
  FillInterfaces();
  return true;
}

void TSocketCanWindow::SetBitRate(uint32_t bitRate) {
  // A rate that is not offered, such as a restored 12345, becomes kDefaultBitRate, so findData
  // always finds an item.
  if (std::find(kBitRates.begin(), kBitRates.end(), bitRate) == kBitRates.end()) bitRate = kDefaultBitRate;
  FBitRate = bitRate;
  BitRateCombo->setCurrentIndex(BitRateCombo->findData(bitRate));
}

// ---- Bus ----------------------------------------------------------------------------------------

void TSocketCanWindow::OnBusBtnClick() {
  // Already on the bus, or with no interface chosen, this does nothing, so a repeated start verb
  // is harmless.
  if (FChannel != nullptr || FInterface.empty()) return;
  auto channel = std::make_unique<TSocketCanChannel>(CurrentSockets());
  // The wake-up callback comes from the reader thread, so it only queues TakeFrames onto this
  // object's thread and never calls it directly.
  const int error = channel->Open(
      FInterface, [this] { QMetaObject::invokeMethod(this, &TSocketCanWindow::TakeFrames, Qt::QueuedConnection); });
  // On failure the new channel is discarded, FChannel stays null, and the previous session's
  // figures remain.
  if (error != 0) {
    SetStatus(Q(OpenErrorText(error, FInterface)), true);
    return;
  }
  // Counters, error state and sequence restart for each session, so the first frame posted carries
  // sequence 0.
  FChannel = std::move(channel);
  FErrorState = {};
  FSequence = 0;
  FStatistics.Clear();
  FLastUpdate = Utils::Clock().Now();
  ShowFigures(FStatistics.Figures());
  ShowBusState();
  SetStatus(Q(kOnBusText).arg(Q(FInterface)), false);
}

void TSocketCanWindow::OffBusBtnClick() {
  if (FChannel == nullptr) return;
  // What arrived before going off the bus is still passed on.
  TakeFrames();
  // TakeFrames closes the channel itself when the reader has ended and shows that error; this
  // return keeps the off-bus text from replacing it.
  if (FChannel == nullptr) return;
  CloseChannel();
  SetStatus(Q(kOffBusText), false);
}

void TSocketCanWindow::CloseChannel() {
  // The error flags are cleared with the channel, so the LEDs show only the off-bus state.
  FChannel.reset();
  FErrorState = {};
  ShowBusState();
}

void TSocketCanWindow::TakeFrames() {
  if (FChannel == nullptr) return;
  // FBatch is reused across calls, and TakeBatch refills it with everything queued since the last
  // call.
  FChannel->TakeBatch(FBatch);
  // A copy taken before the batch lets the LEDs be redrawn only when some frame changed the state.
  const TBusErrorState before = FErrorState;
  for (const TReceivedFrame& frame : FBatch.Frames) {
    FStatistics.Count(frame.Frame);
    // The error state is folded over the frames in the order they arrived.
    FErrorState = ApplyErrorFrame(FErrorState, frame.Frame);
    Post(frame);
  }
  FStatistics.CountDropped(FBatch.Dropped);
  // Each read error is counted, but only the last one's text reaches the status.
  for (uint32_t i = 0; i < FBatch.ReadErrors; ++i) FStatistics.CountError();
  if (FBatch.ReadErrors != 0) SetStatus(Q(ReadErrorText(FBatch.LastReadError, FInterface, false)), true);
  // When the reader has ended, the channel is closed (which also redraws the LEDs) and the figures
  // are shown at once rather than at the next tick.
  if (FBatch.Ended) {
    const QString text = Q(ReadErrorText(FBatch.EndError, FInterface, true));
    CloseChannel();
    SetStatus(text, true);
    ShowFigures(FStatistics.Figures());
    return;
  }
  if (!(before == FErrorState)) ShowBusState();
}

void TSocketCanWindow::Post(const TReceivedFrame& frame) {
  // Channel is always 1, and Sequence counts this session's posted frames from 0. The reference
  // from Create is released once the message is posted.
  TKFCanMessage* msg = TKFCanMessage::Create(frame.Frame);
  msg->TimeStamp = frame.TimeStamp;
  msg->Channel = 1;
  msg->Sequence = FSequence++;
  FOutPort.PostMessage(msg);
  msg->Release();
}

// ---- Display ------------------------------------------------------------------------------------

void TSocketCanWindow::UpdateDisplay() {
  const Utils::TClockTime now = Utils::Clock().Now();
  // Passes the measured interval, not kDisplayIntervalMs, to Update. A clock that went backwards
  // gives 0, and a huge gap is capped at the int32 maximum before the cast to uint32_t.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - FLastUpdate).count();
  FLastUpdate = now;
  ShowFigures(FStatistics.Update(
      static_cast<uint32_t>(std::clamp<int64_t>(elapsed, 0, std::numeric_limits<int32_t>::max())), FBitRate));
}

void TSocketCanWindow::ClearBtnClick() {
  // Restarting FLastUpdate makes the next interval begin at the clear.
  FStatistics.Clear();
  FLastUpdate = Utils::Clock().Now();
  ShowFigures(FStatistics.Figures());
}

void TSocketCanWindow::ShowFigures(const TChannelFigures& figures) {
  RxMsgs->setText(QString::number(figures.Received));
  TxMsgs->setText(QString::number(figures.Sent));
  ErrorMsgs->setText(QString::number(figures.Errors));
  DroppedMsgs->setText(QString::number(figures.Dropped));
  rxMsgsPerSecond->setText(QString::number(figures.RxPerSecond));
  txMsgsPerSecond->setText(QString::number(figures.TxPerSecond));
  // The bar's range was set to 0..100, the same percentage the label shows.
  ColorBar1->SetPosition(figures.Load);
  busLoadLabel->setText(QString::number(figures.Load) + QLatin1Char('%'));
}

void TSocketCanWindow::ShowBusState() {
  // Off the bus, the Bus Off LED is lit and the warning LEDs are dark whatever FErrorState holds.
  // The interface combo is enabled only off the bus, as SelectInterface requires.
  const bool open = FChannel != nullptr;
  BusOnLED->SetLit(open && !FErrorState.BusOff);
  BusOffLED->SetLit(!open || FErrorState.BusOff);
  ErrorWarningLED->SetLit(open && FErrorState.ErrorWarning);
  ErrorPassiveLED->SetLit(open && FErrorState.ErrorPassive);
  OnBusBtn->setEnabled(!open && !FInterface.empty());
  OffBusBtn->setEnabled(open);
  InterfaceCombo->setEnabled(!open);
}

void TSocketCanWindow::SetStatus(const QString& text, bool error) {
  StatusLabel->setText(text);
  // The accessible name mirrors the text so that assistive tools report the current status.
  StatusLabel->setAccessibleName(text);
  StatusLabel->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
}

QString TSocketCanWindow::StatusText() const { return StatusLabel->text(); }

// ---- Project state ------------------------------------------------------------------------------

void TSocketCanWindow::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::SaveState(tree, path);
  tree.WriteString(path + kInterfaceValue, FInterface);
  // Stored as int32; every rate in kBitRates fits.
  tree.WriteInteger(path + kBitRateValue, static_cast<int32_t>(FBitRate));
}

void TSocketCanWindow::RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TPluginWindow::RestoreState(tree, path);
  // A missing value reads as the default, and SetBitRate maps an unknown one to it.
  SetBitRate(static_cast<uint32_t>(tree.ReadIntegerDef(path + kBitRateValue, static_cast<int32_t>(kDefaultBitRate))));
  const std::string name = tree.ReadStringDef(path + kInterfaceValue, "");
  // An empty or missing name keeps the current choice. A name that is no longer present is kept
  // and shown as absent. While on the bus, SelectInterface refuses and the restored name is
  // ignored.
  if (!name.empty()) SelectInterface(name);
}

}  // namespace socketcan_window
