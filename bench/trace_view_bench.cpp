// The message view "CAN Messages" (TTraceWindow) under load, each figure against its baseline
// measured in the same run:
//   * ring memory: the heap a TTraceStore takes per frame once full (capacity 100,000 and
//     1,000,000), beside sizeof(TTraceFrame); and the same for a shown window whose ring holds
//     1,000,000 frames, which adds what the model and the table keep per row;
//   * rate: frames per second the shown window absorbs when they are posted on a port wired to
//     its in-port 0 and delivered by the kernel (DispatchPendingQueues), the table synced
//     (Refresh, following the newest row) and repainted every 100 ms of wall time; against the
//     store alone (Push of prepared frames) and a shown QTableWidget that inserts one row of six
//     items per frame, and against the 21,277 frames/s a 1 Mbit/s bus carries at most;
//   * event-loop delay: frames arriving at 21,277/s from a 1 ms feeder timer, delivered by the
//     kernel's idle dispatch, the window's own refresh timer running; a zero-length timer,
//     re-armed each time it runs, measures the loop's lateness (worst, 99th percentile,
//     median). The same for the QTableWidget, fed by the same feeder, which keeps every row.
// Frames are a mix in turn: standard 0x100 with eight counting bytes, extended 0x18FF0001 with
// eight bytes, and a remote frame of 0x7FF.
//
// The platform is the process's: offscreen without a display, else the display's (for
// example under `xvfb-run -a -s "-screen 0 1920x1080x24"`).
//
//   trace_view_bench [seconds of the rate, default 3] [seconds of the delay, default 10]
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/kernel/core/message.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"
#include "host/kernel/message_dispatch.h"
#include "plugins/trace/trace_store.h"
#include "plugins/trace/trace_text.h"
#include "plugins/trace/trace_window.h"

namespace {

using trace_window::TTraceWindow;
using TClock = std::chrono::steady_clock;

// A full 1 Mbit/s bus: 47-bit frames without data, back to back.
constexpr double kBusLimit = 1000000.0 / 47;
constexpr int kBatch = 256;        // frames posted between two dispatches in the rate figure
constexpr int kSyncMs = TTraceWindow::kRefreshIntervalMs;
constexpr int kStoreRuns = 5;
constexpr uint64_t kStorePushes = 5000000;
constexpr std::size_t kLargeRing = 1000000;
// The QTableWidget counts as fallen behind once the frames due exceed those it has shown by
// this many seconds of traffic.
constexpr double kBehindSeconds = 2.0;

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }
double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A coarse timer may end a run 5 % late; the runs are timed precisely.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// ---- Frames ----------------------------------------------------------------------------------

struct TMix {
  int32_t Id;
  uint32_t Flags;
  int32_t Dlc;
};
constexpr TMix kMix[] = {{0x100, 0, 8}, {0x18FF0001, kfExtended, 8}, {0x7FF, kfRemote, 0}};

TKFCanMessage* MixFrame(uint64_t n, uint32_t timeStamp) {
  const TMix& m = kMix[n % std::size(kMix)];
  TKFCanMessage* frame = TKFCanMessage::Create();
  frame->Id = m.Id;
  frame->Flags = m.Flags;
  frame->Dlc = m.Dlc;
  frame->TimeStamp = timeStamp;
  frame->Channel = 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(m.Dlc); ++i) frame->Data[i] = static_cast<uint8_t>(n + i);
  return frame;
}

Trace::TTraceFrame MixTraceFrame(uint64_t n, uint32_t timeStamp) {
  TKFCanMessage* frame = MixFrame(n, timeStamp);
  const Trace::TTraceFrame trace =
      Trace::MakeTraceFrame(frame->Id, frame->Dlc, frame->Flags, frame->TimeStamp, frame->Channel, frame->Data);
  frame->Release();
  return trace;
}

void Post(TMessagePort& port, uint64_t n, uint32_t timeStamp) {
  TKFCanMessage* frame = MixFrame(n, timeStamp);
  port.PostMessage(frame);
  frame->Release();
}

