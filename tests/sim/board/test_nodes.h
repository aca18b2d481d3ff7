// A scriptable node for the virtual bus: records what it sees, sends what it is given.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "sim/board/virtual_bus.h"

namespace BoardSimTest {

// Records every call from the bus in public fields that a test sets before a run and inspects
// afterwards; the frames it sends come from Outbox.
class TTestNode : public BoardSim::ICanNode {
public:
  explicit TTestNode(uint32_t bitRate, BoardSim::ENodeMode mode = BoardSim::ENodeMode::Active)
      : Rate(bitRate), Mode(mode) {}

  uint32_t BitRate() const override { return Rate; }
  BoardSim::ENodeMode BusMode() const override { return Mode; }
  // With Echo set, each received frame is answered by a copy with identifier + 1, queued behind
  // any frames already waiting.
  void Receive(const BoardSim::TCanFrame& frame) override {
    Received.push_back(frame);
    if (Echo) {
      BoardSim::TCanFrame answer = frame;
      answer.Id += 1;
      Outbox.push_back(answer);
    }
  }
  void ReceiveError() override { ++Errors; }
  void BusActivity() override { ++Activity; }
  // Offers the front frame without removing it, so the bus sees the same frame again until
  // TransmitResult removes it.
  std::optional<BoardSim::TCanFrame> PendingFrame() override {
    if (Outbox.empty()) return std::nullopt;
    return Outbox.front();
  }
  // Only an acknowledgement, or a missing one when GiveUpUnacknowledged is set, removes the front
  // frame; any other result leaves it to be offered again.
  void TransmitResult(BoardSim::ETxResult result) override {
    Results.push_back(result);
    if (result == BoardSim::ETxResult::Acknowledged ||
        (result == BoardSim::ETxResult::NotAcknowledged && GiveUpUnacknowledged))
      Outbox.pop_front();
  }

  uint32_t Rate;
  BoardSim::ENodeMode Mode;
  bool Echo = false;                  // answer every frame with identifier + 1
  bool GiveUpUnacknowledged = false;  // drop a frame nobody acknowledged instead of retrying
  std::vector<BoardSim::TCanFrame> Received;
  std::deque<BoardSim::TCanFrame> Outbox;
  std::vector<BoardSim::ETxResult> Results;
  int Errors = 0;
  int Activity = 0;
};

// Dlc is the number of bytes given, so StdFrame(0x123, {1, 2}) has Dlc 2; with no bytes it is a
// data frame of length zero.
inline BoardSim::TCanFrame StdFrame(uint32_t id, std::initializer_list<uint8_t> data = {}) {
  BoardSim::TCanFrame frame;
  frame.Id = id;
  frame.Dlc = static_cast<uint8_t>(data.size());
  unsigned i = 0;
  for (uint8_t byte : data) frame.Data[i++] = byte;
  return frame;
}

inline BoardSim::TCanFrame ExtFrame(uint32_t id, std::initializer_list<uint8_t> data = {}) {
  // The identifier is kept exactly as given, so callers pass the full extended value.
  BoardSim::TCanFrame frame = StdFrame(id, data);
  frame.Extended = true;
  return frame;
}

}  // namespace BoardSimTest
