// TEvalMcuWindow: the base of the three evaluation MCU windows. Each is a node on the CAN bus:
// it exchanges CAN frames only, through ports of its own (the base window's command ports are
// not offered):
//   in-port 0  (FCanInPort, kind can.frames)     every frame seen on the bus; CanMsgHandler
//   out-port 0 (FCanOutPort, kind can.transmit)  frames to transmit
//
// User-interface thread only.
#pragma once

#include <vector>

#include "plugins/mcpic/Cvmcpic_base.h"

namespace eval_mcu_window {

class CVMCPICBASE_EXPORT TEvalMcuWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  ~TEvalMcuWindow() override;

  // In-port 0 is FCanInPort; any other index goes to MMgrNoSuchPort and answers null.
  TMessageQueue* GetInports(int index) override;
  // Out-port 0 is FCanOutPort; any other index answers null.
  TMessagePort* GetOutports(int index) override;
  // Releases every message (the base in-port is not offered, so normally none arrives here).
  void MsgHandler(const TKFMessage* msg) override;
  // Handler of FCanInPort: hands each CAN frame to ReceiveFrame; releases every message.
  virtual void CanMsgHandler(const TKFMessage* msg);

protected:
  // A window captioned `caption`, with the plug-in's class help (option flag 2).
  TEvalMcuWindow(QWidget* owner, const char* caption);

  // What a frame on the bus does to the window.
  virtual void ReceiveFrame(const TCANMessage& frame) = 0;
  // Posts the frames a control sends.
  void Send(const std::vector<TCANMessage>& frames);

  TMessagePort FCanOutPort;
  TMessageQueue FCanInPort;
};

}  // namespace eval_mcu_window
