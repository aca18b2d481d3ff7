// Unit mcpic_evalMCU2: the second evaluation MCU window: a Vorndom node with LEDs,
// potentiometer, PWM and buttons, and the LIN gateway's set-up.
#pragma once

#include "plugins/mcpic/vorndom_window.h"

namespace mcpic_evalMCU2 {

// "PIC18C858", letter address 254: the shared panel (vorndom_window.h). Its document 5 sets the
// package's LIN gateway globals linGatewayActive and linGatewayBase, which the LIN window and the
// LIN formatter read.
class CVMCPICBASE_EXPORT TMCPicEvalMCU2 : public vorndom_window::TVorndomWindow {
  Q_OBJECT
public:
  explicit TMCPicEvalMCU2(QWidget* owner);
  ~TMCPicEvalMCU2() override;

protected:
  void ApplyGateway(const mcpic_evalmcu::TGatewaySetup& setup) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicEvalMCU2Class;

}  // namespace mcpic_evalMCU2
