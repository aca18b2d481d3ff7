#include "plugins/mcpic/mcpic_phys.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_phys {

namespace {
constexpr const char* kCaption = mcpic_texts::kPhysicalCaption;
}

const TPluginWindowClass TMCPicPhysicalWindowClass = TPluginWindowClass::Of<TMCPicPhysicalWindow>("TMCPicPhysicalWindow", kCaption);

TMCPicPhysicalWindow::TMCPicPhysicalWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicPhysicalWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicPhysicalWindow::~TMCPicPhysicalWindow() = default;

void TMCPicPhysicalWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_phys
