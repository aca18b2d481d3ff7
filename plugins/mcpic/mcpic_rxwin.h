// Unit mcpic_rxwin: the receive buffer window.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_rxwin {

// "MCP2510 Receive". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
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
