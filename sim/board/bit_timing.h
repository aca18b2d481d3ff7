// Bit timing of the CAN module: from the three bit-timing registers to a bit rate, and
// back for the set-up the firmware uses.
//
//   BRGCON1  bits 7-6 SJW (n+1 quanta), bits 5-0 BRP (prescaler n+1)
//   BRGCON2  bit 7 SEG2PHTS, bit 6 SAM, bits 5-3 PHSEG1 (n+1 quanta), bits 2-0 PRSEG (n+1)
//   BRGCON3  bit 6 WAKFIL, bits 2-0 PHSEG2 (n+1 quanta)
//
// One time quantum lasts 2 × (BRP+1) oscillator periods; a bit is the synchronisation
// quantum plus PRSEG, PHSEG1 and PHSEG2. Phase segment 2 is always taken from PHSEG2,
// whatever SEG2PHTS says, so the rate agrees with what the register windows compute.
#pragma once

#include <cstdint>

#include "sim/board/cvboardsim_export.h"

namespace BoardSim {

struct TBitTiming {
  uint8_t Brgcon1 = 0;
  uint8_t Brgcon2 = 0;
  uint8_t Brgcon3 = 0;

  friend bool operator==(const TBitTiming&, const TBitTiming&) = default;
};

// Time quanta per bit the registers describe (4 to 25).
CVBOARDSIM_EXPORT unsigned QuantaPerBit(const TBitTiming& timing) noexcept;

// Bit rate in bit/s, rounded to the nearest integer; 0 when the clock is 0.
CVBOARDSIM_EXPORT uint32_t BitRate(uint32_t clockHz, const TBitTiming& timing) noexcept;

// Register values for `bitRate` at `clockHz`: the closest rate that 8 to 25 quanta per bit
// and a prescaler of 1 to 64 give; among equally close ones the sampling point nearest
// 75 %, then the most quanta. SJW one quantum, SEG2PHTS set. All zero when the clock or
// the rate is 0. At 25 MHz, 125 kbit/s gives 0x04, 0xB6, 0x04 (20 quanta, 75 %).
CVBOARDSIM_EXPORT TBitTiming TimingForBitRate(uint32_t clockHz, uint32_t bitRate) noexcept;

// Two bit rates are the same on the bus when they differ by at most 1 % (the oscillator
// tolerance a CAN bit timing absorbs). A rate of 0 matches nothing.
CVBOARDSIM_EXPORT bool BitRatesMatch(uint32_t a, uint32_t b) noexcept;

}  // namespace BoardSim
