/*
 * Keeps the windows of a project and their port wiring, and saves and restores both into a
 * registry tree. Each entry has an id; live windows are reached only through the IProjectWindows
 * given to the constructor, while a window that could not be created stays as a placeholder
 * holding a copy of its saved keys. Links that touch a placeholder are parked in FParkedLinks, so
 * that a later Save writes them back unchanged. Restore creates all windows first, then wires
 * them, then restores their state, then shows, sets up and starts them, each step over every
 * window before the next.
 */
#include "host/kernel/core/project_model.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <set>

#include "host/kernel/core/kernel_texts.h"
#include "host/kernel/core/message_port.h"
#include "host/kernel/core/message_queue.h"
#include "host/tree/Cv_tree.h"

namespace {

using Cv_tree::TRegistryTree;

// Save and Restore append these to the caller's path: the windows key holds one "Window<id>" key
// per window, the wiring key one "Link<n>" key per connection with the integers From, Out, To and
// In.
constexpr const char* kWindowsKey = "/Windows";
constexpr const char* kWiringKey = "/Wiring";
constexpr const char* kWindowPrefix = "Window";
constexpr const char* kLinkPrefix = "Link";
// Ids above this are not taken from a project, so that new ids never overflow.
constexpr int32_t kMaxWindowId = 1000000000;

// The id of a window key named exactly "Window<n>" (n in canonical decimal form), else -1.
int32_t ParseWindowId(const std::string& keyName) {
  // A name that is only the prefix is rejected at once, as is any name that does not begin with
  // it.
  const std::string prefix = kWindowPrefix;
  if (keyName.size() <= prefix.size() || keyName.compare(0, prefix.size(), prefix) != 0) return -1;
  const char* first = keyName.data() + prefix.size();
  const char* last = keyName.data() + keyName.size();
  int32_t id = -1;
  const auto [end, error] = std::from_chars(first, last, id);
  // from_chars also fails on overflow, so an over-long number yields -1; a trailing character such
  // as "Window12x" leaves end short of last.
  if (error != std::errc() || end != last || id <= 0 || id > kMaxWindowId) return -1;
  // Only the canonical form is accepted: "Window012" would parse as 12 but differs from "12", so
  // two keys can never claim the same id.
  if (std::to_string(id) != std::string(first, last)) return -1;
  return id;
}

std::string WindowKeyName(int32_t id) { return kWindowPrefix + std::to_string(id); }

// Copies key `fromKey` of `from` with everything below it into key `toKey` of `to`.
void CopySubtree(const TRegistryTree& from, const std::string& fromKey, TRegistryTree& to, const std::string& toKey) {
  // Created before the values so that a key without values or subkeys is still copied.
  to.CreateKey(toKey);
  for (const Cv_tree::TValueInfo& value : from.GetValueInfos(fromKey)) {
    const std::string source = fromKey + "/" + value.Name;
    const std::string target = toKey + "/" + value.Name;
    // Only integer and string values are copied; values of any other type are dropped.
    if (value.Type == Cv_tree::vtInteger)
      to.WriteInteger(target, from.ReadIntegerDef(source, 0));
    else if (value.Type == Cv_tree::vtString)
      to.WriteString(target, from.ReadStringDef(source, {}));
  }
  // Recurses depth first, rebuilding the same subkey names under the target key.
  for (const std::string& key : from.GetKeyNames(fromKey))
    CopySubtree(from, fromKey + "/" + key, to, toKey + "/" + key);
}

}  // namespace

// One window of the project: a live window, or a placeholder keeping the saved keys of a window
// that could not be created.
struct TProjectModel::TEntry {
  // Live entries get their id from FNextId; in this file KeyName, ClassName and Saved are filled
  // only for placeholders, whose Window is null.
  int32_t Id = 0;
  TPluginWindow* Window = nullptr;
  std::string KeyName;
  std::string ClassName;
  TRegistryTree Saved;
};

TProjectModel::TProjectModel(IProjectWindows& windows) : FWindows(windows) {}

TProjectModel::~TProjectModel() = default;

// ---- Look-ups -------------------------------------------------------------------------------

TProjectModel::TEntry* TProjectModel::FindEntry(const TPluginWindow* window) const {
  // A null window is never looked up, so placeholders, whose Window is null, cannot be found
  // through this overload.
  if (window == nullptr) return nullptr;
  for (const auto& entry : FEntries)
    if (entry->Window == window) return entry.get();
  return nullptr;
}

