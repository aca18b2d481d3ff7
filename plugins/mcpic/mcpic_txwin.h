// Unit mcpic_txwin: the transmit buffer window.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_txwin {

// "MCP2510 Transmit". A board window: posts TMCPicDataMsg commands on FOutPort to the board link and
// receives its replies on FInPort.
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
