/*
 * Builds the CAN controller window's form (a statistics tab, a bus-parameter tab and the bus
 * buttons) and joins it to a TCanControllerEngine, which makes the decisions. The nested
 * TEngineHost is both the engine's view and its settings source: the engine calls it to show
 * status, statistics and timing, and asks it for the clock frequency and the initialisation flag.
 * Messages from both in-ports go straight to the engine, and the buttons, verbs and two timers
 * call engine methods. The engine is created only after every control exists, because its host
 * writes to them. Project state stores the engine's timing and the active tab.
 */
#include "plugins/mcpic/mcpic_can.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

#include "host/components/color_bar.h"
#include "host/components/int_edit.h"
#include "host/components/led_label.h"
#include "host/tree/Cv_tree.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "util/form_helpers.h"

namespace mcpic_can {

using namespace Cvmcpic_base;
using namespace mcpic_texts;
using Utils::Forms::Named;
using Utils::Forms::NewCaption;
using Utils::Forms::NewButton;
using Utils::Forms::Q;

namespace {

// Value names that SaveState and RestoreState append to the caller's path, e.g. path + "/BitR".
constexpr const char* kBitRValue = "/BitR";
constexpr const char* kT1Value = "/T1";
constexpr const char* kT2Value = "/T2";
constexpr const char* kSJWValue = "/SJW";
constexpr const char* kPageValue = "/Page";
constexpr const char* kBusParamsEnabledValue = "/BusParamsEnabled";

}  // namespace

// ---- Engine host ----------------------------------------------------------------------------

class TMCPicCanController::TEngineHost final : public ICanControllerView, public ICanControllerSettings {
public:
  // The host keeps a reference to the window, which owns the host through FHost, so the host never
  // outlives the controls it writes to.
  explicit TEngineHost(TMCPicCanController& window) : FWindow(window) {}

  // BusOn lights exactly one of BusOnLED and BusOffLED, so the two never show the same state.
  void ShowStatus(const TCanStatus& status) override {
    FWindow.BusOnLED->SetLit(status.BusOn);
    FWindow.BusOffLED->SetLit(!status.BusOn);
    FWindow.ErrorWarningLED->SetLit(status.ErrorWarning);
    FWindow.ErrorPassiveLED->SetLit(status.ErrorPassive);
  }
  // Load feeds both the bar, whose range the constructor sets to 0-100, and the label, which gets
  // a "%" suffix. For example, 37 moves the bar to 37 and shows "37%".
  void ShowStatistics(const TStatisticsFigures& figures) override {
    FWindow.ColorBar1->SetPosition(figures.Load);
    FWindow.busLoadLabel->setText(QString::number(figures.Load) + QLatin1Char('%'));
    FWindow.RxMsgs->setText(QString::number(figures.RxCount));
    FWindow.TxMsgs->setText(QString::number(figures.TxCount));
    FWindow.rxMsgsPerSecond->setText(QString::number(figures.RxPerSecond));
    FWindow.txMsgsPerSecond->setText(QString::number(figures.TxPerSecond));
    FWindow.OverrunLED->SetLit(figures.Overrun);
  }
  // The speed text set here no longer comes from a list choice, so FSpeedEntry is forgotten; a
  // later ReadRequest then passes no table index to the engine.
  void ShowTiming(const TTimingTexts& texts) override {
    FWindow.speedLabel->setText(Q(texts.Speed));
    FWindow.btrLabel->setText(Q(texts.Timing));
    FWindow.SpeedCombo->setEditText(Q(texts.SpeedItem));
    FWindow.FSpeedEntry.reset();
    FWindow.SamplingPointEdit->setText(Q(texts.SamplingPoint));
  }