// Linear search; ids are unique within the model, so the first match is the only one.
TProjectModel::TEntry* TProjectModel::FindEntry(int32_t id) const {
  for (const auto& entry : FEntries)
    if (entry->Id == id) return entry.get();
  return nullptr;
}

std::vector<TProjectModel::TEntryInfo> TProjectModel::Entries() const {
  std::vector<TEntryInfo> entries;
  for (const auto& entry : FEntries) entries.push_back({entry->Id, entry->Window, entry->ClassName});
  return entries;
}

std::vector<TPluginWindow*> TProjectModel::Windows() const {
  std::vector<TPluginWindow*> windows;
  for (const auto& entry : FEntries)
    if (entry->Window != nullptr) windows.push_back(entry->Window);
  return windows;
}

std::vector<std::string> TProjectModel::MissingClasses() const {
  std::vector<std::string> classes;
  for (const auto& entry : FEntries)
    if (entry->Window == nullptr) classes.push_back(entry->ClassName);
  return classes;
}

// False for placeholders and for windows never added.
bool TProjectModel::Contains(const TPluginWindow* window) const { return FindEntry(window) != nullptr; }

int32_t TProjectModel::IdOf(const TPluginWindow* window) const {
  const TEntry* entry = FindEntry(window);
  // 0 when the window is not a live entry.
  return entry != nullptr ? entry->Id : 0;
}

TPluginWindow* TProjectModel::WindowOf(int32_t id) const {
  const TEntry* entry = FindEntry(id);
  return entry != nullptr ? entry->Window : nullptr;
}

// Answers the first live window in entry order whose class matches and which carries
// pwoSingleInstance.
TPluginWindow* TProjectModel::SingleInstance(const std::string& className) const {
  for (TPluginWindow* window : Windows())
    if (FWindows.ClassRecord(window).ClassName == className && FWindows.Options(window).Contains(pwoSingleInstance))
      return window;
  return nullptr;
}

// ---- Windows --------------------------------------------------------------------------------

TProjectModel::TCreated TProjectModel::CreateWindow(const std::string& className) {
  TCreated created;
  // An empty or unregistered class name leaves ClassKnown false, Window null and Error empty;
  // Restore tells these cases apart by ClassKnown.
  if (className.empty() || !FWindows.HasClass(className)) return created;
  created.ClassKnown = true;
  // An exception from window creation becomes Error text and Window stays null; nothing is
  // rethrown.
  try {
    created.Window = FWindows.CreateWindow(className);
  } catch (const std::exception& e) {
    created.Error = e.what();
  } catch (...) {
    created.Error = ProjectManagerTexts::kUnknownError;
  }
  return created;
}

bool TProjectModel::Add(TPluginWindow* window) {
  // Duplicates are refused; each new entry takes the next id, so ids only grow until Clear or
  // Restore resets FNextId.
  if (window == nullptr || FindEntry(window) != nullptr) return false;
  auto entry = std::make_unique<TEntry>();
  entry->Id = FNextId++;
  entry->Window = window;
  FEntries.push_back(std::move(entry));
  // Wired after the entry is pushed; WireByKind skips the window itself, so its own ports are not
  // wired to each other.
  if (!FWindows.Options(window).Contains(pwoNoDefaultWiring)) WireByKind(window);
  return true;
}

bool TProjectModel::Remove(const TPluginWindow* window) {
  if (window == nullptr) return false;
  const auto it = std::find_if(FEntries.begin(), FEntries.end(),
                               [window](const std::unique_ptr<TEntry>& e) { return e->Window == window; });
  if (it == FEntries.end()) return false;
  // Only the entry is dropped: the window is not closed and its port connections and any parked
  // links naming its id stay as they are.
  FEntries.erase(it);
  return true;
}

bool TProjectModel::RemoveEntry(int32_t id) {
  // Works for placeholders too; erase_if answers the number erased, at most one since ids are
  // unique.
  return std::erase_if(FEntries, [id](const std::unique_ptr<TEntry>& e) { return e->Id == id; }) != 0;
}

std::vector<TPluginWindow*> TProjectModel::Clear() {
  // The live windows are collected before the entries go, so the caller can close them;
  // placeholders are dropped and ids restart at 1.
  std::vector<TPluginWindow*> windows = Windows();
  FEntries.clear();
  FParkedLinks.clear();
  FNextId = 1;
  return windows;
}

// ---- Wiring ---------------------------------------------------------------------------------

