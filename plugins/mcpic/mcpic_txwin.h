// Unit mcpic_txwin: the transmit buffer window.
#pragma once

#include <cstdint>

#include "plugins/mcpic/mcpic_buffer_window.h"

namespace mcpic_txwin {

// "MCP2510 Transmit": transmit buffer 0, 1 or 2 (TxBuffer items "0", "1", "2"; addresses 0x40,
// 0x30, 0x20) as a register map and as identifier, length and data. A board window: its
// FOutPort (kind mcpic.command) leads to the board link, whose replies arrive on FInPort (kind
// mcpic.reply) and go to MsgHandler. The user edits the frame in the edits or bit by bit in the
// map, and each follows the other; Write sends the map, and a CON row with TXREQ (bit 3) set
// starts the transmission. The window keeps nothing in the project.
class CVMCPICBASE_EXPORT TMCPicTransmitWindow : public mcpic_buffers::TMCPicBufferWindow {
  Q_OBJECT
public:
  explicit TMCPicTransmitWindow(QWidget* owner);
  ~TMCPicTransmitWindow() override;

  // As TMCPicBufferWindow's. The map then shows the board's bytes exactly: the edits loaded
  // meanwhile do not write their own encoding back into it.
  void MsgHandler(const TKFMessage* msg) override;

  // DLC = the data length; CANid's value (SID, plus EID × 2048 when extended), then its remote
  // state (TXRTR), then its Extended state (EXIDEN); Data0..Data7.
  void UpdateControls(mcpic_registers::TBufferView buffer) override;
  // The edits into bytes 1-13 of `buffer` (EncodeTransmitBuffer); bytes 0, 14 and 15 stay.
  void ReadControls(mcpic_registers::TBufferSpan buffer) const;

  // A new selection in TxBuffer: its buffer address and a read of the buffer. A selector
  // without a selection changes nothing.
  void TxBufferChange();
  // The user inverted a map bit: the edits from the map. The map keeps its bytes.
  void RegisterMap1BitChange(int32_t row, int32_t bit);
  // A change of any of the ten edits: bytes 1-13 of the map from the edits; the CON row (and
  // with it a TXREQ the user set) keeps its value.
  void CANidChange();
  // The hint of `bit` of map row `row`, in the hint panel.
  void RegisterMap1BitHint(int32_t row, int32_t bit);

private:
  // Rows named with their fixed bits, item "0" selected without a read: the first register
  // image fills the window.
  void FormCreate();

  QComboBox* TxBuffer = nullptr;
  // Set while the edits or the map are being loaded from the other (or from the board), so
  // that the change events this raises do not load them back.
  bool FBusy = false;
};

// The registered window class.
extern CVMCPICBASE_EXPORT const TPluginWindowClass TMCPicTransmitWindowClass;

}  // namespace mcpic_txwin
