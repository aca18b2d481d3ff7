// The clock seam (part of unit Utils): what the time is, running a callback once after a
// delay, and waiting. Every wait and timer of the program goes through Utils::Clock(), so
// tests install a TManualClock and advance time instead of sleeping.
//
// Toolkit-free. Three clocks:
//  * TSystemClock, the default of a program without Qt: steady time; scheduled callbacks run
//    only inside Wait (a program without an event loop has no other moment to run them).
//  * The Qt clock of the utility package's Qt part (util/qt_clock.cpp), installed when that
//    library loads: once the application object exists, its callbacks run from Qt timers on
//    the user-interface thread and Wait processes the calling thread's events meanwhile.
//  * TManualClock for tests: time stands still until Advance.
//
// Threading: Clock() and Now() on any thread; RunAfter, Wait and the timer handles on the
// thread that runs the callbacks (the user-interface thread). Nothing here throws except
// std::bad_alloc.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "util/cv32utilcore_export.h"

namespace Utils {

using TClockTime = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

// One callback waiting for its time, shared by the clock that will run it and the handle that
// may cancel it. It runs at most once, and never after Cancel.
class CV32UTILCORE_EXPORT TScheduledCall {
public:
  explicit TScheduledCall(std::function<void()> callback) noexcept : FCallback(std::move(callback)) {}
  // Runs the callback unless it ran or was cancelled. The callback may cancel other calls,
  // schedule new ones and destroy its own handle.
  void Run();
  void Cancel() noexcept { FCallback = nullptr; }
  bool Pending() const noexcept { return static_cast<bool>(FCallback); }

private:
  std::function<void()> FCallback;
};

// The handle of a scheduled callback. Destroying the handle cancels the callback, so an object
// that keeps the handle of a callback capturing `this` is safe when it goes away first.
// Move-only; a default-constructed handle holds nothing.
class CV32UTILCORE_EXPORT TClockTimer {
public:
  TClockTimer() noexcept = default;
  explicit TClockTimer(std::shared_ptr<TScheduledCall> call) noexcept : FCall(std::move(call)) {}
  TClockTimer(TClockTimer&& other) noexcept = default;
  // Cancels the callback held so far, then takes `other`'s.
  TClockTimer& operator=(TClockTimer&& other) noexcept;
  TClockTimer(const TClockTimer&) = delete;
  TClockTimer& operator=(const TClockTimer&) = delete;
  ~TClockTimer() { Cancel(); }

  void Cancel() noexcept;
  // True until the callback has run or was cancelled.
  bool Pending() const noexcept { return FCall != nullptr && FCall->Pending(); }

private:
  std::shared_ptr<TScheduledCall> FCall;
};

class CV32UTILCORE_EXPORT IClock {
public:
  virtual ~IClock();
  // Steady time: never goes back, unrelated to the calendar.
  virtual TClockTime Now() const noexcept = 0;
  // Runs `callback` once, `delay` from now (a negative delay counts as none), never inside
  // this call. Callbacks due at the same time run in the order they were scheduled.
  [[nodiscard]] virtual TClockTimer RunAfter(milliseconds delay, std::function<void()> callback) = 0;
  // Lets at least `duration` pass before returning; callbacks that fall due meanwhile run, and
  // with the Qt clock so do the thread's other events (re-entrant: expect handlers to run).
  virtual void Wait(milliseconds duration) = 0;
};

// The process-wide clock: the one last installed, else the Qt clock once the utility package's
// Qt part is loaded, else a TSystemClock.
CV32UTILCORE_EXPORT IClock& Clock() noexcept;

// Installs `clock` as the process-wide clock for its own lifetime and restores the previous
// one afterwards. Installers nest; destroy them in reverse order. `clock` must outlive it.
class CV32UTILCORE_EXPORT TClockInstaller {
public:
  explicit TClockInstaller(IClock& clock) noexcept;
  ~TClockInstaller();
  TClockInstaller(const TClockInstaller&) = delete;
  TClockInstaller& operator=(const TClockInstaller&) = delete;

private:
  IClock* FPrevious;
};

// Callbacks waiting for their time, earliest first; equal times in scheduling order.
class CV32UTILCORE_EXPORT TCallQueue {
public:
  TClockTimer Add(TClockTime due, std::function<void()> callback);
  // Removes and answers the earliest pending call due at or before `limit` with its time;
  // none when nothing is due. Cancelled calls are dropped on the way.
  std::optional<std::pair<TClockTime, std::shared_ptr<TScheduledCall>>> TakeDue(TClockTime limit);
  // The time of the earliest pending call.
  std::optional<TClockTime> NextDue();
  std::size_t PendingCount() const noexcept;

private:
  void DropCancelled();
  std::map<std::pair<TClockTime, uint64_t>, std::shared_ptr<TScheduledCall>> FCalls;
  uint64_t FNextSequence = 0;
};

// Steady time from the operating system. Its callbacks run only during Wait, which sleeps
// until the next one is due or the time is up.
class CV32UTILCORE_EXPORT TSystemClock : public IClock {
public:
  TClockTime Now() const noexcept override;
  TClockTimer RunAfter(milliseconds delay, std::function<void()> callback) override;
  void Wait(milliseconds duration) override;

protected:
  // Runs the callbacks due by now, in time order.
  void RunDue();
  TCallQueue FQueue;
};

// A clock for tests: Now() stays put until Advance moves it. Advance runs every callback that
// falls due, in time order, each with Now() at its own due time, including callbacks that
// callbacks schedule within the advanced span. Wait advances it.
class CV32UTILCORE_EXPORT TManualClock : public IClock {
public:
  // Starts at an arbitrary fixed time (one hour past the steady clock's epoch).
  TManualClock() noexcept = default;

  TClockTime Now() const noexcept override { return FNow; }
  TClockTimer RunAfter(milliseconds delay, std::function<void()> callback) override;
  void Wait(milliseconds duration) override { Advance(duration); }

  // Moves time forward by `duration` (nothing for a negative one).
  void Advance(milliseconds duration);
  // Callbacks scheduled and neither run nor cancelled.
  std::size_t PendingCount() const noexcept { return FQueue.PendingCount(); }

private:
  TClockTime FNow = TClockTime{} + std::chrono::hours(1);
  TCallQueue FQueue;
};

}  // namespace Utils
