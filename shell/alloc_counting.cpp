// Replacement operator new and delete of the cv32 executable, counting the blocks and bytes in
// use for "Mem Stat". Linked only into programs that count (cv32 and the counters' own test),
// never into a library, so that each program has exactly one definition.
//
// Every block carries a 16-byte header in front of the caller's memory: the size asked for and
// the distance back to the start of the underlying allocation. Deletion reads both, so the
// unsized, sized and aligned forms all count exactly and free the right address.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "shell/alloc_stats.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CV_ALLOC_COUNTING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CV_ALLOC_COUNTING 0
#endif
#endif
#ifndef CV_ALLOC_COUNTING
#define CV_ALLOC_COUNTING 1
#endif

#if CV_ALLOC_COUNTING
namespace {

constexpr size_t kHeader = 16;
static_assert(alignof(std::max_align_t) <= kHeader);

struct THeader {
  size_t Size;
  size_t Offset;  // from the start of the underlying allocation to the caller's memory
};
static_assert(sizeof(THeader) <= kHeader);

// Allocation may happen on any thread (Qt starts some); relaxed counting is enough for a
// statistic.
std::atomic<int64_t> gBlocks{0};
std::atomic<int64_t> gBytes{0};

void* TryAllocate(size_t size, size_t align) noexcept {
  if (align < kHeader) align = kHeader;
  if (size > SIZE_MAX - align) return nullptr;
  void* raw = nullptr;
  if (align == kHeader) {
    raw = std::malloc(size + kHeader);
  } else if (::posix_memalign(&raw, align, size + align) != 0) {
    raw = nullptr;
  }
  if (raw == nullptr) return nullptr;
  auto* user = static_cast<unsigned char*>(raw) + align;
  auto* header = reinterpret_cast<THeader*>(user - kHeader);
  header->Size = size;
  header->Offset = align;
  gBlocks.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return user;
}

// The standard's loop: ask the new-handler for memory until it gives up.
void* AllocateNoThrow(size_t size, size_t align) noexcept {
  for (;;) {
    if (void* p = TryAllocate(size, align)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    try {
      handler();
    } catch (...) {
      return nullptr;
    }
  }
}

void* Allocate(size_t size, size_t align) {
  for (;;) {
    if (void* p = TryAllocate(size, align)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  auto* user = static_cast<unsigned char*>(p);
  const auto* header = reinterpret_cast<const THeader*>(user - kHeader);
  gBlocks.fetch_sub(1, std::memory_order_relaxed);
  gBytes.fetch_sub(static_cast<int64_t>(header->Size), std::memory_order_relaxed);
  std::free(user - header->Offset);
}

Shell::TAllocStats CountedStats() {
  return {gBlocks.load(std::memory_order_relaxed), gBytes.load(std::memory_order_relaxed)};
}

size_t Align(std::align_val_t a) { return static_cast<size_t>(a); }

}  // namespace

void* operator new(size_t size) { return Allocate(size, kHeader); }
void* operator new[](size_t size) { return Allocate(size, kHeader); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, kHeader); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, kHeader); }
void* operator new(size_t size, std::align_val_t a) { return Allocate(size, Align(a)); }
void* operator new[](size_t size, std::align_val_t a) { return Allocate(size, Align(a)); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, Align(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, Align(a));
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

void Shell::InstallAllocCounting() noexcept { Shell::SetAllocStatsFunc(&CountedStats); }

#else

void Shell::InstallAllocCounting() noexcept {}

#endif
