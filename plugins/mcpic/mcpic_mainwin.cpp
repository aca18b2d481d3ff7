#include "plugins/mcpic/mcpic_mainwin.h"

namespace mcpic_mainwin {

using namespace Cvmcpic_base;

namespace {
constexpr const char* kCaption = "PIC18+CAN";
}

const TPluginWindowClass TMCPicMainWindowClass = TPluginWindowClass::Of<TMCPicMainWindow>("TMCPicMainWindow", kCaption);

TMCPicMainWindow::TMCPicMainWindow(QWidget* owner) : TMCPicBaseWindow(owner), FSetupOutPort(kCanTransmitKind) {
  setObjectName(QStringLiteral("TMCPicMainWindow"));
  setWindowTitle(QString::fromLatin1(kCaption));
  // The board link is the other end of every window's command port: commands come in, replies
  // go out.
  FInPort.SetKind(kMCPicCommandKind);
  FOutPort.SetKind(kMCPicReplyKind);
  // It holds the serial line, so a project has at most one.
  TPluginWindowOptions options = GetOptions();
  options += pwoSingleInstance;
  SetOptions(options);
}

TMCPicMainWindow::~TMCPicMainWindow() = default;

int TMCPicMainWindow::GetOutportCount() { return 2; }

TMessagePort* TMCPicMainWindow::GetOutports(int index) {
  if (index == 1) return &FSetupOutPort;
  return TMCPicBaseWindow::GetOutports(index);
}

void TMCPicMainWindow::MsgHandler(const TKFMessage* msg) { TMCPicBaseWindow::MsgHandler(msg); }

}  // namespace mcpic_mainwin
