// Unit mcpic_status: the status window: CANSTAT, error counters, COMSTAT and the overflow flags.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_status {

// "MCP2510 Status". A board window: posts TMCPicDataMsg commands on FOutPort to the board link and
// receives its replies on FInPort.
class CVMCPICBASE_EXPORT TMCPicStatusWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicStatusWindow(QWidget* owner);
  ~TMCPicStatusWindow() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicStatusWindowClass;

}  // namespace mcpic_status
