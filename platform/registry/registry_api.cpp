// The registry calls: a table of open handles over TStore objects, one store per file.
#include <pthread.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/registry_store.h"

namespace Registry {

namespace {

using Detail::TKeyId;
using Detail::TStore;

// Rights that only read; anything else needs a writable database.
constexpr REGSAM kReadRights = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | READ_CONTROL;

// One open handle: the store it was opened on, the key id inside that store and the rights
// requested at open time. Each later call checks its rights against these, not against the file's
// permissions.
struct THandle {
  std::shared_ptr<TStore> Store;  // null for a free slot
  TKeyId Key = 0;
  REGSAM Rights = 0;
};

// All mutable state of the API layer. Every public call holds Mutex for its whole run, so the
// reused buffers below are valid only until the lock is released.
struct TState {
  std::mutex Mutex;
  // Handle n (n >= 1) is Handles[n - 1]; handle numbers stay far below the roots.
  std::vector<THandle> Handles;
  // Zero-based indices of closed slots. NewHandle takes from the back, so the most recently closed
  // number is handed out first.
  std::vector<uint32_t> FreeSlots;
  // The store root-relative calls use, and the file name it was opened for.
  std::string CurrentPath;
  // Shared with every handle opened through a root. Replacing it leaves those handles on the old
  // store, which their shared_ptr keeps alive.
  std::shared_ptr<TStore> Current;
  // Reused buffers.
  std::vector<std::string_view> Names;
  std::string Data;
  std::string Name;
};

TState& State() {
  // Never destroyed, so calls made from static destructors elsewhere still work.
  static auto* state = new TState;
  return *state;
}

// fork() while another thread is inside a call would leave the child's mutex locked;
// the child must also stop using the parent's SQLite connections.
void LockBeforeFork() { State().Mutex.lock(); }
void UnlockInParent() { State().Mutex.unlock(); }
void UnlockInChild() {
  State().Mutex.unlock();
  Detail::NoteForkInChild();
}
// Registered during static initialisation, so the fork handlers are in place before any registry
// call can run.
[[maybe_unused]] const int GForkHandlers = pthread_atfork(LockBeforeFork, UnlockInParent, UnlockInChild);

// At exit, close the connections so the last program leaves a self-contained file
// without its -wal and -shm companions. Runs after the static destructors of the
// programs using us; a call made later still works (it opens the file again).
void ReleaseAtExit() {
  TState& state = State();
  std::unique_lock lock(state.Mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;  // another thread is inside a call: leave things as they are
  if (state.Current) state.Current->Release();
  for (const THandle& handle : state.Handles)
    if (handle.Store) handle.Store->Release();
}
[[maybe_unused]] const int GExitHandler = std::atexit(ReleaseAtExit);

// Root handles are recognised by value range, so they never enter the Handles table and need no
// closing.
bool IsRootHandle(HKEY key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_LOCAL_MACHINE; }

// Maps by offset from HKEY_CLASSES_ROOT, so the root handles must keep the same order and spacing
// as the root key ids they map to.
TKeyId RootKeyId(HKEY key) { return Detail::kClassesRootId + static_cast<TKeyId>(key - HKEY_CLASSES_ROOT); }

// What a handle refers to, for the duration of one call.
struct TTarget {
  std::shared_ptr<TStore> Store;
  TKeyId Key = 0;
  REGSAM Rights = 0;
};

// Precedence is CORVANE_REGISTRY, then an absolute XDG_CONFIG_HOME, then HOME plus /.config. For
// example, HOME=/home/u with no other variable gives /home/u/.config/corvane/registry.sqlite3. An
// empty result means no file at all; the store opened for it is unusable.
std::string FileNameFromEnvironment() {
  if (const char* file = std::getenv("CORVANE_REGISTRY"); file != nullptr && *file != '\0') return file;
  std::string base;
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.config";
  } else {
    return {};
  }
  return base + "/corvane/registry.sqlite3";
}

// Evaluated on every root-relative call, so changing the environment between calls switches files.
// TStore::Open always returns a store, even for a file that failed to open, so the result is never
// null.
const std::shared_ptr<TStore>& CurrentStore(TState& state) {
  std::string path = FileNameFromEnvironment();
  // Reopen when the name changed or the file was replaced or removed behind our back.
  if (!state.Current || path != state.CurrentPath || state.Current->Identity() != Detail::IdentifyFile(path)) {
    state.Current = TStore::Open(path);
    state.CurrentPath = std::move(path);
  }
  return state.Current;
}

// Roots get full rights on whatever store the environment names now. Other handles carry the store
// and rights fixed at open. Copying the shared_ptr keeps the store alive for the call even if the
// handle is closed meanwhile.
LONG Resolve(TState& state, HKEY key, TTarget& target) {
  if (IsRootHandle(key)) {
    target.Store = CurrentStore(state);
    target.Key = RootKeyId(key);
    target.Rights = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  // Handle n lives at Handles[n - 1], so 0 and numbers past the table are rejected before
  // indexing; a slot without a store has been closed.
  if (key == 0 || key > state.Handles.size()) return ERROR_INVALID_HANDLE;
  const THandle& handle = state.Handles[key - 1];
  if (!handle.Store) return ERROR_INVALID_HANDLE;
  target.Store = handle.Store;
  target.Key = handle.Key;
  target.Rights = handle.Rights;
  return ERROR_SUCCESS;
}

// The returned handle is the slot index plus one, so it is never 0. For example, closing handle 2
// and then opening a key returns 2 again.
HKEY NewHandle(TState& state, std::shared_ptr<TStore> store, TKeyId key, REGSAM rights) {
  size_t slot;
  if (!state.FreeSlots.empty()) {
    slot = state.FreeSlots.back();
    state.FreeSlots.pop_back();
  } else {
    slot = state.Handles.size();
    state.Handles.emplace_back();
  }
  state.Handles[slot] = THandle{std::move(store), key, rights};
  return static_cast<HKEY>(slot + 1);
}

// Any bit outside kReadRights, such as KEY_SET_VALUE, counts as a write request.
bool WantsWrite(REGSAM rights) { return (rights & ~kReadRights) != 0; }

// Copies a name with its NUL into a caller's buffer of `capacity` bytes.
LONG CopyName(const std::string& text, char* buffer, uint32_t& capacity) {
  // Capacity must include the NUL. For "Run" (3 bytes) with capacity 3, this returns
  // ERROR_MORE_DATA and sets capacity to 4. With capacity 4 it copies and sets capacity to 3, the
  // length without the NUL.
  if (text.size() >= capacity) {
    capacity = static_cast<uint32_t>(text.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  capacity = static_cast<uint32_t>(text.size());
  return ERROR_SUCCESS;
}

}  // namespace

// The write-rights check comes after the lookup, so a missing key reports its lookup error rather
// than access denied. The new handle takes the resolved store, so it stays on that file even if
// the environment later names another.
LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM samDesired, HKEY& result) {
  result = 0;
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if (const LONG rc = Detail::SplitPath(subKey, state.Names); rc != ERROR_SUCCESS) return rc;
  TKeyId found = 0;
  if (const LONG rc = target.Store->FindKey(target.Key, state.Names, found); rc != ERROR_SUCCESS) return rc;
  if (WantsWrite(samDesired) && !target.Store->Writable()) return ERROR_ACCESS_DENIED;
  result = NewHandle(state, std::move(target.Store), found, samDesired);
  return ERROR_SUCCESS;
}

// Permission to create missing keys comes from the parent handle's KEY_CREATE_SUB_KEY, not from
// samDesired. Created stays false on every failure path.
LONG RegCreateKeyEx(HKEY key, const std::string& subKey, REGSAM samDesired, HKEY& result, bool* created) {
  result = 0;
  if (created != nullptr) *created = false;
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if (const LONG rc = Detail::SplitPath(subKey, state.Names); rc != ERROR_SUCCESS) return rc;
  TKeyId found = 0;
  bool isNew = false;
  const bool mayCreate = (target.Rights & KEY_CREATE_SUB_KEY) != 0;
  if (const LONG rc = target.Store->CreateKey(target.Key, state.Names, mayCreate, found, isNew); rc != ERROR_SUCCESS)
    return rc;
  if (WantsWrite(samDesired) && !target.Store->Writable()) return ERROR_ACCESS_DENIED;
  if (created != nullptr) *created = isNew;
  result = NewHandle(state, std::move(target.Store), found, samDesired);
  return ERROR_SUCCESS;
}

// Closing a root is a no-op success. Clearing the slot drops its store reference, which may
// destroy the store if no other handle or Current holds it.
LONG RegCloseKey(HKEY key) {
  if (IsRootHandle(key)) return ERROR_SUCCESS;
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  if (key == 0 || key > state.Handles.size() || !state.Handles[key - 1].Store) return ERROR_INVALID_HANDLE;
  state.Handles[key - 1] = THandle{};
  state.FreeSlots.push_back(key - 1);
  return ERROR_SUCCESS;
}

// A null data pointer only queries the size. Type is written even when ERROR_MORE_DATA is
// returned. For a 10-byte value with size 4, size becomes 10 and nothing is copied.
LONG RegQueryValueEx(HKEY key, const std::string& valueName, uint32_t* type, uint8_t* data, uint32_t& size) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if ((target.Rights & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (const LONG rc = Detail::CheckValueName(valueName); rc != ERROR_SUCCESS) return rc;
  uint32_t valueType = REG_NONE;
  if (const LONG rc = target.Store->GetValue(target.Key, valueName, valueType, state.Data); rc != ERROR_SUCCESS)
    return rc;
  if (type != nullptr) *type = valueType;
  const auto needed = static_cast<uint32_t>(state.Data.size());
  if (data != nullptr && size < needed) {
    size = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr && needed > 0) std::memcpy(data, state.Data.data(), needed);
  size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const std::string& valueName, uint32_t type, const uint8_t* data, uint32_t size) {
  // Checked before taking the lock; a null pointer with size 0 stores an empty value.
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if ((target.Rights & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (const LONG rc = Detail::CheckValueName(valueName); rc != ERROR_SUCCESS) return rc;
  return target.Store->SetValue(target.Key, valueName, type, data, size);
}

LONG RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t& nameSize) {
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if ((target.Rights & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  if (const LONG rc = target.Store->EnumKey(target.Key, index, state.Name); rc != ERROR_SUCCESS) return rc;
  return CopyName(state.Name, name, nameSize);
}

// Both buffers are checked before anything is copied, so ERROR_MORE_DATA leaves name and data
// untouched. Only a name that does not fit enlarges nameSize, while dataSize always reports the
// value's length.
LONG RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t& nameSize, uint32_t* type, uint8_t* data,
                  uint32_t* dataSize) {
  if (name == nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if ((target.Rights & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  uint32_t valueType = REG_NONE;
  if (const LONG rc = target.Store->EnumValue(target.Key, index, state.Name, valueType, state.Data);
      rc != ERROR_SUCCESS)
    return rc;
  if (type != nullptr) *type = valueType;
  const auto needed = static_cast<uint32_t>(state.Data.size());
  const bool dataFits = data == nullptr || *dataSize >= needed;
  if (state.Name.size() >= nameSize || !dataFits) {
    if (state.Name.size() >= nameSize) nameSize = static_cast<uint32_t>(state.Name.size() + 1);
    if (dataSize != nullptr) *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  // The name is known to fit here, so CopyName's result needs no check.
  CopyName(state.Name, name, nameSize);
  if (data != nullptr && needed > 0) std::memcpy(data, state.Data.data(), needed);
  if (dataSize != nullptr) *dataSize = needed;
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, const std::string& valueName) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if ((target.Rights & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (const LONG rc = Detail::CheckValueName(valueName); rc != ERROR_SUCCESS) return rc;
  return target.Store->DeleteValue(target.Key, valueName);
}

// With an empty subKey this targets the handle's own key. The store refuses roots and keys that
// still have subkeys.
LONG RegDeleteKey(HKEY key, const std::string& subKey) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if (const LONG rc = Detail::SplitPath(subKey, state.Names); rc != ERROR_SUCCESS) return rc;
  return target.Store->DeleteKey(target.Key, state.Names, /*tree=*/false, /*keepSelf=*/false);
}

LONG RegDeleteTree(HKEY key, const std::string& subKey) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if (const LONG rc = Detail::SplitPath(subKey, state.Names); rc != ERROR_SUCCESS) return rc;
  // With an empty subKey the key itself survives and only its values and descendants go, which
  // also lets a root be emptied.
  return target.Store->DeleteKey(target.Key, state.Names, /*tree=*/true, /*keepSelf=*/state.Names.empty());
}

// Either output pointer may be null to skip that count.
LONG RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* values) {
  TState& state = State();
  std::lock_guard lock(state.Mutex);
  TTarget target;
  if (const LONG rc = Resolve(state, key, target); rc != ERROR_SUCCESS) return rc;
  if ((target.Rights & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  uint32_t keyCount = 0;
  uint32_t valueCount = 0;
  if (const LONG rc = target.Store->CountChildren(target.Key, keyCount, valueCount); rc != ERROR_SUCCESS) return rc;
  if (subKeys != nullptr) *subKeys = keyCount;
  if (values != nullptr) *values = valueCount;
  return ERROR_SUCCESS;
}

std::string RegistryFileName() { return FileNameFromEnvironment(); }

std::string RootName(HKEY root) {
  switch (root) {
    case HKEY_CLASSES_ROOT:
      return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
      return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
      return "HKEY_LOCAL_MACHINE";
    default:
      // Any handle that is not one of these roots gives the empty string.
      return {};
  }
}

bool ParseRootName(const std::string& text, HKEY& root) {
  struct TRootName {
    const char* Long;
    const char* Short;
    HKEY Root;
  };
  static constexpr TRootName kRoots[] = {
      {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
  };
  for (const auto& entry : kRoots) {
    // The comparison covers the three entries in both the long and short spelling, ignoring ASCII
    // case.
    if (strcasecmp(text.c_str(), entry.Long) == 0 || strcasecmp(text.c_str(), entry.Short) == 0) {
      // strcasecmp stops at the first NUL, so "HKCU" followed by NUL and more text would match;
      // such strings are rejected here.
      if (text.find('\0') != std::string::npos) return false;
      root = entry.Root;
      return true;
    }
  }
  return false;
}

}  // namespace Registry
