/*
 * Builds the Vorndom panel and keeps it in step with the bus. Each received frame goes with the
 * folder table to VorndomReception, and Apply shows the update it returns, one branch per variant
 * alternative. LED clicks go the other way: they send the frames that LedPatternFrames derives
 * from the table and the current LED pattern. Gateway, LCD and EEPROM updates go to virtual hooks
 * that do nothing in this class.
 */
#include "plugins/mcpic/vorndom_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <type_traits>
#include <variant>

#include "host/components/analog_meter.h"
#include "host/components/led_button.h"
#include "host/components/oval_button.h"
#include "plugins/mcpic/mcpic_texts.h"
#include "util/form_helpers.h"

namespace vorndom_window {

using namespace Cvmcpic_base;
using namespace eval_mcu_forms;
using namespace mcpic_evalmcu;
using namespace mcpic_texts;
using Utils::Forms::Q;

TVorndomWindow::TVorndomWindow(QWidget* owner, mcpic_evalmcu::TVorndomWindow window, const char* caption,
                               const char* button0, const char* button1)
    : TEvalMcuWindow(owner, caption), FWindow(window) {
  // The table is set up before any widget is wired, so the first LED click or frame already finds
  // folders 0 and 1.
  cvInitFolders(FFolders);

  FLeds = NewLedGroup(this);
  // Both meters span 0 to 1023.
  PotValue = NewMeter(this, "PotValue", kPotValueCaption, 1023);
  PWMValue = NewMeter(this, "PWMValue", kPwmValueCaption, 1023);
  FNodeButtons = {NewNodeButton(this, button0), NewNodeButton(this, button1)};
  FStatus = NewModuleStatus(this);

  auto* meters = new QHBoxLayout;
  meters->addWidget(PotValue);
  meters->addWidget(PWMValue);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FNodeButtons[0]);
  buttons->addWidget(FNodeButtons[1]);
  buttons->addStretch(1);
  auto* panel = new QVBoxLayout;
  panel->addWidget(FLeds.Group);
  panel->addLayout(meters);
  panel->addLayout(buttons);
  panel->addWidget(FStatus.Group);
  panel->addStretch(1);
  // The left column holds the shared panel. FExtraColumn on the right stays empty here and is
  // filled by derived windows through ExtraColumn().
  FExtraColumn = new QVBoxLayout;
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(panel);
  layout->addLayout(FExtraColumn);

  // Every LED sends the whole pattern as it stands at the click, not only its own bit.
  for (TLEDButton* led : FLeds.Buttons)
    connect(led, &TLEDButton::Clicked, this, [this] { Send(LedPatternFrames(FFolders, FLeds.Pattern())); });
}

TVorndomWindow::~TVorndomWindow() = default;

void TVorndomWindow::ReceiveFrame(const TCANMessage& frame) { Apply(VorndomReception(FWindow, frame, FFolders)); }

void TVorndomWindow::Apply(const TVorndomUpdate& update) {
  std::visit(
      [this](const auto& u) {
        using T = std::decay_t<decltype(u)>;
        if constexpr (std::is_same_v<T, TModeTexts>) {
          // Each text is optional, so a label keeps its current text when the update carries none.
          if (u.ActionMode) FStatus.ActionModeLabel->setText(Q(*u.ActionMode));
          if (u.CommMode) FStatus.CommModeLabel->setText(Q(*u.CommMode));
        } else if constexpr (std::is_same_v<T, TLedPattern>) {
          FLeds.Show(u.Pattern);
        } else if constexpr (std::is_same_v<T, TPotValue>) {
          PotValue->SetValue(u.Value);
        } else if constexpr (std::is_same_v<T, TPwmValue>) {
          PWMValue->SetValue(u.Value);
        } else if constexpr (std::is_same_v<T, TButtons>) {
          FNodeButtons[0]->SetPressed(u.Pressed0);
          FNodeButtons[1]->SetPressed(u.Pressed1);
        } else if constexpr (std::is_same_v<T, TGatewaySetup>) {
          ApplyGateway(u);
        } else if constexpr (std::is_same_v<T, TLcdCommand>) {
          ApplyLcd(u);
        } else if constexpr (std::is_same_v<T, TEepromContent>) {
          ApplyEeprom(u);
        }
      },
      update);
}

// With these empty defaults, a window that does not override them drops gateway, LCD and EEPROM
// updates.
void TVorndomWindow::ApplyGateway(const TGatewaySetup&) {}
void TVorndomWindow::ApplyLcd(const TLcdCommand&) {}
void TVorndomWindow::ApplyEeprom(const TEepromContent&) {}

}  // namespace vorndom_window
