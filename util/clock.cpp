#include "util/clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace Utils {

namespace {

// Null until a clock is installed. Constant-initialised, so installing from a static
// initialiser of another library is safe.
constinit std::atomic<IClock*> gClock{nullptr};

IClock& DefaultClock() noexcept {
  // Never destroyed: code may ask for the time during static destruction.
  static TSystemClock* const clock = new TSystemClock;
  return *clock;
}

}  // namespace

void TScheduledCall::Run() {
  // Moved out first: the callback may destroy the handle or cancel itself while it runs, and
  // must not run twice if it re-enters the clock.
  std::function<void()> callback = std::move(FCallback);
  FCallback = nullptr;
  if (callback) callback();
}

TClockTimer& TClockTimer::operator=(TClockTimer&& other) noexcept {
  if (this != &other) {
    Cancel();
    FCall = std::move(other.FCall);
  }
  return *this;
}

void TClockTimer::Cancel() noexcept {
  if (FCall != nullptr) FCall->Cancel();
  FCall.reset();
}

IClock::~IClock() = default;

IClock& Clock() noexcept {
  IClock* clock = gClock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : DefaultClock();
}

TClockInstaller::TClockInstaller(IClock& clock) noexcept
    : FPrevious(gClock.exchange(&clock, std::memory_order_acq_rel)) {}

TClockInstaller::~TClockInstaller() { gClock.store(FPrevious, std::memory_order_release); }

// ---- Queue ----------------------------------------------------------------------------------

TClockTimer TCallQueue::Add(TClockTime due, std::function<void()> callback) {
  auto call = std::make_shared<TScheduledCall>(std::move(callback));
  FCalls.emplace(std::make_pair(due, FNextSequence++), call);
  return TClockTimer(std::move(call));
}

void TCallQueue::DropCancelled() {
  while (!FCalls.empty() && !FCalls.begin()->second->Pending()) FCalls.erase(FCalls.begin());
}

std::optional<std::pair<TClockTime, std::shared_ptr<TScheduledCall>>> TCallQueue::TakeDue(TClockTime limit) {
  DropCancelled();
  if (FCalls.empty() || FCalls.begin()->first.first > limit) return std::nullopt;
  auto first = FCalls.begin();
  std::pair<TClockTime, std::shared_ptr<TScheduledCall>> taken{first->first.first, std::move(first->second)};
  FCalls.erase(first);
  return taken;
}

std::optional<TClockTime> TCallQueue::NextDue() {
  DropCancelled();
  if (FCalls.empty()) return std::nullopt;
  return FCalls.begin()->first.first;
}

std::size_t TCallQueue::PendingCount() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(FCalls.begin(), FCalls.end(), [](const auto& entry) { return entry.second->Pending(); }));
}

// ---- System clock ---------------------------------------------------------------------------

TClockTime TSystemClock::Now() const noexcept { return std::chrono::steady_clock::now(); }

TClockTimer TSystemClock::RunAfter(milliseconds delay, std::function<void()> callback) {
  return FQueue.Add(Now() + std::max(delay, milliseconds(0)), std::move(callback));
}

void TSystemClock::RunDue() {
  while (auto due = FQueue.TakeDue(Now())) due->second->Run();
}

void TSystemClock::Wait(milliseconds duration) {
  const TClockTime end = Now() + std::max(duration, milliseconds(0));
  for (;;) {
    RunDue();
    const TClockTime now = Now();
    if (now >= end) return;
    const std::optional<TClockTime> next = FQueue.NextDue();
    std::this_thread::sleep_until(next.has_value() ? std::min(*next, end) : end);
  }
}

// ---- Manual clock ---------------------------------------------------------------------------

TClockTimer TManualClock::RunAfter(milliseconds delay, std::function<void()> callback) {
  return FQueue.Add(FNow + std::max(delay, milliseconds(0)), std::move(callback));
}

void TManualClock::Advance(milliseconds duration) {
  const TClockTime end = FNow + std::max(duration, milliseconds(0));
  // One call at a time: a callback may schedule another within the span, which must run
  // before anything due later.
  while (auto due = FQueue.TakeDue(end)) {
    FNow = std::max(FNow, due->first);
    due->second->Run();
  }
  FNow = std::max(FNow, end);
}

}  // namespace Utils
