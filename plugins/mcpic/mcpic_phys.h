// Unit mcpic_phys: the bit-timing window: BRGCON1..3, the bit rate and configuration mode.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_phys {

// "MCP2510 Physical Layer". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
class CVMCPICBASE_EXPORT TMCPicPhysicalWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicPhysicalWindow(QWidget* owner);
  ~TMCPicPhysicalWindow() override;

  // Releases every message.
  void MsgHandler(const TKFMessage* msg) override;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicPhysicalWindowClass;

}  // namespace mcpic_phys
