// Unit mcpic_evalMCU1: the first evaluation MCU window: a Vorndom node with LEDs, potentiometer, PWM, buttons, LCD and EEPROM.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_evalMCU1 {

// "PIC18C658". A node on the CAN bus: it exchanges CAN frames only, through ports of its own
// (the base window's command ports are not offered):
//   in-port 0  (FCanInPort, kind can.frames)     every frame seen on the bus; CanMsgHandler
//   out-port 0 (FCanOutPort, kind can.transmit)  frames to transmit
class CVMCPICBASE_EXPORT TMCPicEvalMCU1 : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicEvalMCU1(QWidget* owner);
  ~TMCPicEvalMCU1() override;

  // In-port 0 is FCanInPort; any other index goes to MMgrNoSuchPort and answers null.
  TMessageQueue* GetInports(int index) override;
  // Out-port 0 is FCanOutPort; any other index answers null.
  TMessagePort* GetOutports(int index) override;

  // Releases every message (the base in-port is not offered, so normally none arrives here).
  void MsgHandler(const TKFMessage* msg) override;
  // Handler of FCanInPort: releases every message.
  virtual void CanMsgHandler(const TKFMessage* msg);

protected:
  TMessagePort FCanOutPort;
  TMessageQueue FCanInPort;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicEvalMCU1Class;

}  // namespace mcpic_evalMCU1
