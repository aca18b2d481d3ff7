#include "plugins/mcpic/mcpic_evalMCU2.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_evalMCU2 {

using namespace Cvmcpic_base;

namespace {
constexpr const char* kCaption = mcpic_texts::kEvalMCU2Caption;
}

const TPluginWindowClass TMCPicEvalMCU2Class = TPluginWindowClass::Of<TMCPicEvalMCU2>("TMCPicEvalMCU2", kCaption);

TMCPicEvalMCU2::TMCPicEvalMCU2(QWidget* owner)
    : TMCPicBaseWindow(owner), FCanOutPort(kCanTransmitKind), FCanInPort(this, 0, kCanFramesKind) {
  setObjectName(QStringLiteral("TMCPicEvalMCU2"));
  setWindowTitle(QString::fromLatin1(kCaption));
  FCanInPort.SetHandler(this, &TMCPicEvalMCU2::CanMsgHandler);
  TPluginWindowOptions options = GetOptions();
  options += pwoClassHelp;
  SetOptions(options);
}

TMCPicEvalMCU2::~TMCPicEvalMCU2() = default;

TMessageQueue* TMCPicEvalMCU2::GetInports(int index) {
  if (index == 0) return &FCanInPort;
  MMgrNoSuchPort(index);
  return nullptr;
}

TMessagePort* TMCPicEvalMCU2::GetOutports(int index) { return index == 0 ? &FCanOutPort : nullptr; }

void TMCPicEvalMCU2::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

void TMCPicEvalMCU2::CanMsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_evalMCU2