TMessagePort* TProjectModel::OutPort(TPluginWindow* window, int index) const {
  // Checked against the count first, so that a damaged index never reaches MMgrNoSuchPort.
  if (window == nullptr || index < 0 || index >= FWindows.OutportCount(window)) return nullptr;
  return FWindows.Outport(window, index);
}

TMessageQueue* TProjectModel::InPort(TPluginWindow* window, int index) const {
  // Same guard as OutPort, for the in-ports.
  if (window == nullptr || index < 0 || index >= FWindows.InportCount(window)) return nullptr;
  return FWindows.Inport(window, index);
}

// -1 when the queue is none of the window's in-ports.
int TProjectModel::InPortIndex(TPluginWindow* window, const TMessageQueue* queue) const {
  if (window == nullptr) return -1;
  for (int in = 0; in < FWindows.InportCount(window); ++in)
    if (FWindows.Inport(window, in) == queue) return in;
  return -1;
}

// Example: a new window with a "can.frames" out-port joins a window whose in-port has kind
// "can.frames"; WirePortsByKind connects them. Windows marked pwoNoDefaultWiring are left out of
// the existing lists.
void TProjectModel::WireByKind(TPluginWindow* window) {
  std::vector<TMessagePort*> newOut, existingOut;
  std::vector<TMessageQueue*> newIn, existingIn;
  for (int i = 0; i < FWindows.OutportCount(window); ++i) newOut.push_back(FWindows.Outport(window, i));
  for (int i = 0; i < FWindows.InportCount(window); ++i) newIn.push_back(FWindows.Inport(window, i));
  for (TPluginWindow* other : Windows()) {
    if (other == window || FWindows.Options(other).Contains(pwoNoDefaultWiring)) continue;
    for (int i = 0; i < FWindows.OutportCount(other); ++i) existingOut.push_back(FWindows.Outport(other, i));
    for (int i = 0; i < FWindows.InportCount(other); ++i) existingIn.push_back(FWindows.Inport(other, i));
  }
  WirePortsByKind(newOut, newIn, existingOut, existingIn);
}

bool TProjectModel::IsConnected(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) const {
  // Both windows must be live entries of this model; placeholders and foreign windows answer
  // false.
  if (FindEntry(from) == nullptr || FindEntry(to) == nullptr) return false;
  TMessagePort* port = OutPort(from, outIndex);
  TMessageQueue* queue = InPort(to, inIndex);
  return port != nullptr && queue != nullptr && port->IsConnected(queue);
}

bool TProjectModel::Connect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) {
  if (FindEntry(from) == nullptr || FindEntry(to) == nullptr) return false;
  TMessagePort* port = OutPort(from, outIndex);
  TMessageQueue* queue = InPort(to, inIndex);
  return port != nullptr && queue != nullptr && port->Connect(queue);
}

bool TProjectModel::Disconnect(TPluginWindow* from, int outIndex, TPluginWindow* to, int inIndex) {
  if (FindEntry(from) == nullptr || FindEntry(to) == nullptr) return false;
  TMessagePort* port = OutPort(from, outIndex);
  TMessageQueue* queue = InPort(to, inIndex);
  return port != nullptr && queue != nullptr && port->Disconnect(queue);
}

// ---- Storage --------------------------------------------------------------------------------

