// The Qt clock: the process-wide clock of every program that loads the utility package's Qt
// part (see util/clock.h).
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <thread>

#include "util/application.h"
#include "util/clock.h"

namespace Utils {

namespace {

// With an application object, callbacks run from single-shot Qt timers on the scheduling
// thread's event loop and Wait processes that thread's events. Before the application object
// exists (and after it is gone) it behaves as the system clock it derives from.
class TQtClock final : public TSystemClock {
public:
  TClockTimer RunAfter(milliseconds delay, std::function<void()> callback) override {
    if (QCoreApplication::instance() == nullptr) return TSystemClock::RunAfter(delay, std::move(callback));
    auto call = std::make_shared<TScheduledCall>(std::move(callback));
    // The timer holds the call, not the handle: a cancelled call stays in Qt's timer list until
    // its time and then does nothing.
    QTimer::singleShot(std::max(delay, milliseconds(0)), QCoreApplication::instance(), [call] { call->Run(); });
    return TClockTimer(std::move(call));
  }

  void Wait(milliseconds duration) override {
    const TClockTime end = Now() + std::max(duration, milliseconds(0));
    for (;;) {
      if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
      else
        std::this_thread::yield();
      RunDue();
      const TClockTime now = Now();
      if (now >= end) return;
      // Short naps keep timers and repaints timely without spinning a core.
      std::this_thread::sleep_for(std::min(std::chrono::duration_cast<std::chrono::nanoseconds>(end - now),
                                           std::chrono::nanoseconds(std::chrono::milliseconds(1))));
    }
  }
};

// Declared in this order so that the installer is destroyed first and the process falls back to
// the system clock while the Qt clock still exists.
TQtClock gQtClock;
const TClockInstaller gQtClockInstaller(gQtClock);

}  // namespace

IClock& QtClock() noexcept { return gQtClock; }

}  // namespace Utils
