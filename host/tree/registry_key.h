// Internal node of the configuration tree (not installed, not exported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Cv_tree {

using TTreeValue = std::variant<int32_t, std::string>;

// Entries in insertion order with a hash index by name, so that look-ups stay constant
// time however many entries a key (or a hostile file) holds. Erasing is linear; it is rare.
template <class T>
class TOrderedMap {
public:
  using TEntry = std::pair<std::string, T>;

  T* Find(const std::string& name) {
    const auto it = FIndex.find(name);
    return it == FIndex.end() ? nullptr : &FItems[it->second].second;
  }
  const T* Find(const std::string& name) const {
    const auto it = FIndex.find(name);
    return it == FIndex.end() ? nullptr : &FItems[it->second].second;
  }
  // Returns the entry of that name, adding it (with `value`) at the end when missing; the
  // bool tells whether it was added.
  std::pair<T*, bool> Insert(const std::string& name, T&& value) {
    const auto [it, added] = FIndex.try_emplace(name, FItems.size());
    if (!added) return {&FItems[it->second].second, false};
    try {
      FItems.emplace_back(name, std::move(value));
    } catch (...) {
      FIndex.erase(it);
      throw;
    }
    return {&FItems.back().second, true};
  }
  bool Erase(const std::string& name) {
    const auto it = FIndex.find(name);
    if (it == FIndex.end()) return false;
    const size_t index = it->second;
    FIndex.erase(it);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    for (size_t i = index; i < FItems.size(); ++i) FIndex[FItems[i].first] = i;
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
  std::vector<TEntry> FItems;
  std::unordered_map<std::string, size_t> FIndex;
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

  TRegistryKey* FindKey(const std::string& name) const {
    const auto* child = Keys.Find(name);
    return child == nullptr ? nullptr : child->get();
  }
  // The subkey of that name, created when missing.
  TRegistryKey& AddKey(const std::string& name);
  void SetValue(const std::string& name, TTreeValue&& value);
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
