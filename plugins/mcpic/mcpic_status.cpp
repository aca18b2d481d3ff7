#include "plugins/mcpic/mcpic_status.h"

namespace mcpic_status {

namespace {
constexpr const char* kCaption = "MCP2510 Status";
}

const TPluginWindowClass TMCPicStatusWindowClass = TPluginWindowClass::Of<TMCPicStatusWindow>("TMCPicStatusWindow", kCaption);

TMCPicStatusWindow::TMCPicStatusWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicStatusWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicStatusWindow::~TMCPicStatusWindow() = default;

void TMCPicStatusWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_status
