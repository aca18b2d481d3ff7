// What the register windows of the evaluation-board plug-in share (namespace mcpic_registers):
// the image indexes of the registers they show, the driver addresses of the message buffers and
// the bit properties a register-map row is given. The decisions of each window live beside it:
//
//   plugins/mcpic/config_registers.h  configuration and physical-layer (bit-timing) windows
//   plugins/mcpic/filter_registers.h  acceptance filter window
//   plugins/mcpic/buffer_registers.h  receive and transmit buffer windows
//
// Their texts (row names, labels, bit hints) are in plugins/mcpic/mcpic_texts.h.
//
// Toolkit-free, header only.
#pragma once

#include <array>
#include <cstdint>

namespace mcpic_registers {

// ---- Image indexes of the named registers -----------------------------------------------------

inline constexpr int kCanStatIndex = 0x6E;
inline constexpr int kCanConIndex = 0x6F;
inline constexpr int kBrgCon1Index = 0x70;
inline constexpr int kBrgCon2Index = 0x71;
inline constexpr int kBrgCon3Index = 0x72;
inline constexpr int kCioConIndex = 0x73;
inline constexpr int kPie3Index = 0x77;
inline constexpr int kPir3Index = 0x78;
inline constexpr int kIpr3Index = 0x79;

// ---- Message buffers ------------------------------------------------------------------------
//
// The driver address (equal to the image index) of a buffer's first byte, its control register.
// Each buffer is 16 consecutive bytes.

inline constexpr int32_t kRXB0Address = 0x60;
inline constexpr int32_t kRXB1Address = 0x50;
inline constexpr int32_t kTXB0Address = 0x40;
inline constexpr int32_t kTXB1Address = 0x30;
inline constexpr int32_t kTXB2Address = 0x20;

// By selector item ("0", "1" of RxBuffer; "0", "1", "2" of TxBuffer).
inline constexpr std::array<int32_t, 2> kReceiveBufferAddresses{kRXB0Address, kRXB1Address};
inline constexpr std::array<int32_t, 3> kTransmitBufferAddresses{kTXB0Address, kTXB1Address, kTXB2Address};

// ---- Register-map rows ----------------------------------------------------------------------

// Bits per register-map row; the hint tables hold this many entries per row (row × 8 + bit).
inline constexpr int kBitsPerRow = 8;

// The properties a window gives the bits of one register-map row. It applies the three masks in
// member order — SetReadWriteRegisterBits, SetReadOnlyRegisterBits, SetUndefinedRegisterBits —
// each giving the bits of its mask that property, so a bit named by two masks ends with the
// later one (a read-only row with one undefined bit names that bit in both). A zero mask
// changes nothing.
struct TRowBits {
  uint8_t ReadWrite = 0;
  uint8_t ReadOnly = 0;
  uint8_t Undefined = 0;

  friend bool operator==(const TRowBits&, const TRowBits&) = default;
};

}  // namespace mcpic_registers