// ---- Memory ----------------------------------------------------------------------------------

// Bytes in use on the heap, the allocator's mapped blocks (large vectors) included.
std::size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct TGrowth {
  double HeapPerFrame = 0;
  double ResidentPerFrame = 0;
};

TGrowth Growth(std::size_t heapBefore, std::size_t residentBefore, std::size_t frames) {
  const auto per = [frames](std::size_t before, std::size_t after) {
    return (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(frames);
  };
  return {per(heapBefore, HeapBytes()), per(residentBefore, ResidentBytes())};
}

// ---- The naive table -------------------------------------------------------------------------

// A shown QTableWidget on a kernel queue: one row of six items per frame, scrolled to the
// newest row after each; it keeps every row.
class TNaiveTable {
public:
  TNaiveTable() : FQueue(nullptr, 0, kCanFramesKind) {
    FTable.setColumnCount(6);
    FTable.setHorizontalHeaderLabels({"Time", "Dir", "ID", "Flags", "DLC", "Data"});
    FTable.verticalHeader()->hide();
    FTable.setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable.resize(640, 480);
    FQueue.SetHandler([this](const TKFMessage* msg) {
      if (const auto* frame = msg->As<TKFCanMessage>()) Add(*frame);
      msg->Release();
    });
  }
  TMessageQueue* Inport() { return &FQueue; }
  void Show() { FTable.show(); }
  uint64_t Rows() const { return static_cast<uint64_t>(FTable.rowCount()); }

private:
  void Add(const TKFCanMessage& msg) {
    const Trace::TTraceFrame frame =
        Trace::MakeTraceFrame(msg.Id, msg.Dlc, msg.Flags, msg.TimeStamp, msg.Channel, msg.Data);
    const std::string texts[] = {Trace::TimeText(frame, Trace::tmAbsolute, 0), Trace::DirectionText(frame),
                                 Trace::IdText(frame),   Trace::FlagsText(frame),
                                 Trace::LengthText(frame), Trace::DataText(frame)};
    const int row = FTable.rowCount();
    FTable.insertRow(row);
    for (int c = 0; c < 6; ++c)
      FTable.setItem(row, c, new QTableWidgetItem(QString::fromStdString(texts[static_cast<std::size_t>(c)])));
    FTable.scrollToBottom();
  }

  QTableWidget FTable;
  TMessageQueue FQueue;
};

// ---- The view's refresh timer ----------------------------------------------------------------

// The window's refresh timer: a direct child QTimer at the refresh interval.
QTimer* RefreshTimerOf(TTraceWindow& window) {
  for (QTimer* timer : window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
    if (timer->interval() == TTraceWindow::kRefreshIntervalMs) return timer;
  return nullptr;
}

// Times each run of the window's refresh: the timer event marks the start, a slot connected
// after the window's own marks the end.
class TRefreshTiming : public QObject {
public:
  explicit TRefreshTiming(QTimer* timer) {
    if (timer == nullptr) return;
    timer->installEventFilter(this);
    connect(timer, &QTimer::timeout, this, [this] {
      const double took = Ms(TClock::now() - FStarted);
      ++Runs;
      TotalMs += took;
      WorstMs = std::max(WorstMs, took);
    });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) FStarted = TClock::now();
    return QObject::eventFilter(watched, event);
  }

  int Runs = 0;
  double TotalMs = 0;
  double WorstMs = 0;

private:
  TClock::time_point FStarted{};
};

// ---- Rate ------------------------------------------------------------------------------------

struct TRate {
  uint64_t Frames = 0;
  double Seconds = 0;
  double FeedSeconds = 0;   // creating, posting and dispatching frames
  double SyncSeconds = 0;   // `sync`
  double PaintSeconds = 0;  // the event loop afterwards: layout and painting
  double WorstSyncMs = 0;
  double WorstPaintMs = 0;
  double PerSecond() const { return static_cast<double>(Frames) / Seconds; }
};

// Posts frames on `port` in batches, dispatching after each, for `seconds`; every kSyncMs of
// wall time runs `sync` and then the event loop's pending work.
TRate FeedFlat(TMessagePort& port, double seconds, const std::function<void()>& sync) {
  TRate rate;
  const auto start = TClock::now();
  const auto end = start + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
  auto nextSync = start + std::chrono::milliseconds(kSyncMs);
  const auto runSync = [&] {
    const auto t0 = TClock::now();
    sync();
    const auto t1 = TClock::now();
    QCoreApplication::processEvents();
    const auto t2 = TClock::now();
    rate.SyncSeconds += Seconds(t1 - t0);
    rate.PaintSeconds += Seconds(t2 - t1);
    rate.WorstSyncMs = std::max(rate.WorstSyncMs, Ms(t1 - t0));
    rate.WorstPaintMs = std::max(rate.WorstPaintMs, Ms(t2 - t1));
  };
  for (auto now = start; now < end; now = TClock::now()) {
    const auto t0 = now;
    const auto stamp = static_cast<uint32_t>(Ms(now - start));
    for (int i = 0; i < kBatch; ++i) Post(port, rate.Frames++, stamp);
    DispatchPendingQueues();
    const auto t1 = TClock::now();
    rate.FeedSeconds += Seconds(t1 - t0);
    if (t1 >= nextSync) {
      runSync();
      nextSync += std::chrono::milliseconds(kSyncMs);
    }
  }
  runSync();
  rate.Seconds = Seconds(TClock::now() - start);
  return rate;
}

double StoreRate() {
  std::vector<Trace::TTraceFrame> prepared;
  for (uint64_t n = 0; n < 3 * 1024; ++n) prepared.push_back(MixTraceFrame(n, static_cast<uint32_t>(n / 3)));
  Trace::TTraceStore store;
  for (std::size_t i = 0; i < store.Capacity(); ++i) store.Push(prepared[i % prepared.size()]);
  std::vector<double> rates;
  for (int r = 0; r < kStoreRuns; ++r) {
    const auto start = TClock::now();
    for (uint64_t i = 0; i < kStorePushes; ++i) store.Push(prepared[i % prepared.size()]);
    rates.push_back(static_cast<double>(kStorePushes) / Seconds(TClock::now() - start));
  }
  std::sort(rates.begin(), rates.end());
  return rates[kStoreRuns / 2];
}

// ---- Event-loop delay ------------------------------------------------------------------------

struct TDelays {
  double Worst = 0, P99 = 0, Median = 0;
  double WorstOnCpu = 0;  // the thread's own CPU time during the worst delay
  double MostOnCpu = 0;   // the most CPU time the thread spent between two probe runs
  std::size_t Samples = 0;
};

// The calling thread's CPU time: what separates the program's own work from time the machine
// gave to others (or the thread spent waiting on the display server).
TClock::duration ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A zero-length timer re-armed each time it runs; its lateness from arming to running is the
// event loop's delay.
class TDelayProbe {
public:
  TDelayProbe() {
    FTimer.setSingleShot(true);
    FTimer.setInterval(0);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const double late = Ms(TClock::now() - FArmed);
      const double onCpu = Ms(ThreadCpuTime() - FArmedCpu);
      if (FSamples.empty() || late > FWorst.Worst) {
        FWorst.Worst = late;
        FWorst.WorstOnCpu = onCpu;
      }
      FWorst.MostOnCpu = std::max(FWorst.MostOnCpu, onCpu);
      FSamples.push_back(late);
      Arm();
    });
  }
  void Start() {
    FSamples.clear();
    FWorst = {};
    Arm();
  }
  TDelays Stop() {
    FTimer.stop();
    std::sort(FSamples.begin(), FSamples.end());
    TDelays d = FWorst;
    if (FSamples.empty()) return d;
    d.Samples = FSamples.size();
    d.P99 = FSamples[std::min(FSamples.size() - 1, FSamples.size() * 99 / 100)];
    d.Median = FSamples[FSamples.size() / 2];
    return d;
  }

