/*
 * Maps selector items to buffer addresses, builds the receive window's fixed row bit properties,
 * and converts between a raw buffer image and the frame fields the windows edit. Both decoders
 * share one path for identifier, extended flag, length and data, and differ only in where they
 * read the remote state. The encoder writes bytes 1-13 only and uses the same identifier layout,
 * so an encoded frame decodes back to the same fields.
 */
#include "plugins/mcpic/buffer_registers.h"

#include <algorithm>

namespace mcpic_registers {

namespace {

constexpr uint8_t kSidlExtended = 0x08;  // EXIDE / EXIDEN
constexpr uint8_t kSidlSrr = 0x10;
constexpr uint8_t kDlcRemote = 0x40;  // RXRTR / TXRTR

template <std::size_t N>
std::optional<int32_t> AddressOfItem(const std::array<int32_t, N>& addresses, int item) noexcept {
  // A negative item, as from a selector with no selection, or one past the table gives no address.
  if (item < 0 || static_cast<std::size_t>(item) >= N) return std::nullopt;
  return addresses[static_cast<std::size_t>(item)];
}

// Identifier, extended flag, length and data: what both windows read alike.
TBufferFrame DecodeCommon(TBufferView b) noexcept {
  TBufferFrame frame;
  // With SIDH 0x12 and SIDL 0xA0: 18 × 8 + 5 = 149.
  const uint32_t sid = b[1] * 8u + (b[2] >> 5);
  frame.Extended = (b[2] & kSidlExtended) != 0;
  const uint32_t eid = (b[2] & 3u) * 65536u + b[3] * 256u + b[4];
  // The EID sits above the 11 SID bits: SID 149 with EID 1 reads 149 + 2048 = 2197.
  frame.Id = frame.Extended ? sid + eid * 2048u : sid;
  // Only the low nibble is kept and is not clamped, so a length up to 15 can show; all 8 data
  // bytes are copied whatever the length.
  frame.Length = b[5] & 0x0Fu;
  std::copy(b.begin() + 6, b.begin() + 14, frame.Data.begin());
  return frame;
}

}  // namespace

std::optional<int32_t> ReceiveBufferAddress(int item) noexcept { return AddressOfItem(kReceiveBufferAddresses, item); }

std::optional<int32_t> TransmitBufferAddress(int item) noexcept {
  return AddressOfItem(kTransmitBufferAddresses, item);
}

std::array<TRowBits, kBufferRowCount> ReceiveRowBits(int32_t address) noexcept {
  std::array<TRowBits, kBufferRowCount> rows;
  // Rows 1, 3, 4 and 6-13 keep this value; only rows 0, 2 and 5 are changed below.
  rows.fill({0, 0xFF, 0});
  // Only the exact RXB1 address gets 0x0F here; every other address gets 0x02.
  rows[0] = {0x0F, address == kRXB1Address ? uint8_t{0x0F} : uint8_t{0x02}, 0x10};
  rows[2].Undefined = 0x04;
  rows[5].Undefined = 0x80;
  return rows;
}

TBufferFrame DecodeReceiveBuffer(TBufferView buffer) noexcept {
  TBufferFrame frame = DecodeCommon(buffer);
  frame.Remote = frame.Extended ? (buffer[5] & kDlcRemote) != 0 : (buffer[2] & kSidlSrr) != 0;
  return frame;
}

TBufferFrame DecodeTransmitBuffer(TBufferView buffer) noexcept {
  TBufferFrame frame = DecodeCommon(buffer);
  frame.Remote = (buffer[5] & kDlcRemote) != 0;
  return frame;
}

void EncodeTransmitBuffer(const TBufferFrame& frame, TBufferSpan buffer) noexcept {
  const uint32_t v = frame.Id;
  // Traced for v = 2197, extended: SIDH 0x12 (274 cut to 8 bits), SIDL 0xA8, EIDH 0, EIDL 1, which
  // decodes back to 2197.
  buffer[1] = static_cast<uint8_t>(v >> 3);
  if (frame.Extended) {
    // The three terms fill separate bits (0-1, 3, 5-7), so the sum equals a bitwise or; v bits 0-2
    // land in SIDL bits 5-7.
    buffer[2] = static_cast<uint8_t>(((v >> 27) & 3u) + kSidlExtended + ((v << 5) & 0xFFu));
    buffer[3] = static_cast<uint8_t>(v >> 19);
    buffer[4] = static_cast<uint8_t>(v >> 11);
  } else {
    buffer[2] = static_cast<uint8_t>(v << 5);
    buffer[3] = 0;
    buffer[4] = 0;
  }
  buffer[5] = static_cast<uint8_t>((frame.Length & 0x0Fu) + (frame.Remote ? kDlcRemote : 0u));
  for (std::size_t i = 0; i < frame.Data.size(); ++i) buffer[6 + i] = static_cast<uint8_t>(frame.Data[i]);
}

}  // namespace mcpic_registers
