#include "plugins/mcpic/mcpic_status.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_status {

namespace {
constexpr const char* kCaption = mcpic_texts::kStatusCaption;
}

const TPluginWindowClass TMCPicStatusWindowClass = TPluginWindowClass::Of<TMCPicStatusWindow>("TMCPicStatusWindow", kCaption);

TMCPicStatusWindow::TMCPicStatusWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicStatusWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicStatusWindow::~TMCPicStatusWindow() = default;

void TMCPicStatusWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_status
