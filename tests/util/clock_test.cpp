// The clock seam: the manual clock's order of callbacks, cancelling through the handle, the
// process-wide clock and its installer, and waiting on the system and Qt clocks.
#include "util/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "util/application.h"
#include "util/timing.h"

using namespace std::chrono_literals;
using Utils::milliseconds;

namespace {

// Each callback records its name and the time it ran at, in ms since the clock's start.
struct TLog {
  explicit TLog(Utils::IClock& clock) : Clock(clock), Start(clock.Now()) {}
  std::function<void()> Entry(std::string name) {
    return [this, name = std::move(name)] {
      Entries.push_back(name + "@" +
                        std::to_string(std::chrono::duration_cast<milliseconds>(Clock.Now() - Start).count()));
    };
  }
  Utils::IClock& Clock;
  Utils::TClockTime Start;
  std::vector<std::string> Entries;
};

TEST(ManualClock, RunsDueCallbacksInTimeOrderAlsoThoseScheduledByCallbacks) {
  Utils::TManualClock clock;
  TLog log(clock);
  std::vector<Utils::TClockTimer> timers;
  timers.push_back(clock.RunAfter(30ms, log.Entry("c")));
  timers.push_back(clock.RunAfter(10ms, [&] {
    log.Entry("a")();
    // Scheduled within the span: runs before "b" and "c"; the one beyond it waits.
    timers.push_back(clock.RunAfter(5ms, log.Entry("a+5")));
    timers.push_back(clock.RunAfter(0ms, log.Entry("a+0")));
    timers.push_back(clock.RunAfter(100ms, log.Entry("a+100")));
  }));
  timers.push_back(clock.RunAfter(20ms, log.Entry("b")));
  timers.push_back(clock.RunAfter(20ms, log.Entry("b2")));  // same time: scheduling order
  timers.push_back(clock.RunAfter(-5ms, log.Entry("now")));
  EXPECT_TRUE(log.Entries.empty()) << "never inside RunAfter";

  clock.Advance(30ms);
  EXPECT_EQ(log.Entries,
            (std::vector<std::string>{"now@0", "a@10", "a+0@10", "a+5@15", "b@20", "b2@20", "c@30"}));
  EXPECT_EQ(clock.Now() - log.Start, 30ms);
  EXPECT_EQ(clock.PendingCount(), 1u);
  clock.Wait(80ms);
  EXPECT_EQ(log.Entries.back(), "a+100@110");
  clock.Advance(-10ms);
  EXPECT_EQ(clock.Now() - log.Start, 110ms) << "time never goes back";
}

TEST(ManualClock, HandlesCancel) {
  Utils::TManualClock clock;
  TLog log(clock);
  Utils::TClockTimer cancelled = clock.RunAfter(10ms, log.Entry("cancelled"));
  cancelled.Cancel();
  {
    // The owner of the handle goes before the callback is due.
    Utils::TClockTimer ownerGone = clock.RunAfter(10ms, log.Entry("owner gone"));
  }
  Utils::TClockTimer replaced = clock.RunAfter(10ms, log.Entry("replaced"));
  replaced = clock.RunAfter(10ms, log.Entry("replacement"));
  Utils::TClockTimer moved = clock.RunAfter(10ms, log.Entry("moved"));
  Utils::TClockTimer keeper(std::move(moved));
  auto self = std::make_unique<Utils::TClockTimer>();
  *self = clock.RunAfter(10ms, [&] {
    self.reset();  // a callback may destroy its own handle
    log.Entry("self")();
  });
  Utils::TClockTimer later = clock.RunAfter(20ms, log.Entry("later"));
  Utils::TClockTimer canceller = clock.RunAfter(10ms, [&] { later.Cancel(); });
  EXPECT_EQ(clock.PendingCount(), 5u);
  EXPECT_TRUE(keeper.Pending());

  clock.Advance(30ms);
  EXPECT_EQ(log.Entries, (std::vector<std::string>{"replacement@10", "moved@10", "self@10"}));
  EXPECT_FALSE(keeper.Pending()) << "it ran";
  EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST(Clock, InstallersNestAndRestore) {
  Utils::IClock& original = Utils::Clock();
  Utils::TManualClock outer, inner;
  {
    const Utils::TClockInstaller useOuter(outer);
    EXPECT_EQ(&Utils::Clock(), &outer);
    {
      const Utils::TClockInstaller useInner(inner);
      EXPECT_EQ(&Utils::Clock(), &inner);
      // Waiting goes through the clock: no time passes for real.
      bool ran = false;
      const Utils::TClockTimer timer = inner.RunAfter(250ms, [&] { ran = true; });
      EXPECT_EQ(Utils::delayMS(250), 250u);
      EXPECT_TRUE(ran);
    }
    EXPECT_EQ(&Utils::Clock(), &outer);
  }
  EXPECT_EQ(&Utils::Clock(), &original);
}

TEST(SystemClock, CallbacksRunOnlyWhileWaitingInTimeOrder) {
  Utils::TSystemClock clock;
  std::vector<int> order;
  const Utils::TClockTimer second = clock.RunAfter(15ms, [&] { order.push_back(2); });
  const Utils::TClockTimer first = clock.RunAfter(0ms, [&] { order.push_back(1); });
  const Utils::TClockTimer beyond = clock.RunAfter(10s, [&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  const Utils::TClockTime start = clock.Now();
  clock.Wait(30ms);
  EXPECT_GE(clock.Now() - start, 30ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Runs last: it creates the application object.
TEST(QtClock, CallbacksRunFromTheEventLoopAndCancelledOnesDoNot) {
  int argc = 1;
  char name[] = "clock_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Utils::IClock& clock = Utils::Clock();
  ASSERT_EQ(&clock, &Utils::QtClock()) << "loading the Qt part installs its clock";
  std::vector<int> ran;
  Utils::TClockTimer cancelled = clock.RunAfter(0ms, [&] { ran.push_back(2); });
  const Utils::TClockTimer kept = clock.RunAfter(0ms, [&] { ran.push_back(1); });
  cancelled.Cancel();
  EXPECT_TRUE(ran.empty()) << "never inside RunAfter";
  // Plain event processing, no Wait: only a clock on Qt timers runs the callback here.
  for (const auto giveUp = std::chrono::steady_clock::now() + 2s; ran.empty() && std::chrono::steady_clock::now() < giveUp;)
    QCoreApplication::processEvents();
  EXPECT_EQ(ran, std::vector<int>{1}) << "run by the event loop";
  clock.Wait(20ms);
  EXPECT_EQ(ran, std::vector<int>{1}) << "the cancelled one never runs";
}

}  // namespace
