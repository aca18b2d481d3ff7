// Unit mcpic_config: the configuration window: CANCON, CIOCON, the interrupt registers and the operation mode.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_config {

// "MCP2510 Configuration". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
class CVMCPICBASE_EXPORT TMCPicConfigWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicConfigWindow(QWidget* owner);
  ~TMCPicConfigWindow() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicConfigWindowClass;

}  // namespace mcpic_config
