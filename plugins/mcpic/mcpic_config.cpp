#include "plugins/mcpic/mcpic_config.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_config {

namespace {
constexpr const char* kCaption = mcpic_texts::kConfigCaption;
}

const TPluginWindowClass TMCPicConfigWindowClass = TPluginWindowClass::Of<TMCPicConfigWindow>("TMCPicConfigWindow", kCaption);

TMCPicConfigWindow::TMCPicConfigWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicConfigWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicConfigWindow::~TMCPicConfigWindow() = default;

void TMCPicConfigWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_config