void TProjectModel::Save(TRegistryTree& tree, const std::string& path) {
  const std::string windowsKey = path + kWindowsKey;
  const std::string wiringKey = path + kWiringKey;
  // Both keys are emptied first, so windows and links no longer in the model do not survive in the
  // tree.
  tree.DeleteKey(windowsKey);
  tree.DeleteKey(wiringKey);
  tree.CreateKey(windowsKey);
  tree.CreateKey(wiringKey);

  std::set<int32_t> storedIds;
  std::vector<TEntry*> storedWindows;
  for (const auto& entry : FEntries) {
    // A placeholder is written back under its original key name with its saved keys unchanged, so
    // its id survives a save.
    if (entry->Window == nullptr) {
      CopySubtree(entry->Saved, "/", tree, windowsKey + "/" + entry->KeyName);
      storedIds.insert(entry->Id);
      continue;
    }
    TPluginWindow* window = entry->Window;
    const IProjectWindows::TClassRecord record = FWindows.ClassRecord(window);
    const TPluginWindowOptions options = FWindows.Options(window);
    // Windows without a class name or marked pwoNotStored are not stored, and their links are left
    // out below.
    if (record.ClassName.empty() || options.Contains(pwoNotStored)) continue;
    const std::string key = windowsKey + "/" + WindowKeyName(entry->Id);
    tree.CreateKey(key);
    tree.WriteString(key + "/Class", record.ClassName);
    tree.WriteString(key + "/Plugin", GUIDToString(record.PluginGUID));
    tree.WriteString(key + "/Package", record.PackageName);
    tree.WriteString(key + "/Caption", FWindows.Caption(window));
    tree.WriteInteger(key + "/Options", static_cast<int32_t>(options.Mask()));
    FWindows.SaveLayout(window, tree, key + "/Form");
    // The State key is created before SaveState writes to it, so Restore finds it and calls
    // RestoreState rather than CreateState.
    tree.CreateKey(key + "/State");
    FWindows.SaveState(window, tree, key + "/State");
    storedIds.insert(entry->Id);
    storedWindows.push_back(entry.get());
  }

  // Link keys are numbered from Link0 upwards in the order they are written.
  int link = 0;
  auto writeLink = [&](int32_t from, int32_t out, int32_t to, int32_t in) {
    const std::string key = wiringKey + "/" + kLinkPrefix + std::to_string(link++);
    tree.WriteInteger(key + "/From", from);
    tree.WriteInteger(key + "/Out", out);
    tree.WriteInteger(key + "/To", to);
    tree.WriteInteger(key + "/In", in);
  };
  for (TEntry* source : storedWindows) {
    for (int out = 0; out < FWindows.OutportCount(source->Window); ++out) {
      TMessagePort* port = OutPort(source->Window, out);
      if (port == nullptr) continue;
      for (TMessageQueue* queue : port->Connections()) {
        TEntry* target = FindEntry(queue->Owner());
        // Skips queues whose owner is no entry here, and targets that were not stored.
        if (target == nullptr || storedIds.count(target->Id) == 0) continue;
        const int in = InPortIndex(target->Window, queue);
        // InPortIndex answers -1 when the queue is not among its owner's in-ports; such a
        // connection is not written.
        if (in >= 0) writeLink(source->Id, out, target->Id, in);
      }
    }
  }
  // Live-to-live links came from the ports above; parked links touch placeholders and are written
  // only when both ends were stored.
  for (const TLink& parked : FParkedLinks)
    if (storedIds.count(parked.From) != 0 && storedIds.count(parked.To) != 0)
      writeLink(parked.From, parked.Out, parked.To, parked.In);
}

