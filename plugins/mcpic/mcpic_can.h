// Unit mcpic_can: the CAN controller window: bus on/off, bit-rate search, frame polling and bus
// statistics.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_can {

// "MCP2510 CAN Controller", one per project (pwoSingleInstance). Ports:
//   in-port 0  (FInPort, kind mcpic.reply)      board replies and received frames; RegisterMsgHandler
//   in-port 1  (FCanInPort, kind can.transmit)  frames to transmit; CanMsgHandler
//   out-port 0 (FOutPort, kind mcpic.command)   commands and frames to transmit, to the board link
//   out-port 1 (FCanOutPort, kind can.frames)   all frames seen, for other windows
class CVMCPICBASE_EXPORT TMCPicCanController : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicCanController(QWidget* owner);
  ~TMCPicCanController() override;

  // Two in-ports and two out-ports; other indexes go to MMgrNoSuchPort and answer null.
  int GetInportCount() override;
  TMessageQueue* GetInports(int index) override;
  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;

  // In-port 0 is bound to RegisterMsgHandler; MsgHandler itself releases the message.
  void MsgHandler(const TKFMessage* msg) override;
  // Handler of in-port 0: releases every message.
  virtual void RegisterMsgHandler(const TKFMessage* msg);
  // Handler of in-port 1: releases every message.
  virtual void CanMsgHandler(const TKFMessage* msg);

protected:
  TMessageQueue FCanInPort;
  TMessagePort FCanOutPort;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicCanControllerClass;

}  // namespace mcpic_can
