// The configuration tree in memory: keys, values, paths and the current key.
#include <string_view>
#include <utility>

#include "host/tree/Cv_tree.h"
#include "host/tree/registry_key.h"

namespace Cv_tree {

ERegistryTree::~ERegistryTree() = default;
ECVTree::~ECVTree() = default;
ECVTreeVersion::~ECVTreeVersion() = default;

// ---- TRegistryKey ------------------------------------------------------------------------

TRegistryKey::~TRegistryKey() { Clear(); }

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
    std::unique_ptr<TRegistryKey> key = std::move(pending.back());
    pending.pop_back();
    if (key == nullptr) continue;  // moved away by MergeFrom
    try {
      for (auto& entry : key->Keys.Items()) pending.push_back(std::move(entry.second));
    } catch (...) {
    }
    key->Keys.Clear();
  }
}

TRegistryKey& TRegistryKey::AddKey(const std::string& name) {
  if (TRegistryKey* existing = FindKey(name)) return *existing;
  auto child = std::make_unique<TRegistryKey>();
  return **Keys.Insert(name, std::move(child)).first;
}

void TRegistryKey::SetValue(const std::string& name, TTreeValue&& value) {
  if (TTreeValue* existing = Values.Find(name)) {
    *existing = std::move(value);
    return;
  }
  Values.Insert(name, std::move(value));
}

std::unique_ptr<TRegistryKey> TRegistryKey::Clone() const {
  auto copy = std::make_unique<TRegistryKey>();
  std::vector<std::pair<const TRegistryKey*, TRegistryKey*>> work{{this, copy.get()}};
  while (!work.empty()) {
    const auto [source, target] = work.back();
    work.pop_back();
    for (const auto& [name, value] : source->Values.Items()) target->Values.Insert(name, TTreeValue(value));
    for (const auto& [name, child] : source->Keys.Items()) work.emplace_back(child.get(), &target->AddKey(name));
  }
  return copy;
}

void TRegistryKey::MergeFrom(std::unique_ptr<TRegistryKey> source) {
  std::vector<std::pair<std::unique_ptr<TRegistryKey>, TRegistryKey*>> work;
  work.emplace_back(std::move(source), this);
  while (!work.empty()) {
    auto [from, target] = std::move(work.back());
    work.pop_back();
    for (auto& [name, value] : from->Values.Items()) target->SetValue(name, std::move(value));
    for (auto& [name, child] : from->Keys.Items()) {
      if (TRegistryKey* existing = target->FindKey(name))
        work.emplace_back(std::move(child), existing);
      else
        target->Keys.Insert(name, std::move(child));  // a new subkey moves over whole
    }
  }
}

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

// Appends the non-empty "/"-separated names of `text` to `names`.
void AppendNames(std::string_view text, TNames& names) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) names.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Splits a value path into the key's names and the value's name (the text after the last
// "/", possibly empty).
std::pair<TNames, std::string> ValueNames(const std::string& path, const TNames& current) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {current, path};
  TNames names;
  if (path.front() != '/') names = current;
  AppendNames(std::string_view(path).substr(0, slash), names);
  return {std::move(names), path.substr(slash + 1)};
}

}  // namespace

TNames KeyNames(const std::string& path, const TNames& current) {
  TNames names;
  if (path.empty() || path.front() != '/') names = current;
  AppendNames(path, names);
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

TRegistryKey& Create(TRegistryKey& root, const TNames& names) {
  TRegistryKey* key = &root;
  for (const auto& name : names) key = &key->AddKey(name);
  return *key;
}

}  // namespace

// ---- TRegistryTree -----------------------------------------------------------------------

TRegistryTree::TRegistryTree() : FRoot(std::make_unique<TRegistryKey>()) {}
TRegistryTree::~TRegistryTree() = default;

TRegistryTree::TRegistryTree(const TRegistryTree& other) : FRoot(other.FRoot->Clone()), FCurrent(other.FCurrent) {}

TRegistryTree& TRegistryTree::operator=(const TRegistryTree& other) {
  if (this != &other) {
    auto root = other.FRoot->Clone();
    TNames current = other.FCurrent;
    FRoot = std::move(root);
    FCurrent = std::move(current);
  }
  return *this;
}

// A moved-from tree keeps a root of its own, so it stays usable (and empty).
TRegistryTree::TRegistryTree(TRegistryTree&& other) noexcept : TRegistryTree() {
  std::swap(FRoot, other.FRoot);
  std::swap(FCurrent, other.FCurrent);
}

TRegistryTree& TRegistryTree::operator=(TRegistryTree&& other) noexcept {
  std::swap(FRoot, other.FRoot);
  std::swap(FCurrent, other.FCurrent);
  return *this;
}

void TRegistryTree::CreateKey(const std::string& path) { Create(*FRoot, KeyNames(path, FCurrent)); }

