/*
 * Converts between the three bit-timing register bytes and a bit rate. BitRate decodes the
 * prescaler and segment fields and divides the clock. TimingForBitRate goes the other way: it
 * tries each quanta count from 25 down to 8, picks a prescaler and a segment split for each, keeps
 * the best one and packs it into the registers.
 */
#include "sim/board/bit_timing.h"

#include <algorithm>
#include <cmath>

namespace BoardSim {

namespace {

constexpr unsigned kMinQuanta = 8;
constexpr unsigned kMaxQuanta = 25;
constexpr unsigned kMaxPrescaler = 64;

// BRP is the low six bits, so the prescaler runs from 1 to 64.
unsigned Prescaler(const TBitTiming& timing) noexcept { return (timing.Brgcon1 & 0x3Fu) + 1; }

}  // namespace

unsigned QuantaPerBit(const TBitTiming& timing) noexcept {
  const unsigned propagation = (timing.Brgcon2 & 0x07u) + 1;
  const unsigned phase1 = ((timing.Brgcon2 >> 3) & 0x07u) + 1;
  const unsigned phase2 = (timing.Brgcon3 & 0x07u) + 1;
  return 1 + propagation + phase1 + phase2;
}

uint32_t BitRate(uint32_t clockHz, const TBitTiming& timing) noexcept {
  const uint64_t divisor = uint64_t{2} * Prescaler(timing) * QuantaPerBit(timing);
  // Adding half the divisor rounds to the nearest integer. At 25 MHz, a prescaler of 5 and 20
  // quanta give a divisor of 200 and a result of 125000.
  return static_cast<uint32_t>((uint64_t{clockHz} + divisor / 2) / divisor);
}

bool BitRatesMatch(uint32_t a, uint32_t b) noexcept {
  if (a == 0 || b == 0) return false;
  const uint64_t high = std::max(a, b);
  const uint64_t low = std::min(a, b);
  // The difference may be at most 1 % of the larger rate, so 125000 and 123750 still match.
  return (high - low) * 100 <= high;
}

TBitTiming TimingForBitRate(uint32_t clockHz, uint32_t bitRate) noexcept {
  if (clockHz == 0 || bitRate == 0) return {};
  struct TCandidate {
    unsigned Quanta = 0, Prescaler = 0, Propagation = 0, Phase1 = 0, Phase2 = 0;
    double RateError = 0, SamplingError = 0;
  };
  TCandidate best;
  for (unsigned quanta = kMaxQuanta; quanta >= kMinQuanta; --quanta) {
    TCandidate c;
    c.Quanta = quanta;
    const double ideal = static_cast<double>(clockHz) / (2.0 * quanta * bitRate);
    // At 25 MHz and 125 kbit/s with 20 quanta, the ideal prescaler is exactly 5.
    c.Prescaler = static_cast<unsigned>(
        std::clamp(std::lround(ideal), 1L, static_cast<long>(kMaxPrescaler)));
    const double rate = static_cast<double>(clockHz) / (2.0 * c.Prescaler * quanta);
    c.RateError = std::fabs(rate - bitRate) / bitRate;
    // A quarter of the bit after the sampling point; propagation and phase 1 share the
    // rest, each at most 8 quanta.
    c.Phase2 = std::clamp((quanta + 2) / 4, 2u, 8u);
    unsigned beforeSample = quanta - 1 - c.Phase2;
    // Propagation and phase 1 hold at most 8 quanta each, so any excess moves into phase 2. At 25
    // quanta phase 2 starts at 6, which leaves 18 before the sample, so phase 2 becomes 8.
    if (beforeSample > 16) {
      c.Phase2 += beforeSample - 16;
      beforeSample = 16;
    }
    c.Propagation = beforeSample / 2;
    c.Phase1 = beforeSample - c.Propagation;
    c.SamplingError = std::fabs(static_cast<double>(quanta - c.Phase2) / quanta - 0.75);
    // The closest rate first; among rates equally close (within rounding) the sampling
    // point nearest 75 %, then the most quanta (the loop runs from the most down).
    constexpr double kSame = 1e-9;
    // A tie never replaces the stored candidate, so the earlier one, with more quanta, wins. An
    // empty best takes the first candidate.
    const bool better = best.Quanta == 0 || c.RateError < best.RateError - kSame ||
                        (c.RateError <= best.RateError + kSame && c.SamplingError < best.SamplingError - kSame);
    if (better) best = c;
  }
  TBitTiming timing;
  timing.Brgcon1 = static_cast<uint8_t>(best.Prescaler - 1);
  timing.Brgcon2 = static_cast<uint8_t>(0x80 | ((best.Phase1 - 1) << 3) | (best.Propagation - 1));
  timing.Brgcon3 = static_cast<uint8_t>(best.Phase2 - 1);
  return timing;
}

}  // namespace BoardSim