private:
  void Arm() {
    FArmedCpu = ThreadCpuTime();
    FArmed = TClock::now();
    FTimer.start();
  }

  QTimer FTimer;
  TClock::time_point FArmed{};
  TClock::duration FArmedCpu{};
  std::vector<double> FSamples;
  TDelays FWorst;
};

// Posts on each 1 ms tick as many frames as are due at `rate` since Start; the kernel's idle
// dispatch delivers them. Ends its event loop early once `delivered` trails the frames due by
// kBehindSeconds of traffic.
class TFeeder {
public:
  TFeeder(TMessagePort& port, double rate, std::function<uint64_t()> delivered)
      : FPort(port), FRate(rate), FDelivered(std::move(delivered)) {
    FTimer.setInterval(1);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
  }

  // Feeds for `seconds` or until the receiver falls behind; answers the seconds it fed.
  double Run(double seconds) {
    QEventLoop loop;
    FLoop = &loop;
    FStart = TClock::now();
    FTimer.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    FTimer.stop();
    FLoop = nullptr;
    return Seconds(TClock::now() - FStart);
  }
  uint64_t Posted() const { return FPosted; }
  bool FellBehind() const { return FBehind; }

private:
  void Tick() {
    const double elapsed = Seconds(TClock::now() - FStart);
    const auto due = static_cast<uint64_t>(elapsed * FRate);
    if (static_cast<double>(due - std::min(due, FDelivered())) > kBehindSeconds * FRate) {
      FBehind = true;
      if (FLoop != nullptr) FLoop->quit();
      return;
    }
    const auto stamp = static_cast<uint32_t>(elapsed * 1000);
    for (; FPosted < due; ++FPosted) Post(FPort, FPosted, stamp);
  }

