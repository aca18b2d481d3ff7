// Unit mcpic_status: the status window: CANSTAT, error counters, COMSTAT and the overflow flags.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_status {

// "MCP2510 Status". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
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
