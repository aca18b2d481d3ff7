#include "plugins/mcpic/mcpic_opt.h"

namespace mcpic_opt {

namespace {
constexpr const char* kCaption = "PIC18+CAN Eval Board Options";
}

const TPluginWindowClass TMCPicOptionsFormClass = TPluginWindowClass::Of<TMCPicOptionsForm>("TMCPicOptionsForm", kCaption);

TMCPicOptionsForm::TMCPicOptionsForm(QWidget* owner) : TMCPicBaseWindow(owner) {
  setObjectName(QStringLiteral("TMCPicOptionsForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  // Not part of a project; application-modal, and frees itself when closed.
  TPluginWindowOptions options = GetOptions();
  options += pwoNotStored;
  options += pwoDialog;
  SetOptions(options);
}

TMCPicOptionsForm::~TMCPicOptionsForm() = default;

void TMCPicOptionsForm::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_opt
