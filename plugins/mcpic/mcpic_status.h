// Unit mcpic_status: the status window: CANSTAT, error counters, COMSTAT and the overflow flags.
#pragma once

#include <cstdint>

#include "plugins/mcpic/Cvmcpic_base.h"

class QLabel;
class QPushButton;

namespace mcpic_status {

// "MCP2510 Status". A board window: its FOutPort (kind mcpic.command) leads to the board link,
// whose replies arrive on FInPort (kind mcpic.reply) and go to MsgHandler.
//
// Three columns, "Register", "Value", "Meaning": CANSTAT with its operating mode and interrupt
// code, the transmit and receive error counters, COMSTAT with its flags in two lines. Every
// register image broadcast rewrites all of them; until the first one the labels show their
// design texts. The window keeps no register state and nothing in the project.
class CVMCPICBASE_EXPORT TMCPicStatusWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  explicit TMCPicStatusWindow(QWidget* owner);
  ~TMCPicStatusWindow() override;

  // A register image (TMCPicDataMsg of type mcpReadAllRegisters) refreshes the labels in the
  // order CANSTAT, TXERRCNT, RXERRCNT, COMSTAT; anything else is ignored. Releases every
  // message; null is ignored.
  void MsgHandler(const TKFMessage* msg) override;

  // Value label, then meaning.
  void UpdateCanStat(uint8_t canstat);
  void UpdateTxErr(uint8_t count);
  void UpdateRxErr(uint8_t count);
  // The two meaning texts, then the value label.
  void UpdateComstat(uint8_t comstat);

  // "&Read": asks the board link for a register image.
  void ReadBtnClick();
  // "Clear RXB&0OVFL" and "Clear RXB&1OVFL": mcpClearOverrun for receive buffer 0 (Data[0] = 1)
  // or 1 (Data[1] = 1); the board link answers with a fresh image.
  void RxOvr0Click();
  void RxOvr1Click();

private:
  // Design texts; the shared CanInitExit becomes false, so the board link's first connection
  // runs the driver's CAN exit step.
  void FormCreate();

  QLabel* CANstatVal = nullptr;
  QLabel* TxErrVal = nullptr;
  QLabel* RxErrVal = nullptr;
  QLabel* ComstatVal = nullptr;
  QLabel* CanStatText = nullptr;
  QLabel* ComstatText1 = nullptr;
  QLabel* ComstatText2 = nullptr;
  QPushButton* RxOvr0 = nullptr;
  QPushButton* ReadBtn = nullptr;
  QPushButton* RxOvr1 = nullptr;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicStatusWindowClass;

}  // namespace mcpic_status
