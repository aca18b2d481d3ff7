#include "plugins/trace/trace_store.h"

#include <algorithm>
#include <utility>

#include "host/kernel/core/message.h"

namespace Trace {

// The ring's memory per frame is what the view promises for a million frames a second.
static_assert(sizeof(TTraceFrame) <= 32);

bool TTraceFrame::Extended() const noexcept { return (Flags & (kfExtended | kfExtendedAlt)) != 0; }

bool TTraceFrame::Transmitted() const noexcept { return (Flags & kfTransmitted) != 0; }

TIdKey TTraceFrame::Key() const noexcept { return Extended() ? (Id | kExtendedKeyBit) : Id; }

TTraceFrame MakeTraceFrame(int32_t id, int32_t dlc, uint32_t flags, uint32_t timeStamp, uint8_t channel,
                           const std::array<uint8_t, 8>& data) noexcept {
  TTraceFrame frame;
  frame.TimeStamp = timeStamp;
  frame.Flags = flags;
  frame.Id = static_cast<uint32_t>(id) & (frame.Extended() ? kExtendedIdMask : kStandardIdMask);
  frame.Dlc = static_cast<uint8_t>(std::clamp<int32_t>(dlc, 0, 8));
  frame.Channel = channel;
  const std::size_t kept = (flags & kfRemote) != 0 ? 0 : frame.Dlc;
  std::copy_n(data.begin(), kept, frame.Data.begin());
  return frame;
}

bool TTraceFilter::AcceptsKey(TIdKey key) const noexcept {
  if (Ranges.empty()) return true;
  return std::any_of(Ranges.begin(), Ranges.end(),
                     [key](const TIdRange& range) { return range.First <= key && key <= range.Last; });
}

namespace {

// Whether `direction` shows what has been received and/or transmitted.
bool DirectionShows(TDirectionFilter direction, bool received, bool transmitted) noexcept {
  switch (direction) {
    case dfReceived:
      return received;
    case dfTransmitted:
      return transmitted;
    default:
      return true;
  }
}

// Bit i set where byte i differs between the two frames' data, or lies within only one of
// the two lengths.
uint8_t ChangedBytes(const TTraceFrame& previous, const TTraceFrame& frame) noexcept {
  const uint8_t shorter = std::min(previous.Dlc, frame.Dlc);
  const uint8_t longer = std::max(previous.Dlc, frame.Dlc);
  unsigned changed = 0;
  for (uint8_t i = 0; i < shorter; ++i)
    if (previous.Data[i] != frame.Data[i]) changed |= 1u << i;
  for (uint8_t i = shorter; i < longer; ++i) changed |= 1u << i;
  return static_cast<uint8_t>(changed);
}

}  // namespace

bool TTraceFilter::Accepts(const TTraceFrame& frame) const noexcept {
  return DirectionShows(Direction, !frame.Transmitted(), frame.Transmitted()) && AcceptsKey(frame.Key());
}

TTraceStore::TTraceStore(std::size_t capacity)
    : FCapacity(std::clamp(capacity, kMinCapacity, kMaxCapacity)) {}

void TTraceStore::Push(TTraceFrame frame) {
  // Frames made without MakeTraceFrame must not index past the data or collide with the
  // extended key bit.
  if (frame.Dlc > 8) frame.Dlc = 8;
  frame.Id &= frame.Extended() ? kExtendedIdMask : kStandardIdMask;
  TIdEntry* entry = Track(frame);

  if (!FFirstTimeStamp) FFirstTimeStamp = frame.TimeStamp;
  if (FRing.Size() == FCapacity) Evict();
  FRing.PushBack(frame, FCapacity);
  const uint64_t serial = FTotal++;

  const bool transmitted = frame.Transmitted();
  const bool keyShown = entry ? entry->KeyAccepted : FFilter.AcceptsKey(frame.Key());
  if (keyShown && DirectionShows(FFilter.Direction, !transmitted, transmitted)) FShown.PushBack(serial, FCapacity);

  if (!entry) return;
  if (!entry->Listed && Qualifies(*entry)) List(frame.Key(), *entry);
  if (entry->Listed && !entry->Changed) {
    FChanged.push_back(frame.Key());
    entry->Changed = true;
  }
}

// Fills the frame's DeltaMs and updates its identifier's row; null when the identifier has
// no row and cannot get one.
TTraceStore::TIdEntry* TTraceStore::Track(TTraceFrame& frame) {
  const TIdKey key = frame.Key();
  auto it = FRows.find(key);
  if (it == FRows.end()) {
    frame.DeltaMs = kNoDelta;
    if (FRows.size() >= kMaxIds) return nullptr;
    it = FRows.try_emplace(key).first;
    it->second.KeyAccepted = FFilter.AcceptsKey(key);
  } else {
    // Time stamps wrap at 2^32 ms; a delta that would read as "none" is one short of it.
    frame.DeltaMs = std::min(frame.TimeStamp - it->second.Row.Last.TimeStamp, kNoDelta - 1);
    it->second.Row.ChangedBytes = ChangedBytes(it->second.Row.Last, frame);
  }
  TIdEntry& entry = it->second;
  entry.Row.Last = frame;
  entry.Row.CycleMs = frame.DeltaMs;
  ++entry.Row.Count;
  (frame.Transmitted() ? entry.SeenTransmitted : entry.SeenReceived) = true;
  return &entry;
}

void TTraceStore::Evict() noexcept {
  if (FShown.Size() > 0 && FShown.Front() == FOldestSerial) {
    FShown.PopFront();
    ++FShownBase;
  }
  FRing.PopFront();
  ++FOldestSerial;
  ++FDropped;
}

bool TTraceStore::Qualifies(const TIdEntry& entry) const noexcept {
  return entry.KeyAccepted && DirectionShows(FFilter.Direction, entry.SeenReceived, entry.SeenTransmitted);
}

void TTraceStore::List(TIdKey key, TIdEntry& entry) {
  FShownIds.insert(std::lower_bound(FShownIds.begin(), FShownIds.end(), key), key);
  entry.Listed = true;
  ++FIdGeneration;
}

void TTraceStore::Clear() {
  FShownBase = ShownEnd();
  FRing.Reset(true);
  FShown.Reset(true);
  FTotal = FDropped = FOldestSerial = 0;
  FFirstTimeStamp.reset();
  FRows.clear();
  FShownIds.clear();
  FChanged.clear();
  ++FShownGeneration;
  ++FIdGeneration;
}

void TTraceStore::SetCapacity(std::size_t capacity) {
  capacity = std::clamp(capacity, kMinCapacity, kMaxCapacity);
  if (capacity == FCapacity) return;
  while (FRing.Size() > capacity) Evict();
  FCapacity = capacity;
  FRing.Fit(capacity);
  FShown.Fit(capacity);
  ++FShownGeneration;
}

std::size_t TTraceStore::Size() const noexcept { return FRing.Size(); }

std::optional<uint32_t> TTraceStore::FirstTimeStamp() const noexcept { return FFirstTimeStamp; }

const TTraceFrame* TTraceStore::FrameBySerial(uint64_t serial) const noexcept {
  if (serial < FOldestSerial || serial >= FTotal) return nullptr;
  return &FRing[static_cast<std::size_t>(serial - FOldestSerial)];
}

void TTraceStore::SetFilter(TTraceFilter filter) {
  FFilter = std::move(filter);
  RebuildShown();
}

void TTraceStore::RebuildShown() {
  // New positions follow every one handed out before, so that a view still holding an old
  // position finds nothing there rather than another frame.
  FShownBase = ShownEnd();
  FShown.Reset(false);
  for (std::size_t i = 0; i < FRing.Size(); ++i)
    if (FFilter.Accepts(FRing[i])) FShown.PushBack(FOldestSerial + i, FCapacity);
  ++FShownGeneration;

  FShownIds.clear();
  for (auto& [key, entry] : FRows) {
    entry.KeyAccepted = FFilter.AcceptsKey(key);
    entry.Listed = Qualifies(entry);
    if (entry.Listed) FShownIds.push_back(key);
  }
  std::sort(FShownIds.begin(), FShownIds.end());
  ++FIdGeneration;

  std::erase_if(FChanged, [this](TIdKey key) {
    TIdEntry& entry = FRows.find(key)->second;
    entry.Changed = entry.Listed;
    return !entry.Listed;
  });
}

const TTraceFrame* TTraceStore::ShownFrame(uint64_t position) const noexcept {
  const std::optional<uint64_t> serial = ShownSerial(position);
  return serial ? FrameBySerial(*serial) : nullptr;
}

std::optional<uint64_t> TTraceStore::ShownSerial(uint64_t position) const noexcept {
  if (position < FShownBase || position >= ShownEnd()) return std::nullopt;
  return FShown[static_cast<std::size_t>(position - FShownBase)];
}

const TIdRow* TTraceStore::Row(TIdKey key) const noexcept {
  const auto it = FRows.find(key);
  return it == FRows.end() ? nullptr : &it->second.Row;
}

std::vector<TIdKey> TTraceStore::TakeChangedIds() {
  // A copy, so that the list keeps its storage for the next frames.
  std::vector<TIdKey> changed(FChanged);
  FChanged.clear();
  for (const TIdKey key : changed) FRows.find(key)->second.Changed = false;
  return changed;
}

}  // namespace Trace
