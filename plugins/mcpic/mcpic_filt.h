// Unit mcpic_filt: the acceptance filter window: masks, filters and the identifier test.
#pragma once

#include "plugins/mcpic/Cvmcpic_base.h"

namespace mcpic_filt {

// "MCP2510 Filters". A board window: posts TMCPicDataMsg commands on FOutPort to the board link and
// receives its replies on FInPort.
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
