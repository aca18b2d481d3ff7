#include "plugins/mcpic/mcpic_evalMCU1.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_evalMCU1 {

using namespace Cvmcpic_base;

namespace {
constexpr const char* kCaption = mcpic_texts::kEvalMCU1Caption;
}

const TPluginWindowClass TMCPicEvalMCU1Class = TPluginWindowClass::Of<TMCPicEvalMCU1>("TMCPicEvalMCU1", kCaption);

TMCPicEvalMCU1::TMCPicEvalMCU1(QWidget* owner)
    : TMCPicBaseWindow(owner), FCanOutPort(kCanTransmitKind), FCanInPort(this, 0, kCanFramesKind) {
  setObjectName(QStringLiteral("TMCPicEvalMCU1"));
  setWindowTitle(QString::fromLatin1(kCaption));
  FCanInPort.SetHandler(this, &TMCPicEvalMCU1::CanMsgHandler);
  TPluginWindowOptions options = GetOptions();
  options += pwoClassHelp;
  SetOptions(options);
}

TMCPicEvalMCU1::~TMCPicEvalMCU1() = default;

TMessageQueue* TMCPicEvalMCU1::GetInports(int index) {
  if (index == 0) return &FCanInPort;
  MMgrNoSuchPort(index);
  return nullptr;
}

TMessagePort* TMCPicEvalMCU1::GetOutports(int index) { return index == 0 ? &FCanOutPort : nullptr; }

void TMCPicEvalMCU1::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

void TMCPicEvalMCU1::CanMsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_evalMCU1
