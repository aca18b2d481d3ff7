// The message view's store: the frames a view keeps, without the toolkit.
//
// TTraceStore takes frames as they arrive and keeps
//  * a ring of at most Capacity() frames, oldest first, each with its arrival serial number
//    (0 for the first frame since the last Clear) and the time since the previous frame of the
//    same identifier; frames pushed out of a full ring are counted (Dropped());
//  * one row per identifier (by-identifier mode): the newest frame, the number of frames, the
//    cycle time and which data bytes differ from the previous frame of that identifier; rows
//    sort by identifier, standard identifiers before extended ones;
//  * the frames and identifiers the current filter shows (identifier ranges and direction),
//    which is what the view's rows and an export list.
//
// The view reads the changes in batches: it remembers ShownFirst()/ShownEnd() of its last
// update and asks again on the next one (chronological mode), and IdGeneration() /
// ChangedIds() for the by-identifier rows. Nothing here calls back.
//
// Memory: one frame costs sizeof(TTraceFrame) in the ring plus 8 bytes in the shown list.
// Not thread-safe: one thread (the user-interface thread) owns a store.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Trace {

// Identifier key: the identifier with bit 31 set for an extended identifier, so that standard
// and extended identifiers of equal value stay apart and standard ones sort first.
using TIdKey = uint32_t;
inline constexpr TIdKey kExtendedKeyBit = 0x80000000u;
inline constexpr uint32_t kStandardIdMask = 0x7FFu;
inline constexpr uint32_t kExtendedIdMask = 0x1FFFFFFFu;

// "no previous frame of this identifier" in TTraceFrame::DeltaMs and TIdRow::CycleMs.
inline constexpr uint32_t kNoDelta = 0xFFFFFFFFu;

// One frame as the view keeps it (28 bytes).
struct TTraceFrame {
  uint32_t TimeStamp = 0;  // milliseconds since the receiving channel's zero (kernel time stamp)
  uint32_t DeltaMs = kNoDelta;  // since the previous frame of the same identifier
  uint32_t Id = 0;              // 11 or 29 bits, without the extended marker
  uint32_t Flags = 0;           // kernel kf… flags (kfExtended, kfRemote, kfTransmitted, …)
  uint8_t Dlc = 0;              // 0..8
  uint8_t Channel = 0;
  std::array<uint8_t, 8> Data{};  // bytes beyond Dlc are zero

  bool Extended() const noexcept;  // kfExtended or kfExtendedAlt
  bool Transmitted() const noexcept;
  TIdKey Key() const noexcept;
};

// Makes a trace frame from the kernel fields. The length is clamped to 0..8, the identifier
// masked to 11 or 29 bits, the data bytes beyond the length cleared (all of them for a remote
// frame, which carries none); DeltaMs is left unset.
TTraceFrame MakeTraceFrame(int32_t id, int32_t dlc, uint32_t flags, uint32_t timeStamp, uint8_t channel,
                           const std::array<uint8_t, 8>& data) noexcept;

// One identifier's row in by-identifier mode.
struct TIdRow {
  TTraceFrame Last;              // the newest frame of the identifier
  uint64_t Count = 0;            // frames of the identifier since Clear
  uint32_t CycleMs = kNoDelta;   // time between its last two frames
  uint8_t ChangedBytes = 0;      // bit i: data byte i differs from the previous frame's (or the
                                 // length changed and byte i lies in only one of the two)
};

enum TDirectionFilter : uint8_t { dfAll, dfReceived, dfTransmitted };

// An inclusive range of identifier keys; a range never mixes standard and extended keys.
struct TIdRange {
  TIdKey First = 0;
  TIdKey Last = 0;
  friend bool operator==(const TIdRange&, const TIdRange&) = default;
};

// What a view shows: identifier ranges (empty: every identifier) and a direction.
struct TTraceFilter {
  std::vector<TIdRange> Ranges;
  TDirectionFilter Direction = dfAll;

  bool Accepts(const TTraceFrame& frame) const noexcept;
  bool AcceptsKey(TIdKey key) const noexcept;
  friend bool operator==(const TTraceFilter&, const TTraceFilter&) = default;
};

