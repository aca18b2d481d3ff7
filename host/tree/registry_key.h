// Internal node of the configuration tree (not installed, not exported).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Cv_tree {

using TTreeValue = std::variant<int32_t, std::string>;

// Entries in insertion order. A map of a few entries, as most keys are, is searched in order;
// from kIndexFrom entries on an index keeps look-ups constant time however many entries a key
// (or a hostile file) holds. The index is an open-addressing table of positions, so it costs
// one allocation rather than one per entry. Erasing is linear; it is rare.
template <class T>
class TOrderedMap {
public:
  using TEntry = std::pair<std::string, T>;
  static constexpr size_t kIndexFrom = 12;

  T* Find(std::string_view name) {
    const size_t index = IndexOf(name);
    return index == kMissing ? nullptr : &FItems[index].second;
  }
  const T* Find(std::string_view name) const {
    const size_t index = IndexOf(name);
    return index == kMissing ? nullptr : &FItems[index].second;
  }
  // Adds an entry that is known to be missing, without looking for it first.
  T& Append(std::string_view name, T&& value) {
    // Room first, so that nothing can fail once the entry is in.
    if (FItems.size() + 1 >= kIndexFrom && (FItems.size() + 1) * 2 > FSlots.size())
      Rehash(std::max<size_t>(32, FSlots.size() * 2));
    // Most keys hold a handful of entries: start with room for four rather than grow 1, 2, 4.
    if (FItems.capacity() == 0) FItems.reserve(4);
    FItems.emplace_back(std::string(name), std::move(value));
    if (FItems.size() == kIndexFrom)
      for (size_t i = 0; i + 1 < FItems.size(); ++i) Enter(i);
    if (FItems.size() >= kIndexFrom) Enter(FItems.size() - 1);
    return FItems.back().second;
  }
  void Reserve(size_t count) { FItems.reserve(count); }
  bool Erase(std::string_view name) {
    const size_t index = IndexOf(name);
    if (index == kMissing) return false;
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    // Positions after the entry have moved: index them anew (or drop the index).
    std::fill(FSlots.begin(), FSlots.end(), 0u);
    if (FItems.size() >= kIndexFrom)
      for (size_t i = 0; i < FItems.size(); ++i) Enter(i);
    return true;
  }
  void Clear() noexcept {
    FItems.clear();
    FSlots.clear();
  }
  bool Empty() const noexcept { return FItems.empty(); }
  size_t Size() const noexcept { return FItems.size(); }
  std::vector<TEntry>& Items() noexcept { return FItems; }
  const std::vector<TEntry>& Items() const noexcept { return FItems; }

private:
  static constexpr size_t kMissing = static_cast<size_t>(-1);

  static size_t Hash(std::string_view name) noexcept { return std::hash<std::string_view>{}(name); }
  size_t IndexOf(std::string_view name) const {
    if (FItems.size() < kIndexFrom) {
      for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].first == name) return i;
      return kMissing;
    }
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      const uint32_t entry = FSlots[slot];
      if (entry == 0) return kMissing;
      if (FItems[entry - 1].first == name) return entry - 1;
    }
  }
  // Puts position `index` into the first free slot of its probe sequence.
  void Enter(size_t index) noexcept {
    const size_t mask = FSlots.size() - 1;
    size_t slot = Hash(FItems[index].first) & mask;
    while (FSlots[slot] != 0) slot = (slot + 1) & mask;
    FSlots[slot] = static_cast<uint32_t>(index + 1);
  }
  // A table of `slots` (a power of two, at least twice the entries) holding every entry
  // while the map is indexed.
  void Rehash(size_t slots) {
    std::vector<uint32_t> fresh(slots, 0u);
    FSlots.swap(fresh);
    if (FItems.size() >= kIndexFrom)
      for (size_t i = 0; i < FItems.size(); ++i) Enter(i);
  }

  std::vector<TEntry> FItems;
  // Position + 1 of an entry, 0 for a free slot; filled only while the map has kIndexFrom
  // entries or more.
  std::vector<uint32_t> FSlots;
};

class TRegistryKey {
public:
  TRegistryKey() = default;
  // Destroys the subtree without recursion: keys may nest as deep as paths allow.
  ~TRegistryKey();
  TRegistryKey(const TRegistryKey&) = delete;
  TRegistryKey& operator=(const TRegistryKey&) = delete;

  TOrderedMap<std::unique_ptr<TRegistryKey>> Keys;
  TOrderedMap<TTreeValue> Values;

  TRegistryKey* FindKey(std::string_view name) const {
    const auto* child = Keys.Find(name);
    return child == nullptr ? nullptr : child->get();
  }
  // The subkey of that name, created when missing.
  TRegistryKey& AddKey(std::string_view name);
  void SetValue(std::string_view name, TTreeValue&& value);
  // Removes every subkey and value (without recursion).
  void Clear() noexcept;
  bool Empty() const noexcept { return Keys.Empty() && Values.Empty(); }

  // A deep copy, made without recursion.
  std::unique_ptr<TRegistryKey> Clone() const;
  // Moves the contents of `source` into this key: values replace those of the same name
  // (keeping their place), subkeys merge with those of the same name, new ones go last.
  void MergeFrom(std::unique_ptr<TRegistryKey> source);
  // How many levels of subkeys lie below this key (0 for a key without subkeys).
  size_t Depth() const;
};

// The names of the key at `path`: `current` followed by the path's non-empty names, or the
// path's names alone when it begins with "/".
std::vector<std::string> KeyNames(const std::string& path, const std::vector<std::string>& current);

}  // namespace Cv_tree
