// A virtual CAN bus joining the board's controller with other simulated nodes.
//
// The bus carries whole frames. Frames carried by Advance take their time: each occupies
// the bus for FrameBits (can_frame.h: 47 bits standard, 67 extended, 8 per data byte, no
// stuff bits) at its sender's bit rate, one after the other, so the bus never carries more
// frames than a real bus at that rate could. An unacknowledged frame occupies the bus as
// long as an acknowledged one (the error frame after it is not counted). Send puts a frame
// on the bus at once without taking bus time (for injecting single frames). A frame reaches
// every node that listens at the sender's bit rate; nodes at another bit rate see only
// garbage (ReceiveError). A frame is acknowledged when at least one active node at the
// sender's bit rate received it. Everything runs on the thread that calls Send and Advance;
// the bus is not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/board/bit_timing.h"
#include "sim/board/board_model.h"
#include "sim/board/can_frame.h"
#include "sim/board/cvboardsim_export.h"

namespace BoardSim {

// How a node takes part in the bus at the moment.
enum class ENodeMode : uint8_t {
  Off,         // not connected: receives nothing, acknowledges nothing, sends nothing
  ListenOnly,  // receives frames but never acknowledges or sends
  Active,      // receives, acknowledges and sends
};

// Outcome of one attempt to put a frame on the bus.
enum class ETxResult : uint8_t {
  Acknowledged,     // at least one other active node at the same bit rate received it
  NotAcknowledged,  // nobody acknowledged: the sender counts a transmit error
  LostArbitration,  // another node's frame went first; the sender tries again later
  Refused,          // not sent: the sender is not active, or the bus is busy delivering
};

// A participant of the virtual bus. The bus calls these from Send and Advance; a node must
// not call TVirtualBus::Send from Receive, ReceiveError or BusActivity (such a call is
// refused) — it queues its answer and offers it through PendingFrame instead.
class CVBOARDSIM_EXPORT ICanNode {
public:
  virtual ~ICanNode() = default;

  // Bit rate in bit/s at which the node sends and samples the bus.
  virtual uint32_t BitRate() const = 0;
  virtual ENodeMode BusMode() const { return ENodeMode::Active; }

  // A frame sent by another node at a matching bit rate.
  virtual void Receive(const TCanFrame& frame) = 0;
  // Another node sent at a bit rate this node cannot decode (only for nodes not Off).
  virtual void ReceiveError() {}
  // Something was sent on the bus, whatever its bit rate; called for every node but the
  // sender, even for nodes that are Off (a sleeping controller wakes up on it).
  virtual void BusActivity() {}

  // Called at the start of every TVirtualBus::Advance with the current time.
  virtual void Tick(TClock::time_point /*now*/) {}
  // The frame the node wants to send next, asked during Advance for active nodes. The node
  // keeps offering the same frame until TransmitResult reports it acknowledged or failed.
  virtual std::optional<TCanFrame> PendingFrame() { return std::nullopt; }
  // Outcome of the attempt to send the frame PendingFrame returned last.
  virtual void TransmitResult(ETxResult /*result*/) {}
};

class CVBOARDSIM_EXPORT TVirtualBus {
public:
  // Upper bound of frames carried in one Advance, so that nodes that always have something
  // to send cannot hold the caller forever.
  static constexpr unsigned kMaxFramesPerAdvance = 256;

  TVirtualBus() = default;
  TVirtualBus(const TVirtualBus&) = delete;
  TVirtualBus& operator=(const TVirtualBus&) = delete;

  // The bus keeps a pointer to the node; the node must stay alive until it is detached or
  // the bus is destroyed. Attaching a node twice has no effect. Nodes may attach and detach
  // themselves from within the bus's calls.
  void Attach(ICanNode& node);
  void Detach(ICanNode& node);
  bool IsAttached(const ICanNode& node) const;

  // Puts one frame on the bus at once, sent by `from` at its bit rate (`from` need not be
  // attached). The frame is normalised first (identifier and length cut to their fields).
  ETxResult Send(ICanNode& from, const TCanFrame& frame);

  // Lets time pass up to `now`: ticks every node, then carries pending frames of the active
  // nodes one after the other in arbitration order, as long as the bus is free by `now`.
  // The first frame starts when the bus fell idle, but not before the previous Advance (or,
  // on the first call, `now`); each further frame starts when the one before it ends. A
  // frame may end after `now`; the next Advance then waits for it. Senders at bit rate 0
  // are not on the bus. A sender whose frame is not acknowledged gets no
  // further turn in this Advance (it retries at the next one), as a real controller retries
  // after an error frame. Calls made from within Advance are ignored.
  void Advance(TClock::time_point now);

private:
  bool Deliver(const ICanNode* from, uint32_t bitRate, const TCanFrame& frame);
  void Compact();

  std::vector<ICanNode*> FNodes;
  bool FDelivering = false;
  bool FAdvancing = false;
  bool FStarted = false;              // Advance ran before: FLastAdvance is valid
  TClock::time_point FLastAdvance{};  // `now` of the previous Advance
  TClock::time_point FBusFreeAt{};    // when the last frame carried ends
};

}  // namespace BoardSim