bool TRegistryTree::OpenKey(const std::string& path, bool create) {
  TNames names = KeyNames(path, FCurrent);
  if (create)
    Create(*FRoot, names);
  else if (Find(*FRoot, names) == nullptr)
    return false;
  FCurrent = std::move(names);
  return true;
}

void TRegistryTree::CloseKey() noexcept { FCurrent.clear(); }

void TRegistryTree::DeleteKey(const std::string& path) {
  TNames names = KeyNames(path, FCurrent);
  if (names.empty()) {
    FRoot->Clear();
    return;
  }
  const std::string last = std::move(names.back());
  names.pop_back();
  if (TRegistryKey* parent = Find(*FRoot, names)) parent->Keys.Erase(last);
}

bool TRegistryTree::KeyExists(const std::string& path) const {
  return Find(*FRoot, KeyNames(path, FCurrent)) != nullptr;
}

std::string TRegistryTree::GetCurrentPath() const {
  if (FCurrent.empty()) return "/";
  std::string path;
  for (const auto& name : FCurrent) path += "/" + name;
  return path;
}

std::vector<std::string> TRegistryTree::GetKeyNames(const std::string& path) const {
  std::vector<std::string> names;
  if (const TRegistryKey* key = Find(*FRoot, KeyNames(path, FCurrent)))
    for (const auto& entry : key->Keys.Items()) names.push_back(entry.first);
  return names;
}

bool TRegistryTree::HasSubKeys(const std::string& path) const {
  const TRegistryKey* key = Find(*FRoot, KeyNames(path, FCurrent));
  return key != nullptr && !key->Keys.Empty();
}

bool TRegistryTree::CopyKey(const std::string& source, const std::string& dest) {
  const TRegistryKey* from = Find(*FRoot, KeyNames(source, FCurrent));
  if (from == nullptr) return false;
  // A snapshot first: the destination may lie inside the source.
  auto copy = from->Clone();
  Create(*FRoot, KeyNames(dest, FCurrent)).MergeFrom(std::move(copy));
  return true;
}

int32_t TRegistryTree::ReadIntegerDef(const std::string& path, int32_t def) const noexcept {
  try {
    const auto [keyNames, name] = ValueNames(path, FCurrent);
    const TRegistryKey* key = Find(*FRoot, keyNames);
    if (key == nullptr) return def;
    const TTreeValue* value = key->Values.Find(name);
    if (value == nullptr) return def;
    const int32_t* number = std::get_if<int32_t>(value);
    return number != nullptr ? *number : def;
  } catch (...) {
    return def;
  }
}

std::string TRegistryTree::ReadStringDef(const std::string& path, const std::string& def) const {
  const auto [keyNames, name] = ValueNames(path, FCurrent);
  const TRegistryKey* key = Find(*FRoot, keyNames);
  if (key == nullptr) return def;
  const TTreeValue* value = key->Values.Find(name);
  if (value == nullptr) return def;
  const std::string* text = std::get_if<std::string>(value);
  return text != nullptr ? *text : def;
}

void TRegistryTree::WriteInteger(const std::string& path, int32_t value) {
  const auto [keyNames, name] = ValueNames(path, FCurrent);
  Create(*FRoot, keyNames).SetValue(name, TTreeValue(value));
}

void TRegistryTree::WriteString(const std::string& path, const std::string& value) {
  const auto [keyNames, name] = ValueNames(path, FCurrent);
  Create(*FRoot, keyNames).SetValue(name, TTreeValue(value));
}

bool TRegistryTree::ValueExists(const std::string& path) const { return GetValueType(path) != vtNone; }

TValueType TRegistryTree::GetValueType(const std::string& path) const {
  const auto [keyNames, name] = ValueNames(path, FCurrent);
  const TRegistryKey* key = Find(*FRoot, keyNames);
  const TTreeValue* value = key == nullptr ? nullptr : key->Values.Find(name);
  if (value == nullptr) return vtNone;
  return std::holds_alternative<int32_t>(*value) ? vtInteger : vtString;
}

bool TRegistryTree::DeleteValue(const std::string& path) {
  const auto [keyNames, name] = ValueNames(path, FCurrent);
  TRegistryKey* key = Find(*FRoot, keyNames);
  return key != nullptr && key->Values.Erase(name);
}

std::vector<std::string> TRegistryTree::GetValueNames(const std::string& keyPath) const {
  std::vector<std::string> names;
  if (const TRegistryKey* key = Find(*FRoot, KeyNames(keyPath, FCurrent)))
    for (const auto& entry : key->Values.Items()) names.push_back(entry.first);
  return names;
}

std::vector<TValueInfo> TRegistryTree::GetValueInfos(const std::string& keyPath) const {
  std::vector<TValueInfo> infos;
  if (const TRegistryKey* key = Find(*FRoot, KeyNames(keyPath, FCurrent)))
    for (const auto& [name, value] : key->Values.Items())
      infos.push_back({name, std::holds_alternative<int32_t>(value) ? vtInteger : vtString});
  return infos;
}

}  // namespace Cv_tree
