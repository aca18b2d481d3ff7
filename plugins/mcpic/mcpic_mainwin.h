// Unit mcpic_mainwin: the board link, the only code that calls the board driver, and its window.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_mainwin {

// "PIC18+CAN", one per project (pwoSingleInstance). Ports:
//   in-port 0  (FInPort, kind mcpic.command)   board commands from every window
//   out-port 0 (FOutPort, kind mcpic.reply)    register images, replies, received frames
//   out-port 1 (FSetupOutPort, kind can.transmit) the "Setup Modules" frames
class CVMCPICBASE_EXPORT TMCPicMainWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicMainWindow(QWidget* owner);
  ~TMCPicMainWindow() override;

  // Two out-ports; any other index goes to MMgrNoSuchPort and answers null.
  int GetOutportCount() override;
  TMessagePort* GetOutports(int index) override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;

protected:
  TMessagePort FSetupOutPort;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicMainWindowClass;

}  // namespace mcpic_mainwin
