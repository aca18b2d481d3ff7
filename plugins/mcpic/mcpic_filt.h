// Unit mcpic_filt: the acceptance filter window: masks, filters and the identifier test.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_filt {

// "MCP2510 Filters". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
class CVMCPICBASE_EXPORT TMCPicFilterWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicFilterWindow(QWidget* owner);
  ~TMCPicFilterWindow() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicFilterWindowClass;

}  // namespace mcpic_filt