  TMessagePort& FPort;
  double FRate;
  std::function<uint64_t()> FDelivered;
  QTimer FTimer;
  QEventLoop* FLoop = nullptr;
  TClock::time_point FStart{};
  uint64_t FPosted = 0;
  bool FBehind = false;
};

struct TLoad {
  TDelays Delays;
  double Seconds = 0;
  uint64_t Posted = 0;
  uint64_t Delivered = 0;
  bool FellBehind = false;
};

TLoad FeedAtBusRate(TMessagePort& port, double seconds, const std::function<uint64_t()>& delivered) {
  TFeeder feeder(port, kBusLimit, delivered);
  TDelayProbe probe;
  probe.Start();
  TLoad load;
  load.Seconds = feeder.Run(seconds);
  load.Delays = probe.Stop();
  load.Posted = feeder.Posted();
  load.FellBehind = feeder.FellBehind();
  // Frames still queued when the time is up count as not delivered.
  load.Delivered = delivered();
  port.DisconnectAll();
  return load;
}

void PrintDelays(const char* label, const TDelays& d) {
  std::printf("    %s worst %7.1f ms (%.1f ms of it on the CPU), p99 %6.2f ms, median %5.2f ms (%zu samples);\n"
              "        the most CPU time between two probe runs %.1f ms\n",
              label, d.Worst, d.WorstOnCpu, d.P99, d.Median, d.Samples, d.MostOnCpu);
}

std::unique_ptr<TTraceWindow> ShownWindow() {
  auto window = std::make_unique<TTraceWindow>(nullptr);
  window->show();
  RunFor(200);
  return window;
}

// ---- Figures ---------------------------------------------------------------------------------

