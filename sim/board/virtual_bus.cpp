#include "sim/board/virtual_bus.h"

#include <algorithm>

namespace BoardSim {

void TVirtualBus::Attach(ICanNode& node) {
  if (!IsAttached(node)) FNodes.push_back(&node);
}

void TVirtualBus::Detach(ICanNode& node) {
  // While the bus walks its node list the slot is only emptied; Compact removes it later,
  // so that the walk's indexes stay valid.
  for (ICanNode*& slot : FNodes)
    if (slot == &node) slot = nullptr;
  if (!FDelivering && !FAdvancing) Compact();
}

bool TVirtualBus::IsAttached(const ICanNode& node) const {
  return std::find(FNodes.begin(), FNodes.end(), &node) != FNodes.end();
}

void TVirtualBus::Compact() {
  FNodes.erase(std::remove(FNodes.begin(), FNodes.end(), nullptr), FNodes.end());
}

ETxResult TVirtualBus::Send(ICanNode& from, const TCanFrame& frame) {
  if (FDelivering || from.BusMode() != ENodeMode::Active) return ETxResult::Refused;
  const bool acknowledged = Deliver(&from, from.BitRate(), Normalized(frame));
  if (!FAdvancing) Compact();
  return acknowledged ? ETxResult::Acknowledged : ETxResult::NotAcknowledged;
}

bool TVirtualBus::Deliver(const ICanNode* from, uint32_t bitRate, const TCanFrame& frame) {
  FDelivering = true;
  bool acknowledged = false;
  // Index loop: a node may attach another one (push_back) while being called.
  for (size_t i = 0; i < FNodes.size(); ++i) {
    ICanNode* node = FNodes[i];
    if (node == nullptr || node == from) continue;
    node->BusActivity();
    if (FNodes[i] == nullptr) continue;  // detached itself
    const ENodeMode mode = node->BusMode();
    if (mode == ENodeMode::Off) continue;
    if (BitRatesMatch(node->BitRate(), bitRate)) {
      node->Receive(frame);
      if (mode == ENodeMode::Active) acknowledged = true;
    } else {
      node->ReceiveError();
    }
  }
  FDelivering = false;
  return acknowledged;
}

void TVirtualBus::Advance(TClock::time_point now) {
  if (FAdvancing || FDelivering) return;
  FAdvancing = true;
  for (size_t i = 0; i < FNodes.size(); ++i)
    if (FNodes[i] != nullptr) FNodes[i]->Tick(now);
  // Frames that became pending since the previous Advance could have started as early as
  // that call: an idle bus picks up from there, so that the caller's tick does not cap the
  // frame rate.
  const TClock::time_point earliest = FStarted ? FLastAdvance : now;
  if (FBusFreeAt < earliest) FBusFreeAt = earliest;
  if (!FStarted || now > FLastAdvance) FLastAdvance = now;
  FStarted = true;

  std::vector<const ICanNode*> stalled;
  struct TCandidate {
    ICanNode* Node;
    TCanFrame Frame;
  };
  std::vector<TCandidate> candidates;
  for (unsigned round = 0; round < kMaxFramesPerAdvance && FBusFreeAt <= now; ++round) {
    candidates.clear();
    for (size_t i = 0; i < FNodes.size(); ++i) {
      ICanNode* node = FNodes[i];
      if (node == nullptr || node->BusMode() != ENodeMode::Active || node->BitRate() == 0) continue;
      if (std::find(stalled.begin(), stalled.end(), node) != stalled.end()) continue;
      if (std::optional<TCanFrame> frame = node->PendingFrame())
        candidates.push_back({node, Normalized(*frame)});
    }
    if (candidates.empty()) break;

    // Lowest arbitration key wins; among equal keys the node attached first.
    const auto winner = std::min_element(candidates.begin(), candidates.end(),
        [](const TCandidate& a, const TCandidate& b) {
          return ArbitrationKey(a.Frame) < ArbitrationKey(b.Frame);
        });
    ICanNode* sender = winner->Node;
    const uint32_t bitRate = sender->BitRate();
    // Only nodes that share the winner's bit timing took part in its arbitration.
    for (const TCandidate& other : candidates)
      if (other.Node != sender && IsAttached(*other.Node) &&
          BitRatesMatch(other.Node->BitRate(), bitRate))
        other.Node->TransmitResult(ETxResult::LostArbitration);

    FBusFreeAt += FrameDuration(winner->Frame, bitRate);
    const bool acknowledged = Deliver(sender, bitRate, winner->Frame);
    if (IsAttached(*sender))
      sender->TransmitResult(acknowledged ? ETxResult::Acknowledged : ETxResult::NotAcknowledged);
    if (!acknowledged) stalled.push_back(sender);
  }
  FAdvancing = false;
  Compact();
}

}  // namespace BoardSim
