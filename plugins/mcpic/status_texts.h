// What the status window shows for the controller's status registers: the meaning of CANSTAT
// (operating mode and interrupt code) and of COMSTAT (overflow and error flags). The value
// labels' "$80 (128)" is mcpic_texts::StatusValueText.
//
// Toolkit-free; every function is pure.
#pragma once

#include <cstdint>
#include <string>

namespace mcpic_status {

// The register image indexes the status window reads.
inline constexpr int kCanStatIndex = 0x6E;
inline constexpr int kComStatIndex = 0x74;
inline constexpr int kRxErrCntIndex = 0x75;
inline constexpr int kTxErrCntIndex = 0x76;

// "ConfigMode, No interrupt": the operating mode from bits 7..5 (4 to 7 all configuration),
// ", ", the interrupt code from bits 3..1. Bits 4 and 0 play no part.
std::string CanStatMeaning(uint8_t canstat);

// The two COMSTAT texts: the names of the set flags, each followed by a blank, in the order
// RX1OVFL, RX0OVFL, TXBO, TXBP (bits 6, 7, 5, 4) and RXBP, TXWARN, RXWARN, EWARN (bits 3..0).
// Empty when none of its flags is set.
struct TComstatMeaning {
  std::string Text1;
  std::string Text2;
  friend bool operator==(const TComstatMeaning&, const TComstatMeaning&) = default;
};
TComstatMeaning ComstatMeaning(uint8_t comstat);

}  // namespace mcpic_status
