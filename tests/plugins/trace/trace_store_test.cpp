// The message view's store: the ring and its dropped count, the rows per identifier, the
// shown frames and identifiers under a filter, and the batches a view reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/kernel/core/message.h"
#include "plugins/trace/trace_store.h"

using namespace Trace;

namespace {

// Defaults give a standard frame with DLC 8 and all-zero data; pass kfExtended in flags for an
// extended id.
TTraceFrame Frame(uint32_t id, uint32_t timeStamp, uint32_t flags = 0, std::array<uint8_t, 8> data = {}, int dlc = 8) {
  return MakeTraceFrame(static_cast<int32_t>(id), dlc, flags, timeStamp, 1, data);
}

// Parses id text such as 100-1FF or 100x into ranges. An empty string shows every frame, as the
// all case proves.
TTraceFilter Filter(const char* ids, TDirectionFilter direction = dfAll) {
  return {ParseIdFilter(ids).Ranges, direction};
}

// Collects the serial at each shown position from ShownFirst to ShownEnd. A position without a
// serial gives all ones, which fails the comparison visibly.
std::vector<uint64_t> ShownSerials(const TTraceStore& store) {
  std::vector<uint64_t> serials;
  for (uint64_t p = store.ShownFirst(); p < store.ShownEnd(); ++p) serials.push_back(store.ShownSerial(p).value_or(~0ull));
  return serials;
}

TEST(TTraceStoreTest, RingKeepsTheNewestAndCountsTheDropped) {
  // oldest is the first serial still kept, and dropped counts the frames pushed out. shownFirst is
  // how far ShownFirst moved from its start, and firstShownSerial is the serial at that position.
  const struct Case {
    const char* name;
    std::size_t capacity, pushes, newCapacity, morePushes;
    const char* ids;
    uint64_t oldest, dropped, shownFirst, firstShownSerial;
  } cases[] = {
      {"overflow", 3, 5, 3, 0, "", 2, 2, 2, 2},
      {"overflow, some shown", 3, 5, 3, 0, "0, 2, 4", 2, 2, 1, 2},
      {"shrink", 10, 5, 2, 0, "", 3, 3, 3, 3},
      {"shrink after wrapping", 3, 7, 2, 1, "", 6, 6, 6, 6},
      {"grow after wrapping", 3, 5, 10, 3, "", 2, 2, 2, 2},
      {"capacity clamped to one", 0, 2, 0, 0, "", 1, 1, 1, 1},
  };
  // Overflow: capacity 3 with five pushes keeps serials 2 to 4. With ids 0, 2 and 4 shown,
  // dropping serial 0 moves ShownFirst by one, onto serial 2. Shrink after wrapping: seven pushes
  // keep 4 to 6, shrinking to 2 keeps 5 and 6, and one more push keeps 6 and 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTraceStore store(c.capacity);
    store.SetFilter(Filter(c.ids));
    const uint64_t start = store.ShownFirst();
    uint32_t serial = 0;
    for (; serial < c.pushes; ++serial) store.Push(Frame(serial, serial * 10));
    const uint64_t generation = store.ShownGeneration();
    store.SetCapacity(c.newCapacity);
    // The shown generation changes only when the capacity really changes. A clamped 0 set again to
    // 0 leaves it alone.
    EXPECT_EQ(store.ShownGeneration() != generation, c.newCapacity != c.capacity);
    for (; serial < c.pushes + c.morePushes; ++serial) store.Push(Frame(serial, serial * 10));
    EXPECT_EQ(store.Dropped(), c.dropped);
    EXPECT_EQ(store.Size(), serial - c.oldest);
    EXPECT_EQ(store.Total(), serial);
    // Looks up every serial up to one past the last. Only the kept ones are found, and each keeps
    // the stamp it was pushed with, serial times ten.
    for (uint32_t s = 0; s <= serial; ++s) {
      const TTraceFrame* frame = store.FrameBySerial(s);
      EXPECT_EQ(frame != nullptr, s >= c.oldest && s < serial) << s;
      EXPECT_EQ(frame ? frame->TimeStamp : s * 10, s * 10) << s;
    }
    EXPECT_EQ(store.ShownFirst() - start, c.shownFirst);
    EXPECT_EQ(store.ShownFrame(store.ShownFirst() - 1), nullptr);
    EXPECT_EQ(store.ShownSerial(store.ShownFirst()), c.firstShownSerial);
  }
}

