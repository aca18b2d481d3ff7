#include "shell/alloc_stats.h"

#include <atomic>

namespace Shell {
namespace {
// Constant-initialised, so that it is valid before any static constructor runs.
std::atomic<TAllocStatsFunc> gStatsFunc{nullptr};
}  // namespace

void SetAllocStatsFunc(TAllocStatsFunc func) noexcept { gStatsFunc.store(func); }

bool GetAllocStats(TAllocStats& stats) noexcept {
  const TAllocStatsFunc func = gStatsFunc.load();
  if (func == nullptr) return false;
  stats = func();
  return true;
}

}  // namespace Shell
