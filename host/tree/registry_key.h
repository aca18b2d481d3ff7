// Internal node of the configuration tree (not installed, not exported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Cv_tree {

using TTreeValue = std::variant<int32_t, std::string>;

// Entries in insertion order. A map of a few entries, as most keys are, is searched in order;
// from kIndexFrom entries on a hash index by name keeps look-ups constant time however many
// entries a key (or a hostile file) holds. Erasing is linear; it is rare.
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
    const bool wasIndexed = Indexed();
    FItems.emplace_back(std::string(name), std::move(value));
    try {
      if (wasIndexed)
        FIndex.emplace(FItems.back().first, FItems.size() - 1);
      else if (Indexed())
        Reindex(0);
    } catch (...) {
      if (!wasIndexed) FIndex.clear();  // a partial index: the map goes back to searching in order
      FItems.pop_back();
      throw;
    }
    return FItems.back().second;
  }
  void Reserve(size_t count) { FItems.reserve(count); }
  bool Erase(std::string_view name) {
    const size_t index = IndexOf(name);
    if (index == kMissing) return false;
    const bool wasIndexed = Indexed();
    if (wasIndexed) FIndex.erase(FIndex.find(name));
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    if (!Indexed())
      FIndex.clear();
    else if (wasIndexed)
      Reindex(index);
    return true;
  }
  void Clear() noexcept {
    FItems.clear();
    FIndex.clear();
  }
  bool Empty() const noexcept { return FItems.empty(); }
  size_t Size() const noexcept { return FItems.size(); }
  std::vector<TEntry>& Items() noexcept { return FItems; }
  const std::vector<TEntry>& Items() const noexcept { return FItems; }

private:
  static constexpr size_t kMissing = static_cast<size_t>(-1);
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  bool Indexed() const noexcept { return FItems.size() >= kIndexFrom; }
  size_t IndexOf(std::string_view name) const {
    if (Indexed()) {
      const auto it = FIndex.find(name);
      return it == FIndex.end() ? kMissing : it->second;
    }
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].first == name) return i;
    return kMissing;
  }
  // Enters the entries from `from` on into the index, at their current positions.
  void Reindex(size_t from) {
    for (size_t i = from; i < FItems.size(); ++i) FIndex.insert_or_assign(FItems[i].first, i);
  }

  std::vector<TEntry> FItems;
  // Complete while Indexed(), empty otherwise.
  std::unordered_map<std::string, size_t, THash, std::equal_to<>> FIndex;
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
