/*
 * Turns a traffic SPEC into entries and runs them as a bus node with one transmit slot per entry.
 * Tick fills each due slot with a fresh frame, replacing any frame still pending. PendingFrame
 * offers the pending frame with the lowest arbitration key and remembers its slot in FOffered.
 * TransmitResult clears only that slot, and only when the frame was acknowledged.
 */
#include "sim/board/traffic.h"

#include <charconv>

#include "sim/board/can_frame.h"

namespace BoardSim {

namespace {

// Splits `text` at `separator`; an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  for (;;) {
    const size_t next = text.find(separator, pos);
    // Passing npos as the length takes the rest of the text. So "a,,b" splits into "a", "" and
    // "b", and a trailing separator gives a final empty part.
    parts.push_back(text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
    if (next == std::string_view::npos) return parts;
    pos = next + 1;
  }
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base) {
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, value, base);
  // Checking ptr == last rejects trailing text such as "10ms", and a value too large for T fails
  // through ec.
  return !text.empty() && ec == std::errc() && ptr == last;
}

}  // namespace

std::optional<std::vector<TTrafficEntry>> ParseTrafficSpec(std::string_view spec, std::string& error) {
  std::vector<TTrafficEntry> entries;
  // An empty SPEC gives no entries, but "100:8:10," is rejected: its trailing empty item fails the
  // three-field check.
  if (spec.empty()) return entries;
  for (std::string_view item : Split(spec, ',')) {
    const std::string quoted = "traffic entry \"" + std::string(item) + "\": ";
    const std::vector<std::string_view> fields = Split(item, ':');
    if (fields.size() != 3) {
      error = quoted + "expected ID:DLC:PERIOD, for example 100:8:10";
      return std::nullopt;
    }
    TTrafficEntry entry;
    std::string_view id = fields[0];
    // The suffix is stripped before parsing, so "x" alone leaves an empty identifier that
    // ParseNumber rejects.
    if (!id.empty() && (id.back() == 'x' || id.back() == 'X')) {
      entry.Extended = true;
      id.remove_suffix(1);
    }
    const uint32_t maxId = entry.Extended ? kMaxExtendedId : kMaxStandardId;
    if (!ParseNumber(id, entry.Id, 16)) {
      error = quoted + "the identifier is not a hexadecimal number";
      return std::nullopt;
    }
    if (entry.Id > maxId) {
      error = quoted + (entry.Extended ? "an extended identifier is at most 1FFFFFFF"
                                       : "a standard identifier is at most 7FF (add x for an extended one)");
      return std::nullopt;
    }
    unsigned dlc = 0;
    if (!ParseNumber(fields[1], dlc, 10) || dlc > 8) {
      error = quoted + "the length must be a number from 0 to 8";
      return std::nullopt;
    }
    entry.Dlc = static_cast<uint8_t>(dlc);
    // Parsed as int64_t, so a negative or very large period is caught by the range check instead
    // of wrapping.
    int64_t period = 0;
    if (!ParseNumber(fields[2], period, 10) || period < 1 || period > kMaxTrafficPeriodMs) {
      error = quoted + "the period must be a number of milliseconds from 1 to 3600000";
      return std::nullopt;
    }
    entry.Period = std::chrono::milliseconds(period);
    entries.push_back(entry);
  }
  return entries;
}

TTrafficNode::TTrafficNode(std::vector<TTrafficEntry> entries, std::function<uint32_t()> bitRate)
    : FBitRate(std::move(bitRate)) {
  for (const TTrafficEntry& entry : entries) FSlots.push_back({entry, {}, 0, false, {}});
}

// Without a bit-rate function the rate is 0, so the node reports itself Off.
uint32_t TTrafficNode::BitRate() const { return FBitRate ? FBitRate() : 0; }

ENodeMode TTrafficNode::BusMode() const { return BitRate() == 0 ? ENodeMode::Off : ENodeMode::Active; }

void TTrafficNode::Receive(const TCanFrame& frame) {
  ++FReceived;
  FLastReceived = frame;
}

TCanFrame TTrafficNode::MakeFrame(const TSlot& slot) const {
  TCanFrame frame;
  frame.Id = slot.Entry.Id;
  frame.Extended = slot.Entry.Extended;
  frame.Dlc = slot.Entry.Dlc;
  for (unsigned n = 0; n < slot.Entry.Dlc; ++n) frame.Data[n] = static_cast<uint8_t>(slot.Count + n);
  return frame;
}

void TTrafficNode::Tick(TClock::time_point now) {
  // Every entry's first frame falls due at the first tick.
  if (!FStarted)
    for (TSlot& slot : FSlots) slot.NextDue = now;
  FStarted = true;
  for (size_t i = 0; i < FSlots.size(); ++i) {
    TSlot& slot = FSlots[i];
    if (slot.NextDue > now) continue;
    // Several periods may have passed since the last tick; only the newest frame is kept.
    const int64_t due = (now - slot.NextDue) / slot.Entry.Period + 1;
    slot.NextDue += due * slot.Entry.Period;
    const uint64_t lost = static_cast<uint64_t>(due - 1) + (slot.Pending ? 1 : 0);
    FSkipped += lost;
    slot.Count += static_cast<uint64_t>(due - 1);
    // A result reported for the replaced frame must not clear the new one, so the offer is
    // withdrawn.
    if (FOffered == i) FOffered.reset();  // the offered frame is replaced
    slot.Frame = MakeFrame(slot);
    ++slot.Count;
    slot.Pending = true;
  }
}

std::optional<TCanFrame> TTrafficNode::PendingFrame() {
  // Among its own frames a node offers the one that would win arbitration.
  FOffered.reset();
  for (size_t i = 0; i < FSlots.size(); ++i)
    if (FSlots[i].Pending &&
        (!FOffered || ArbitrationKey(FSlots[i].Frame) < ArbitrationKey(FSlots[*FOffered].Frame)))
      FOffered = i;
  if (!FOffered) return std::nullopt;
  return FSlots[*FOffered].Frame;
}

void TTrafficNode::TransmitResult(ETxResult result) {
  // Any result other than Acknowledged leaves the frame pending, to be offered again; a result
  // arriving with nothing offered is ignored.
  if (!FOffered || result != ETxResult::Acknowledged) return;
  FSlots[*FOffered].Pending = false;
  FOffered.reset();
  ++FSent;
}

}  // namespace BoardSim
