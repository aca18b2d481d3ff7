// Registry helpers of the utility package (part of unit Utils; include "util/Utils.h").
// None of them throws: getters return their default on every failure, setters drop a
// write they cannot make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/cv32utilcore_export.h"

namespace Utils {

// Predefined roots, as passed to the functions below.
inline constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr uint32_t HKEY_CURRENT_USER = 0x80000001u;
inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;

// A REG_SZ value of at most 512 bytes (terminating NUL included), up to its first NUL.
CV32UTILCORE_EXPORT std::string GetRegistryString(uint32_t root, const std::string& key, const std::string& name,
                                                  const std::string& def) noexcept;
// A REG_DWORD value.
CV32UTILCORE_EXPORT int32_t GetRegistryInteger(uint32_t root, const std::string& key, const std::string& name,
                                               int32_t def) noexcept;
// Creates the key and any missing key above it, then writes a REG_SZ or REG_DWORD value.
CV32UTILCORE_EXPORT void SetRegistryString(uint32_t root, const std::string& key, const std::string& name,
                                           const std::string& value) noexcept;
CV32UTILCORE_EXPORT void SetRegistryInteger(uint32_t root, const std::string& key, const std::string& name,
                                            int32_t value) noexcept;

// Per-user (HKEY_CURRENT_USER + GlobalState->GetUserRegistryPath()) and machine-wide
// (HKEY_LOCAL_MACHINE + GlobalState->GetAppRegistryPath()) variants; an empty subkey
// names the base path itself.
CV32UTILCORE_EXPORT std::string GetUserRegistryString(const std::string& subKey, const std::string& name,
                                                      const std::string& def) noexcept;
CV32UTILCORE_EXPORT int32_t GetUserRegistryInteger(const std::string& subKey, const std::string& name,
                                                   int32_t def) noexcept;
CV32UTILCORE_EXPORT void SetUserRegistryString(const std::string& subKey, const std::string& name,
                                               const std::string& value) noexcept;
CV32UTILCORE_EXPORT void SetUserRegistryInteger(const std::string& subKey, const std::string& name,
                                                int32_t value) noexcept;
CV32UTILCORE_EXPORT std::string GetAppRegistryString(const std::string& subKey, const std::string& name,
                                                     const std::string& def) noexcept;
CV32UTILCORE_EXPORT int32_t GetAppRegistryInteger(const std::string& subKey, const std::string& name,
                                                  int32_t def) noexcept;
CV32UTILCORE_EXPORT void SetAppRegistryString(const std::string& subKey, const std::string& name,
                                              const std::string& value) noexcept;
CV32UTILCORE_EXPORT void SetAppRegistryInteger(const std::string& subKey, const std::string& name,
                                               int32_t value) noexcept;

// Empties the key: every subkey (recursively) and every value goes, the key itself stays.
// Names of more than 127 characters end the enumeration. A missing key is left alone.
CV32UTILCORE_EXPORT void EraseRegistryKey(uint32_t root, const std::string& key) noexcept;
// True when the key exists and values can be set in it; creates nothing.
CV32UTILCORE_EXPORT bool IsRegistryKeyWritable(uint32_t root, const std::string& key) noexcept;
// Clears `names`, then adds the key's value names in the registry's order.
CV32UTILCORE_EXPORT void GetRegistryValueNames(uint32_t root, const std::string& key,
                                               std::vector<std::string>& names) noexcept;

// The key path the User and App variants use: the base path, or base + "\" + subkey.
CV32UTILCORE_EXPORT std::string JoinRegistryPath(const std::string& base, const std::string& subKey);

// Process-wide default number base of numeric entry fields: 0 hexadecimal, 1 decimal.
// Set through TGlobalState::SetUseHexAsDefault; read by every numeric entry field.
CV32UTILCORE_EXPORT void SetDefaultNumberBase(int32_t base) noexcept;
CV32UTILCORE_EXPORT int32_t GetDefaultNumberBase() noexcept;

}  // namespace Utils
