#include "plugins/mcpic/mcpic_filt.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_filt {

namespace {
constexpr const char* kCaption = mcpic_texts::kFilterCaption;
}

const TPluginWindowClass TMCPicFilterWindowClass = TPluginWindowClass::Of<TMCPicFilterWindow>("TMCPicFilterWindow", kCaption);

TMCPicFilterWindow::TMCPicFilterWindow(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicFilterWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
}

TMCPicFilterWindow::~TMCPicFilterWindow() = default;

void TMCPicFilterWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_filt
