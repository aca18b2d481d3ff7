// Post-and-dispatch throughput of kernel CAN messages, against the same frame delivered by a
// queued Qt signal, measured in one run.
//
// Each iteration posts a batch of frames (as a receive poll does) and then runs one idle pass;
// items are messages delivered, counted once per receiving queue. Rates are per CPU second of
// this thread. At the end the program
// prints the ratio of the one-queue kernel rate to the queued-signal rate.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"

namespace {

constexpr int kBatch = 64;

// The frame's fields, carried by value through the signal.
struct TFramePayload {
  int32_t Id = 0;
  int32_t Dlc = 0;
  uint32_t Reserved = 0;
  uint32_t TimeStamp = 0;
  uint8_t Channel = 0;
  uint32_t Sequence = 0;
  std::array<uint8_t, 8> Data{};
  uint32_t Flags = 0;
};

void FillFrame(TKFCanMessage& m, int i) {
  m.Id = 0x100 + (i & 0x3F);
  m.Dlc = 8;
  m.TimeStamp = static_cast<uint32_t>(i);
  m.Channel = 1;
  m.Sequence = static_cast<uint32_t>(i);
  m.Data = {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i)};
}

void BM_KernelPostDispatch(benchmark::State& state) {
  const auto queueCount = static_cast<std::size_t>(state.range(0));
  const auto batch = static_cast<int>(state.range(1));
  TMessagePort port;
  std::vector<std::unique_ptr<TMessageQueue>> queues;
  int64_t checksum = 0;
  for (std::size_t i = 0; i < queueCount; ++i) {
    queues.push_back(std::make_unique<TMessageQueue>(nullptr, 0));
    queues.back()->SetHandler([&checksum](const TKFMessage* m) {
      checksum += static_cast<const TKFCanMessage*>(m)->Id;
      m->Release();
    });
    port.Connect(queues.back().get());
  }
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      TKFCanMessage* msg = TKFCanMessage::Create();
      FillFrame(*msg, n++);
      port.PostMessage(msg);
      msg->Release();
    }
    while (TMessageQueue* q = GetNextPendingNotification()) q->DispatchMessages();
  }
  benchmark::DoNotOptimize(checksum);
  if (checksum == 0) state.SkipWithError("no message was delivered");
  state.SetItemsProcessed(state.iterations() * batch * static_cast<int64_t>(queueCount));
}
// Arguments: receiving queues, frames per idle pass (1: every frame dispatched on its own).
BENCHMARK(BM_KernelPostDispatch)->Args({1, kBatch})->Args({4, kBatch})->Args({1, 1});

}  // namespace

class TFrameSender : public QObject {
  Q_OBJECT
signals:
  void frame(const TFramePayload& payload);
};

namespace {

void BM_QtQueuedSignal(benchmark::State& state) {
  TFrameSender sender;
  QObject receiver;
  int64_t checksum = 0;
  QObject::connect(&sender, &TFrameSender::frame, &receiver,
                   [&checksum](const TFramePayload& p) { checksum += p.Id; }, Qt::QueuedConnection);
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      TFramePayload p;
      p.Id = 0x100 + (n & 0x3F);
      p.Dlc = 8;
      p.TimeStamp = static_cast<uint32_t>(n);
      p.Channel = 1;
      p.Sequence = static_cast<uint32_t>(n);
      p.Data = {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(n)};
      ++n;
      emit sender.frame(p);
    }
    QCoreApplication::sendPostedEvents();
  }
  benchmark::DoNotOptimize(checksum);
  if (checksum == 0) state.SkipWithError("the queued signal delivered nothing");
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QtQueuedSignal);

// Console output as usual, plus the rates kept for the ratio.
class TRateReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) Rates[run.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> Rates;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double one = reporter.Rates["BM_KernelPostDispatch/1/64"];
  const double four = reporter.Rates["BM_KernelPostDispatch/4/64"];
  const double single = reporter.Rates["BM_KernelPostDispatch/1/1"];
  const double qt = reporter.Rates["BM_QtQueuedSignal"];
  if (one > 0 && qt > 0) {
    std::printf("\nkernel, 1 queue:     %8.2f M messages/s (goal >= 5)\n", one / 1e6);
    std::printf("kernel, 4 queues:    %8.2f M deliveries/s\n", four / 1e6);
    std::printf("kernel, 1 by 1:      %8.2f M messages/s (one idle pass per frame)\n", single / 1e6);
    std::printf("queued Qt signal:    %8.2f M messages/s\n", qt / 1e6);
    std::printf("ratio 1 queue / Qt:  %8.2f x (goal >= 5)\n", one / qt);
  }
  return 0;
}

#include "kernel_bench.moc"
