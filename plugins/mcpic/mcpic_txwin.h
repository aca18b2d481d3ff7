// Unit mcpic_txwin: the transmit buffer window.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_txwin {

// "MCP2510 Transmit". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
class CVMCPICBASE_EXPORT TMCPicTransmitWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicTransmitWindow(QWidget* owner);
  ~TMCPicTransmitWindow() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicTransmitWindowClass;

}  // namespace mcpic_txwin
