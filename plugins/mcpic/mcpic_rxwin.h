// Unit mcpic_rxwin: the receive buffer window.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_rxwin {

// "MCP2510 Receive". A board window: posts TMCPicDataMsg commands on FOutPort to the board link and
// receives its replies on FInPort.
class CVMCPICBASE_EXPORT TMCPicReceiveWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicReceiveWindow(QWidget* owner);
  ~TMCPicReceiveWindow() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicReceiveWindowClass;

}  // namespace mcpic_rxwin
