// Frames per second through the CAN controller window: a received frame from the board link
// is counted, stamped and published on out-port 1, where a live queue takes it.
//
//   * handler:  frames handed to RegisterMsgHandler directly, the live queue dispatched after
//               every 1000;
//   * kernel:   frames posted on a port wired to the controller's in-port 0 and delivered by
//               the kernel's dispatch, as the board link's frames are;
//   * baseline: the same frames posted straight from a port to the live queue, without the
//               controller (what kernel message passing alone costs).
// Each figure is the median of five runs; a 1 Mbit/s bus carries at most 21,277 frames/s
// (47-bit frames without data), so the ratio to that is how much faster than any bus the
// controller is.
//
//   can_controller_bench [frames per run, default 1000000]
#include <QApplication>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"
#include "plugins/mcpic/Cvmcpic.h"
#include "plugins/mcpic/mcpic_can.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kBatch = 1000;
constexpr int kRuns = 5;
constexpr double kBusLimit = 1000000.0 / 47;

// A frame as the board link makes one from a driver read.
TKFCanMessage* BoardFrame(int i) {
  TKFCanMessage* frame = TKFCanMessage::Create();
  frame->Id = 0x100 + (i & 0xFF);
  frame->Dlc = 8;
  frame->Channel = 1;
  for (int n = 0; n < 8; ++n) frame->Data[static_cast<size_t>(n)] = static_cast<uint8_t>(i + n);
  return frame;
}

// Frames per second of `run`, which moves `frames` frames, as the median of kRuns runs.
double Rate(int frames, const std::function<void()>& run) {
  std::vector<double> rates;
  for (int r = 0; r < kRuns; ++r) {
    const auto start = TClock::now();
    run();
    rates.push_back(frames / std::chrono::duration<double>(TClock::now() - start).count());
  }
  std::sort(rates.begin(), rates.end());
  return rates[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (frames < kBatch) {
    std::fprintf(stderr, "usage: can_controller_bench [frames per run, at least %d]\n", kBatch);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  Cvmcpic::Initialize();
  int result = 0;
  {
    mcpic_can::TMCPicCanController controller(nullptr);
    uint64_t received = 0;
    TMessageQueue live(nullptr);
    live.SetHandler([&received](const TKFMessage* msg) {
      ++received;
      msg->Release();
    });
    controller.GetOutports(1)->Connect(&live);
    TMessagePort boardLink;
    boardLink.Connect(controller.GetInports(0));
    TMessagePort direct;

    const double handler = Rate(frames, [&] {
      for (int i = 0; i < frames; ++i) {
        controller.RegisterMsgHandler(BoardFrame(i));
        if ((i + 1) % kBatch == 0) live.DispatchMessages();
      }
      live.DispatchMessages();
    });
    const double kernel = Rate(frames, [&] {
      for (int i = 0; i < frames; ++i) {
        TKFCanMessage* frame = BoardFrame(i);
        boardLink.PostMessage(frame);
        frame->Release();
        if ((i + 1) % kBatch == 0) DispatchPendingQueues();
      }
      while (DispatchPendingQueues()) {
      }
    });
    boardLink.DisconnectAll();
    direct.Connect(&live);
    const double baseline = Rate(frames, [&] {
      for (int i = 0; i < frames; ++i) {
        TKFCanMessage* frame = BoardFrame(i);
        direct.PostMessage(frame);
        frame->Release();
        if ((i + 1) % kBatch == 0) live.DispatchMessages();
      }
      live.DispatchMessages();
    });

    const uint64_t expected = 3ull * kRuns * static_cast<uint64_t>(frames);
    std::printf("%d frames per run, median of %d runs\n", frames, kRuns);
    std::printf("  handler:  %12.0f frames/s  (%.0f x a full 1 Mbit/s bus)\n", handler, handler / kBusLimit);
    std::printf("  kernel:   %12.0f frames/s  (%.0f x a full 1 Mbit/s bus)\n", kernel, kernel / kBusLimit);
    std::printf("  baseline: %12.0f frames/s  (port to queue, no controller)\n", baseline);
    std::printf("  controller path vs baseline: handler %.2f, kernel %.2f\n", handler / baseline, kernel / baseline);
    std::printf("  frames counted by the controller: %u, received by the live queue: %llu of %llu\n",
                controller.Engine().Statistics().RxCount(), static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(expected));
    if (received != expected) result = 1;
  }
  Cvmcpic::Finalize();
  return result;
}
