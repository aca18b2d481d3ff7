// A traffic node for the virtual bus: acknowledges every frame at its bit rate and sends a
// set of periodic frames described by a text SPEC.
//
// SPEC syntax: entries separated by commas, each ID:DLC:PERIOD
//   ID      identifier in hexadecimal; a trailing "x" makes it extended (up to 1FFFFFFF),
//           otherwise it is standard (up to 7FF)
//   DLC     data length, 0 to 8
//   PERIOD  milliseconds between two frames of the entry, 1 to 3600000
// Example: "100:8:10,18FF0001x:8:100". An empty SPEC is a silent node that only
// acknowledges. Data byte n of an entry's k-th frame (k from 0) is (k + n) mod 256, so
// byte 0 counts the frames.
//
// Each entry has one transmit slot, as a controller's transmit buffer: a frame that is
// still waiting for the bus when the entry's next one falls due is replaced by it (the
// lost one is counted in Skipped). So a node asking for more than the bus carries gets at
// most the bus's rate, and its queue never grows.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/cvboardsim_export.h"
#include "sim/board/virtual_bus.h"

namespace BoardSim {

struct TTrafficEntry {
  uint32_t Id = 0;
  bool Extended = false;
  uint8_t Dlc = 0;
  std::chrono::milliseconds Period{0};

  friend bool operator==(const TTrafficEntry&, const TTrafficEntry&) = default;
};

inline constexpr int64_t kMaxTrafficPeriodMs = 3600000;

// Parses SPEC; on bad input returns nothing and sets `error` to a message that names the
// entry and what is wrong with it.
CVBOARDSIM_EXPORT std::optional<std::vector<TTrafficEntry>> ParseTrafficSpec(std::string_view spec,
                                                                             std::string& error);

class CVBOARDSIM_EXPORT TTrafficNode final : public ICanNode {
public:
  // `bitRate` tells the node's bit rate whenever the bus asks (for example the rate of the
  // controller it partners, so that it follows bit-rate changes). At rate 0 the node is off.
  TTrafficNode(std::vector<TTrafficEntry> entries, std::function<uint32_t()> bitRate);

  uint32_t BitRate() const override;
  ENodeMode BusMode() const override;
  void Receive(const TCanFrame& frame) override;
  void Tick(TClock::time_point now) override;
  std::optional<TCanFrame> PendingFrame() override;
  void TransmitResult(ETxResult result) override;

  uint64_t Received() const { return FReceived; }
  uint64_t Sent() const { return FSent; }
  uint64_t Skipped() const { return FSkipped; }
  const std::optional<TCanFrame>& LastReceived() const { return FLastReceived; }

private:
  struct TSlot {
    TTrafficEntry Entry;
    TClock::time_point NextDue{};
    uint64_t Count = 0;  // frames of this entry made so far
    bool Pending = false;
    TCanFrame Frame;
  };
  TCanFrame MakeFrame(const TSlot& slot) const;

  std::vector<TSlot> FSlots;
  std::function<uint32_t()> FBitRate;
  bool FStarted = false;
  std::optional<size_t> FOffered;  // slot whose frame PendingFrame returned last
  uint64_t FReceived = 0;
  uint64_t FSent = 0;
  uint64_t FSkipped = 0;
  std::optional<TCanFrame> FLastReceived;
};

}  // namespace BoardSim
