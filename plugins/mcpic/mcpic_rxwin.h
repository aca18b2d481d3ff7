// Unit mcpic_rxwin: the receive buffer window.
#pragma once

#include <cstdint>

#include "plugins/mcpic/mcpic_buffer_window.h"

namespace mcpic_rxwin {

// "MCP2510 Receive": receive buffer 0 (RxBuffer item "0", address 0x60) or 1 ("1", 0x50) as a
// register map and as identifier, length and data. A board window: its FOutPort (kind
// mcpic.command) leads to the board link, whose replies arrive on FInPort (kind mcpic.reply) and
// go to MsgHandler (TMCPicBufferWindow). The edits only show; in the map the user may change
// the read-write bits of the CON row (the receive mode, RXFUL, RXB0's double buffering), which
// Write sends with the rest of the map. The window keeps nothing in the project.
class CVMCPICBASE_EXPORT TMCPicReceiveWindow : public mcpic_buffers::TMCPicBufferWindow {
  Q_OBJECT
public:
  explicit TMCPicReceiveWindow(QWidget* owner);
  ~TMCPicReceiveWindow() override;

  // DLC = the data length; CANid's Extended state, then its value (SID, or SID + EID × 2048
  // for an extended identifier, as the filter and transmit windows read it), then its remote
  // state (RXRTR for an extended frame, SRR for a standard one); Data0..Data7.
  void UpdateControls(mcpic_registers::TBufferView buffer) override;

  // A new selection in RxBuffer: its buffer address, the CON row's bits for that buffer
  // (bits 0-3 read-write, then bit 1 read-only for RXB0 or all four for RXB1), then a read of
  // the buffer. A selector without a selection changes nothing.
  void RxBufferChange();
  // The hint of `bit` of map row `row` for the buffer shown, in the hint panel.
  void RegisterMap1BitHint(int32_t row, int32_t bit);

private:
  // Rows named, their bits for RXB0, item "0" selected without a read: the first register
  // image fills the window.
  void FormCreate();

  QComboBox* RxBuffer = nullptr;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicReceiveWindowClass;

}  // namespace mcpic_rxwin
