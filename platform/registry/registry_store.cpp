#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

namespace Registry::Detail {

namespace {

std::atomic<unsigned> GForkGeneration{0};

// How long a writer waits for another program's transaction to end.
constexpr int kBusyTimeoutMs = 10000;
// Lookups kept before the cache starts afresh.
constexpr size_t kMaxCacheEntries = 4096;

// Keys and values. A key's id is never reused (AUTOINCREMENT), so a handle to a deleted
// key cannot end up on a newer key; ids grow with creation, which gives the enumeration
// order, and a child always has a larger id than its parent, which the queries demand so
// that a damaged parent column can never make the walks below loop.
constexpr const char* kSchema = R"sql(
CREATE TABLE reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE INDEX reg_keys_by_parent ON reg_keys(parent);
CREATE TABLE reg_values(
  id INTEGER PRIMARY KEY,
  key_id INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key_id, name));
CREATE INDEX reg_values_by_key ON reg_values(key_id);
INSERT INTO reg_keys(id, parent, name) VALUES
  (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE');
PRAGMA user_version = 1;
)sql";

#define CV_SUBTREE \
  "WITH RECURSIVE sub(id) AS (SELECT id FROM reg_keys WHERE parent = ?1 AND id > ?1 " \
  "UNION SELECT k.id FROM reg_keys k JOIN sub ON k.parent = sub.id AND k.id > sub.id) "

constexpr const char* kStatementSql[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA data_version",
    "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2 AND id > ?1",
    "SELECT 1 FROM reg_keys WHERE id = ?1",
    "INSERT INTO reg_keys(parent, name) VALUES(?1, ?2)",
    "SELECT 1 FROM reg_keys WHERE parent = ?1 AND id > ?1 LIMIT 1",
    "SELECT type, data FROM reg_values WHERE key_id = ?1 AND name = ?2",
    "INSERT INTO reg_values(key_id, name, type, data) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM reg_values WHERE key_id = ?1 AND name = ?2",
    "SELECT name FROM reg_keys WHERE parent = ?1 AND id > ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT name, type, data FROM reg_values WHERE key_id = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT count(*) FROM reg_keys WHERE parent = ?1 AND id > ?1",
    "SELECT count(*) FROM reg_values WHERE key_id = ?1",
    "DELETE FROM reg_values WHERE key_id = ?1",
    "DELETE FROM reg_keys WHERE id = ?1",
    CV_SUBTREE "DELETE FROM reg_values WHERE key_id IN sub",
    CV_SUBTREE "DELETE FROM reg_keys WHERE id IN sub",
};
#undef CV_SUBTREE

bool IsRoot(TKeyId key) { return key >= kClassesRootId && key <= kLocalMachineId; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters of a UTF-8 string: every byte that does not continue a sequence.
size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
  return count;
}

std::string ErrnoText(int error) { return std::strerror(error); }

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates the missing directories above `path` with mode 0700.
std::string MakeParentDirectories(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  const std::string dir = path.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return {};
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string prefix = dir.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      return "cannot create the folder " + prefix + " (" + ErrnoText(errno) + ")";
  }
  return {};
}

// A file: URI for SQLite with one query option.
std::string FileUri(const std::string& path, const char* option) {
  std::string uri = "file:";
  if (!path.empty() && path.front() == '/') uri += "//";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("/-._~", c)) {
      uri += ch;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  uri += '?';
  uri += option;
  return uri;
}