// The outcome of reading an identifier filter text.
struct TIdFilterParse {
  bool Ok = false;
  std::vector<TIdRange> Ranges;  // when Ok
  std::string Error;             // when not Ok: what is wrong, for the user
};

// Reads an identifier filter: items separated by commas and/or blanks, each a hexadecimal
// identifier ("100", "0x100") or a range "first-last"; a trailing "x" (either case) on an item
// or on both ends of a range marks extended identifiers. Standard identifiers go up to 7FF,
// extended ones up to 1FFFFFFF; a range's first end must not lie above its last. An empty or
// blank text is Ok with no ranges (every identifier). Errors name the offending item, e.g.
// "\"800\" is not a standard identifier (0 to 7FF); add x for an extended one".
TIdFilterParse ParseIdFilter(const std::string& text);
// The canonical text of `ranges` ("100-1FF, 7FF, 18FF0000x-18FFFFFFx"); ParseIdFilter of it
// gives `ranges` back.
std::string IdFilterText(const std::vector<TIdRange>& ranges);

class TTraceStore {
public:
  static constexpr std::size_t kDefaultCapacity = 100000;
  static constexpr std::size_t kMinCapacity = 1;
  static constexpr std::size_t kMaxCapacity = 5000000;
  // At most this many identifiers get a row, so that traffic with ever new identifiers cannot
  // use up the memory; frames of further identifiers are kept and shown in the ring like the
  // others, without a row and without DeltaMs.
  static constexpr std::size_t kMaxIds = 100000;

  explicit TTraceStore(std::size_t capacity = kDefaultCapacity);

  // Takes one frame: fills its DeltaMs from the previous frame of its identifier, appends it
  // to the ring (dropping the oldest when full), updates the identifier's row and, when the
  // filter accepts it, the shown list. Never throws except std::bad_alloc.
  void Push(TTraceFrame frame);
  // Forgets every frame and row; the counters (Total, Dropped) and serials start again at 0.
  void Clear();

  // The ring's capacity, clamped to kMinCapacity..kMaxCapacity. Shrinking keeps the newest
  // frames and counts the ones let go as dropped; the shown list follows.
  std::size_t Capacity() const noexcept { return FCapacity; }
  void SetCapacity(std::size_t capacity);

  // Frames taken since Clear, frames held now, frames pushed out of the ring since Clear.
  uint64_t Total() const noexcept { return FTotal; }
  std::size_t Size() const noexcept;
  uint64_t Dropped() const noexcept { return FDropped; }
  // The time stamp of the first frame since Clear (none before one arrives).
  std::optional<uint32_t> FirstTimeStamp() const noexcept;

  // The frame with serial `serial` if the ring still holds it.
  const TTraceFrame* FrameBySerial(uint64_t serial) const noexcept;

  // ---- What the filter shows --------------------------------------------------------------

  const TTraceFilter& Filter() const noexcept { return FFilter; }
  // Rebuilds the shown frames and identifiers from what the ring and the rows hold; bumps
  // IdGeneration().
  void SetFilter(TTraceFilter filter);

  // The shown frames as positions in an ever-growing sequence: the view's row r of a batch is
  // position ShownFirst() + r. Positions of frames that leave the ring (or the list, on
  // SetFilter or Clear) are never reused while the counts only grow; SetFilter, SetCapacity and
  // Clear bump ShownGeneration(), after which a view starts over from ShownFirst().
  uint64_t ShownFirst() const noexcept { return FShownBase; }
  uint64_t ShownEnd() const noexcept { return FShownBase + FShown.Size(); }
  uint64_t ShownGeneration() const noexcept { return FShownGeneration; }
  // The frame at shown position `position`, or null when it is no longer (or not yet) shown.
  const TTraceFrame* ShownFrame(uint64_t position) const noexcept;
  // Its serial (arrival number), or none.
  std::optional<uint64_t> ShownSerial(uint64_t position) const noexcept;