  // Both settings are read from the window at the moment the engine asks, not copied when the host
  // is created.
  uint32_t GetClockFrequency() const override { return FWindow.GetClockFrequency(); }
  bool GetAvoidInitialization() const override { return FWindow.GetAvoidInitialization(); }

private:
  TMCPicCanController& FWindow;
};

// ---- Window ---------------------------------------------------------------------------------

const TPluginWindowClass TMCPicCanControllerClass =
    TPluginWindowClass::Of<TMCPicCanController>("TMCPicCanController", kCanControllerCaption);

// FCanInPort becomes in-port 1 and FCanOutPort out-port 1; in-port 0 and out-port 0 come from the
// base window.
TMCPicCanController::TMCPicCanController(QWidget* owner)
    : TMCPicBaseWindow(owner), FCanInPort(this, 0, kCanTransmitKind), FCanOutPort(kCanFramesKind) {
  setObjectName(QStringLiteral("TMCPicCanController"));
  setWindowTitle(Q(kCanControllerCaption));
  FInPort.SetHandler(this, &TMCPicCanController::RegisterMsgHandler);
  FCanInPort.SetHandler(this, &TMCPicCanController::CanMsgHandler);
  // pwoSingleInstance is added to the options the base window already set, which are kept.
  TPluginWindowOptions options = GetOptions();
  options += pwoSingleInstance;
  SetOptions(options);

  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  // Bus statistics.
  StatisticsSheet = Named(new QWidget(PageControl1), "StatisticsSheet");
  BusOnLED = NewLEDLabel(StatisticsSheet, kBusOnLedCaption, "BusOnLED", lcGreen);
  ErrorWarningLED = NewLEDLabel(StatisticsSheet, kErrorWarningLedCaption, "ErrorWarningLED", lcYellow);
  BusOffLED = NewLEDLabel(StatisticsSheet, kBusOffLedCaption, "BusOffLED", lcRed);
  ErrorPassiveLED = NewLEDLabel(StatisticsSheet, kErrorPassiveLedCaption, "ErrorPassiveLED", lcYellow);
  OverrunLED = NewLEDLabel(StatisticsSheet, kOverrunLedCaption, "OverrunLED", lcRed);
  RxMsgs = Named(new QLabel(QStringLiteral("0"), StatisticsSheet), "RxMsgs");
  TxMsgs = Named(new QLabel(QStringLiteral("0"), StatisticsSheet), "TxMsgs");
  rxMsgsPerSecond = Named(new QLabel(QStringLiteral("0"), StatisticsSheet), "rxMsgsPerSecond");
  txMsgsPerSecond = Named(new QLabel(QStringLiteral("0"), StatisticsSheet), "txMsgsPerSecond");
  ColorBar1 = Named(new TColorBar(StatisticsSheet), "ColorBar1");
  ColorBar1->SetRange(0, 100);
  ColorBar1->setToolTip(Q(kBusLoadHint));
  busLoadLabel = Named(new QLabel(QStringLiteral("0%"), StatisticsSheet), "busLoadLabel");
  busLoadLabel->setToolTip(Q(kBusLoadHint));
  // The minimum width fits "100%" plus 4 pixels, so the label does not widen as the load grows.
  busLoadLabel->setMinimumWidth(busLoadLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
  // The figures are right-aligned so that their digits line up in each column.
  for (QLabel* figure : {RxMsgs, TxMsgs, rxMsgsPerSecond, txMsgsPerSecond, busLoadLabel})
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* leds = new QVBoxLayout;
  for (TLEDLabel* led : {BusOnLED, ErrorWarningLED, BusOffLED, ErrorPassiveLED, OverrunLED}) leds->addWidget(led);
  leds->addStretch(1);
  // In the grid, column 0 holds captions, column 1 totals and column 2 per-second counts; the
  // bus-load row spans columns 1 and 2.
  auto* figures = new QGridLayout;
  figures->addWidget(new QLabel(Q(kPerSecondCaption), StatisticsSheet), 0, 2, Qt::AlignRight);
  figures->addWidget(NewCaption(StatisticsSheet, kRxMsgsCaption, RxMsgs), 1, 0);
  figures->addWidget(RxMsgs, 1, 1);
  figures->addWidget(rxMsgsPerSecond, 1, 2);
  figures->addWidget(NewCaption(StatisticsSheet, kTxMsgsCaption, TxMsgs), 2, 0);
  figures->addWidget(TxMsgs, 2, 1);
  figures->addWidget(txMsgsPerSecond, 2, 2);
  figures->addWidget(NewCaption(StatisticsSheet, kBusLoadCaption, ColorBar1), 3, 0);
  auto* load = new QHBoxLayout;
  load->addWidget(ColorBar1, 1);
  load->addWidget(busLoadLabel);
  figures->addLayout(load, 3, 1, 1, 2);
  figures->setColumnStretch(1, 1);
  figures->setColumnStretch(2, 1);
  figures->setRowStretch(4, 1);
  auto* statistics = new QHBoxLayout(StatisticsSheet);
  statistics->addLayout(leds);
  statistics->addSpacing(12);
  statistics->addLayout(figures, 1);
  PageControl1->addTab(StatisticsSheet, Q(kStatisticsTabCaption));

  // Bus parameters.
  BusParamsSheet = Named(new QWidget(PageControl1), "BusParamsSheet");
  SpeedCombo = Named(new QComboBox(BusParamsSheet), "SpeedCombo");
  SpeedCombo->setEditable(true);
  // With NoInsert, typed text is never added to the list, so list indexes stay equal to
  // kSpeedTable indexes, which the activated handler relies on.
  SpeedCombo->setInsertPolicy(QComboBox::NoInsert);
  for (const TSpeedEntry& entry : kSpeedTable) SpeedCombo->addItem(Q(SpeedItemText(entry.Rate)));
  SpeedCombo->setToolTip(Q(kSpeedHint));
  SamplingPointEdit = Named(new QLineEdit(BusParamsSheet), "SamplingPointEdit");
  SamplingPointEdit->setToolTip(Q(kSamplingPointHint));
  SJWEdit = Named(new TIntEdit(BusParamsSheet), "SJWEdit");
  // The edit accepts only SJW values from 1 to 4.
  SJWEdit->SetMinimum(1);
  SJWEdit->SetMaximum(4);
  SJWEdit->SetValue(1);
  SJWEdit->setToolTip(Q(kSJWHint));
  DriverCombo = Named(new QComboBox(BusParamsSheet), "DriverCombo");
  DriverCombo->addItems({Q(kDriverNormal), Q(kDriverSilent)});
  DriverCombo->setCurrentIndex(0);
  DriverCombo->setEnabled(false);
  update858CBox = Named(new QCheckBox(Q(kUpdate858Caption), BusParamsSheet), "update858CBox");
  update858CBox->setVisible(false);
  speedLabel = Named(new QLabel(BusParamsSheet), "speedLabel");
  btrLabel = Named(new QLabel(BusParamsSheet), "btrLabel");
  // Wide enough for the longest timing the search can give, so the form never cuts it off.
  btrLabel->setMinimumWidth(
      btrLabel->fontMetrics().horizontalAdvance(Q(TimingTexts({1000000, 24, 8, 4}).Timing)) + 4);
  ApplySettingsBtn = NewButton(BusParamsSheet, kApplyCaption, "ApplySettingsBtn");

  auto* params = new QGridLayout(BusParamsSheet);
  params->addWidget(NewCaption(BusParamsSheet, kSpeedCaption, SpeedCombo), 0, 0);
  params->addWidget(SpeedCombo, 0, 1);
  params->addWidget(NewCaption(BusParamsSheet, kSamplingPointCaption, SamplingPointEdit), 1, 0);
  params->addWidget(SamplingPointEdit, 1, 1);
  params->addWidget(NewCaption(BusParamsSheet, kSJWCaption, SJWEdit), 2, 0);
  params->addWidget(SJWEdit, 2, 1);
  params->addWidget(NewCaption(BusParamsSheet, kDriverCaption, DriverCombo), 3, 0);
  params->addWidget(DriverCombo, 3, 1);
  params->addWidget(speedLabel, 0, 2);
  params->addWidget(btrLabel, 1, 2, 1, 2);
  params->addWidget(update858CBox, 2, 2);
  params->addWidget(ApplySettingsBtn, 3, 3, Qt::AlignRight);
  params->setColumnStretch(2, 1);
  params->setRowStretch(4, 1);
  PageControl1->addTab(BusParamsSheet, Q(kBusParamsTabCaption));
  PageControl1->setCurrentIndex(0);

  OnBusBtn = NewButton(this, kOnBusCaption, "OnBusBtn");
  OffBusBtn = NewButton(this, kOffBusCaption, "OffBusBtn");
  ClearBtn = NewButton(this, kClearCaption, "ClearBtn");
  ClearBtn->setToolTip(Q(kClearHint));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OnBusBtn);
  buttons->addWidget(OffBusBtn);
  buttons->addStretch(1);
  buttons->addWidget(ClearBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1, 1);
  layout->addLayout(buttons);
  resize(500, 250);

  connect(OnBusBtn, &QPushButton::clicked, this, [this] { OnBusBtnClick(); });
  connect(OffBusBtn, &QPushButton::clicked, this, [this] { OffBusBtnClick(); });
  connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
  connect(ApplySettingsBtn, &QPushButton::clicked, this, [this] { ApplySettingsBtnClick(); });
  // activated fires only for a user's choice from the list; the index is stored before
  // SpeedComboChange runs because that method reads it.
  connect(SpeedCombo, &QComboBox::activated, this, [this](int index) {
    FSpeedEntry = index;
    SpeedComboChange();
  });
  // Text the user types is no table entry, even when it reads like one.
  connect(SpeedCombo->lineEdit(), &QLineEdit::textEdited, this, [this] { FSpeedEntry.reset(); });

  // The host is made first because the engine takes references to it; the engine then shows an
  // initial status, the timing and cleared counters before the window is first displayed.
  FHost = std::make_unique<TEngineHost>(*this);
  FEngine = std::make_unique<TCanControllerEngine>(FOutPort, FCanOutPort, *FHost, *FHost);
  FEngine->UpdateCANStatus(0, 0x80);
  FEngine->RefreshTiming();
  FEngine->ClearCounters();

  // Timer1 runs from construction, while HiResTimer1 is only set up here and started by showEvent.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kDisplayIntervalMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  HiResTimer1 = new QTimer(this);
  HiResTimer1->setObjectName(QStringLiteral("HiResTimer1"));
  // PreciseTimer keeps the short poll interval close to its nominal value.
  HiResTimer1->setTimerType(Qt::PreciseTimer);
  HiResTimer1->setInterval(kPollIntervalMs);
  connect(HiResTimer1, &QTimer::timeout, this, [this] { Timer2Timer(); });
}

// The engine goes before its host and the controls (members are destroyed in reverse order).
TMCPicCanController::~TMCPicCanController() = default;

// Index 1 is this window's own port; every other index goes to the base window.
int TMCPicCanController::GetInportCount() { return 2; }

TMessageQueue* TMCPicCanController::GetInports(int index) {
  if (index == 1) return &FCanInPort;
  return TMCPicBaseWindow::GetInports(index);
}

int TMCPicCanController::GetOutportCount() { return 2; }

TMessagePort* TMCPicCanController::GetOutports(int index) {
  if (index == 1) return &FCanOutPort;
  return TMCPicBaseWindow::GetOutports(index);
}

// MsgHandler and the in-port 0 handler share one path, so both deliveries reach the engine in the
// same way.
void TMCPicCanController::MsgHandler(const TKFMessage* msg) { RegisterMsgHandler(msg); }

void TMCPicCanController::RegisterMsgHandler(const TKFMessage* msg) { FEngine->RegisterMsgHandler(msg); }

void TMCPicCanController::CanMsgHandler(const TKFMessage* msg) { FEngine->CanMsgHandler(msg); }

// Each show refreshes the display and timing and starts the poll timer; QTimer::start restarts a
// timer that is already running.
void TMCPicCanController::showEvent(QShowEvent* event) {
  TMCPicBaseWindow::showEvent(event);
  FEngine->UpdateDisplay();
  FEngine->RefreshTiming();
  HiResTimer1->start();
  SetCanInitExit(true);
}

// ---- Buttons and timers ---------------------------------------------------------------------

std::optional<TBusRequest> TMCPicCanController::ReadRequest() {
  // A failed commit leaves nothing to read. SpeedEntry passes the list index only while the speed
  // text still comes from that choice; otherwise it is empty.
  if (!SJWEdit->Commit()) return std::nullopt;
  TBusRequest request;
  request.SpeedText = SpeedCombo->currentText().toStdString();
  request.SpeedEntry = FSpeedEntry;
  request.SamplingPointText = SamplingPointEdit->text().toStdString();
  request.SJW = static_cast<uint32_t>(SJWEdit->Value());
  return request;
}

// When initialisation is avoided, GoOnBus gets a default TBusRequest. Otherwise an SJW entry that
// fails to commit cancels going on the bus.
void TMCPicCanController::OnBusBtnClick() {
  TBusRequest request;
  // Going on the bus without initialisation reads nothing from the form.
  if (!GetAvoidInitialization()) {
    const std::optional<TBusRequest> read = ReadRequest();
    if (!read.has_value()) return;
    request = *read;
  }
  FEngine->GoOnBus(request);
}

void TMCPicCanController::OffBusBtnClick() { FEngine->GoOffBus(); }

void TMCPicCanController::ClearBtnClick() { FEngine->ClearCounters(); }

void TMCPicCanController::ApplySettingsBtnClick() {
  if (const std::optional<TBusRequest> request = ReadRequest()) FEngine->Apply(*request);
}

// This method returns early when no entry was chosen or the index is outside kSpeedTable. For
// example, choosing the table's third entry sets FSpeedEntry to 2 and copies that entry's sampling
// point and SJW into the form.
void TMCPicCanController::SpeedComboChange() {
  if (!FSpeedEntry.has_value() || *FSpeedEntry < 0 || *FSpeedEntry >= std::ssize(kSpeedTable)) return;
  const TSpeedEntry& entry = kSpeedTable[static_cast<std::size_t>(*FSpeedEntry)];
  SamplingPointEdit->setText(QString::number(entry.SamplingPoint));
  SJWEdit->SetValue(static_cast<int32_t>(entry.SJW));
}

void TMCPicCanController::Timer1Timer() { FEngine->UpdateDisplay(); }

void TMCPicCanController::Timer2Timer() { FEngine->Poll(); }

// The base window handles every verb first; only verbs 1 and 2 add bus actions.
void TMCPicCanController::ExecuteVerb(int verb) {
  TMCPicBaseWindow::ExecuteVerb(verb);
  if (verb == 1)
    OnBusBtnClick();
  else if (verb == 2)
    OffBusBtnClick();
}

// ---- Project state --------------------------------------------------------------------------

void TMCPicCanController::SaveState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  // The timing saved is the one the engine holds, not the text in the form's fields.
  TMCPicBaseWindow::SaveState(tree, path);
  const TBitTiming& timing = FEngine->Timing();
  tree.WriteInteger(path + kBitRValue, static_cast<int32_t>(timing.BitR));
  tree.WriteInteger(path + kT1Value, timing.T1);
  tree.WriteInteger(path + kT2Value, timing.T2);
  tree.WriteInteger(path + kSJWValue, static_cast<int32_t>(timing.SJW));
  tree.WriteInteger(path + kPageValue, PageControl1->currentIndex());
}