void MemoryFigures() {
  std::printf("Ring memory: sizeof(Trace::TTraceFrame) = %zu bytes (goal: at most 64 bytes a frame)\n",
              sizeof(Trace::TTraceFrame));
  for (const std::size_t capacity : {Trace::TTraceStore::kDefaultCapacity, kLargeRing}) {
    const std::size_t heap = HeapBytes(), resident = ResidentBytes();
    {
      auto store = std::make_unique<Trace::TTraceStore>(capacity);
      for (uint64_t n = 0; n < capacity; ++n) store->Push(MixTraceFrame(n, static_cast<uint32_t>(n / 21)));
      const TGrowth g = Growth(heap, resident, capacity);
      std::printf("    store, capacity %9zu, full: heap %6.1f bytes/frame, resident %6.1f bytes/frame\n", capacity,
                  g.HeapPerFrame, g.ResidentPerFrame);
    }
  }
  auto window = ShownWindow();
  window->SetRingSize(static_cast<int>(kLargeRing));
  QCoreApplication::processEvents();
  TMessagePort port(kCanFramesKind);
  port.Connect(window->GetInports(0));
  const std::size_t heap = HeapBytes(), resident = ResidentBytes();
  for (uint64_t n = 0; n < kLargeRing; ++n) {
    Post(port, n, static_cast<uint32_t>(n / 21));
    if ((n + 1) % kBatch == 0) DispatchPendingQueues();
  }
  DispatchPendingQueues();
  window->Refresh();
  QCoreApplication::processEvents();
  const TGrowth g = Growth(heap, resident, kLargeRing);
  std::printf("    shown window, ring %zu, full: heap %6.1f bytes/frame, resident %6.1f bytes/frame "
              "(store, model and table)\n",
              kLargeRing, g.HeapPerFrame, g.ResidentPerFrame);
  std::printf("\n");
}

void RateFigures(double seconds) {
  std::printf("Rate: frames posted in batches of %d and dispatched; sync and repaint every %d ms "
              "(goal: 1,000,000 frames/s)\n",
              kBatch, kSyncMs);
  TRate view;
  uint64_t stored = 0;
  {
    auto window = ShownWindow();
    QTimer* timer = RefreshTimerOf(*window);
    // Held still so that the Refresh below, every kSyncMs, is the only one.
    if (timer != nullptr) timer->stop();
    TMessagePort port(kCanFramesKind);
    port.Connect(window->GetInports(0));
    view = FeedFlat(port, seconds, [&] { window->Refresh(); });
    stored = window->Store().Total();
  }
  TRate kernel;
  {
    TMessageQueue sink(nullptr, 0, kCanFramesKind);
    sink.SetHandler([](const TKFMessage* msg) { msg->Release(); });
    TMessagePort port(kCanFramesKind);
    port.Connect(&sink);
    kernel = FeedFlat(port, seconds / 3, [] {});
  }
  const double store = StoreRate();
  TRate naive;
  {
    TNaiveTable table;
    table.Show();
    RunFor(200);
    TMessagePort port(kCanFramesKind);
    port.Connect(table.Inport());
    naive = FeedFlat(port, seconds / 3, [] {});
  }
  std::printf("    view (shown):      %12.0f frames/s  (%.1f x a full 1 Mbit/s bus; %llu frames in %.1f s, %llu "
              "taken by the store)\n",
              view.PerSecond(), view.PerSecond() / kBusLimit, static_cast<unsigned long long>(view.Frames),
              view.Seconds, static_cast<unsigned long long>(stored));
  std::printf("        time in feed+dispatch %.2f s, Refresh %.2f s (worst %.1f ms), event loop %.2f s "
              "(worst %.1f ms)\n",
              view.FeedSeconds, view.SyncSeconds, view.WorstSyncMs, view.PaintSeconds, view.WorstPaintMs);
  std::printf("    kernel alone:      %12.0f frames/s  (the same frames posted to a queue that releases them)\n",
              kernel.PerSecond());
  std::printf("    store alone:       %12.0f frames/s  (Push of prepared frames, median of %d runs)\n", store,
              kStoreRuns);
  std::printf("    QTableWidget:      %12.0f frames/s  (%.2f x the bus; %llu rows in %.1f s)\n", naive.PerSecond(),
              naive.PerSecond() / kBusLimit, static_cast<unsigned long long>(naive.Frames), naive.Seconds);
  std::printf("    view vs kernel alone %.3f, vs store alone %.3f, vs QTableWidget %.1f\n",
              view.PerSecond() / kernel.PerSecond(), view.PerSecond() / store, view.PerSecond() / naive.PerSecond());
  std::printf("\n");
}

