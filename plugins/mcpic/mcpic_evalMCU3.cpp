#include "plugins/mcpic/mcpic_evalMCU3.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_evalMCU3 {

using namespace Cvmcpic_base;

namespace {
constexpr const char* kCaption = mcpic_texts::kEvalMCU3Caption;
}

const TPluginWindowClass TMCPicEvalMCU3Class = TPluginWindowClass::Of<TMCPicEvalMCU3>("TMCPicEvalMCU3", kCaption);

TMCPicEvalMCU3::TMCPicEvalMCU3(QWidget* owner)
    : TMCPicBaseWindow(owner), FCanOutPort(kCanTransmitKind), FCanInPort(this, 0, kCanFramesKind) {
  setObjectName(QStringLiteral("TMCPicEvalMCU3"));
  setWindowTitle(QString::fromLatin1(kCaption));
  FCanInPort.SetHandler(this, &TMCPicEvalMCU3::CanMsgHandler);
  TPluginWindowOptions options = GetOptions();
  options += pwoClassHelp;
  SetOptions(options);
}

TMCPicEvalMCU3::~TMCPicEvalMCU3() = default;

TMessageQueue* TMCPicEvalMCU3::GetInports(int index) {
  if (index == 0) return &FCanInPort;
  MMgrNoSuchPort(index);
  return nullptr;
}

TMessagePort* TMCPicEvalMCU3::GetOutports(int index) { return index == 0 ? &FCanOutPort : nullptr; }

void TMCPicEvalMCU3::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

void TMCPicEvalMCU3::CanMsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_evalMCU3