int Primary(int rc) { return rc & 0xFF; }

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // A null pointer would bind SQL NULL; an empty name is the empty string.
  sqlite3_bind_text(stmt, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void ColumnBytes(sqlite3_stmt* stmt, int column, std::string& out, bool asText) {
  const void* bytes = asText ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                             : sqlite3_column_blob(stmt, column);
  const int size = sqlite3_column_bytes(stmt, column);
  if (bytes == nullptr || size <= 0)
    out.clear();
  else
    out.assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

std::set<std::string>& WarnedFiles() {
  // Never destroyed: registry calls made from other static destructors still work.
  static auto* files = new std::set<std::string>;
  return *files;
}

}  // namespace

// ---- helpers shared with the API layer ----

TFileIdentity IdentifyFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

void NoteForkInChild() { GForkGeneration.fetch_add(1, std::memory_order_relaxed); }

void WarnOnce(const std::string& path, const std::string& reason) {
  if (!WarnedFiles().insert(path).second) return;
  const std::string line = "cvregistry: warning: " + (path.empty() ? std::string("(no file)") : path) + ": " +
                           reason + "; settings will not be saved\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

LONG SplitPath(std::string_view path, std::vector<std::string_view>& names) {
  names.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty()) {
      if (CountCharacters(name) > 255 || name.find('\0') != std::string_view::npos)
        return ERROR_INVALID_PARAMETER;
      names.push_back(name);
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

LONG CheckValueName(std::string_view name) {
  if (CountCharacters(name) > 16383 || name.find('\0') != std::string_view::npos) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

size_t TStore::TCacheHash::operator()(const TCacheKey& key) const noexcept {
  return std::hash<std::string>{}(key.Name) ^ (std::hash<int64_t>{}(key.Parent) * 0x9E3779B97F4A7C15ull);
}

// ---- statements ----

// Runs one cached statement and resets it when leaving the scope, so no read transaction
// stays open between calls (a transaction left open would block checkpoints and make a
// later BEGIN IMMEDIATE fail without waiting).
class TStore::TUse {
public:
  TUse(TStore& store, TStatement statement) : FStmt(store.FStatements[statement]) {}
  ~TUse() { sqlite3_reset(FStmt); }
  TUse(const TUse&) = delete;
  TUse& operator=(const TUse&) = delete;

  TUse& Int(int index, int64_t value) {
    sqlite3_bind_int64(FStmt, index, value);
    return *this;
  }
  TUse& Text(int index, std::string_view value) {
    BindText(FStmt, index, value);
    return *this;
  }
  TUse& Blob(int index, const uint8_t* data, uint32_t size) {
    static const uint8_t kEmpty = 0;
    sqlite3_bind_blob64(FStmt, index, size == 0 ? &kEmpty : data, size, SQLITE_STATIC);
    return *this;
  }
  int Step() { return sqlite3_step(FStmt); }
  sqlite3_stmt* Get() const { return FStmt; }

private:
  sqlite3_stmt* FStmt;
};

// ---- opening ----

TStore::TStore(std::string path) : FPath(std::move(path)) {}

TStore::~TStore() {
  // In a forked child the connection belongs to the parent: leave it alone.
  if (FForkGeneration == GForkGeneration.load(std::memory_order_relaxed)) Close();
}

std::shared_ptr<TStore> TStore::Open(const std::string& path) {
  std::shared_ptr<TStore> store(new TStore(path));
  store->OpenFile();
  return store;
}

void TStore::Close() {
  for (auto& stmt : FStatements) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  if (FDb != nullptr) {
    if (sqlite3_get_autocommit(FDb) == 0) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(FDb);
    FDb = nullptr;
  }
  FCache.clear();
  FDataVersion = -1;
}

void TStore::BecomeUnusable(const std::string& reason) {
  FMode = TMode::Unusable;
  WarnOnce(FPath, reason);
}

bool TStore::OpenConnection(const std::string& uri, int flags) {
  Close();
  const int rc = sqlite3_open_v2(uri.c_str(), &FDb, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Close();
    return false;
  }
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  // A registry file may come from anywhere: keep its schema from running code of ours.
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_exec(FDb, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
  return true;
}

namespace {

std::string Describe(sqlite3* db, int rc) {
  std::string text = sqlite3_errstr(rc);
  if (db != nullptr && sqlite3_errcode(db) == rc) {
    const std::string message = sqlite3_errmsg(db);
    if (message != text) text += " (" + message + ")";
  }
  return text;
}

}  // namespace

bool TStore::IsDamage(int rc) const { return Primary(rc) == SQLITE_CORRUPT || Primary(rc) == SQLITE_NOTADB; }

int TStore::Inspect(TContent& content, std::string& problem) {
  // One statement, so both numbers come from the same snapshot even while another
  // program is setting the file up.
  int64_t version = 0;
  int64_t objects = 0;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(
      FDb, "SELECT user_version, (SELECT count(*) FROM sqlite_master) FROM pragma_user_version", -1, &stmt, nullptr);
  if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    version = sqlite3_column_int64(stmt, 0);
    objects = sqlite3_column_int64(stmt, 1);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_OK) return rc;
  if (version == kSchemaVersion) {
    content = TContent::Ours;
  } else if (version == 0 && objects == 0) {
    content = TContent::Empty;
  } else {
    content = TContent::Foreign;
    problem = version == 0 ? "not a registry database (it holds other data)"
                           : "unknown registry format version " + std::to_string(version);
  }
  return SQLITE_OK;
}

int TStore::SetWalMode() {
  // Switching needs a moment alone with the file; when another program is opening it
  // at the same time the pragma reports busy at once instead of waiting, so retry.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(FDb, "PRAGMA journal_mode = WAL", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return SQLITE_OK;
    const bool busy = Primary(rc) == SQLITE_BUSY || Primary(rc) == SQLITE_LOCKED;
    if (!busy || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int TStore::CreateSchema(TContent& content, std::string& problem) {
  int rc = sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  // Another program may have set the file up while we waited for the lock.
  rc = Inspect(content, problem);
  if (rc == SQLITE_OK && content == TContent::Empty) {
    rc = sqlite3_exec(FDb, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) content = TContent::Ours;
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

bool TStore::PrepareStatements() {
  static_assert(std::size(kStatementSql) == kStatementCount);
  for (size_t i = 0; i < kStatementCount; ++i) {
    const int rc = sqlite3_prepare_v3(FDb, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &FStatements[i], nullptr);
    if (rc != SQLITE_OK) {
      BecomeUnusable(IsDamage(rc) ? "damaged or not a database: " + Describe(FDb, rc)
                                  : "not a registry database: " + Describe(FDb, rc));
      return false;
    }
  }
  return true;
}

void TStore::OpenFile() {
  Close();
  FMode = TMode::Unusable;
  FForkGeneration = GForkGeneration.load(std::memory_order_relaxed);
  if (FPath.empty()) {
    BecomeUnusable("no registry file: none of CORVANE_REGISTRY, XDG_CONFIG_HOME and HOME is set");
    return;
  }

  // Create the file ourselves so it gets mode 0600 whatever the umask leaves SQLite.
  const std::string folderError = MakeParentDirectories(FPath);
  bool writable = true;
  int fd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int writeError = errno;
  if (fd < 0) {
    writable = false;
    fd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    BecomeUnusable(!folderError.empty() ? folderError : "cannot be opened (" + ErrnoText(writeError) + ")");
    return;
  }
  struct stat st {};
  const bool statOk = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (statOk) FIdentity = {true, st.st_dev, st.st_ino};
  if (!statOk || !S_ISREG(st.st_mode)) {
    BecomeUnusable("not a regular file");
    return;
  }

  std::string readOnlyReason = "the file is read-only";
  if (writable) {
    if (!OpenConnection(FPath, SQLITE_OPEN_READWRITE)) {
      BecomeUnusable("cannot be opened");
      return;
    }
    // SQLite falls back to reading when it may not write; that is the read-only case.
    if (sqlite3_db_readonly(FDb, "main") == 1) writable = false;
  }
  if (writable) {
    // Look before changing anything: a file that is not ours must stay as it is.
    TContent content = TContent::Empty;
    std::string problem;
    int rc = Inspect(content, problem);
    if (rc == SQLITE_OK && content != TContent::Foreign) rc = SetWalMode();
    if (rc == SQLITE_OK && content == TContent::Empty) rc = CreateSchema(content, problem);
    if (IsDamage(rc)) {
      BecomeUnusable("damaged or not a database: " + Describe(FDb, rc));
      return Close();
    }
    if (rc == SQLITE_OK && content == TContent::Foreign) {
      BecomeUnusable(problem);
      return Close();
    }
    if (rc == SQLITE_OK) {
      sqlite3_exec(FDb, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
      if (!PrepareStatements()) return Close();
      FMode = TMode::Writable;
      return;
    }
    // Readable perhaps, but not writable here (e.g. the folder does not let us create
    // the write-ahead log): try reading.
    readOnlyReason = "cannot be written (" + Describe(FDb, rc) + ")";
  }

  // Read-only. Even to read a WAL database SQLite opens its -wal and -shm files, and
  // where the folder allows it creates them when missing; a reader never removes them,
  // so they would stay behind empty. Without a -wal file every commit is in the main
  // file (the last writer checkpointed and removed the log), so read that as it is
  // (immutable) and create nothing. While a writer elsewhere has the log open both
  // companions exist: read through them to see its latest commits, falling back to the
  // main file alone (missing only what was never checkpointed) when that fails.
  // Deleting companions we created afterwards would not be sound: a writer may have
  // started using them in the meantime.
  const bool logInUse = PathExists(FPath + "-wal") && PathExists(FPath + "-shm");
  std::string failure;
  for (const char* option : {"mode=ro", "immutable=1"}) {
    if (!logInUse && std::strcmp(option, "mode=ro") == 0) continue;
    if (!OpenConnection(FileUri(FPath, option), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)) continue;
    TContent content = TContent::Empty;
    std::string problem;
    const int rc = Inspect(content, problem);
    if (IsDamage(rc)) {
      BecomeUnusable("damaged or not a database: " + Describe(FDb, rc));
      return Close();
    }
    if (rc != SQLITE_OK) {
      failure = Describe(FDb, rc);
      continue;
    }
    if (content != TContent::Ours) {
      // An empty file read-only is just an empty registry.
      BecomeUnusable(content == TContent::Foreign ? problem : readOnlyReason);
      return Close();
    }
    if (!PrepareStatements()) return Close();
    FMode = TMode::ReadOnly;
    WarnOnce(FPath, readOnlyReason);
    return;
  }
  BecomeUnusable(readOnlyReason + " and cannot be read" + (failure.empty() ? "" : " (" + failure + ")"));
  Close();
}

void TStore::Release() {
  if (FForkGeneration != GForkGeneration.load(std::memory_order_relaxed) || FDb == nullptr) return;
  Close();
  FReleased = true;
}

bool TStore::EnsureConnection() {
  if (FForkGeneration != GForkGeneration.load(std::memory_order_relaxed)) {
    // The connection came with fork(); using or closing it would disturb the parent's.
    FDb = nullptr;
    FStatements.fill(nullptr);
    FCache.clear();
    FDataVersion = -1;
    OpenFile();
  } else if (FReleased) {
    FReleased = false;
    OpenFile();
  }
  if (FMode == TMode::Unusable) {
    if (FDb != nullptr) Close();
    return false;
  }
  return true;
}

// ---- result mapping ----

LONG TStore::ReadFailure(int rc) {
  if (IsDamage(rc)) BecomeUnusable("damaged: " + Describe(FDb, rc));
  return ERROR_FILE_NOT_FOUND;
}

LONG TStore::WriteFailure(int rc) {
  switch (Primary(rc)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      BecomeUnusable("damaged: " + Describe(FDb, rc));
      return ERROR_ACCESS_DENIED;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_TOOBIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_CANTWRITE;
  }
}

LONG TStore::Begin() {
  TUse use(*this, kBeginWrite);
  const int rc = use.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : WriteFailure(rc);
}

LONG TStore::Commit() {
  int rc;
  {
    TUse use(*this, kCommit);
    rc = use.Step();
  }
  if (rc == SQLITE_DONE) return ERROR_SUCCESS;
  const LONG result = WriteFailure(rc);
  Rollback();
  return result;
}

void TStore::Rollback() {
  // Keys looked up or created inside the transaction may be gone now.
  FCache.clear();
  if (FDb == nullptr || sqlite3_get_autocommit(FDb) != 0) return;
  TUse use(*this, kRollback);
  use.Step();
}

// ---- lookups ----

int TStore::RefreshCache() {
  TUse use(*this, kDataVersion);
  const int rc = use.Step();
  if (rc != SQLITE_ROW) return rc;
  const int64_t version = sqlite3_column_int64(use.Get(), 0);
  if (version != FDataVersion) {
    FCache.clear();
    FDataVersion = version;
  }
  return SQLITE_OK;
}

LONG TStore::Walk(TKeyId from, const std::vector<std::string_view>& names, TKeyId& key, size_t& missing) {
  key = from;
  missing = 0;
  if (names.empty()) return ERROR_SUCCESS;
  if (const int rc = RefreshCache(); rc != SQLITE_OK) return ReadFailure(rc);
  for (size_t i = 0; i < names.size(); ++i) {
    FCacheProbe.Parent = key;
    FCacheProbe.Name.assign(names[i]);
    for (char& c : FCacheProbe.Name) c = FoldAscii(c);
    if (const auto hit = FCache.find(FCacheProbe); hit != FCache.end()) {
      key = hit->second;
      continue;
    }
    TUse use(*this, kFindChild);
    use.Int(1, key).Text(2, names[i]);
    const int rc = use.Step();
    if (rc == SQLITE_DONE) {
      missing = i;
      return ERROR_FILE_NOT_FOUND;
    }
    if (rc != SQLITE_ROW) return ReadFailure(rc);
    key = sqlite3_column_int64(use.Get(), 0);
    if (FCache.size() >= kMaxCacheEntries) FCache.clear();
    FCache.emplace(FCacheProbe, key);
  }
  missing = names.size();
  return ERROR_SUCCESS;
}

int TStore::KeyExists(TKeyId key, bool& exists) {
  exists = true;
  if (IsRoot(key)) return SQLITE_OK;
  TUse use(*this, kKeyExists);
  use.Int(1, key);
  const int rc = use.Step();
  exists = rc == SQLITE_ROW;
  return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? SQLITE_OK : rc;
}

int TStore::HasChildren(TKeyId key, bool& has) {
  TUse use(*this, kHasChildren);
  use.Int(1, key);
  const int rc = use.Step();
  has = rc == SQLITE_ROW;
  return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? SQLITE_OK : rc;
}

LONG TStore::CheckKey(TKeyId key) {
  if (!EnsureConnection()) return ERROR_SUCCESS;  // an empty registry: every handle stays valid
  bool exists = false;
  if (const int rc = KeyExists(key, exists); rc != SQLITE_OK) return ReadFailure(rc);
  return exists ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG TStore::FindKey(TKeyId from, const std::vector<std::string_view>& names, TKeyId& key) {
  key = from;
  if (!EnsureConnection()) return names.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  size_t missing = 0;
  LONG result = Walk(from, names, key, missing);
  if (result == ERROR_SUCCESS && names.empty()) result = CheckKey(from);
  if (result == ERROR_FILE_NOT_FOUND && missing == 0 && CheckKey(from) == ERROR_KEY_DELETED)
    result = ERROR_KEY_DELETED;
  return result;
}

LONG TStore::CreateKey(TKeyId from, const std::vector<std::string_view>& names, bool mayCreate, TKeyId& key,
                       bool& created) {
  created = false;
  key = from;
  if (!EnsureConnection()) return names.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;

  // Most calls open a key that exists: find it without taking the write lock.
  size_t missing = 0;
  LONG result = Walk(from, names, key, missing);
  if (result == ERROR_SUCCESS) return names.empty() ? CheckKey(from) : ERROR_SUCCESS;
  if (result != ERROR_FILE_NOT_FOUND) return result;
  if (!Writable() || !mayCreate) {
    if (missing == 0 && CheckKey(from) == ERROR_KEY_DELETED) return ERROR_KEY_DELETED;
    return ERROR_ACCESS_DENIED;
  }

  if ((result = Begin()) != ERROR_SUCCESS) return result;
  result = Walk(from, names, key, missing);  // again: another program may have been quicker
  if (result == ERROR_FILE_NOT_FOUND) {
    bool exists = true;
    if (missing == 0) {
      if (const int rc = KeyExists(from, exists); rc != SQLITE_OK) result = WriteFailure(rc);
      if (!exists) result = ERROR_KEY_DELETED;
    }
    if (exists && result == ERROR_FILE_NOT_FOUND) {
      result = ERROR_SUCCESS;
      for (size_t i = missing; i < names.size() && result == ERROR_SUCCESS; ++i) {
        TUse use(*this, kInsertKey);
        use.Int(1, key).Text(2, names[i]);
        const int rc = use.Step();
        if (rc != SQLITE_DONE) {
          result = WriteFailure(rc);
          break;
        }
        key = sqlite3_last_insert_rowid(FDb);
      }
      created = result == ERROR_SUCCESS;
    }
  }
  if (result != ERROR_SUCCESS) {
    created = false;
    Rollback();
    return result;
  }
  if ((result = Commit()) != ERROR_SUCCESS) created = false;
  return result;
}

LONG TStore::DeleteKey(TKeyId from, const std::vector<std::string_view>& names, bool tree, bool keepSelf) {
  if (!EnsureConnection() || !Writable()) return ERROR_ACCESS_DENIED;
  LONG result = Begin();
  if (result != ERROR_SUCCESS) return result;

  TKeyId target = from;
  size_t missing = 0;
  result = Walk(from, names, target, missing);
  if ((result == ERROR_FILE_NOT_FOUND && missing == 0) || (result == ERROR_SUCCESS && names.empty())) {
    bool exists = false;
    if (const int rc = KeyExists(from, exists); rc != SQLITE_OK)
      result = WriteFailure(rc);
    else if (!exists)
      result = ERROR_KEY_DELETED;
  }
  if (result == ERROR_SUCCESS && IsRoot(target) && !keepSelf) result = ERROR_ACCESS_DENIED;
  if (result == ERROR_SUCCESS && !tree) {
    bool has = false;
    if (const int rc = HasChildren(target, has); rc != SQLITE_OK)
      result = WriteFailure(rc);
    else if (has)
      result = ERROR_ACCESS_DENIED;
  }
  auto run = [&](TStatement statement) {
    if (result != ERROR_SUCCESS) return;
    TUse use(*this, statement);
    use.Int(1, target);
    if (const int rc = use.Step(); rc != SQLITE_DONE) result = WriteFailure(rc);
  };
  if (tree) {
    run(kDeleteSubtreeValues);
    run(kDeleteSubtreeKeys);
  }
  run(kDeleteKeyValues);
  if (!keepSelf) run(kDeleteKeyRow);

  if (result != ERROR_SUCCESS) {
    Rollback();
    return result;
  }
  result = Commit();
  // Our own commits do not change data_version: forget the deleted keys explicitly.
  FCache.clear();
  return result;
}

// ---- values ----

LONG TStore::GetValue(TKeyId key, std::string_view name, uint32_t& type, std::string& data) {
  if (!EnsureConnection()) return ERROR_FILE_NOT_FOUND;
  {
    TUse use(*this, kGetValue);
    use.Int(1, key).Text(2, name);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
      type = static_cast<uint32_t>(sqlite3_column_int64(use.Get(), 0));
      ColumnBytes(use.Get(), 1, data, false);
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) return ReadFailure(rc);
  }
  const LONG check = CheckKey(key);
  return check == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : check;
}

LONG TStore::SetValue(TKeyId key, std::string_view name, uint32_t type, const uint8_t* data, uint32_t size) {
  if (!EnsureConnection() || !Writable()) return ERROR_ACCESS_DENIED;
  LONG result = Begin();
  if (result != ERROR_SUCCESS) return result;
  bool exists = false;
  if (const int rc = KeyExists(key, exists); rc != SQLITE_OK)
    result = WriteFailure(rc);
  else if (!exists)
    result = ERROR_KEY_DELETED;
  if (result == ERROR_SUCCESS) {
    TUse use(*this, kSetValue);
    use.Int(1, key).Text(2, name).Int(3, type).Blob(4, data, size);
    if (const int rc = use.Step(); rc != SQLITE_DONE) result = WriteFailure(rc);
  }
  if (result != ERROR_SUCCESS) {
    Rollback();
    return result;
  }
  return Commit();
}

LONG TStore::DeleteValue(TKeyId key, std::string_view name) {
  if (!EnsureConnection() || !Writable()) return ERROR_ACCESS_DENIED;
  LONG result = Begin();
  if (result != ERROR_SUCCESS) return result;
  bool exists = false;
  if (const int rc = KeyExists(key, exists); rc != SQLITE_OK)
    result = WriteFailure(rc);
  else if (!exists)
    result = ERROR_KEY_DELETED;
  if (result == ERROR_SUCCESS) {
    TUse use(*this, kDeleteValue);
    use.Int(1, key).Text(2, name);
    if (const int rc = use.Step(); rc != SQLITE_DONE)
      result = WriteFailure(rc);
    else if (sqlite3_changes(FDb) == 0)
      result = ERROR_FILE_NOT_FOUND;
  }
  if (result != ERROR_SUCCESS) {
    Rollback();
    return result;
  }
  return Commit();
}

LONG TStore::EnumKey(TKeyId key, uint32_t index, std::string& name) {
  if (!EnsureConnection()) return ERROR_NO_MORE_ITEMS;
  {
    TUse use(*this, kEnumKey);
    use.Int(1, key).Int(2, index);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
      ColumnBytes(use.Get(), 0, name, true);
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) {
      ReadFailure(rc);
      return ERROR_NO_MORE_ITEMS;
    }
  }
  const LONG check = CheckKey(key);
  return check == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : check;
}

LONG TStore::EnumValue(TKeyId key, uint32_t index, std::string& name, uint32_t& type, std::string& data) {
  if (!EnsureConnection()) return ERROR_NO_MORE_ITEMS;
  {
    TUse use(*this, kEnumValue);
    use.Int(1, key).Int(2, index);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) {
      ColumnBytes(use.Get(), 0, name, true);
      type = static_cast<uint32_t>(sqlite3_column_int64(use.Get(), 1));
      ColumnBytes(use.Get(), 2, data, false);
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) {
      ReadFailure(rc);
      return ERROR_NO_MORE_ITEMS;
    }
  }
  const LONG check = CheckKey(key);
  return check == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : check;
}

LONG TStore::CountChildren(TKeyId key, uint32_t& subKeys, uint32_t& values) {
  subKeys = 0;
  values = 0;
  if (!EnsureConnection()) return ERROR_SUCCESS;
  if (const LONG check = CheckKey(key); check != ERROR_SUCCESS) return check;
  for (const auto& [statement, out] : {std::pair{kCountKeys, &subKeys}, std::pair{kCountValues, &values}}) {
    TUse use(*this, statement);
    use.Int(1, key);
    const int rc = use.Step();
    if (rc != SQLITE_ROW) return ReadFailure(rc);
    *out = static_cast<uint32_t>(sqlite3_column_int64(use.Get(), 0));
  }
  return ERROR_SUCCESS;
}

}  // namespace Registry::Detail