std::string TProjectModel::Restore(TRegistryTree& tree, const std::string& path) {
  const std::string windowsKey = path + kWindowsKey;
  const std::string wiringKey = path + kWiringKey;
  const std::vector<std::string> keyNames = tree.GetKeyNames(windowsKey);

  // Stored ids are kept; keys without a valid one get new ids above every stored id.
  int32_t maxId = 0;
  std::vector<int32_t> ids;
  for (const std::string& name : keyNames) {
    // Invalid names give -1, which never raises maxId because it starts at 0.
    const int32_t id = ParseWindowId(name);
    ids.push_back(id);
    maxId = std::max(maxId, id);
  }
  // Example: keys "Window3", "Window7" and "Other" give FNextId 8; "Other" then gets id 8 and the
  // next added window 9.
  FNextId = maxId + 1;

  // The restored windows by id: a window closed by one of the steps below leaves the model, and
  // ids are never reused, so a later step never reaches a window that is gone.
  struct TRestored {
    int32_t Id;
    std::string Key;
    IProjectWindows::TRestoredLayout Layout;
  };
  std::vector<TRestored> restored;
  std::vector<std::string> problems;
  std::set<std::string> reportedClasses;

  for (std::size_t i = 0; i < keyNames.size(); ++i) {
    const std::string key = windowsKey + "/" + keyNames[i];
    const std::string className = tree.ReadStringDef(key + "/Class", {});
    TCreated created = CreateWindow(className);
    // A known class whose creation answered null without an exception still gets a reason text.
    if (created.ClassKnown && created.Window == nullptr && created.Error.empty())
      created.Error = ProjectManagerTexts::kNoWindow;

    auto entry = std::make_unique<TEntry>();
    entry->Id = ids[i] > 0 ? ids[i] : FNextId++;
    const int32_t id = entry->Id;
    if (created.Window == nullptr) {
      entry->KeyName = keyNames[i];
      entry->ClassName = className;
      // The whole window key is kept so that Save can write it back as it was.
      CopySubtree(tree, key, entry->Saved, "/");
      // One problem line per class name, however many windows of that class failed.
      if (reportedClasses.insert(className).second)
        problems.push_back(created.ClassKnown
                               ? KernelTexts::Format(ProjectManagerTexts::kCreateFailed, className, created.Error)
                               : KernelTexts::Format(ProjectManagerTexts::kUnknownClass, className));
      FEntries.push_back(std::move(entry));
      continue;
    }
    TPluginWindow* window = created.Window;
    entry->Window = window;
    // Pushed before the steps below so that WindowOf finds the window by id in the later passes.
    FEntries.push_back(std::move(entry));

    // Caption and options are applied only when stored with the expected value type.
    if (tree.GetValueType(key + "/Caption") == Cv_tree::vtString)
      FWindows.SetCaption(window, tree.ReadStringDef(key + "/Caption", {}));
    if (tree.GetValueType(key + "/Options") == Cv_tree::vtInteger) {
      const auto mask = static_cast<uint32_t>(tree.ReadIntegerDef(key + "/Options", 0));
      FWindows.SetOptions(window, TPluginWindowOptions::FromMask(mask));
    }
    TRestored item{id, key, {}};
    if (tree.KeyExists(key + "/Form")) item.Layout = FWindows.RestoreLayout(window, tree, key + "/Form");
    FWindows.MergeMenu(window);
    restored.push_back(std::move(item));
  }

  // Without a wiring key at all the windows are wired by kind; an empty wiring key wires nothing.
  if (!tree.KeyExists(wiringKey)) {
    // Without stored wiring the windows are wired by kind, as if added one by one.
    for (TPluginWindow* window : Windows())
      if (!FWindows.Options(window).Contains(pwoNoDefaultWiring)) WireByKind(window);
  } else {
    tree.ForEachSubkey(wiringKey, [&](const std::string&, const Cv_tree::TKeyValues& values) {
      const TLink link{values.ReadIntegerDef("From", -1), values.ReadIntegerDef("Out", -1),
                       values.ReadIntegerDef("To", -1), values.ReadIntegerDef("In", -1)};
      const TEntry* from = FindEntry(link.From);
      const TEntry* to = FindEntry(link.To);
      // Links naming unknown ids or negative port indices are dropped.
      if (from == nullptr || to == nullptr || link.Out < 0 || link.In < 0) return;
      // A link with a placeholder end cannot be connected now; it is parked so that Save keeps it.
      if (from->Window == nullptr || to->Window == nullptr) {
        FParkedLinks.push_back(link);
        return;
      }
      TMessagePort* port = OutPort(from->Window, link.Out);
      TMessageQueue* queue = InPort(to->Window, link.In);
      // An index beyond the port counts gives null and the link is dropped; Connect itself refuses
      // a connection that already exists.
      if (port != nullptr && queue != nullptr) port->Connect(queue);
    });
  }

  // Runs after all wiring, so a window's state restore sees its connections; a window closed since
  // creation is skipped through WindowOf.
  for (const TRestored& item : restored) {
    TPluginWindow* window = WindowOf(item.Id);
    if (window == nullptr) continue;
    const std::string stateKey = item.Key + "/State";
    // A window stored without a State key gets CreateState instead.
    if (tree.KeyExists(stateKey))
      FWindows.RestoreState(window, tree, stateKey);
    else
      FWindows.CreateState(window, tree, stateKey);
  }
  // Each window shown goes on top of those shown before it. The windows moved onto a smaller
  // screen than they were laid out on come first, so that none of them covers a window that
  // stands where it was stored.
  for (const bool moved : {true, false})
    for (const TRestored& item : restored)
      if (TPluginWindow* window = WindowOf(item.Id);
          window != nullptr && item.Layout.Visible && item.Layout.Moved == moved)
        FWindows.Show(window);
  // Every window is set up before any window is started.
  for (const TRestored& item : restored)
    if (TPluginWindow* window = WindowOf(item.Id)) FWindows.Setup(window);
  for (const TRestored& item : restored)
    if (TPluginWindow* window = WindowOf(item.Id)) FWindows.Start(window);

  // An empty answer means no problems; otherwise the lines are joined with CR LF and kKeptNote is
  // appended.
  if (problems.empty()) return {};
  std::string text;
  for (const std::string& line : problems) text += line + "\r\n";
  return text + ProjectManagerTexts::kKeptNote;
}
