// Bit timing registers to bit rate and back.
#include <gtest/gtest.h>

#include "sim/board/bit_timing.h"

using namespace BoardSim;

namespace {

// The rate is the clock divided by twice the prescaler times the quanta per bit, rounded to
// nearest. For example, prescaler 3 (0x02) with the largest segments (25 quanta) at 25 MHz gives
// 25e6 / 150 = 166666.7, which rounds to 166667. A zero clock gives 0.
TEST(BitTimingTest, RegistersGiveTheRateOfTheirFields) {
  struct Case { const char* name; uint32_t clock; TBitTiming timing; uint32_t rate; };
  const Case cases[] = {
      {"125k firmware set-up", 25000000, {0x04, 0xB6, 0x04}, 125000},
      {"all fields 1 quantum", 16000000, {0x00, 0x00, 0x00}, 2000000},  // 4 quanta, prescaler 1
      {"SJW does not count", 16000000, {0xC0, 0x00, 0x00}, 2000000},
      {"SEG2PHTS clear still uses PHSEG2", 25000000, {0x04, 0x36, 0x04}, 125000},
      {"SAM and WAKFIL do not count", 25000000, {0x04, 0xF6, 0x44}, 125000},
      {"largest prescaler and segments", 25000000, {0x3F, 0x3F, 0x07}, 7813},  // 25e6/(128*25), rounded
      {"rounded to nearest", 25000000, {0x02, 0x3F, 0x07}, 166667},
      {"no clock", 0, {0x04, 0xB6, 0x04}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BitRate(c.clock, c.timing), c.rate);
  }
}

// Each rate must come back within BitRatesMatch's tolerance of the rate asked for, with at least 8
// quanta per bit.
TEST(BitTimingTest, TimingForRateComesBackAsThatRate) {
  struct Case { uint32_t clock; uint32_t rate; };
  const Case cases[] = {{25000000, 500000}, {25000000, 250000}, {25000000, 125000},
                        {25000000, 100000}, {25000000, 83333},  {25000000, 62500},
                        {25000000, 50000},  {25000000, 10000},  {16000000, 1000000},
                        {16000000, 125000}, {20000000, 125000}, {40000000, 33333}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clock) + " Hz, " + std::to_string(c.rate) + " bit/s");
    const TBitTiming timing = TimingForBitRate(c.clock, c.rate);
    EXPECT_TRUE(BitRatesMatch(BitRate(c.clock, timing), c.rate)) << BitRate(c.clock, timing);
    EXPECT_GE(QuantaPerBit(timing), 8u);
    EXPECT_EQ(timing.Brgcon2 & 0x80, 0x80);  // phase segment 2 programmable
    // Only the three low bits of the third register may be set.
    EXPECT_EQ(timing.Brgcon3 & ~0x07, 0);
  }
}

TEST(BitTimingTest, FirmwareDefaultAt25MHzSamplesAtThreeQuarters) {
  // 20 quanta, prescaler 5, propagation 7, phase 1 7, phase 2 5: the set-up the CAN
  // controller window finds for 125 kbit/s at 75 %.
  EXPECT_EQ(TimingForBitRate(25000000, 125000), (TBitTiming{0x04, 0xB6, 0x04}));
  // A zero clock or a zero rate gives the all-zero timing.
  EXPECT_EQ(TimingForBitRate(0, 125000), TBitTiming{});
  EXPECT_EQ(TimingForBitRate(25000000, 0), TBitTiming{});
}

}  // namespace
