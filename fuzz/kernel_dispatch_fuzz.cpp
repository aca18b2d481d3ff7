// Drives the kernel's ports, queues and dispatcher with a script read from the input: posting,
// wiring, destroying queues and ports, idle passes, and handlers that re-post, run nested idle
// passes, clear or destroy queues (their own or others). After every script each message must
// have been freed exactly once and none may be left alive. The input is also read as GUID
// text: whatever parses must print back as the same text in upper case.
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/kernel/core/guid.h"
#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<int>* gFreeCounts = nullptr;

class TFuzzMsg : public TKFMessage {
public:
  explicit TFuzzMsg(std::size_t serial) : Serial(serial) {}
  std::size_t Serial;

protected:
  ~TFuzzMsg() override { ++(*gFreeCounts)[Serial]; }
};

constexpr std::size_t kPorts = 3;
constexpr std::size_t kQueues = 4;

enum THandlerMode : uint8_t { hmRelease, hmRepost, hmNestedPass, hmDestroySelf, hmDestroyOther, hmClearSelf, hmModes };

struct TWorld {
  std::array<std::unique_ptr<TMessagePort>, kPorts> Ports;
  std::array<std::unique_ptr<TMessageQueue>, kQueues> Queues;
  std::array<THandlerMode, kQueues> Modes{};
  std::array<uint8_t, kQueues> Targets{};
  std::vector<int> FreeCounts;
  int Budget = 256;  // limits re-posts and nested passes so every script ends
  int Depth = 0;

  void Post(std::size_t port) {
    if (!Ports[port]) return;
    FreeCounts.push_back(0);
    TFuzzMsg* msg = TKFMessage::Create<TFuzzMsg>(FreeCounts.size() - 1);
    Ports[port]->PostMessage(msg);
    msg->Release();
  }

  void MakeQueue(std::size_t i) {
    Queues[i] = std::make_unique<TMessageQueue>(nullptr, 0);
    Queues[i]->SetHandler([this, i](const TKFMessage* m) { Handle(i, m); });
  }

  void Handle(std::size_t i, const TKFMessage* m) {
    const uint8_t target = Targets[i];
    switch (Modes[i]) {
      case hmRelease:
        break;
      case hmRepost:
        if (Budget-- > 0 && Ports[target % kPorts]) Ports[target % kPorts]->PostMessage(m);
        break;
      case hmNestedPass:
        if (Budget-- > 0 && Depth < 3) {
          ++Depth;
          DispatchPendingQueues(8);
          --Depth;
        }
        break;
      case hmDestroySelf:
        Queues[i].reset();
        break;
      case hmDestroyOther:
        Queues[target % kQueues].reset();
        break;
      case hmClearSelf:
        Queues[i]->Clear();
        break;
      case hmModes:
        break;
    }
    m->Release();
  }
};

void RunScript(std::string_view script) {
  const int64_t liveAtStart = TKFMessage::LiveCount();
  {
    TWorld world;
    gFreeCounts = &world.FreeCounts;
    for (std::size_t p = 0; p < kPorts; ++p) world.Ports[p] = std::make_unique<TMessagePort>();
    for (std::size_t q = 0; q < kQueues; ++q) world.MakeQueue(q);

    for (std::size_t pos = 0; pos + 1 < script.size(); pos += 2) {
      const auto op = static_cast<uint8_t>(script[pos]);
      const auto arg = static_cast<uint8_t>(script[pos + 1]);
      const std::size_t p = arg % kPorts;
      const std::size_t q = (arg >> 2) % kQueues;
      switch (op % 9) {
        case 0:
        case 1:
          world.Post(p);
          break;
        case 2:
          if (world.Ports[p] && world.Queues[q]) world.Ports[p]->Connect(world.Queues[q].get());
          break;
        case 3:
          if (world.Ports[p] && world.Queues[q]) world.Ports[p]->Disconnect(world.Queues[q].get());
          break;
        case 4:
          if (world.Queues[q]) world.Queues[q].reset();
          else world.MakeQueue(q);
          break;
        case 5:
          if (world.Ports[p]) world.Ports[p].reset();
          else world.Ports[p] = std::make_unique<TMessagePort>();
          break;
        case 6:
          DispatchPendingQueues(1 + arg % 4);
          break;
        case 7:
          if (world.Queues[q]) world.Queues[q]->DispatchMessages();
          break;
        case 8:
          world.Modes[q] = static_cast<THandlerMode>((op / 9) % hmModes);
          world.Targets[q] = arg;
          break;
      }
    }
    // Handlers may re-post while the rest drains; the budget ends that.
    world.Budget = 0;
    DispatchPendingQueues();
    for (auto& queue : world.Queues) queue.reset();
    Require(!HasPendingMessages());
    for (int count : world.FreeCounts) Require(count == 1);
    gFreeCounts = nullptr;
  }
  Require(TKFMessage::LiveCount() == liveAtStart);
}

void CheckGuidText(std::string_view text) {
  const std::optional<GUID> parsed = ParseGUID(text);
  GUID viaString{};
  Require(StringToGUID(text, viaString) == parsed.has_value());
  if (!parsed) return;
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Require(GUIDToString(*parsed) == upper);
  Require(viaString == *parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckGuidText(input);
  RunScript(input.substr(0, 4096));
  return 0;
}