void DelayFigures(double seconds) {
  std::printf("Event-loop delay: %.0f frames/s for %.1f s from a 1 ms feeder, kernel idle dispatch "
              "(goal: worst below 50 ms)\n",
              kBusLimit, seconds);
  TDelays idle;
  TLoad view;
  {
    auto window = ShownWindow();
    TDelayProbe probe;
    probe.Start();
    RunFor(2000);
    idle = probe.Stop();
    const TRefreshTiming refreshes(RefreshTimerOf(*window));
    TMessagePort port(kCanFramesKind);
    port.Connect(window->GetInports(0));
    view = FeedAtBusRate(port, seconds, [&] { return window->Store().Total(); });
    PrintDelays("idle (view shown, 2 s):   ", idle);
    PrintDelays("view (shown):             ", view.Delays);
    std::printf("        %llu of %llu frames delivered in %.1f s (%.0f/s); Refresh ran %d times, mean %.2f ms, "
                "worst %.1f ms\n",
                static_cast<unsigned long long>(view.Delivered), static_cast<unsigned long long>(view.Posted),
                view.Seconds, static_cast<double>(view.Delivered) / view.Seconds, refreshes.Runs,
                refreshes.Runs > 0 ? refreshes.TotalMs / refreshes.Runs : 0.0, refreshes.WorstMs);
  }
  TLoad naive;
  {
    TNaiveTable table;
    table.Show();
    RunFor(200);
    TMessagePort port(kCanFramesKind);
    port.Connect(table.Inport());
    naive = FeedAtBusRate(port, seconds, [&] { return table.Rows(); });
  }
  PrintDelays("QTableWidget (shown):     ", naive.Delays);
  std::printf("        %llu of %llu frames delivered in %.1f s (%.0f/s)%s\n",
              static_cast<unsigned long long>(naive.Delivered), static_cast<unsigned long long>(naive.Posted),
              naive.Seconds, static_cast<double>(naive.Delivered) / naive.Seconds,
              naive.FellBehind ? "; stopped: it fell more than 2 s behind the frames due" : "");
  std::printf("    QTableWidget vs view: worst delay %.1f, most CPU time between two probe runs %.1f\n",
              naive.Delays.Worst / view.Delays.Worst, naive.Delays.MostOnCpu / view.Delays.MostOnCpu);
}

}  // namespace

int main(int argc, char** argv) {
  const double rateSeconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const double delaySeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  if (rateSeconds <= 0 || delaySeconds <= 0) {
    std::fprintf(stderr, "usage: trace_view_bench [seconds of the rate, default 3] "
                         "[seconds of the delay, default 10]\n");
    return 2;
  }
  char sandboxTemplate[] = "/tmp/trace_view_bench.XXXXXX";
  const char* sandbox = mkdtemp(sandboxTemplate);
  if (sandbox == nullptr) return 1;
  setenv("CORVANE_REGISTRY", (std::string(sandbox) + "/registry.sqlite3").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sandbox, 1);
  setenv("XDG_DATA_HOME", sandbox, 1);
  if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);

  const int64_t live = TKFMessage::LiveCount();
  {
    QApplication app(argc, argv);
    InstallMessageDispatch();
    std::printf("Platform %s; a full 1 Mbit/s bus carries %.0f frames/s.\n\n",
                QGuiApplication::platformName().toUtf8().constData(), kBusLimit);
    MemoryFigures();
    RateFigures(rateSeconds);
    DelayFigures(delaySeconds);
    RemoveMessageDispatch();
  }
  std::error_code ignored;
  std::filesystem::remove_all(sandbox, ignored);
  return TKFMessage::LiveCount() == live ? 0 : 1;
}
