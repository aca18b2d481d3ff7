// A CAN 2.0 frame as it travels on the virtual bus, and the order in which frames win
// arbitration.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace BoardSim {

inline constexpr uint32_t kMaxStandardId = 0x7FF;
inline constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;

// Id is in bus order: the 11-bit identifier of a standard frame, or the 29-bit identifier
// of an extended frame (standard part in bits 28-18, extension in bits 17-0). Dlc is the
// 4-bit length code as sent; codes 9-15 carry 8 data bytes. A remote frame carries no data.
// Data bytes beyond the data length are zero.
struct TCanFrame {
  uint32_t Id = 0;
  bool Extended = false;
  bool Remote = false;
  uint8_t Dlc = 0;
  std::array<uint8_t, 8> Data{};

  friend bool operator==(const TCanFrame&, const TCanFrame&) = default;
};

// Number of data bytes the frame carries on the bus.
constexpr unsigned DataLength(const TCanFrame& frame) noexcept {
  if (frame.Remote) return 0;
  return frame.Dlc > 8 ? 8u : frame.Dlc;
}

// The frame with identifier and length cut to what its format can carry and the bytes
// beyond its data length zeroed, so that every frame on the bus is well formed.
constexpr TCanFrame Normalized(TCanFrame frame) noexcept {
  frame.Id &= frame.Extended ? kMaxExtendedId : kMaxStandardId;
  frame.Dlc &= 0x0F;
  for (unsigned i = DataLength(frame); i < frame.Data.size(); ++i) frame.Data[i] = 0;
  return frame;
}

// The arbitration field as a number: the lower key wins the bus. Bits from the top: the
// 11-bit base identifier, RTR (standard) or SRR (extended, always recessive), IDE, the
// 18-bit extension and the extended frame's RTR. So a standard frame beats an extended
// one with the same base identifier, and a data frame beats a remote frame.
constexpr uint64_t ArbitrationKey(const TCanFrame& frame) noexcept {
  const uint64_t remote = frame.Remote ? 1 : 0;
  if (!frame.Extended) return (uint64_t{frame.Id & kMaxStandardId} << 21) | (remote << 20);
  const uint64_t base = (frame.Id >> 18) & kMaxStandardId;
  const uint64_t extension = frame.Id & 0x3FFFF;
  return (base << 21) | (uint64_t{1} << 20) | (uint64_t{1} << 19) | (extension << 1) | remote;
}

// Bits the frame occupies the bus for: 47 for a standard frame and 67 for an extended one
// (start of frame, arbitration and control fields, CRC, acknowledgement, end of frame and
// the three-bit intermission), plus 8 per data byte. Stuff bits are not counted: the figure
// is the frame's minimum length, so a simulated bus carries as much as a real one can at
// best and never more.
constexpr unsigned FrameBits(const TCanFrame& frame) noexcept {
  return (frame.Extended ? 67u : 47u) + 8u * DataLength(frame);
}

// How long the frame occupies a bus running at `bitRate` bit/s, rounded up to whole
// nanoseconds; zero for a rate of 0 (such a sender is not on the bus).
constexpr std::chrono::nanoseconds FrameDuration(const TCanFrame& frame, uint32_t bitRate) noexcept {
  if (bitRate == 0) return std::chrono::nanoseconds{0};
  const uint64_t scaled = uint64_t{FrameBits(frame)} * 1000000000u;
  return std::chrono::nanoseconds{static_cast<int64_t>((scaled + bitRate - 1) / bitRate)};
}

}  // namespace BoardSim
