// The frames of the kernel's raw CAN sockets (struct can_frame) as kernel frame records
// (TCANMessage) and back, their time stamps, what the controller's error frames say about its
// error state, and the bus statistics a channel shows.
//
// Toolkit-free; plain functions and values, usable on any thread.
#pragma once

#include <linux/can.h>
#include <sys/time.h>

#include <cstdint>
#include <optional>

#include "host/kernel/core/message.h"

namespace Socketcan {

// A frame a channel hands on: the record and its time stamp in milliseconds since the
// channel's zero time. Frames the channel sent carry kfTransmitted.
struct TReceivedFrame {
  TCANMessage Frame;
  uint32_t TimeStamp = 0;

  friend bool operator==(const TReceivedFrame&, const TReceivedFrame&) = default;
};

// A received can_frame as a record:
//  * CAN_ERR_FLAG: kfErrorFrame, the identifier is the error class (CAN_ERR_MASK bits), the
//    eight data bytes are the error details;
//  * CAN_EFF_FLAG: kfExtended with the 29-bit identifier, else the 11-bit one;
//  * CAN_RTR_FLAG: kfRemote with the requested length and no data bytes.
// The length is `len` capped at 8 (a length code of 9 to 15 in len8_dlc still carries eight
// bytes); data bytes beyond it are zero.
TCANMessage FromKernelFrame(const can_frame& frame) noexcept;

// A record to send as a can_frame: kfExtended or kfExtendedAlt give a 29-bit identifier,
// kfRemote a remote request; kfTransmitted and the overrun flags are ignored. None for a
// record no data or remote frame can carry: an error frame, an identifier outside 0..7FF
// (standard) or 0..1FFFFFFF (extended), a length outside 0..8.
std::optional<can_frame> ToKernelFrame(const TCANMessage& frame) noexcept;

// Milliseconds from `zero` to `stamp` (both wall-clock times, as SO_TIMESTAMP gives them);
// 0 when the stamp lies before the zero (the clock was set back), modulo 2^32 beyond.
uint32_t StampMs(const timeval& stamp, const timeval& zero) noexcept;

// The controller's error state as its error frames report it.
struct TBusErrorState {
  bool ErrorWarning = false;
  bool ErrorPassive = false;
  bool BusOff = false;

  friend bool operator==(const TBusErrorState&, const TBusErrorState&) = default;
};

// The state after the error frame `frame` (a record with kfErrorFrame; others leave `state`
// as it is): bus-off sets BusOff, a restart clears everything, a controller report of warning
// or passive levels sets them (passive implies warning) and one of "back to error active"
// clears both. Reports of overflows or protocol violations leave the state alone.
TBusErrorState ApplyErrorFrame(TBusErrorState state, const TCANMessage& frame) noexcept;

// Nominal bus bits of a frame: 47 (standard) or 67 (extended identifier) plus eight per data
// byte, no stuff bits; an error frame (a report, not a frame on the bus) counts none.
uint32_t FrameBits(const TCANMessage& frame) noexcept;

// What a channel's statistics display shows.
struct TChannelFigures {
  uint32_t Received = 0;
  uint32_t Sent = 0;
  uint32_t Errors = 0;
  uint32_t Dropped = 0;
  uint32_t RxPerSecond = 0;
  uint32_t TxPerSecond = 0;
  int32_t Load = 0;  // percent, 0 to 100

  friend bool operator==(const TChannelFigures&, const TChannelFigures&) = default;
};

// The counts of a channel and its bus-bit estimate between two display updates.
class TChannelStatistics {
public:
  // A frame the channel handed on: sent (kfTransmitted), an error frame, or received.
  void Count(const TCANMessage& frame) noexcept;
  void CountDropped(uint32_t frames) noexcept;
  void CountError() noexcept;
  // The figures since the last update `elapsedMs` ago (0 counts as 1) at `bitRate` bit/s
  // (0: no load figure); starts the next interval.
  TChannelFigures Update(uint32_t elapsedMs, uint32_t bitRate) noexcept;
  // The counts now, with the rates and load of the last update.
  const TChannelFigures& Figures() const noexcept { return FFigures; }
  void Clear() noexcept { *this = TChannelStatistics{}; }

private:
  TChannelFigures FFigures;
  uint64_t FBits = 0;
  uint32_t FRxAtUpdate = 0;
  uint32_t FTxAtUpdate = 0;
};

}  // namespace Socketcan
