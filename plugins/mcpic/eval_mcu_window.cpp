/*
 * Connects a CAN node window to the bus. The constructor registers CanMsgHandler on the in-port,
 * and each incoming CAN message is turned into a record and passed to the derived window's
 * ReceiveFrame. Send posts outgoing records on the out-port.
 */
#include "plugins/mcpic/eval_mcu_window.h"

#include "plugins/mcpic/eval_mcu_forms.h"

namespace eval_mcu_window {

using namespace Cvmcpic_base;

TEvalMcuWindow::TEvalMcuWindow(QWidget* owner, const char* caption)
    : TMCPicBaseWindow(owner), FCanOutPort(kCanTransmitKind), FCanInPort(this, 0, kCanFramesKind) {
  setWindowTitle(QString::fromUtf8(caption));
  FCanInPort.SetHandler(this, &TEvalMcuWindow::CanMsgHandler);
  TPluginWindowOptions options = GetOptions();
  options += pwoClassHelp;
  SetOptions(options);
}

TEvalMcuWindow::~TEvalMcuWindow() = default;

TMessageQueue* TEvalMcuWindow::GetInports(int index) {
  if (index == 0) return &FCanInPort;
  MMgrNoSuchPort(index);
  return nullptr;
}

TMessagePort* TEvalMcuWindow::GetOutports(int index) { return index == 0 ? &FCanOutPort : nullptr; }

void TEvalMcuWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

void TEvalMcuWindow::CanMsgHandler(const TKFMessage* msg) {
  // Messages of any other type are dropped, but they are released just like CAN messages.
  if (const auto* frame = msg->As<TKFCanMessage>()) ReceiveFrame(frame->ToRecord());
  msg->Release();
}

void TEvalMcuWindow::Send(const std::vector<TCANMessage>& frames) { eval_mcu_forms::PostFrames(FCanOutPort, frames); }

}  // namespace eval_mcu_window
