#include "plugins/mcpic/mcpic_phys.h"

namespace mcpic_phys {

namespace {
constexpr const char* kCaption = "MCP2510 Physical Layer";
}

const TPluginWindowClass TMCPicPhysicalWindowClass = TPluginWindowClass::Of<TMCPicPhysicalWindow>("TMCPicPhysicalWindow", kCaption);

TMCPicPhysicalWindow::TMCPicPhysicalWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicPhysicalWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicPhysicalWindow::~TMCPicPhysicalWindow() = default;

void TMCPicPhysicalWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_phys
