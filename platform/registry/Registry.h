// Registry store: three hives (classes root, current user, local machine) kept in one
// SQLite database that several running programs share.
//
// The calls are shaped like the Windows registry calls our code relies on: keys are
// opened or created through a root handle and a "\"-separated path, values are typed
// byte strings that are stored and returned exactly as written, names compare without
// regard to ASCII case and keep the case they were first written with, and subkeys and
// values enumerate in creation order.
//
// The database file is $CORVANE_REGISTRY when set, else
// $XDG_CONFIG_HOME/corvane/registry.sqlite3 ($HOME/.config when XDG_CONFIG_HOME is unset).
// The file and its directory are created on first use, the file with mode 0600. The file
// name is looked up again on every call that opens a key from a root, so a changed
// environment selects another database from then on (tests rely on that); handles
// already open keep using the database they were opened in.
//
// A file that cannot be written (read-only) is used for reading; a file that cannot be
// read at all (damaged, not a database, missing and not creatable) behaves as an empty,
// read-only registry. In both cases one warning goes to standard error, once per file,
// and nothing is thrown: every call returns a result code. No call ever changes or
// removes a file it cannot understand.
//
// Every change is one transaction. The calls are thread-safe, though our programs make
// them from one thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/cvregistry_export.h"

namespace Registry {

using HKEY = uint32_t;
using REGSAM = uint32_t;
using LONG = int32_t;

// Predefined roots.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Value types. Data is never converted between types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;         // text plus a terminating NUL byte
inline constexpr uint32_t REG_EXPAND_SZ = 2;  // as REG_SZ; expansion is the caller's business
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;      // 4 bytes, least significant first

// Access rights. Any right beyond KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS (and
// KEY_NOTIFY, READ_CONTROL) counts as a write right and fails with ERROR_ACCESS_DENIED
// on a database that cannot be written.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM DELETE_ACCESS = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Result codes (the Windows numbers).
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;     // key or value missing
inline constexpr LONG ERROR_ACCESS_DENIED = 5;      // no such right on the handle, or the store is read-only, or
                                                    // the key to delete still has subkeys
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87; // a key name over 255 or a value name over 16383 characters
inline constexpr LONG ERROR_MORE_DATA = 234;        // the buffer is too small; the size needed is returned
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;    // enumeration index past the end
inline constexpr LONG ERROR_CANTWRITE = 1013;       // the database refused the change (busy for too long, disk full)
inline constexpr LONG ERROR_KEY_DELETED = 1018;     // the key behind an open handle was deleted

// Opens an existing key; the path may be empty (a new handle to the same key). Fails with
// ERROR_FILE_NOT_FOUND when a key on the path is missing. Empty path components (a leading,
// doubled or trailing "\") are ignored.
CVREGISTRY_EXPORT LONG RegOpenKeyEx(HKEY key, const std::string& subKey, REGSAM samDesired, HKEY& result);

// Opens a key, creating it and every missing key above it in one transaction.
// `created`, when given, tells whether the last key of the path was new.
CVREGISTRY_EXPORT LONG RegCreateKeyEx(HKEY key, const std::string& subKey, REGSAM samDesired, HKEY& result,
                                      bool* created = nullptr);

// Closes a handle; the predefined roots need no closing (closing them is harmless).
CVREGISTRY_EXPORT LONG RegCloseKey(HKEY key);

// Reads a value. On entry `size` is the capacity of `data` (data may be null to ask for the
// size only); on return it is the value's size. When the value is larger than the buffer the
// result is ERROR_MORE_DATA, `type` and `size` are set and `data` is left untouched.
// The unnamed default value has the empty name.
CVREGISTRY_EXPORT LONG RegQueryValueEx(HKEY key, const std::string& valueName, uint32_t* type, uint8_t* data,
                                       uint32_t& size);

// Writes a value of the given type, replacing type and data of an existing value of the same
// name (which keeps its place in the enumeration order and the case of its name).
CVREGISTRY_EXPORT LONG RegSetValueEx(HKEY key, const std::string& valueName, uint32_t type, const uint8_t* data,
                                     uint32_t size);

// Enumerates subkeys in creation order. On entry `nameSize` is the capacity of `name` in
// bytes including the terminating NUL; on success the name is copied with its NUL and
// `nameSize` is its length without the NUL. A name that does not fit gives ERROR_MORE_DATA.
CVREGISTRY_EXPORT LONG RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t& nameSize);

// Enumerates values in creation order; name buffer as for RegEnumKeyEx. `type`, `data` and
// `dataSize` may be null; when `data` is given `dataSize` must be, and is in/out as for
// RegQueryValueEx.
CVREGISTRY_EXPORT LONG RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t& nameSize, uint32_t* type,
                                    uint8_t* data, uint32_t* dataSize);

CVREGISTRY_EXPORT LONG RegDeleteValue(HKEY key, const std::string& valueName);

// Deletes a key that has no subkeys, with its values. A key that has subkeys is left as it
// is and the result is ERROR_ACCESS_DENIED.
CVREGISTRY_EXPORT LONG RegDeleteKey(HKEY key, const std::string& subKey);

// Deletes a key with everything below it in one transaction. An empty path deletes
// everything below the key but keeps the key itself.
CVREGISTRY_EXPORT LONG RegDeleteTree(HKEY key, const std::string& subKey);

// Counts for an open key.
CVREGISTRY_EXPORT LONG RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* values);

// The database file the next root-relative call will use.
CVREGISTRY_EXPORT std::string RegistryFileName();

// The name of a predefined root ("HKEY_CURRENT_USER"), or an empty string.
CVREGISTRY_EXPORT std::string RootName(HKEY root);

// Parses a root name, long or short ("HKEY_CURRENT_USER", "HKCU"; any case).
// Returns false for anything else.
CVREGISTRY_EXPORT bool ParseRootName(const std::string& text, HKEY& root);

}  // namespace Registry
