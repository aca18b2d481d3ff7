// Unit mcpic_evalMCU3: the third evaluation MCU window: a LIN node reached through the LIN
// gateway.
#pragma once

#include "plugins/mcpic/eval_mcu_forms.h"
#include "plugins/mcpic/eval_mcu_window.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QTimer;

namespace mcpic_evalMCU3 {

// "PIC14C432", with the ports of TEvalMcuWindow. LIN identifier n travels as CAN identifier linGatewayBase + n; nothing
// is sent while linGatewayActive is false.
class CVMCPICBASE_EXPORT TMCPicEvalMCU3 : public eval_mcu_window::TEvalMcuWindow {
  Q_OBJECT
public:
  static constexpr int kPollIntervalMs = 250;

  explicit TMCPicEvalMCU3(QWidget* owner);
  ~TMCPicEvalMCU3() override;

  // The master poll of the potentiometer (also a click on PotValue).
  void pollPotentiometer();
  // Shows the LED pattern plus one (255 wraps to 0) and sends it.
  void incLEDs();
  // A click anywhere in the "Errors" group asks the node for its error counters.
  void ErrGroupBoxClick();
  // Every kPollIntervalMs: the poll and the LED count, as the check boxes say.
  void pollTimerTimer();

protected:
  // The LIN node's LEDs, potentiometer and errors.
  void ReceiveFrame(const TCANMessage& frame) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  eval_mcu_forms::TLedGroup FLeds;
  TAnalogMeter* PotValue = nullptr;
  QCheckBox* pollCheckBox = nullptr;
  QCheckBox* countLedCheckBox = nullptr;
  QGroupBox* ErrGroupBox = nullptr;
  QLabel* errCountLbl = nullptr;
  QLabel* lastErrLbl = nullptr;
  QTimer* pollTimer = nullptr;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicEvalMCU3Class;

}  // namespace mcpic_evalMCU3
