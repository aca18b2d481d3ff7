// The decisions of the receive and transmit buffer windows ("MCP2510 Receive", "MCP2510
// Transmit"), without the windows (namespace mcpic_registers): the buffer a selector item
// stands for, the fixed bit properties of the 14 map rows, and the decoding and encoding of the
// 16 buffer bytes.
//
// Buffer layout (row = byte offset): 0 CON, 1 SIDH, 2 SIDL, 3 EIDH, 4 EIDL, 5 DLC, 6-13 D0-D7;
// bytes 14 and 15 have no map row. SID = SIDH × 8 + (SIDL >> 5); the extended flag is SIDL
// bit 3; EID = (SIDL and 3) × 65536 + EIDH × 256 + EIDL; the data length DLC and 0x0F.
//
// Identifier values: both windows show an identifier as the filter window does
// (filter_registers.h), SID for a standard identifier and SID + EID × 2048 for an extended one,
// so the same frame reads the same in the filter, receive and transmit windows. The receive
// window's remote state is DLC bit 6 (RXRTR) for an extended frame and SIDL bit 4 (SRR) for a
// standard one; the transmit window's is DLC bit 6 (TXRTR) always.
//
// Toolkit-free. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "plugins/mcpic/mcpic_messages.h"
#include "plugins/mcpic/register_fields.h"

namespace mcpic_registers {

// Map rows of a buffer window: CON to D7.
inline constexpr int kBufferRowCount = 14;
using TBufferView = std::span<const uint8_t, Cvmcpic_base::kRegisterBufferSize>;
using TBufferSpan = std::span<uint8_t, Cvmcpic_base::kRegisterBufferSize>;

// The buffer address of selector item `item` (RxBuffer "0" 0x60, "1" 0x50; TxBuffer "0" 0x40,
// "1" 0x30, "2" 0x20); none for an item outside the list (a selector without a selection).
std::optional<int32_t> ReceiveBufferAddress(int item) noexcept;
std::optional<int32_t> TransmitBufferAddress(int item) noexcept;

// The row properties of the receive window showing the buffer at `address`: CON bit 4
// undefined and, after bits 0-3 are made read-write, bit 1 read-only for RXB0 (0x60) and bits
// 0-3 for RXB1 (0x50; any other address is treated as RXB0); SIDH to D7 read-only, with SIDL
// bit 2 and DLC bit 7 undefined. Applied at creation and again for CON on a new selection.
std::array<TRowBits, kBufferRowCount> ReceiveRowBits(int32_t address) noexcept;

// The row properties of the transmit window, set once at creation: CON bits 2 and 7 undefined,
// bits 4-6 (TXERR, TXLARB, TXABT) read-only; SIDL bits 2 and 4, DLC bits 4, 5 and 7 undefined.
inline constexpr std::array<TRowBits, kBufferRowCount> kTransmitRowBits{
    {{0, 0x70, 0x84}, {}, {0, 0, 0x14}, {}, {}, {0, 0, 0xB0}}};

// What the identifier, length and data edits of a buffer window show.
struct TBufferFrame {
  uint32_t Id = 0;        // the CANid value (see Identifier values above)
  bool Extended = false;  // the CANid Extended state
  bool Remote = false;    // the CANid remote state
  uint32_t Length = 0;    // the DLC edit
  std::array<uint32_t, 8> Data{};  // Data0..Data7

  friend bool operator==(const TBufferFrame&, const TBufferFrame&) = default;
};

// The receive window's edits of a buffer (UpdateControls). The window sets the CANid edit's
// Extended state first, then its value, then its remote state.
TBufferFrame DecodeReceiveBuffer(TBufferView buffer) noexcept;

// The transmit window's edits of a buffer (UpdateControls). The window sets the CANid edit's
// value first, then its remote state, then its Extended state.
TBufferFrame DecodeTransmitBuffer(TBufferView buffer) noexcept;

// Writes the transmit window's edits into bytes 1-13 of `buffer` (ReadControls), each cut to
// 8 bits; bytes 0 (CON), 14 and 15 keep their values. With v the identifier value: SIDH =
// v >> 3; extended: EIDH = v >> 19, EIDL = v >> 11, SIDL = ((v >> 27) and 3) + 0x08 + (v << 5);
// standard: EIDH = EIDL = 0, SIDL = v << 5; DLC = (Length and 0x0F), plus 0x40 when remote;
// D0-D7 = Data.
void EncodeTransmitBuffer(const TBufferFrame& frame, TBufferSpan buffer) noexcept;

}  // namespace mcpic_registers
