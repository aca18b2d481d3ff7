/*
 * Reads, writes and erases registry values through the platform Registry layer. Each call opens
 * its own key and turns every failure into the caller's default or a silent no-op. TKeyGuard holds
 * the opened handle and closes it however a helper leaves. The User and App variants pick the root
 * (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) and prefix the subkey with the path GlobalState
 * reports, joined by JoinRegistryPath. Strings are stored as REG_SZ with a trailing NUL, integers
 * as REG_DWORD least significant byte first.
 */
#include "util/registry_access.h"

#include <array>
#include <atomic>
#include <cstring>

#include "platform/registry/Registry.h"
#include "util/utils_core.h"

namespace Utils {

namespace {

// Buffer sizes the settings code has always used: longer strings and names are treated
// as unreadable rather than cut.
constexpr uint32_t kStringBufferSize = 512;
// Used for subkey and value names while enumerating; the same size is passed in each pass as the
// room available.
constexpr uint32_t kNameBufferSize = 128;

// Closes the key on every path out of a helper.
class TKeyGuard {
public:
  TKeyGuard() = default;
  TKeyGuard(const TKeyGuard&) = delete;
  TKeyGuard& operator=(const TKeyGuard&) = delete;
  ~TKeyGuard() {
    if (FOpen) Registry::RegCloseKey(FKey);
  }
  Registry::HKEY& Handle() { return FKey; }
  // FOpen records only this call's outcome, and only an open key is closed by the destructor.
  bool Open(uint32_t root, const std::string& key, Registry::REGSAM access) {
    FOpen = Registry::RegOpenKeyEx(root, key, access, FKey) == Registry::ERROR_SUCCESS;
    return FOpen;
  }
  bool Create(uint32_t root, const std::string& key) {
    FOpen = Registry::RegCreateKeyEx(root, key, Registry::KEY_SET_VALUE, FKey) == Registry::ERROR_SUCCESS;
    return FOpen;
  }

private:
  // Meaningful only while FOpen is true.
  Registry::HKEY FKey = 0;
  bool FOpen = false;
};

// Stored and returned as given, with no check of its range; starts at 1.
std::atomic<int32_t> gDefaultNumberBase{1};

}  // namespace

// An empty subKey gives base unchanged; "Base" and "Dirs" give "Base\Dirs".
std::string JoinRegistryPath(const std::string& base, const std::string& subKey) {
  return subKey.empty() ? base : base + "\\" + subKey;
}

std::string GetRegistryString(uint32_t root, const std::string& key, const std::string& name,
                              const std::string& def) noexcept {
  try {
    TKeyGuard k;
    if (!k.Open(root, key, Registry::KEY_QUERY_VALUE)) return def;
    std::array<uint8_t, kStringBufferSize> buffer{};
    uint32_t type = 0;
    // In: the room in the buffer; out: the byte count the query reports.
    uint32_t size = kStringBufferSize;
    if (Registry::RegQueryValueEx(k.Handle(), name, &type, buffer.data(), size) != Registry::ERROR_SUCCESS ||
        type != Registry::REG_SZ)
      return def;
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    // strnlen stops at the first NUL or at the reported size, so data without a terminating NUL
    // still gives a bounded string.
    return std::string(text, strnlen(text, size));
  } catch (...) {
    return def;
  }
}

// Returns def when the key cannot be opened, the query fails, or the value is not a REG_DWORD.
int32_t GetRegistryInteger(uint32_t root, const std::string& key, const std::string& name, int32_t def) noexcept {
  try {
    TKeyGuard k;
    if (!k.Open(root, key, Registry::KEY_QUERY_VALUE)) return def;
    std::array<uint8_t, 4> buffer{};
    uint32_t type = 0;
    // The buffer starts zeroed, so bytes the query does not fill read as 0.
    uint32_t size = static_cast<uint32_t>(buffer.size());
    if (Registry::RegQueryValueEx(k.Handle(), name, &type, buffer.data(), size) != Registry::ERROR_SUCCESS ||
        type != Registry::REG_DWORD)
      return def;
    // A REG_DWORD shorter than four bytes reads as if padded with zero bytes.
    const uint32_t value = uint32_t{buffer[0]} | uint32_t{buffer[1]} << 8 | uint32_t{buffer[2]} << 16 |
                           uint32_t{buffer[3]} << 24;
    return static_cast<int32_t>(value);
  } catch (...) {
    return def;
  }
}

// Opens or creates the key for writing; when that fails the value is not written and nothing
// reports it.
void SetRegistryString(uint32_t root, const std::string& key, const std::string& name,
                       const std::string& value) noexcept {
  try {
    TKeyGuard k;
    if (!k.Create(root, key)) return;
    // The stored text ends with a NUL byte, as every reader of REG_SZ data expects.
    Registry::RegSetValueEx(k.Handle(), name, Registry::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                            static_cast<uint32_t>(value.size() + 1));
  } catch (...) {
  }
}

void SetRegistryInteger(uint32_t root, const std::string& key, const std::string& name, int32_t value) noexcept {
  try {
    TKeyGuard k;
    if (!k.Create(root, key)) return;
    // Written byte by byte, least significant first, the same order GetRegistryInteger reads back,
    // so -1 round-trips as four 0xFF bytes.
    const auto u = static_cast<uint32_t>(value);
    const std::array<uint8_t, 4> bytes{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                       static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    Registry::RegSetValueEx(k.Handle(), name, Registry::REG_DWORD, bytes.data(), 4);
  } catch (...) {
  }
}

// The per-user tree: the user path from GlobalState plus subKey, under HKEY_CURRENT_USER.
std::string GetUserRegistryString(const std::string& subKey, const std::string& name,
                                  const std::string& def) noexcept {
  return GetRegistryString(HKEY_CURRENT_USER, JoinRegistryPath(GlobalState->GetUserRegistryPath(), subKey), name,
                           def);
}

int32_t GetUserRegistryInteger(const std::string& subKey, const std::string& name, int32_t def) noexcept {
  return GetRegistryInteger(HKEY_CURRENT_USER, JoinRegistryPath(GlobalState->GetUserRegistryPath(), subKey), name,
                            def);
}

void SetUserRegistryString(const std::string& subKey, const std::string& name, const std::string& value) noexcept {
  SetRegistryString(HKEY_CURRENT_USER, JoinRegistryPath(GlobalState->GetUserRegistryPath(), subKey), name, value);
}

void SetUserRegistryInteger(const std::string& subKey, const std::string& name, int32_t value) noexcept {
  SetRegistryInteger(HKEY_CURRENT_USER, JoinRegistryPath(GlobalState->GetUserRegistryPath(), subKey), name, value);
}

// The machine-wide tree: the application path from GlobalState plus subKey, under
// HKEY_LOCAL_MACHINE.
std::string GetAppRegistryString(const std::string& subKey, const std::string& name,
                                 const std::string& def) noexcept {
  return GetRegistryString(HKEY_LOCAL_MACHINE, JoinRegistryPath(GlobalState->GetAppRegistryPath(), subKey), name,
                           def);
}

int32_t GetAppRegistryInteger(const std::string& subKey, const std::string& name, int32_t def) noexcept {
  return GetRegistryInteger(HKEY_LOCAL_MACHINE, JoinRegistryPath(GlobalState->GetAppRegistryPath(), subKey), name,
                            def);
}

void SetAppRegistryString(const std::string& subKey, const std::string& name, const std::string& value) noexcept {
  SetRegistryString(HKEY_LOCAL_MACHINE, JoinRegistryPath(GlobalState->GetAppRegistryPath(), subKey), name, value);
}

void SetAppRegistryInteger(const std::string& subKey, const std::string& name, int32_t value) noexcept {
  SetRegistryInteger(HKEY_LOCAL_MACHINE, JoinRegistryPath(GlobalState->GetAppRegistryPath(), subKey), name, value);
}

// Empties the key depth-first: each subkey is emptied by a recursive call and then deleted, after
// which the key's values are deleted. The key itself remains; a key that cannot be opened with
// full access is left untouched.
void EraseRegistryKey(uint32_t root, const std::string& key) noexcept {
  try {
    TKeyGuard k;
    if (!k.Open(root, key, Registry::KEY_ALL_ACCESS)) return;
    // Always take entry 0: every pass removes it, so the next one moves up. A pass that
    // cannot read or remove its entry ends the loop instead of spinning on it.
    std::array<char, kNameBufferSize> name{};
    for (;;) {
      uint32_t size = kNameBufferSize;
      if (Registry::RegEnumKeyEx(k.Handle(), 0, name.data(), size) != Registry::ERROR_SUCCESS) break;
      // The name is taken with the length the enumeration reports, not up to a NUL.
      const std::string subKey(name.data(), size);
      EraseRegistryKey(root, JoinRegistryPath(key, subKey));
      if (Registry::RegDeleteKey(k.Handle(), subKey) != Registry::ERROR_SUCCESS) break;
    }
    for (;;) {
      uint32_t size = kNameBufferSize;
      if (Registry::RegEnumValue(k.Handle(), 0, name.data(), size, nullptr, nullptr, nullptr) !=
          Registry::ERROR_SUCCESS)
        break;
      if (Registry::RegDeleteValue(k.Handle(), std::string(name.data(), size)) != Registry::ERROR_SUCCESS) break;
    }
  } catch (...) {
  }
}

// True only when the key exists and opens for setting values; the guard closes it again at once.
bool IsRegistryKeyWritable(uint32_t root, const std::string& key) noexcept {
  try {
    TKeyGuard k;
    return k.Open(root, key, Registry::KEY_SET_VALUE);
  } catch (...) {
    return false;
  }
}

void GetRegistryValueNames(uint32_t root, const std::string& key, std::vector<std::string>& names) noexcept {
  try {
    // Cleared first, so a key that cannot be opened leaves the list empty, and a failure partway
    // through keeps the names already read.
    names.clear();
    TKeyGuard k;
    if (!k.Open(root, key, Registry::KEY_QUERY_VALUE)) return;
    std::array<char, kNameBufferSize> name{};
    // Indexes run from 0 until the enumeration reports anything but success, which ends the list.
    for (uint32_t index = 0;; ++index) {
      uint32_t size = kNameBufferSize;
      if (Registry::RegEnumValue(k.Handle(), index, name.data(), size, nullptr, nullptr, nullptr) !=
          Registry::ERROR_SUCCESS)
        break;
      names.emplace_back(name.data(), size);
    }
  } catch (...) {
  }
}

// Atomic, so a read from another thread sees either the old or the new base.
void SetDefaultNumberBase(int32_t base) noexcept { gDefaultNumberBase = base; }
int32_t GetDefaultNumberBase() noexcept { return gDefaultNumberBase; }

}  // namespace Utils
