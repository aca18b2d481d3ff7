// The configuration tree in memory: keys, values, paths and the current key.
#include <string_view>
#include <utility>

#include "host/tree/Cv_tree.h"
#include "host/tree/registry_key.h"

namespace Cv_tree {

ERegistryTree::~ERegistryTree() = default;
ECVTree::~ECVTree() = default;
// The destructors of the three exception classes are defined here, out of line, and do nothing
// beyond the default.
ECVTreeVersion::~ECVTreeVersion() = default;

// ---- TRegistryKey ------------------------------------------------------------------------

TRegistryKey::~TRegistryKey() { Clear(); }

// Empties the key without recursion. For a chain a/b/c below the key, the work list first holds a.
// Popping a queues b, and a dies at the end of that pass with no subkeys left. Then b queues c in
// the same way, so at most one key's destructor is running at any time.
void TRegistryKey::Clear() noexcept {
  // Children are detached onto a work list before they die, so each destructor that runs
  // finds its own key already empty and the stack never grows with the depth of the tree.
  std::vector<std::unique_ptr<TRegistryKey>> pending;
  try {
    for (auto& entry : Keys.Items()) pending.push_back(std::move(entry.second));
  } catch (...) {
    // Out of memory for the work list: the keys not moved yet die recursively below.
  }
  Keys.Clear();
  Values.Clear();
  while (!pending.empty()) {
    // The key is taken off the list before its own subkeys are detached, so it dies when this pass
    // ends. Its destructor then runs Clear on a key that is already empty, and its values die with
    // it.
    std::unique_ptr<TRegistryKey> key = std::move(pending.back());
    pending.pop_back();
    if (key == nullptr) continue;  // moved away by MergeFrom
    try {
      for (auto& entry : key->Keys.Items()) pending.push_back(std::move(entry.second));
    } catch (...) {
    }
    // This drops the entries that were just moved out, so the dying key's destructor finds nothing
    // left to walk.
    key->Keys.Clear();
  }
}

// Subkey names stay unique: an existing subkey is returned untouched, contents and all. A new
// subkey is appended, which gives the creation order that enumeration reports.
TRegistryKey& TRegistryKey::AddKey(std::string_view name) {
  if (TRegistryKey* existing = FindKey(name)) return *existing;
  return *Keys.Append(name, std::make_unique<TRegistryKey>());
}

// Replacing in place keeps the value at its position in the enumeration even when its type
// changes, for example from an integer to a string.
void TRegistryKey::SetValue(std::string_view name, TTreeValue&& value) {
  if (TTreeValue* existing = Values.Find(name)) {
    *existing = std::move(value);
    return;
  }
  Values.Append(name, std::move(value));
}

// Makes a deep copy without recursion, using an explicit list of (source, target) pairs. The list
// is worked in last-in order, but each target's values and subkeys are appended in the source's
// order, so the copy enumerates the same as the original.
std::unique_ptr<TRegistryKey> TRegistryKey::Clone() const {
  auto copy = std::make_unique<TRegistryKey>();
  std::vector<std::pair<const TRegistryKey*, TRegistryKey*>> work{{this, copy.get()}};
  while (!work.empty()) {
    const auto [source, target] = work.back();
    work.pop_back();
    // The target is new and empty: nothing to look for before adding.
    target->Values.Reserve(source->Values.Size());
    for (const auto& [name, value] : source->Values.Items()) target->Values.Append(name, TTreeValue(value));
    target->Keys.Reserve(source->Keys.Size());
    for (const auto& [name, child] : source->Keys.Items())
      work.emplace_back(child.get(), target->Keys.Append(name, std::make_unique<TRegistryKey>()).get());
  }
  return copy;
}

// Takes ownership of `source`. Its values overwrite values of the same name through SetValue,
// which keeps their existing place. A subkey the target lacks is moved over whole, while a subkey
// present on both sides is queued to be merged further down.
void TRegistryKey::MergeFrom(std::unique_ptr<TRegistryKey> source) {
  std::vector<std::pair<std::unique_ptr<TRegistryKey>, TRegistryKey*>> work;
  work.emplace_back(std::move(source), this);
  while (!work.empty()) {
    // `from` owns the node being merged until this pass ends. Its moved-out subkey slots are then
    // null, and Clear skips them.
    auto [from, target] = std::move(work.back());
    work.pop_back();
    for (auto& [name, value] : from->Values.Items()) target->SetValue(name, std::move(value));
    for (auto& [name, child] : from->Keys.Items()) {
      if (TRegistryKey* existing = target->FindKey(name))
        work.emplace_back(std::move(child), existing);
      else
        target->Keys.Append(name, std::move(child));  // a new subkey moves over whole
    }
  }
}

// Counts the levels of keys below this one: 0 when the key has no subkeys, and 2 when it has a
// subkey a that itself has a subkey b.
size_t TRegistryKey::Depth() const {
  size_t deepest = 0;
  std::vector<std::pair<const TRegistryKey*, size_t>> work{{this, 0}};
  while (!work.empty()) {
    const auto [key, depth] = work.back();
    work.pop_back();
    if (depth > deepest) deepest = depth;
    for (const auto& entry : key->Keys.Items()) work.emplace_back(entry.second.get(), depth + 1);
  }
  return deepest;
}

// ---- Paths -------------------------------------------------------------------------------

namespace {

using TNames = std::vector<std::string>;

// A value path split into its key's path (without the trailing "/") and the value's name (the
// text after the last "/", possibly empty). `Relative` paths start at the current key.
struct TValuePath {
  bool Relative;
  // Key and Name are views into the caller's path string, so a split is only valid while that
  // string lives.
  std::string_view Key;
  std::string_view Name;
};

// Traced cases: "Left" is relative with an empty key and name "Left". "Desktop/" is relative with
// key "Desktop" and an empty name. "/X" is absolute with an empty key, meaning the root. front()
// is safe here because a slash was found, so the path is not empty.
TValuePath SplitValuePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {true, {}, path};
  return {path.front() != '/', path.substr(0, slash), path.substr(slash + 1)};
}

// An empty path counts as relative and so names the current key.
bool IsRelativeKeyPath(std::string_view path) { return path.empty() || path.front() != '/'; }

// Calls `step` with each non-empty "/"-separated name of `text` until it answers false.
template <class TStep>
bool ForEachName(std::string_view text, TStep&& step) {
  size_t start = 0;
  // Using <= lets the last name, the one after the final "/", be reached. For "/a//b/" the pieces
  // are "", "a", "", "b" and "", and only "a" and "b" are passed to step. The value end + 1 can
  // exceed the size, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start && !step(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Turns a key path into absolute names: a relative path is appended to a copy of the current key's
// names. Names such as "." or ".." get no special meaning and are taken as they stand.
TNames KeyNames(const std::string& path, const TNames& current) {
  TNames names;
  if (IsRelativeKeyPath(path)) names = current;
  ForEachName(path, [&names](std::string_view name) {
    names.emplace_back(name);
    return true;
  });
  return names;
}

namespace {

TRegistryKey* Find(TRegistryKey& root, const TNames& names) {
  TRegistryKey* key = &root;
  for (const auto& name : names) {
    key = key->FindKey(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// The key at `path` (below the current key when `relative`), or null; walks the names in
// place, since reading a value must not cost a copy of its path.
TRegistryKey* FindAt(TRegistryKey& root, const TNames& current, bool relative, std::string_view path) {
  // When the path is relative and the current key has been deleted, this returns null. That is why
  // relative reads then give their defaults.
  TRegistryKey* key = relative ? Find(root, current) : &root;
  if (key == nullptr) return nullptr;
  ForEachName(path, [&key](std::string_view name) {
    key = key->FindKey(name);
    return key != nullptr;
  });
  return key;
}

// The key at `path` as FindAt, created with its missing parents.
TRegistryKey& CreateAt(TRegistryKey& root, const TNames& current, bool relative, std::string_view path) {
  // For a relative path, the current key's own path is created first. This is how a relative write
  // recreates a current key that was deleted.
  TRegistryKey* key = &root;
  if (relative)
    for (const auto& name : current) key = &key->AddKey(name);
  ForEachName(path, [&key](std::string_view name) {
    key = &key->AddKey(name);
    return true;
  });
  return *key;
}

const TTreeValue* FindValue(TRegistryKey& root, const TNames& current, std::string_view path) {
  const TValuePath split = SplitValuePath(path);
  const TRegistryKey* key = FindAt(root, current, split.Relative, split.Key);
  return key == nullptr ? nullptr : key->Values.Find(split.Name);
}

TRegistryKey& Create(TRegistryKey& root, const TNames& names) {
  TRegistryKey* key = &root;
  for (const auto& name : names) key = &key->AddKey(name);
  return *key;
}

}  // namespace

// ---- TRegistryTree -----------------------------------------------------------------------

TRegistryTree::TRegistryTree() : FRoot(std::make_unique<TRegistryKey>()) {}
TRegistryTree::~TRegistryTree() = default;

// The current key is copied as a list of names, so it refers to the same place in the copy.
TRegistryTree::TRegistryTree(const TRegistryTree& other) : FRoot(other.FRoot->Clone()), FCurrent(other.FCurrent) {}

TRegistryTree& TRegistryTree::operator=(const TRegistryTree& other) {
  if (this != &other) {
    // Both copies are made before any member changes, so if the clone throws, this tree is left as
    // it was.
    auto root = other.FRoot->Clone();
    TNames current = other.FCurrent;
    FRoot = std::move(root);
    FCurrent = std::move(current);
  }
  return *this;
}

// A moved-from tree keeps a root of its own, so it stays usable (and empty).
TRegistryTree::TRegistryTree(TRegistryTree&& other) noexcept : TRegistryTree() {
  // After the swap, `other` holds the fresh empty root built by the delegated constructor and an
  // empty current path, which is the root.
  std::swap(FRoot, other.FRoot);
  std::swap(FCurrent, other.FCurrent);
}

TRegistryTree& TRegistryTree::operator=(TRegistryTree&& other) noexcept {
  // A swap, not a release: `other` takes over this tree's former keys and remains a usable tree.
  std::swap(FRoot, other.FRoot);
  std::swap(FCurrent, other.FCurrent);
  return *this;
}

void TRegistryTree::CreateKey(const std::string& path) { CreateAt(*FRoot, FCurrent, IsRelativeKeyPath(path), path); }

bool TRegistryTree::OpenKey(const std::string& path, bool create) {
  TNames names = KeyNames(path, FCurrent);
  // With `create`, missing keys are made. The current key is assigned only once the key is known
  // to exist.
  if (create)
    Create(*FRoot, names);
  else if (Find(*FRoot, names) == nullptr)
    return false;
  FCurrent = std::move(names);
  return true;
}

void TRegistryTree::CloseKey() noexcept { FCurrent.clear(); }

// "/" or "//" resolves to no names. In that case the root is emptied in place, not removed, so
// FRoot always has a node. FCurrent is left as it was.
void TRegistryTree::DeleteKey(const std::string& path) {
  TNames names = KeyNames(path, FCurrent);
  if (names.empty()) {
    FRoot->Clear();
    return;
  }
  // The last name is moved out before pop_back, then erased from its parent. A missing parent or
  // name changes nothing.
  const std::string last = std::move(names.back());
  names.pop_back();
  if (TRegistryKey* parent = Find(*FRoot, names)) parent->Keys.Erase(last);
}

bool TRegistryTree::KeyExists(const std::string& path) const {
  return FindAt(*FRoot, FCurrent, IsRelativeKeyPath(path), path) != nullptr;
}

// The names ["Root", "Config"] give "/Root/Config".
std::string TRegistryTree::GetCurrentPath() const {
  if (FCurrent.empty()) return "/";
  std::string path;
  for (const auto& name : FCurrent) path += "/" + name;
  return path;
}

std::vector<std::string> TRegistryTree::GetKeyNames(const std::string& path) const {
  std::vector<std::string> names;
  if (const TRegistryKey* key = FindAt(*FRoot, FCurrent, IsRelativeKeyPath(path), path))
    for (const auto& entry : key->Keys.Items()) names.push_back(entry.first);
  return names;
}

bool TRegistryTree::HasSubKeys(const std::string& path) const {
  const TRegistryKey* key = FindAt(*FRoot, FCurrent, IsRelativeKeyPath(path), path);
  return key != nullptr && !key->Keys.Empty();
}

bool TRegistryTree::CopyKey(const std::string& source, const std::string& dest) {
  const TRegistryKey* from = FindAt(*FRoot, FCurrent, IsRelativeKeyPath(source), source);
  if (from == nullptr) return false;
  // A snapshot first: the destination may lie inside the source.
  auto copy = from->Clone();
  // For example, CopyKey("/a", "/a/b") first snapshots a and then creates a/b. The merge places
  // a's former contents inside a/b, so the copy does not include itself.
  CreateAt(*FRoot, FCurrent, IsRelativeKeyPath(dest), dest).MergeFrom(std::move(copy));
  return true;
}

// The lookup works on views of the path and walks the stored names in place. A value that holds a
// string gives `def`.
int32_t TRegistryTree::ReadIntegerDef(const std::string& path, int32_t def) const noexcept {
  const TTreeValue* value = FindValue(*FRoot, FCurrent, path);
  const int32_t* number = value == nullptr ? nullptr : std::get_if<int32_t>(value);
  return number != nullptr ? *number : def;
}

std::string TRegistryTree::ReadStringDef(const std::string& path, const std::string& def) const {
  const TTreeValue* value = FindValue(*FRoot, FCurrent, path);
  const std::string* text = value == nullptr ? nullptr : std::get_if<std::string>(value);
  return text != nullptr ? *text : def;
}

void TRegistryTree::WriteInteger(const std::string& path, int32_t value) {
  const TValuePath split = SplitValuePath(path);
  // "Desktop/" writes the unnamed value of key Desktop. The keys on the way are created even when
  // the value already exists.
  CreateAt(*FRoot, FCurrent, split.Relative, split.Key).SetValue(split.Name, TTreeValue(value));
}

void TRegistryTree::WriteString(const std::string& path, const std::string& value) {
  const TValuePath split = SplitValuePath(path);
  CreateAt(*FRoot, FCurrent, split.Relative, split.Key).SetValue(split.Name, TTreeValue(value));
}

bool TRegistryTree::ValueExists(const std::string& path) const { return GetValueType(path) != vtNone; }

TValueType TRegistryTree::GetValueType(const std::string& path) const {
  const TTreeValue* value = FindValue(*FRoot, FCurrent, path);
  if (value == nullptr) return vtNone;
  // Any value that is not an int32_t is reported as vtString.
  return std::holds_alternative<int32_t>(*value) ? vtInteger : vtString;
}

bool TRegistryTree::DeleteValue(const std::string& path) {
  const TValuePath split = SplitValuePath(path);
  // A missing key is looked up, never created, so deleting a value leaves the keys as they are.
  TRegistryKey* key = FindAt(*FRoot, FCurrent, split.Relative, split.Key);
  return key != nullptr && key->Values.Erase(split.Name);
}

std::vector<std::string> TRegistryTree::GetValueNames(const std::string& keyPath) const {
  std::vector<std::string> names;
  if (const TRegistryKey* key = FindAt(*FRoot, FCurrent, IsRelativeKeyPath(keyPath), keyPath))
    for (const auto& entry : key->Values.Items()) names.push_back(entry.first);
  return names;
}

std::vector<TValueInfo> TRegistryTree::GetValueInfos(const std::string& keyPath) const {
  std::vector<TValueInfo> infos;
  if (const TRegistryKey* key = FindAt(*FRoot, FCurrent, IsRelativeKeyPath(keyPath), keyPath))
    for (const auto& [name, value] : key->Values.Items())
      infos.push_back({name, std::holds_alternative<int32_t>(value) ? vtInteger : vtString});
  return infos;
}

void TRegistryTree::ForEachSubkey(
    const std::string& keyPath, const std::function<void(const std::string& name, const TKeyValues& values)>& visit) const {
  if (const TRegistryKey* key = FindAt(*FRoot, FCurrent, IsRelativeKeyPath(keyPath), keyPath))
    for (const auto& [name, child] : key->Keys.Items()) visit(name, TKeyValues(*child));
}

int32_t TKeyValues::ReadIntegerDef(std::string_view name, int32_t def) const noexcept {
  // `name` is looked up as given, with no path splitting and without the current key.
  const TTreeValue* value = FKey->Values.Find(name);
  const int32_t* number = value == nullptr ? nullptr : std::get_if<int32_t>(value);
  return number != nullptr ? *number : def;
}

}  // namespace Cv_tree