TEST(TTraceStoreTest, RowsPerIdentifier) {
  // The key bit that separates an extended id from a standard id with the same number.
  const uint32_t x = kExtendedKeyBit;
  const struct Case {
    const char* name;
    uint32_t key, timeStamp;
    std::array<uint8_t, 8> data;
    int dlc;
    uint32_t delta;
    uint8_t changed;
    uint64_t count;
  } cases[] = {
      {"first 100", 0x100, 1000, {1, 2}, 2, kNoDelta, 0, 1},
      {"first 100x apart from 100", 0x100 | x, 1050, {1, 2}, 2, kNoDelta, 0, 1},
      {"100 again, byte 1 changed", 0x100, 1100, {1, 3}, 2, 100, 0x02, 2},
      {"100x again, equal data", 0x100 | x, 1150, {1, 2}, 2, 100, 0, 2},
      {"100 longer", 0x100, 1110, {1, 3, 0}, 3, 10, 0x04, 3},
      {"100 shorter", 0x100, 1120, {}, 0, 10, 0x07, 4},
      {"time stamp wrap", 0x7FF, 0xFFFFFFF0u, {}, 0, kNoDelta, 0, 1},
      {"after the wrap", 0x7FF, 0x10, {}, 0, 0x20, 0, 2},
  };
  // DeltaMs and CycleMs are the time since the same key's previous frame, or kNoDelta for a key's
  // first frame. Changed has one bit per byte: {1,2} to {1,3} gives 0x02, growing to three bytes
  // gives 0x04, and emptying three bytes gives 0x07. 0xFFFFFFF0 to 0x10 is 0x20 in wrapping uint32
  // arithmetic.
  TTraceStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t flags = (c.key & x) != 0 ? kfExtended : 0;
    store.Push(Frame(c.key & ~x, c.timeStamp, flags, c.data, c.dlc));
    EXPECT_EQ(store.FrameBySerial(store.Total() - 1)->DeltaMs, c.delta);
    const TIdRow* row = store.Row(c.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->CycleMs, c.delta);
    EXPECT_EQ(row->ChangedBytes, c.changed);
    EXPECT_EQ(row->Count, c.count);
    EXPECT_EQ(row->Last.TimeStamp, c.timeStamp);
  }
  // This is not push order: 0x7FF is listed before 0x100 with the extended bit.
  EXPECT_EQ(store.ShownIds(), (std::vector<TIdKey>{0x100, 0x7FF, 0x100 | x}));
  EXPECT_EQ(store.Row(0x200), nullptr);

  // Past kMaxIds identifiers, frames are still kept and shown, but get no row.
  for (uint32_t id = 0; store.ShownIds().size() < TTraceStore::kMaxIds; ++id) store.Push(Frame(id, 0, kfExtended));
  // The rowless key's second frame still has kNoDelta, since without a row no earlier time is kept
  // for it.
  store.Push(Frame(0x1FFFFFFF, 0, kfExtended));
  store.Push(Frame(0x1FFFFFFF, 5, kfExtended));
  EXPECT_EQ(store.Row(0x1FFFFFFF | x), nullptr);
  EXPECT_EQ(store.ShownIds().size(), TTraceStore::kMaxIds);
  EXPECT_EQ(store.ShownFrame(store.ShownEnd() - 1)->DeltaMs, kNoDelta);
}

