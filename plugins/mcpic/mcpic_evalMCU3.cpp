/*
 * Builds the third evaluation MCU window, which reaches a LIN node through the gateway stored in
 * linGatewayActive and linGatewayBase. Every outgoing request (LED pattern, potentiometer poll,
 * error query) and every incoming frame goes through Gateway(), read fresh each time, so the most
 * recent set-up from the second window applies. A timer started in the constructor ticks every
 * kPollIntervalMs, and the two check boxes decide whether a tick polls, counts the LEDs, or does
 * both. LinReception decodes each received frame into a variant, and the alternative it holds
 * picks which control ReceiveFrame updates.
 */
#include "plugins/mcpic/mcpic_evalMCU3.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <type_traits>
#include <variant>

#include "host/components/analog_meter.h"
#include "host/components/led_button.h"
#include "plugins/mcpic/eval_mcu_engine.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "util/form_helpers.h"

namespace mcpic_evalMCU3 {

using namespace Cvmcpic_base;
using namespace eval_mcu_forms;
using namespace mcpic_evalmcu;
using namespace mcpic_texts;
using Utils::Forms::Captioned;
using Utils::Forms::Named;
using Utils::Forms::Q;

namespace {

// The gateway as the second window last set it up.
TLinGateway Gateway() { return TLinGateway{linGatewayActive, linGatewayBase}; }

}  // namespace

const TPluginWindowClass TMCPicEvalMCU3Class =
    TPluginWindowClass::Of<TMCPicEvalMCU3>("TMCPicEvalMCU3", kEvalMCU3Caption);

TMCPicEvalMCU3::TMCPicEvalMCU3(QWidget* owner) : TEvalMcuWindow(owner, kEvalMCU3Caption) {
  setObjectName(QStringLiteral("TMCPicEvalMCU3"));

  FLeds = NewLedGroup(this);
  PotValue = NewMeter(this, "PotValue", kPotValueCaption, 255);
  // Makes the meter emit Clicked, which is connected to pollPotentiometer below, so a click asks
  // for a fresh value.
  PotValue->SetClickable(true);

  auto* config = Named(new QGroupBox(Q(kLinConfigCaption), this), "ConfigGroup");
  pollCheckBox = Captioned(new QCheckBox(Q(kPollCaption), config), "pollCheckBox");
  countLedCheckBox = Captioned(new QCheckBox(Q(kCountLedsCaption), config), "countLedCheckBox");
  auto* configLayout = new QVBoxLayout(config);
  configLayout->addWidget(pollCheckBox);
  configLayout->addWidget(countLedCheckBox);

  ErrGroupBox = Named(new QGroupBox(Q(kErrorsGroupCaption), this), "ErrGroupBox");
  errCountLbl = Named(new QLabel(Q(kErrorCountInitial), ErrGroupBox), "errCountLbl");
  lastErrLbl = Named(new QLabel(Q(kLastErrorInitial), ErrGroupBox), "lastErrLbl");
  auto* countCaption = Named(new QLabel(Q(kErrorCountCaption), ErrGroupBox), "errCountCaption");
  auto* lastCaption = Named(new QLabel(Q(kLastErrorCaption), ErrGroupBox), "lastErrCaption");
  countCaption->setBuddy(errCountLbl);
  lastCaption->setBuddy(lastErrLbl);
  auto* errors = new QGridLayout(ErrGroupBox);
  errors->addWidget(countCaption, 0, 0);
  errors->addWidget(errCountLbl, 0, 1);
  errors->addWidget(lastCaption, 1, 0);
  errors->addWidget(lastErrLbl, 1, 1);
  // Extra width goes to the value column, not to the captions.
  errors->setColumnStretch(1, 1);
  // Every part of the group asks for the counters.
  for (QWidget* part :
       {static_cast<QWidget*>(ErrGroupBox), static_cast<QWidget*>(errCountLbl), static_cast<QWidget*>(lastErrLbl),
        static_cast<QWidget*>(countCaption), static_cast<QWidget*>(lastCaption)})
    part->installEventFilter(this);

  auto* side = new QVBoxLayout;
  side->addWidget(config);
  side->addWidget(ErrGroupBox);
  side->addStretch(1);
  auto* lower = new QHBoxLayout;
  lower->addWidget(PotValue);
  lower->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FLeds.Group);
  layout->addLayout(lower);

  // The timer runs for the window's whole life. With both boxes unchecked, each tick does nothing.
  pollTimer = new QTimer(this);
  pollTimer->setObjectName(QStringLiteral("pollTimer"));
  pollTimer->setInterval(kPollIntervalMs);
  connect(pollTimer, &QTimer::timeout, this, &TMCPicEvalMCU3::pollTimerTimer);
  pollTimer->start();

  // Each LED button sends the whole pattern the group holds when the signal arrives, not just the
  // bit that was clicked.
  for (TLEDButton* led : FLeds.Buttons)
    connect(led, &TLEDButton::Clicked, this, [this] { Send(LinLedFrames(Gateway(), FLeds.Pattern())); });
  connect(PotValue, &TAnalogMeter::Clicked, this, &TMCPicEvalMCU3::pollPotentiometer);
}

TMCPicEvalMCU3::~TMCPicEvalMCU3() = default;

void TMCPicEvalMCU3::ReceiveFrame(const TCANMessage& frame) {
  // Only the three alternatives named here change a control. A frame that decodes to anything else
  // leaves the window as it is.
  std::visit(
      [this](const auto& u) {
        using T = std::decay_t<decltype(u)>;
        if constexpr (std::is_same_v<T, TLedPattern>) {
          FLeds.Show(u.Pattern);
        } else if constexpr (std::is_same_v<T, TPotValue>) {
          PotValue->SetValue(u.Value);
        } else if constexpr (std::is_same_v<T, TLinErrors>) {
          errCountLbl->setText(Q(u.Count));
          lastErrLbl->setText(Q(u.LastError));
        }
      },
      LinReception(Gateway(), frame));
}

// Only sends the poll. The value shows up later, when the node's reply decodes to TPotValue in
// ReceiveFrame.
void TMCPicEvalMCU3::pollPotentiometer() { Send(LinPollFrames(Gateway())); }

void TMCPicEvalMCU3::incLEDs() {
  // Takes the pattern one step on, for example 0x07 to 0x08 or 255 to 0. The new pattern is shown
  // before the frames are sent.
  const TIncLeds next = IncLEDs(Gateway(), FLeds.Pattern());
  FLeds.Show(next.Pattern);
  Send(next.Frames);
}

void TMCPicEvalMCU3::ErrGroupBoxClick() { Send(LinErrorFrames(Gateway())); }

void TMCPicEvalMCU3::pollTimerTimer() {
  // With both boxes checked, one tick polls first and then counts.
  if (pollCheckBox->isChecked()) pollPotentiometer();
  if (countLedCheckBox->isChecked()) incLEDs();
}

bool TMCPicEvalMCU3::eventFilter(QObject* watched, QEvent* event) {
  // Any mouse release on a watched part sends an error request. The event still goes on to the
  // base filter, so it is not consumed.
  if (event->type() == QEvent::MouseButtonRelease) ErrGroupBoxClick();
  return TEvalMcuWindow::eventFilter(watched, event);
}

}  // namespace mcpic_evalMCU3
