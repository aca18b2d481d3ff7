#include "plugins/mcpic/mcpic_rxwin.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_rxwin {

namespace {
constexpr const char* kCaption = mcpic_texts::kReceiveCaption;
}

const TPluginWindowClass TMCPicReceiveWindowClass = TPluginWindowClass::Of<TMCPicReceiveWindow>("TMCPicReceiveWindow", kCaption);

TMCPicReceiveWindow::TMCPicReceiveWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicReceiveWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicReceiveWindow::~TMCPicReceiveWindow() = default;

void TMCPicReceiveWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_rxwin
