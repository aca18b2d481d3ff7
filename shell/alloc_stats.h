// The main program's allocation counters, as the "Mem Stat" command shows them.
//
// The counters belong to the cv32 executable, whose replacement operator new and delete keep
// them (alloc_counting.cpp, linked only into programs that want counting). The program hands
// its query function to the shell at start; without one (tests, sanitizer builds) there are no
// counters to show.
#pragma once

#include <cstdint>

namespace Shell {

struct TAllocStats {
  int64_t Blocks = 0;  // blocks allocated by operator new and not yet deleted
  int64_t Bytes = 0;   // the bytes asked for by those blocks
};

using TAllocStatsFunc = TAllocStats (*)();

// Installs the query function (null removes it).
void SetAllocStatsFunc(TAllocStatsFunc func) noexcept;
// True with the counters when a query function is installed.
bool GetAllocStats(TAllocStats& stats) noexcept;

}  // namespace Shell

namespace Shell {

// Defined in alloc_counting.cpp, which only the programs that count link: hands the counting
// operators' query function to SetAllocStatsFunc. Does nothing in a sanitizer build, where the
// sanitizer's own operators stay in place.
void InstallAllocCounting() noexcept;

}  // namespace Shell