void TMCPicCanController::RestoreState(Cv_tree::TRegistryTree& tree, const std::string& path) {
  TMCPicBaseWindow::RestoreState(tree, path);
  // A default-constructed TBitTiming supplies each value that the tree does not hold.
  const TBitTiming defaults;
  TBitTiming timing;
  timing.BitR = static_cast<uint32_t>(tree.ReadIntegerDef(path + kBitRValue, static_cast<int32_t>(defaults.BitR)));
  timing.T1 = tree.ReadIntegerDef(path + kT1Value, defaults.T1);
  timing.T2 = tree.ReadIntegerDef(path + kT2Value, defaults.T2);
  timing.SJW = static_cast<uint32_t>(tree.ReadIntegerDef(path + kSJWValue, static_cast<int32_t>(defaults.SJW)));
  const int32_t page = tree.ReadIntegerDef(path + kPageValue, 0);
  // Any nonzero stored value counts as enabled.
  FBusParamsEnabled = tree.ReadIntegerDef(path + kBusParamsEnabledValue, 1) != 0;
  const int busParamsIndex = PageControl1->indexOf(BusParamsSheet);
  PageControl1->setTabEnabled(busParamsIndex, FBusParamsEnabled);
  PageControl1->setTabVisible(busParamsIndex, FBusParamsEnabled);
  // A page the project names that does not exist, or is hidden, leaves the first one active.
  const bool pageUsable = page >= 0 && page < PageControl1->count() && (page != busParamsIndex || FBusParamsEnabled);
  PageControl1->setCurrentIndex(pageUsable ? page : 0);
  // The form's SJW edit is set directly, while the engine receives the whole restored timing.
  SJWEdit->SetValue(static_cast<int32_t>(timing.SJW));
  FEngine->SetTiming(timing);
}

}  // namespace mcpic_can
