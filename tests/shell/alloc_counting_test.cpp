// The counting operator new and delete of the main program: blocks and bytes are counted
// exactly for every form, aligned memory is aligned, and deletion gives everything back.
#include <cstdint>
#include <new>

#include <gtest/gtest.h>

#include "shell/alloc_stats.h"

namespace {

// Sixty-four bytes with an alignment of 64, so `new TWide` must go through an aligned operator
// new; three of them make the 192 bytes that the aligned-array case expects.
struct alignas(64) TWide {
  char Bytes[64];
};

// Each field is a counter value minus the value before the allocation, so a correct counter gives
// 1 block and the requested bytes after new, and 0 for both after delete.
struct TDelta {
  int64_t BlocksAfterNew = 0, BytesAfterNew = 0, BlocksAfterDelete = 0, BytesAfterDelete = 0;
  bool Aligned = true;
};

// Keeps the compiler from pairing a new-expression with its delete and dropping both.
void* volatile gEscape = nullptr;

// The result of GetAllocStats is ignored here, because each test checks it once and skips before
// calling this.
Shell::TAllocStats Now() {
  Shell::TAllocStats stats;
  Shell::GetAllocStats(stats);
  return stats;
}

// Runs one allocation and its deletion with nothing else allocating in between.
template <class New, class Delete>
TDelta Measure(New allocate, Delete release, size_t alignment) {
  TDelta d;
  const Shell::TAllocStats s0 = Now();
  // Storing through the volatile pointer makes the allocation observable, so it happens between
  // the two snapshots.
  gEscape = allocate();
  void* p = gEscape;
  const Shell::TAllocStats s1 = Now();
  // Alignment is checked before release, while `p` still points at the block.
  d.Aligned = reinterpret_cast<uintptr_t>(p) % alignment == 0;
  release(p);
  const Shell::TAllocStats s2 = Now();
  // For "array", s1.Bytes - s0.Bytes is 100 and s2.Bytes - s0.Bytes returns to 0; Blocks moves 0,
  // then 1, then 0.
  d.BlocksAfterNew = s1.Blocks - s0.Blocks;
  d.BytesAfterNew = s1.Bytes - s0.Bytes;
  d.BlocksAfterDelete = s2.Blocks - s0.Blocks;
  d.BytesAfterDelete = s2.Bytes - s0.Bytes;
  return d;
}

TEST(AllocCounting, EveryFormCountsExactly) {
  Shell::InstallAllocCounting();
  Shell::TAllocStats probe;
  // The probe is taken before any case runs, so its counts show only what the program allocated up
  // to now.
  if (!Shell::GetAllocStats(probe)) GTEST_SKIP() << "a sanitizer build keeps the sanitizer's operators";
  // Every Measure call runs while this array is initialized, so all allocations are done before
  // the checks below, and gtest's own allocations fall outside each measured window.
  const struct {
    const char* name;
    TDelta delta;
    int64_t bytes;
  } cases[] = {
      {"new/delete", Measure([] { return static_cast<void*>(new int(5)); }, [](void* p) { delete static_cast<int*>(p); }, 16),
       static_cast<int64_t>(sizeof(int))},
      {"array", Measure([] { return static_cast<void*>(new char[100]); }, [](void* p) { delete[] static_cast<char*>(p); }, 16),
       100},
      {"nothrow", Measure([] { return static_cast<void*>(new (std::nothrow) double(1)); },
                          [](void* p) { delete static_cast<double*>(p); }, 16),
       8},
      {"sized delete", Measure([] { return ::operator new(37); }, [](void* p) { ::operator delete(p, 37); }, 16), 37},
      {"aligned type", Measure([] { return static_cast<void*>(new TWide); }, [](void* p) { delete static_cast<TWide*>(p); }, 64),
       64},
      {"aligned array", Measure([] { return static_cast<void*>(new TWide[3]); },
                                [](void* p) { delete[] static_cast<TWide*>(p); }, 64),
       192},
      {"explicit alignment", Measure([] { return ::operator new(10, std::align_val_t(256)); },
                                     [](void* p) { ::operator delete(p, std::align_val_t(256)); }, 256),
       10},
      {"sized aligned delete", Measure([] { return ::operator new(24, std::align_val_t(32)); },
                                       [](void* p) { ::operator delete(p, 24, std::align_val_t(32)); }, 32),
       24},
      {"nothrow aligned", Measure([] { return ::operator new(5, std::align_val_t(128), std::nothrow); },
                                  [](void* p) { ::operator delete(p, std::align_val_t(128), std::nothrow); }, 128),
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The byte count must equal the requested size exactly, for example 37 for the sized form and
    // 10 for the 256-aligned form, not the size rounded up to the alignment.
    EXPECT_EQ(c.delta.BlocksAfterNew, 1);
    EXPECT_EQ(c.delta.BytesAfterNew, c.bytes);
    EXPECT_EQ(c.delta.BlocksAfterDelete, 0);
    EXPECT_EQ(c.delta.BytesAfterDelete, 0);
    EXPECT_TRUE(c.delta.Aligned);
  }
  EXPECT_GT(probe.Blocks, 0) << "the test program's own allocations are counted";
}

// SIZE_MAX - 8 cannot be satisfied, so both forms fail: the nothrow form must return null without
// touching the counters, and the plain form must throw.
TEST(AllocCounting, FailedNothrowAllocationCountsNothing) {
  Shell::InstallAllocCounting();
  Shell::TAllocStats before;
  if (!Shell::GetAllocStats(before)) GTEST_SKIP() << "a sanitizer build keeps the sanitizer's operators";
  // Read at run time, so that the compiler does not reject the impossible size.
  volatile size_t huge = SIZE_MAX - 8;
  void* p = ::operator new(huge, std::nothrow);
  // The snapshot is taken before any expectation runs, so gtest's own allocations cannot change
  // the comparison.
  const Shell::TAllocStats after = Now();
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(after.Blocks, before.Blocks);
  EXPECT_THROW(static_cast<void>(::operator new(huge)), std::bad_alloc);
}

}  // namespace
