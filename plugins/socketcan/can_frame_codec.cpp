/*
 * Converts frames between the kernel's can_frame and TCANMessage, follows the bus error state
 * through error frames, and keeps channel statistics. FromKernelFrame and ToKernelFrame map
 * identifiers, flags and data. ApplyErrorFrame takes and returns a TBusErrorState by value.
 * TChannelStatistics counts frames and bits as they pass, and each Update turns them into load and
 * rates for the interval since the previous Update.
 */
#include "plugins/socketcan/can_frame_codec.h"

#include <linux/can/error.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Socketcan {

TCANMessage FromKernelFrame(const can_frame& frame) noexcept {
  TCANMessage record;
  // The length is clamped to 8 before it is used for the copy, so a larger len cannot read past
  // data.
  const auto length = static_cast<uint8_t>(std::min<unsigned>(frame.len, CAN_MAX_DLEN));
  record.Dlc = length;
  if ((frame.can_id & CAN_ERR_FLAG) != 0) {
    record.Flags = kfErrorFrame;
    // For an error frame the Id holds the error class bits, which ApplyErrorFrame reads back.
    record.Id = static_cast<int32_t>(frame.can_id & CAN_ERR_MASK);
  } else if ((frame.can_id & CAN_EFF_FLAG) != 0) {
    record.Flags = kfExtended;
    record.Id = static_cast<int32_t>(frame.can_id & CAN_EFF_MASK);
  } else {
    record.Id = static_cast<int32_t>(frame.can_id & CAN_SFF_MASK);
  }
  // A remote request carries a length but no data; error frames always carry their details.
  if ((frame.can_id & CAN_RTR_FLAG) != 0 && (frame.can_id & CAN_ERR_FLAG) == 0) {
    record.Flags |= kfRemote;
    return record;
  }
  std::copy_n(frame.data, length, record.Data.begin());
  return record;
}

std::optional<can_frame> ToKernelFrame(const TCANMessage& frame) noexcept {
  // An error frame, a length outside 0..8 or a negative identifier cannot be sent, so no frame is
  // returned.
  if ((frame.Flags & kfErrorFrame) != 0 || frame.Dlc < 0 || frame.Dlc > CAN_MAX_DLEN || frame.Id < 0)
    return std::nullopt;
  const bool extended = (frame.Flags & (kfExtended | kfExtendedAlt)) != 0;
  const auto id = static_cast<uint32_t>(frame.Id);
  // A standard identifier above 0x7FF or an extended one above 0x1FFFFFFF is refused rather than
  // cut short.
  if (id > (extended ? CAN_EFF_MASK : CAN_SFF_MASK)) return std::nullopt;
  can_frame out{};
  out.can_id = extended ? (id | CAN_EFF_FLAG) : id;
  out.len = static_cast<uint8_t>(frame.Dlc);
  if ((frame.Flags & kfRemote) != 0)
    out.can_id |= CAN_RTR_FLAG;
  else
    std::copy_n(frame.Data.begin(), frame.Dlc, out.data);
  return out;
}

uint32_t StampMs(const timeval& stamp, const timeval& zero) noexcept {
  // With stamp 5.250000 s and zero 3.900000 s: 2 000 000 + (250 000 − 900 000) = 1 350 000 µs,
  // which is 1350 ms. A stamp before zero gives 0.
  const int64_t micros = (static_cast<int64_t>(stamp.tv_sec) - zero.tv_sec) * 1000000 + (stamp.tv_usec - zero.tv_usec);
  if (micros < 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(micros / 1000));
}

TBusErrorState ApplyErrorFrame(TBusErrorState state, const TCANMessage& frame) noexcept {
  if ((frame.Flags & kfErrorFrame) == 0) return state;
  const auto errorClass = static_cast<uint32_t>(frame.Id);
  // A restart first resets the state to its defaults; the rest of the same frame can set flags
  // again.
  if ((errorClass & CAN_ERR_RESTARTED) != 0) state = {};
  // Data[1] holds the controller status, so the frame needs at least two bytes.
  if ((errorClass & CAN_ERR_CRTL) != 0 && frame.Dlc >= 2) {
    const uint8_t controller = frame.Data[1];
    constexpr uint8_t kWarning = CAN_ERR_CRTL_RX_WARNING | CAN_ERR_CRTL_TX_WARNING;
    constexpr uint8_t kPassive = CAN_ERR_CRTL_RX_PASSIVE | CAN_ERR_CRTL_TX_PASSIVE;
    if ((controller & CAN_ERR_CRTL_ACTIVE) != 0) {
      state.ErrorWarning = false;
      state.ErrorPassive = false;
    } else if ((controller & (kWarning | kPassive)) != 0) {
      // A report names the level reached now, so a warning after passive means the counters
      // fell back below the passive limit.
      state.ErrorPassive = (controller & kPassive) != 0;
      state.ErrorWarning = true;
    }
  }
  // In this function bus-off is only ever set; only a restart report clears it.
  if ((errorClass & CAN_ERR_BUSOFF) != 0) state.BusOff = true;
  return state;
}

uint32_t FrameBits(const TCANMessage& frame) noexcept {
  if ((frame.Flags & kfErrorFrame) != 0) return 0;
  // Bits of a frame without data are 47 for a standard frame and 67 for an extended one. An 8-byte
  // standard frame counts 47 + 64 = 111.
  const uint32_t header = (frame.Flags & (kfExtended | kfExtendedAlt)) != 0 ? 67 : 47;
  const bool remote = (frame.Flags & kfRemote) != 0;
  return header + (remote ? 0 : 8 * static_cast<uint32_t>(std::clamp(frame.Dlc, 0, 8)));
}

void TChannelStatistics::Count(const TCANMessage& frame) noexcept {
  // A transmitted frame counts as sent even if it also carries the error-frame flag.
  if ((frame.Flags & kfTransmitted) != 0)
    ++FFigures.Sent;
  else if ((frame.Flags & kfErrorFrame) != 0)
    ++FFigures.Errors;
  else
    ++FFigures.Received;
  FBits += FrameBits(frame);
}

void TChannelStatistics::CountDropped(uint32_t frames) noexcept { FFigures.Dropped += frames; }

void TChannelStatistics::CountError() noexcept { ++FFigures.Errors; }

TChannelFigures TChannelStatistics::Update(uint32_t elapsedMs, uint32_t bitRate) noexcept {
  // Clamping to at least 1 ms keeps the divisions below from dividing by zero.
  const double elapsed = std::max<uint32_t>(elapsedMs, 1);
  // 50 000 bits in 1000 ms at 500 000 bit/s give 100 × 50 000 × 1000 / (500 000 × 1000) = 10 %. A
  // bit rate of 0 gives 0, and the result is capped at 100.
  const double percent = bitRate == 0 ? 0.0 : 100.0 * static_cast<double>(FBits) * 1000.0 / (bitRate * elapsed);
  FFigures.Load = static_cast<int32_t>(std::min(100.0, std::round(percent)));
  FFigures.RxPerSecond = static_cast<uint32_t>(std::round((FFigures.Received - FRxAtUpdate) * 1000.0 / elapsed));
  FFigures.TxPerSecond = static_cast<uint32_t>(std::round((FFigures.Sent - FTxAtUpdate) * 1000.0 / elapsed));
  // The bit count and counter marks restart here, so each Update covers only its own interval.
  // Sent, Received, Errors and Dropped keep growing.
  FBits = 0;
  FRxAtUpdate = FFigures.Received;
  FTxAtUpdate = FFigures.Sent;
  return FFigures;
}

}  // namespace Socketcan
