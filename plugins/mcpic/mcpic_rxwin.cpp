#include "plugins/mcpic/mcpic_rxwin.h"

namespace mcpic_rxwin {

namespace {
constexpr const char* kCaption = "MCP2510 Receive";
}

const TPluginWindowClass TMCPicReceiveWindowClass = TPluginWindowClass::Of<TMCPicReceiveWindow>("TMCPicReceiveWindow", kCaption);

TMCPicReceiveWindow::TMCPicReceiveWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicReceiveWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicReceiveWindow::~TMCPicReceiveWindow() = default;

void TMCPicReceiveWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_rxwin
