// The database behind the registry calls: one SQLite file holding the three hives as a
// table of keys (each with its parent) and a table of typed values.
//
// A TStore never throws. It is opened once per file and then is in one of three modes:
// writable, read-only (the file could not be opened for writing) or unusable (damaged, of
// an unknown layout, or missing and not creatable), the last behaving as an empty
// read-only registry. Leaving the writable mode prints one warning per file to stderr.
//
// The class is not thread-safe; the API layer serialises all calls with one mutex.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/Registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Registry::Detail {

using TKeyId = int64_t;

// Rows 1 to 3 of the key table are the predefined roots.
inline constexpr TKeyId kClassesRootId = 1;
inline constexpr TKeyId kCurrentUserId = 2;
inline constexpr TKeyId kLocalMachineId = 3;

// Layout version kept in PRAGMA user_version; files with another version are not touched.
inline constexpr int kSchemaVersion = 1;

// Which file a store was opened from, to notice a file replaced behind our back.
struct TFileIdentity {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;

  bool operator==(const TFileIdentity&) const = default;
};

TFileIdentity IdentifyFile(const std::string& path);

// Called in the child after fork(): stores opened before must not use the parent's
// SQLite connection and open their file again on next use.
void NoteForkInChild();

// Prints "cvregistry: warning: <path>: <reason>; settings will not be saved" unless a
// warning was printed for that file already.
void WarnOnce(const std::string& path, const std::string& reason);

class TStore {
public:
  enum class TMode { Writable, ReadOnly, Unusable };

  // Opens (creating when needed) the database file. Never fails: a file that cannot be
  // used gives a store in the read-only or unusable mode.
  static std::shared_ptr<TStore> Open(const std::string& path);

  ~TStore();
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  // Closes the connection (checkpointing the write-ahead log into the file) at program
  // exit; a later call opens it again.
  void Release();

  const std::string& Path() const { return FPath; }
  const TFileIdentity& Identity() const { return FIdentity; }
  bool Writable() const { return FMode == TMode::Writable; }
  TMode Mode() const { return FMode; }

  // Path walks; `names` are non-empty components, already checked for length.
  LONG FindKey(TKeyId from, const std::vector<std::string_view>& names, TKeyId& key);
  // Finds or creates every key on the path. `mayCreate` false makes a missing key an
  // ERROR_ACCESS_DENIED (the caller lacks the right to create subkeys).
  LONG CreateKey(TKeyId from, const std::vector<std::string_view>& names, bool mayCreate, TKeyId& key,
                 bool& created);
  // Deletes the key at the end of the path (the key `from` itself for an empty path):
  // with `tree` everything below it as well; without, only when it has no subkeys.
  // `keepSelf` (tree only) keeps the key and deletes its values and subkeys.
  LONG DeleteKey(TKeyId from, const std::vector<std::string_view>& names, bool tree, bool keepSelf);

  // ERROR_SUCCESS, ERROR_KEY_DELETED, or an error for a database that cannot be read.
  LONG CheckKey(TKeyId key);

  // Reads a value into `data` (reused buffer).
  LONG GetValue(TKeyId key, std::string_view name, uint32_t& type, std::string& data);
  LONG SetValue(TKeyId key, std::string_view name, uint32_t type, const uint8_t* data, uint32_t size);
  LONG DeleteValue(TKeyId key, std::string_view name);

  LONG EnumKey(TKeyId key, uint32_t index, std::string& name);
  LONG EnumValue(TKeyId key, uint32_t index, std::string& name, uint32_t& type, std::string& data);
  LONG CountChildren(TKeyId key, uint32_t& subKeys, uint32_t& values);

private:
  enum TStatement : size_t {
    kBeginWrite,
    kCommit,
    kRollback,
    kDataVersion,
    kFindChild,
    kKeyExists,
    kInsertKey,
    kHasChildren,
    kGetValue,
    kSetValue,
    kDeleteValue,
    kEnumKey,
    kEnumValue,
    kCountKeys,
    kCountValues,
    kDeleteKeyValues,
    kDeleteKeyRow,
    kDeleteSubtreeValues,
    kDeleteSubtreeKeys,
    kStatementCount
  };

  class TUse;

  explicit TStore(std::string path);

  // What a readable file holds.
  enum class TContent { Ours, Empty, Foreign };

  void OpenFile();
  bool OpenConnection(const std::string& uri, int flags);
  // Reads the layout version; an SQLite error code, or SQLITE_OK with `content` set
  // (and `problem` describing a foreign file).
  int Inspect(TContent& content, std::string& problem);
  int SetWalMode();
  // Sets up an empty file in one transaction, unless another program just did.
  int CreateSchema(TContent& content, std::string& problem);
  bool PrepareStatements();
  void Close();
  void BecomeUnusable(const std::string& reason);
  // Called first by every operation: reopens the file after fork() (the child must not
  // use the parent's connection) or after Release(). False when the store is unusable.
  bool EnsureConnection();

  // Maps an SQLite failure to a result code; damage switches the store to unusable.
  LONG ReadFailure(int rc);
  LONG WriteFailure(int rc);
  bool IsDamage(int rc) const;

  LONG Begin();
  LONG Commit();
  void Rollback();

  // Path walk without a transaction of its own. `missing` is the index of the first
  // component not found (names.size() when all were found).
  LONG Walk(TKeyId from, const std::vector<std::string_view>& names, TKeyId& key, size_t& missing);
  int KeyExists(TKeyId key, bool& exists);
  int HasChildren(TKeyId key, bool& has);
  // Drops cached path lookups when another connection may have changed the database.
  int RefreshCache();

  std::string FPath;
  TFileIdentity FIdentity;
  TMode FMode = TMode::Unusable;
  sqlite3* FDb = nullptr;
  std::array<sqlite3_stmt*, kStatementCount> FStatements{};
  unsigned FForkGeneration = 0;
  bool FReleased = false;
  // Path lookups already made: (parent, name folded to lower case) -> key. Valid while
  // PRAGMA data_version says no other connection has committed; own deletions clear it.
  struct TCacheKey {
    TKeyId Parent;
    std::string Name;
    bool operator==(const TCacheKey&) const = default;
  };
  struct TCacheHash {
    size_t operator()(const TCacheKey& key) const noexcept;
  };
  std::unordered_map<TCacheKey, TKeyId, TCacheHash> FCache;
  TCacheKey FCacheProbe;
  int64_t FDataVersion = -1;
};

// A key path split at "\" with empty components dropped. Fails with
// ERROR_INVALID_PARAMETER for a component over 255 characters or one containing a NUL.
LONG SplitPath(std::string_view path, std::vector<std::string_view>& names);
// ERROR_INVALID_PARAMETER for a value name over 16383 characters or containing a NUL.
LONG CheckValueName(std::string_view name);

}  // namespace Registry::Detail
