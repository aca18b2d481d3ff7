// Unit mcpic_opt: the board options dialog: clock, serial baud rate, port and reset on open.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_opt {

// "PIC18+CAN Eval Board Options": a dialog (pwoNotStored, pwoDialog) for the shared board
// settings. Its FOutPort (kind mcpic.command) leads to the board link, which takes the serial
// port and baud rate as mcpInitComPort.
class CVMCPICBASE_EXPORT TMCPicOptionsForm : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicOptionsForm(QWidget* owner);
  ~TMCPicOptionsForm() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicOptionsFormClass;

}  // namespace mcpic_opt