  // ---- By identifier ----------------------------------------------------------------------

  // The identifiers the filter shows, sorted (standard before extended, then by value): those
  // whose key the ranges accept and that have had a frame of the filter's direction. A row
  // counts the frames of both directions.
  const std::vector<TIdKey>& ShownIds() const noexcept { return FShownIds; }
  // The row of `key`, or null for an identifier not seen since Clear (or seen only after
  // kMaxIds others).
  const TIdRow* Row(TIdKey key) const noexcept;
  // Changes whenever ShownIds() changes (a new identifier shown, SetFilter, Clear).
  uint64_t IdGeneration() const noexcept { return FIdGeneration; }
  // The shown identifiers whose rows changed since the last TakeChangedIds, and forgets them.
  // Each appears once, in no particular order.
  std::vector<TIdKey> TakeChangedIds();

private:
  // A first-in first-out ring whose storage grows on demand up to a limit and then stays, so
  // that a full ring takes and drops items without allocating.
  template <class T>
  class TRing {
  public:
    std::size_t Size() const noexcept { return FCount; }
    const T& Front() const noexcept { return FItems[FHead]; }
    // The item `index` places after the front (index < Size()).
    const T& operator[](std::size_t index) const noexcept { return FItems[Wrap(FHead + index)]; }
    T& operator[](std::size_t index) noexcept { return FItems[Wrap(FHead + index)]; }
    // Appends `item`; the storage grows (doubling, at most to `limit`) only when it is full.
    void PushBack(const T& item, std::size_t limit) {
      if (FCount == FItems.size()) Relayout(std::max(FCount + 1, std::min(limit, std::max<std::size_t>(2 * FCount, 64))));
      FItems[Wrap(FHead + FCount)] = item;
      ++FCount;
    }
    void PopFront() noexcept {
      FHead = Wrap(FHead + 1);
      --FCount;
    }
    // Empties the ring; `release` gives the storage back as well.
    void Reset(bool release) noexcept {
      if (release) std::vector<T>().swap(FItems);
      FHead = FCount = 0;
    }
    // Gives back the storage beyond `limit` items (limit >= Size()).
    void Fit(std::size_t limit) {
      if (FItems.size() > limit) Relayout(limit);
    }

  private:
    std::size_t Wrap(std::size_t index) const noexcept { return index >= FItems.size() ? index - FItems.size() : index; }
    void Relayout(std::size_t storage) {
      std::vector<T> items(storage);
      for (std::size_t i = 0; i < FCount; ++i) items[i] = (*this)[i];
      FItems.swap(items);
      FHead = 0;
    }

    std::vector<T> FItems;
    std::size_t FHead = 0;
    std::size_t FCount = 0;
  };

  // An identifier's row and what the store knows of it for the filter.
  struct TIdEntry {
    TIdRow Row;
    bool KeyAccepted = false;  // the filter's ranges accept the identifier
    bool SeenReceived = false;
    bool SeenTransmitted = false;
    bool Listed = false;   // in FShownIds
    bool Changed = false;  // in FChanged
  };

  bool Qualifies(const TIdEntry& entry) const noexcept;
  void List(TIdKey key, TIdEntry& entry);
  TIdEntry* Track(TTraceFrame& frame);
  void Evict() noexcept;
  void RebuildShown();

  std::size_t FCapacity;
  TRing<TTraceFrame> FRing;  // oldest first; FRing[i] has serial FOldestSerial + i
  uint64_t FTotal = 0;
  uint64_t FDropped = 0;
  uint64_t FOldestSerial = 0;  // serial of the oldest frame held
  std::optional<uint32_t> FFirstTimeStamp;

  TTraceFilter FFilter;
  TRing<uint64_t> FShown;  // serials of the shown frames, ascending
  uint64_t FShownBase = 0;
  uint64_t FShownGeneration = 0;

  std::unordered_map<TIdKey, TIdEntry> FRows;
  std::vector<TIdKey> FShownIds;
  uint64_t FIdGeneration = 0;
  std::vector<TIdKey> FChanged;
};

}  // namespace Trace
