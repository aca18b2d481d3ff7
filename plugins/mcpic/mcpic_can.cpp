#include "plugins/mcpic/mcpic_can.h"

#include "plugins/mcpic/mcpic_texts.h"

namespace mcpic_can {

using namespace Cvmcpic_base;

namespace {
constexpr const char* kCaption = mcpic_texts::kCanControllerCaption;
}

const TPluginWindowClass TMCPicCanControllerClass =
    TPluginWindowClass::Of<TMCPicCanController>("TMCPicCanController", kCaption);

TMCPicCanController::TMCPicCanController(QWidget* owner)
    : TMCPicBaseWindow(owner), FCanInPort(this, 0, kCanTransmitKind), FCanOutPort(kCanFramesKind) {
  setObjectName(QStringLiteral("TMCPicCanController"));
  setWindowTitle(QString::fromLatin1(kCaption));
  FInPort.SetHandler(this, &TMCPicCanController::RegisterMsgHandler);
  FCanInPort.SetHandler(this, &TMCPicCanController::CanMsgHandler);
  TPluginWindowOptions options = GetOptions();
  options += pwoSingleInstance;
  SetOptions(options);
}

TMCPicCanController::~TMCPicCanController() = default;

int TMCPicCanController::GetInportCount() { return 2; }

TMessageQueue* TMCPicCanController::GetInports(int index) {
  if (index == 1) return &FCanInPort;
  return TMCPicBaseWindow::GetInports(index);
}

int TMCPicCanController::GetOutportCount() { return 2; }

TMessagePort* TMCPicCanController::GetOutports(int index) {
  if (index == 1) return &FCanOutPort;
  return TMCPicBaseWindow::GetOutports(index);
}

void TMCPicCanController::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

void TMCPicCanController::RegisterMsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

void TMCPicCanController::CanMsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_can
