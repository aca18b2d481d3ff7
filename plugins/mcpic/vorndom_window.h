// TVorndomWindow: what the first two evaluation MCU windows share. Each acts as a module of the
// Vorndom protocol on the bus: Vorn's letters configure its folder table, and documents on the
// envelopes the folders give drive the panel (LEDs, potentiometer and PWM meters, the node's two
// buttons, the module status). The decisions live in eval_mcu_engine.h; this class applies them.
//
// User-interface thread only.
#pragma once

#include <array>

#include "plugins/mcpic/eval_mcu_engine.h"
#include "plugins/mcpic/eval_mcu_forms.h"
#include "plugins/mcpic/eval_mcu_window.h"

class QBoxLayout;

namespace vorndom_window {

// The ports are TEvalMcuWindow's.
class CVMCPICBASE_EXPORT TVorndomWindow : public eval_mcu_window::TEvalMcuWindow {
  Q_OBJECT
public:
  ~TVorndomWindow() override;

  const Cvmcpic_base::TcvFolders& Folders() const noexcept { return FFolders; }

protected:
  // The window `window` (its letter address and documents), captioned `caption`, showing the
  // node's buttons under the names `button0` and `button1`.
  TVorndomWindow(QWidget* owner, mcpic_evalmcu::TVorndomWindow window, const char* caption, const char* button0,
                 const char* button1);

  // The form's right-hand column, for what a window adds (the first window's LCD and EEPROM).
  QBoxLayout* ExtraColumn() const noexcept { return FExtraColumn; }
  // Letters and documents (see above).
  void ReceiveFrame(const TCANMessage& frame) override;

  // What only one of the windows knows; the defaults ignore the update.
  virtual void ApplyGateway(const mcpic_evalmcu::TGatewaySetup& setup);
  virtual void ApplyLcd(const mcpic_evalmcu::TLcdCommand& command);
  virtual void ApplyEeprom(const mcpic_evalmcu::TEepromContent& content);

  Cvmcpic_base::TcvFolders FFolders;
  eval_mcu_forms::TLedGroup FLeds;
  TAnalogMeter* PotValue = nullptr;
  TAnalogMeter* PWMValue = nullptr;
  std::array<TOvalButton*, 2> FNodeButtons{};
  eval_mcu_forms::TModuleStatus FStatus;

private:
  void Apply(const mcpic_evalmcu::TVorndomUpdate& update);

  mcpic_evalmcu::TVorndomWindow FWindow;
  QBoxLayout* FExtraColumn = nullptr;
};

}  // namespace vorndom_window
