// What the receive and transmit buffer windows share (namespace mcpic_buffers): the form — a
// buffer selector, a 14-row register map over one buffer's bytes, the identifier, length and
// data edits, Read and Write, the hint panel — and the board traffic of one buffer: refresh
// from the register image and from buffer replies, read and write requests. What each window
// shows of the bytes and what the user may change live in mcpic_rxwin and mcpic_txwin; the
// decoding and encoding in plugins/mcpic/buffer_registers.h.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "plugins/mcpic/Cvmcpic_base.h"
#include "plugins/mcpic/buffer_registers.h"

class QComboBox;
class QLabel;
class QPushButton;
class TCANId_Edit;
class TRegisterMap;

namespace mcpic_buffers {

using TBuffer = std::array<uint8_t, Cvmcpic_base::kRegisterBufferSize>;

// The texts and names that tell the two windows' forms apart.
struct TBufferFormTexts {
  const char* Caption;
  const char* SelectorName;   // "RxBuffer", "TxBuffer"
  const char* SelectorLabel;  // "Rx &Buffer:", "Tx &Buffer:"
  std::span<const char* const> SelectorItems;
  const char* IdLabel;
  const char* LengthLabel;
  std::span<const char* const, 8> DataLabels;
  // Editable edits (the transmit window's), else read-only on the button face.
  bool Editable;
  // Every hint the window can show, so that the hint panel is wide enough for the longest.
  std::span<const std::span<const char* const>> HintTables;
};

// A buffer window. The edits CANid, DLC and Data0..Data7 are identifier edits: CANid up to
// 0x1FFFFFFF, DLC 0 to 15 (the whole 4-bit field, so that the edit shows what the register
// holds, lengths 9 to 15 included), each data byte 0 to 255. Editable edits select their text
// on focus (ieSetFocus) and take what the user typed on Return or when the focus leaves them, so
// a refused entry gives back the value the edit had before it. The map has 14 rows, CON to D7,
// and lets the user invert its read-write bits. The current buffer address starts at the
// selector's item "0"; the derived window changes it with the selection.
class CVMCPICBASE_EXPORT TMCPicBufferWindow : public Cvmcpic_base::TMCPicBaseWindow {
  Q_OBJECT
public:
  ~TMCPicBufferWindow() override;

  // A register image (mcpReadAllRegisters): the 16 image bytes at the current buffer address
  // into the map, then the edits. A buffer reply (mcpReadBuffer) whose Address is the current
  // one: its Buffer into the edits, then the map. Replies for other buffers and everything else
  // are ignored, so several buffer windows can share the board link. Releases every message;
  // null is ignored.
  void MsgHandler(const TKFMessage* msg) override;

  // The driver address of the buffer shown.
  int32_t GetAddress() const noexcept { return FAddress; }

  // Map rows 0-15 from `buffer`; the map has no rows 14 and 15 and ignores them.
  void UpdateRegisterMap(mcpic_registers::TBufferView buffer);
  // Map rows 0-15; rows 14 and 15, which the map does not have, read 0.
  TBuffer ReadRegisterMap() const;
  // The edits from `buffer`, as the window reads a buffer.
  virtual void UpdateControls(mcpic_registers::TBufferView buffer) = 0;

  // "&Read": mcpReadBuffer with Address = the current buffer address.
  void ReadBtnClick();
  // "&Write": mcpWriteBuffer with Address and Buffer[0..15] = map rows 0-15. The board link
  // writes bytes 1-13, then the control byte, and never bytes 14 and 15.
  void WriteBtnClick();

protected:
  // The form, its rows unnamed; the derived window's FormCreate names them and sets their
  // bits. `address` is the buffer of item "0".
  TMCPicBufferWindow(QWidget* owner, const TBufferFormTexts& texts, int32_t address);

  // Names the 14 map rows CON to D7 and gives them `bits`.
  void FormRows(const std::array<mcpic_registers::TRowBits, mcpic_registers::kBufferRowCount>& bits);
  // Selects item "0" without the change the user's selection makes.
  void SelectFirstBuffer();
  void SetAddress(int32_t address) noexcept { FAddress = address; }
  // Data0..Data7 from `frame`.
  void ShowData(const mcpic_registers::TBufferFrame& frame);
  void ShowHint(const char* hint);

  TCANId_Edit* CANid = nullptr;
  TCANId_Edit* DLC = nullptr;
  std::array<TCANId_Edit*, 8> Data{};
  QComboBox* FBufferSelector = nullptr;
  QPushButton* ReadBtn = nullptr;
  QPushButton* WriteBtn = nullptr;
  TRegisterMap* RegisterMap1 = nullptr;
  QLabel* HintPanel = nullptr;

private:
  int32_t FAddress;
};

}  // namespace mcpic_buffers