TEST(TTraceStoreTest, FilterShowsFramesAndIdentifiers) {
  const uint32_t x = kExtendedKeyBit;
  // Serials 0 to 5 in this order. The third element of a Frame call gives flags, and the second is
  // only a time stamp.
  const TTraceFrame frames[] = {Frame(0x100, 0),  Frame(0x1FF, 1, kfTransmitted),   Frame(0x200, 2),
                                Frame(0x100, 3, kfExtended), Frame(0x7FF, 4, kfTransmitted), Frame(0x100, 5, kfTransmitted)};
  const struct Case {
    const char* name;
    TTraceFilter filter;
    std::vector<uint64_t> serials;
    std::vector<TIdKey> ids;
  } cases[] = {
      {"all", Filter(""), {0, 1, 2, 3, 4, 5}, {0x100, 0x1FF, 0x200, 0x7FF, 0x100 | x}},
      {"standard range", Filter("100-1FF"), {0, 1, 5}, {0x100, 0x1FF}},
      {"extended only", Filter("100x"), {3}, {0x100 | x}},
      {"received", Filter("", dfReceived), {0, 2, 3}, {0x100, 0x200, 0x100 | x}},
      {"transmitted in a range", Filter("100, 200", dfTransmitted), {5}, {0x100}},
      {"nothing transmitted there", Filter("200", dfTransmitted), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTraceStore before, after;
    before.SetFilter(c.filter);
    for (const TTraceFrame& frame : frames) {
      before.Push(frame);
      after.Push(frame);
    }
    // Setting the filter after the pushes bumps each of the two generations. A store filtered from
    // the start must end with the same shown serials and ids.
    const uint64_t generations = after.IdGeneration() + after.ShownGeneration();
    after.SetFilter(c.filter);
    EXPECT_EQ(after.IdGeneration() + after.ShownGeneration(), generations + 2);
    // Positions handed out before are never reused for other frames.
    EXPECT_EQ(after.ShownFirst(), 6u);
    for (const TTraceStore* store : {&before, &after}) {
      EXPECT_EQ(ShownSerials(*store), c.serials);
      EXPECT_EQ(store->ShownIds(), c.ids);
    }
  }
}

TEST(TTraceStoreTest, ChangedIdsAndClear) {
  TTraceStore store;
  store.SetFilter(Filter("100-200"));
  // 300 lies outside 100-200, so it is never among the changed ids. Taking the changed ids empties
  // the set, so a second take returns nothing.
  for (const uint32_t id : {0x100u, 0x200u, 0x100u, 0x300u}) store.Push(Frame(id, id));
  std::vector<TIdKey> changed = store.TakeChangedIds();
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<TIdKey>{0x100, 0x200}));
  EXPECT_TRUE(store.TakeChangedIds().empty());
  store.Push(Frame(0x200, 9));
  store.Push(Frame(0x100, 9));
  // Both 200 and 100 are marked as changed. After the filter becomes 200-300 only 200 is reported,
  // because changes are kept only for shown ids.
  store.SetFilter(Filter("200-300"));
  EXPECT_EQ(store.TakeChangedIds(), (std::vector<TIdKey>{0x200}));

  store.Push(Frame(0x100, 10));
  const uint64_t shownGeneration = store.ShownGeneration();
  const uint64_t idGeneration = store.IdGeneration();
  const uint64_t end = store.ShownEnd();
  // Clear empties counts, rows, ids and the changed set and bumps both generations. ShownFirst
  // moves to the old ShownEnd, so earlier positions never refer to new frames.
  store.Clear();
  EXPECT_EQ(store.Total() + store.Size() + store.Dropped(), 0u);
  EXPECT_FALSE(store.FirstTimeStamp());
  EXPECT_EQ(store.Row(0x100), nullptr);
  EXPECT_TRUE(store.ShownIds().empty());
  EXPECT_TRUE(store.TakeChangedIds().empty());
  EXPECT_GT(store.ShownGeneration(), shownGeneration);
  EXPECT_GT(store.IdGeneration(), idGeneration);
  EXPECT_EQ(store.ShownFirst(), end);
  EXPECT_EQ(store.ShownEnd(), end);

  // Serials restart at 0 after Clear, and FirstTimeStamp takes the first new frame's stamp.
  store.Push(Frame(0x100, 77));
  EXPECT_EQ(store.FirstTimeStamp(), 77u);
  EXPECT_EQ(store.FrameBySerial(0)->TimeStamp, 77u);
  EXPECT_EQ(store.Row(0x100)->Count, 1u);
}

}  // namespace
