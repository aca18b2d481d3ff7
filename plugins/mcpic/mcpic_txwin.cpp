#include "plugins/mcpic/mcpic_txwin.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_txwin {

namespace {
constexpr const char* kCaption = mcpic_texts::kTransmitCaption;
}

const TPluginWindowClass TMCPicTransmitWindowClass = TPluginWindowClass::Of<TMCPicTransmitWindow>("TMCPicTransmitWindow", kCaption);

TMCPicTransmitWindow::TMCPicTransmitWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicTransmitWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicTransmitWindow::~TMCPicTransmitWindow() = default;

void TMCPicTransmitWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_txwin
