/*
 * Stores registry keys and typed values in one SQLite database, looked up by hive and by a path
 * folded to CP1252 upper case, while keeping the spelling each key and value was first written
 * with. Each public call first turns hive and path into a KeyRef, then runs its query inside
 * WithKey, which takes the store's mutex, opens a read or write transaction, finds or creates the
 * key row and commits only writes that succeeded. Prepared statements are cached per SQL text
 * pointer and used through Statement, which resets them when it goes out of scope. Open creates
 * the file with owner-only rights, and Init turns on WAL and lays down the schema when the file is
 * new.
 */
#include "registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "codepage.h"
#include "fileio.h"

namespace vx {

namespace {

struct HiveName {
  RegHive hive;
  const char* name;
  const char* short_name;  // nullptr when the CLI knows no short form
};

// RegHiveName and ValidHive index this table by the numeric value of a RegHive, so its rows must
// stay in the enum's order.
constexpr HiveName kHives[] = {
    {RegHive::kClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegHive::kCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegHive::kLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegHive::kUsers, "HKEY_USERS", "HKU"},
    {RegHive::kPerformanceData, "HKEY_PERFORMANCE_DATA", nullptr},
    {RegHive::kCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {RegHive::kDynData, "HKEY_DYN_DATA", nullptr},
};

bool ValidHive(RegHive hive) {
  // A negative or too large value cast to unsigned fails the bound as well.
  auto n = static_cast<unsigned>(hive);
  return n < std::size(kHives);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// How long SQLite keeps retrying a locked database before a call fails as Busy.
constexpr int kBusyTimeoutMs = 5000;
// Must match the user_version that kSchemaSql sets; Init refuses any other non-zero version.
constexpr int kSchemaVersion = 1;

// Key paths and value names are stored twice: `folded` (upper case) is what lookups and
// ordering use, `path`/`name` keep the first spelling. Every text is bound as a blob, because
// CP1252 is not the UTF-8 SQLite assumes for TEXT. A key row holds its whole path, so a
// subtree is one range of `folded` and deleting it needs no recursion.
constexpr const char* kSchemaSql =
    "CREATE TABLE reg_keys("
    " id INTEGER PRIMARY KEY,"
    " hive INTEGER NOT NULL,"
    " folded BLOB NOT NULL,"
    " path BLOB NOT NULL,"
    " UNIQUE(hive, folded));"
    "CREATE TABLE reg_values("
    " key_id INTEGER NOT NULL,"
    " folded BLOB NOT NULL,"
    " name BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data NOT NULL,"
    " PRIMARY KEY(key_id, folded)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

constexpr const char* kFindKeySql = "SELECT id FROM reg_keys WHERE hive = ?1 AND folded = ?2";
constexpr const char* kInsertKeySql = "INSERT INTO reg_keys(hive, folded, path) VALUES(?1, ?2, ?3)";
constexpr const char* kReadValueSql =
    "SELECT type, data FROM reg_values WHERE key_id = ?1 AND folded = ?2";
// On a second write of a name only type and data change, so the name keeps the spelling of its
// first write.
constexpr const char* kWriteValueSql =
    "INSERT INTO reg_values(key_id, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(key_id, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* kDeleteValueSql = "DELETE FROM reg_values WHERE key_id = ?1 AND folded = ?2";
constexpr const char* kListValuesSql =
    "SELECT name, type, data FROM reg_values WHERE key_id = ?1 ORDER BY folded";
// ?3 NULL: no upper end, for the subtree of a hive root.
constexpr const char* kListSubtreeSql =
    "SELECT folded, path FROM reg_keys WHERE hive = ?1 AND folded >= ?2"
    " AND (?3 IS NULL OR folded < ?3) ORDER BY folded";
constexpr const char* kDeleteSubtreeValuesSql =
    "DELETE FROM reg_values WHERE key_id IN (SELECT id FROM reg_keys WHERE hive = ?1"
    " AND (folded = ?2 OR (folded >= ?3 AND folded < ?4)))";
// Bound alike with kDeleteSubtreeValuesSql and run after it, since that one finds the values
// through these rows.
constexpr const char* kDeleteSubtreeKeysSql =
    "DELETE FROM reg_keys WHERE hive = ?1 AND (folded = ?2 OR (folded >= ?3 AND folded < ?4))";

// A multi-string is stored as each element followed by one NUL, so an empty list, a list of
// one empty string and elements that are empty all survive.
std::string EncodeMulti(const std::vector<std::string>& v) {
  // Example: {"a", ""} becomes a, NUL, NUL; {} becomes no bytes and {""} a single NUL.
  std::string out;
  for (const std::string& s : v) {
    out += s;
    out += '\0';
  }
  return out;
}

bool DecodeMulti(std::string_view data, std::vector<std::string>* out) {
  out->clear();
  // Data not ending in NUL was not written by EncodeMulti; empty data is the empty list.
  if (!data.empty() && data.back() != '\0') return false;
  size_t start = 0;
  while (start < data.size()) {
    size_t nul = data.find('\0', start);
    // Tracing a, NUL, NUL: first "a" from 0 to 1, then the empty element from 2 to 2, then start 3
    // ends the loop.
    out->emplace_back(data.substr(start, nul - start));
    start = nul + 1;
  }
  return true;
}

Status MakeDirectories(const std::string& dir) {
  // Creates every prefix that ends before a '/' or at the end: /var/lib/x makes /var, /var/lib and
  // /var/lib/x in turn.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string prefix = dir.substr(0, pos);
    // Starting at 1 skips the root '/'; a prefix ending in '/' comes from doubled slashes and is
    // skipped.
    if (prefix.empty() || prefix.back() == '/') continue;
    // EEXIST counts as done, so directories that are already there do not fail the call.
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      return Status::FromErrno("create directory " + prefix, errno);
    }
  }
  return Status::Ok();
}

}  // namespace

const char* RegHiveName(RegHive hive) {
  // An out-of-range value gets a placeholder name instead of a read past the table.
  return ValidHive(hive) ? kHives[static_cast<unsigned>(hive)].name : "HKEY_?";
}

bool ParseRegHive(std::string_view name, RegHive* out) {
  for (const HiveName& h : kHives) {
    // Long and short names compare without letter case: hklm, HKLM and HKEY_LOCAL_MACHINE all give
    // kLocalMachine.
    if (Cp1252EqualsIgnoreCase(name, h.name) ||
        (h.short_name != nullptr && Cp1252EqualsIgnoreCase(name, h.short_name))) {
      *out = h.hive;
      return true;
    }
  }
  return false;
}

std::string NormalizeRegKeyPath(std::string_view path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    if (i == start) break;
    if (!out.empty()) out += '\\';
    out.append(path.substr(start, i - start));
  }
  return out;
}

Status ParseRegFullPath(std::string_view full, RegHive* hive, std::string* path) {
  std::string normal = NormalizeRegKeyPath(full);
  // HKLM alone is the hive root with an empty path; HKLM/Software gives Software.
  size_t sep = normal.find('\\');
  std::string_view first = std::string_view(normal).substr(0, sep);
  if (first.empty()) return Status::InvalidArgument("empty key path");
  if (!ParseRegHive(first, hive)) {
    return Status::InvalidArgument("key path does not start with a hive: " + std::string(full));
  }
  *path = sep == std::string::npos ? std::string() : normal.substr(sep + 1);
  return Status::Ok();
}

// Each factory sets the type and only the field that type uses.
RegValue RegValue::String(std::string s) {
  RegValue v;
  v.type = RegType::kSz;
  v.text = std::move(s);
  return v;
}

RegValue RegValue::ExpandString(std::string s) {
  RegValue v;
  v.type = RegType::kExpandSz;
  v.text = std::move(s);
  return v;
}

RegValue RegValue::Binary(std::string b) {
  RegValue v;
  v.type = RegType::kBinary;
  v.bytes = std::move(b);
  return v;
}

RegValue RegValue::DWord(uint32_t n) {
  RegValue v;
  v.type = RegType::kDWord;
  v.dword = n;
  return v;
}

RegValue RegValue::MultiString(std::vector<std::string> list) {
  RegValue v;
  v.type = RegType::kMultiSz;
  v.multi = std::move(list);
  return v;
}

// A key as the queries need it: its hive, display spelling and folded lookup form.
struct RegistryStore::KeyRef {
  RegHive hive;
  std::string path;
  std::string folded;

  // The path is normalized before the NUL check and the folding, so the stored path, the folded
  // lookup form and Display all use one form.
  static Status Make(RegHive hive, std::string_view path, KeyRef* out) {
    if (!ValidHive(hive)) return Status::InvalidArgument("unknown hive");
    out->hive = hive;
    out->path = NormalizeRegKeyPath(path);
    if (out->path.find('\0') != std::string::npos) {
      return Status::InvalidArgument("key path holds a NUL byte");
    }
    // EnsureKey cuts `path` at separator positions found in `folded`, so folding must keep every
    // byte where it is.
    out->folded = Cp1252ToUpper(out->path);
    return Status::Ok();
  }
  // An empty path is the hive itself.
  bool IsRoot() const { return folded.empty(); }
  std::string Display() const {
    return path.empty() ? std::string(RegHiveName(hive))
                        : std::string(RegHiveName(hive)) + "\\" + path;
  }
};

// A cached prepared statement in use: reset and unbound again when it goes out of scope, so
// the next user finds it clean and no unfinished statement holds on to the database.
class RegistryStore::Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  // A cached statement may be used by only one Statement at a time; a second one would reset it
  // under the first.
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Int(int index, int64_t v) { sqlite3_bind_int64(stmt_, index, v); }
  void Null(int index) { sqlite3_bind_null(stmt_, index); }
  // data() of a string_view may be null for an empty one, and SQLite binds a null pointer
  // as NULL rather than as an empty blob.
  void Blob(int index, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as Cp1252ToUpper(name) may
    // end right after the bind.
    sqlite3_bind_blob64(stmt_, index, v.empty() ? "" : v.data(), v.size(), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(stmt_); }

  int64_t ColumnInt(int col) { return sqlite3_column_int64(stmt_, col); }
  int ColumnType(int col) { return sqlite3_column_type(stmt_, col); }
  // The size is asked after the blob so it belongs to the form just returned; the bytes stay valid
  // only until the next step or reset, hence the copy, and a NULL or empty blob gives an empty
  // string.
  std::string ColumnBytes(int col) {
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
  }

 private:
  sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE for writers, so the write lock is taken (with the busy timeout) before
// anything is read and a transaction never has to be upgraded half-way; plain BEGIN for
// readers, which gives them one consistent snapshot. Rolled back unless committed.
class RegistryStore::Transaction {
 public:
  enum Kind { kRead, kWrite };
  Transaction(RegistryStore* store, Kind kind) : store_(store) {
    // open_ is set only when BEGIN worked, so a failed start never issues a ROLLBACK.
    status_ = store_->Exec(kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
    open_ = status_.ok();
  }
  ~Transaction() {
    // A read transaction is never committed and ends here; rolling back a read changes nothing.
    if (open_) sqlite3_exec(store_->db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  const Status& status() const { return status_; }
  Status Commit() {
    Status s = store_->Exec("COMMIT");
    // A failed COMMIT leaves open_ set, so the destructor rolls the transaction back.
    if (s.ok()) open_ = false;
    return s;
  }

 private:
  RegistryStore* store_;
  Status status_;
  bool open_ = false;
};

std::string RegistryStore::DefaultPath() {
  // A set, non-empty VIGILANTIX_REGISTRY wins over kDefaultPath.
  const char* env = std::getenv("VIGILANTIX_REGISTRY");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string(kDefaultPath);
}

Status RegistryStore::Open(const std::string& path, std::unique_ptr<RegistryStore>* out) {
  // Cleared first, so `*out` is null after any failure.
  out->reset();
  if (path.empty()) return Status::InvalidArgument("empty registry path");
  std::string dir = DirectoryOf(path);
  if (!dir.empty()) {
    Status s = MakeDirectories(dir);
    if (!s.ok()) return s;
  }
  // SQLite would create the file with 0644; the store holds what the one-shot mode runs, so
  // only its owner may write it. WAL and shared-memory files inherit this mode.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // With O_EXCL an existing file keeps its own mode; only a file made here gets 0600.
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    return Status::FromErrno("create " + path, errno);
  }

  sqlite3* db = nullptr;
  // With NOMUTEX SQLite does not serialize this connection itself; the store's mutex, taken in
  // WithKey and KeyExists, does.
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Status s = Status::IOError("open " + path + ": " +
                               (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // SQLite may hand back a handle even on failure, and it must be closed; closing null does
    // nothing.
    sqlite3_close_v2(db);
    return s;
  }
  std::unique_ptr<RegistryStore> store(new RegistryStore(db, path));
  // On a failed Init the store is destroyed here, which finalizes its statements and closes the
  // database.
  Status s = store->Init();
  if (!s.ok()) return s;
  *out = std::move(store);
  return Status::Ok();
}

RegistryStore::RegistryStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

RegistryStore::~RegistryStore() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

Status RegistryStore::Init() {
  // Extended codes give Error the full code; Error masks them back to the primary ones.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  sqlite3_stmt* wal = nullptr;
  Status s = Prepare("PRAGMA journal_mode = WAL", &wal);
  if (!s.ok()) return s;
  std::string mode;
  {
    Statement st(wal);
    int rc = st.Step();
    if (rc != SQLITE_ROW) return Error("set WAL mode", rc);
    mode = st.ColumnBytes(0);
  }
  if (!Cp1252EqualsIgnoreCase(mode, "wal")) {
    return Status::IOError(path_ + ": WAL mode refused (" + mode + ")");
  }

  // Version check and schema creation share one write transaction, so two processes opening a new
  // file cannot both create the tables: the second waits, then reads version 1.
  Transaction txn(this, Transaction::kWrite);
  if (!txn.status().ok()) return txn.status();
  sqlite3_stmt* version_stmt = nullptr;
  s = Prepare("PRAGMA user_version", &version_stmt);
  if (!s.ok()) return s;
  int64_t version = 0;
  {
    Statement st(version_stmt);
    int rc = st.Step();
    if (rc != SQLITE_ROW) return Error("read format version", rc);
    version = st.ColumnInt(0);
  }
  // Version 0 is a file without schema; kSchemaSql sets user_version to 1 inside the same
  // transaction.
  if (version == 0) {
    s = Exec(kSchemaSql);
    if (!s.ok()) return s;
  } else if (version != kSchemaVersion) {
    return Status::Corruption(path_ + ": registry format " + std::to_string(version) +
                              " is not the one this program knows (" +
                              std::to_string(kSchemaVersion) + ")");
  }
  return txn.Commit();
}

Status RegistryStore::Exec(const char* sql) {
  // sqlite3_exec runs every statement in the text, which kSchemaSql needs.
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Status::Ok() : Error(sql, rc);
}

// Cached by the address of the SQL text: every caller passes one of the constants above or a
// literal that is used in one place only.
Status RegistryStore::Prepare(const char* sql, sqlite3_stmt** out) {
  for (auto& [cached_sql, stmt] : statements_) {
    // Pointers are compared, not text, in a linear search over one entry per distinct SQL pointer.
    if (cached_sql == sql) {
      *out = stmt;
      return Status::Ok();
    }
  }
  sqlite3_stmt* stmt = nullptr;
  // PERSISTENT marks the statement as long-lived; it is finalized only in the store's destructor.
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return Error(std::string("prepare ") + sql, rc);
  statements_.emplace_back(sql, stmt);
  *out = stmt;
  return Status::Ok();
}

Status RegistryStore::Error(const std::string& context, int rc) const {
  std::string msg = path_ + ": " + context + ": " + sqlite3_errmsg(db_);
  // rc & 0xFF turns an extended code into its primary one, so SQLITE_BUSY_SNAPSHOT is handled as
  // SQLITE_BUSY; the message is the connection's last error.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Status::Busy(std::move(msg));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Status::Corruption(std::move(msg));
    default:
      return Status::IOError(std::move(msg));
  }
}

// `found` false with Ok means no row; a hive root has no row until a value is written to it.
Status RegistryStore::FindKey(const KeyRef& key, int64_t* id, bool* found) {
  sqlite3_stmt* raw = nullptr;
  Status s = Prepare(kFindKeySql, &raw);
  if (!s.ok()) return s;
  Statement st(raw);
  st.Int(1, static_cast<int64_t>(key.hive));
  st.Blob(2, key.folded);
  int rc = st.Step();
  // UNIQUE(hive, folded) allows at most one row, so one step is enough.
  if (rc == SQLITE_ROW) {
    *id = st.ColumnInt(0);
    *found = true;
    return Status::Ok();
  }
  *found = false;
  return rc == SQLITE_DONE ? Status::Ok() : Error("find key " + key.Display(), rc);
}

// Inside a write transaction: finds or creates the key and every key above it.
Status RegistryStore::EnsureKey(const KeyRef& key, int64_t* id) {
  size_t end = 0;
  do {
    // Walks the prefixes from the top: for A\B\C, a find from 1 gives 1 (A), from 2 gives 3 (A\B),
    // from 4 gives npos (the whole A\B\C).
    end = key.folded.find('\\', end + 1);
    KeyRef part{key.hive, key.path.substr(0, end), key.folded.substr(0, end)};
    bool found = false;
    Status s = FindKey(part, id, &found);
    if (!s.ok()) return s;
    // In a do-while, continue jumps to the test, so a part that already exists still moves the
    // walk on, with `*id` set to it.
    if (found) continue;
    sqlite3_stmt* raw = nullptr;
    s = Prepare(kInsertKeySql, &raw);
    if (!s.ok()) return s;
    Statement st(raw);
    st.Int(1, static_cast<int64_t>(part.hive));
    st.Blob(2, part.folded);
    st.Blob(3, part.path);
    int rc = st.Step();
    if (rc != SQLITE_DONE) return Error("create key " + part.Display(), rc);
    *id = sqlite3_last_insert_rowid(db_);
  } while (end != std::string::npos);
  // `*id` ends as the id of the full key, the last part handled.
  return Status::Ok();
}

// One place holds the mutex and the transaction around a call's work, so that no call can
// forget either, and every call reports a missing key alike.
Status RegistryStore::WithKey(const KeyRef& key, KeyUse use,
                              const std::function<Status(int64_t id, bool found)>& body) {
  std::lock_guard<std::mutex> lock(mu_);
  // kCreate and kChange take the write lock up front; kRead and kReadBelow read one snapshot.
  const bool write = use == KeyUse::kChange || use == KeyUse::kCreate;
  Transaction txn(this, write ? Transaction::kWrite : Transaction::kRead);
  if (!txn.status().ok()) return txn.status();
  int64_t id = 0;
  bool found = false;
  Status s;
  // EnsureKey makes the key and all its parents, so found is true; a hive root gets a row with an
  // empty path this way.
  if (use == KeyUse::kCreate) {
    s = EnsureKey(key, &id);
    found = true;
  } else if (use != KeyUse::kReadBelow || !key.IsRoot()) {
    // Skipped for kReadBelow on a hive root: a root needs no row to have subkeys, and id stays 0.
    s = FindKey(key, &id, &found);
  }
  if (!s.ok()) return s;
  // Only a hive root can reach the body with found false.
  if (!found && !key.IsRoot()) return Status::NotFound("key " + key.Display());
  s = body(id, found);
  // A failed body returns without Commit, and the Transaction destructor rolls back whatever it
  // did.
  if (!s.ok() || !write) return s;
  return txn.Commit();
}

Status RegistryStore::KeyExists(RegHive hive, std::string_view path) {
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  // A hive root always exists, row or not.
  if (key.IsRoot()) return Status::Ok();
  // A single SELECT needs no transaction of its own, but the statement cache and the connection
  // still need the mutex.
  std::lock_guard<std::mutex> lock(mu_);
  int64_t id = 0;
  bool found = false;
  s = FindKey(key, &id, &found);
  if (!s.ok()) return s;
  return found ? Status::Ok() : Status::NotFound("key " + key.Display());
}

Status RegistryStore::OpenKeyReadOnly(RegHive hive, std::string_view path) {
  return KeyExists(hive, path);
}

Status RegistryStore::CreateKey(RegHive hive, std::string_view path) {
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  // Nothing is written for a root, so it still has no row afterwards.
  if (key.IsRoot()) return Status::Ok();
  return WithKey(key, KeyUse::kCreate, [](int64_t, bool) { return Status::Ok(); });
}

namespace {

// The blob stored for every type but kDWord, which is stored as an integer.
Status EncodeValue(const RegValue& value, std::string* blob) {
  switch (value.type) {
    case RegType::kSz:
    case RegType::kExpandSz:
      *blob = value.text;
      return Status::Ok();
    case RegType::kBinary:
      *blob = value.bytes;
      return Status::Ok();
    case RegType::kDWord:
      // A DWord goes to SQLite as an integer, bound in WriteValue, so no blob is needed.
      blob->clear();
      return Status::Ok();
    case RegType::kMultiSz:
      for (const std::string& e : value.multi) {
        // NUL separates elements in the stored form, so an element holding one would split when
        // read back.
        if (e.find('\0') != std::string::npos) {
          return Status::InvalidArgument("an element of a multi-string holds a NUL byte");
        }
      }
      *blob = EncodeMulti(value.multi);
      return Status::Ok();
  }
  // Reached only for a type value outside the enumerators.
  return Status::InvalidArgument("unknown value type " +
                                 std::to_string(static_cast<uint32_t>(value.type)));
}

Status DecodeValue(int type, int storage, std::string data, int64_t number, RegValue* out) {
  // The stored SQLite class must fit the type, and a DWord must lie in 0..0xFFFFFFFF; an unknown
  // type or any mismatch falls through to Corruption.
  switch (static_cast<RegType>(type)) {
    case RegType::kSz:
    case RegType::kExpandSz:
      if (storage != SQLITE_BLOB) break;
      *out = type == static_cast<int>(RegType::kSz) ? RegValue::String(std::move(data))
                                                    : RegValue::ExpandString(std::move(data));
      return Status::Ok();
    case RegType::kBinary:
      if (storage != SQLITE_BLOB) break;
      *out = RegValue::Binary(std::move(data));
      return Status::Ok();
    case RegType::kDWord:
      if (storage != SQLITE_INTEGER || number < 0 || number > INT64_C(0xFFFFFFFF)) break;
      *out = RegValue::DWord(static_cast<uint32_t>(number));
      return Status::Ok();
    case RegType::kMultiSz: {
      std::vector<std::string> list;
      if (storage != SQLITE_BLOB || !DecodeMulti(data, &list)) break;
      *out = RegValue::MultiString(std::move(list));
      return Status::Ok();
    }
  }
  return Status::Corruption("stored value of type " + std::to_string(type) + " is malformed");
}

}  // namespace

Status RegistryStore::ReadValue(RegHive hive, std::string_view path, std::string_view name,
                                RegValue* out) {
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  return WithKey(key, KeyUse::kRead, [&](int64_t id, bool found) {
    std::string missing = "value \"" + std::string(name) + "\" in " + key.Display();
    // A hive root without a row holds no values.
    if (!found) return Status::NotFound(missing);

    sqlite3_stmt* raw = nullptr;
    s = Prepare(kReadValueSql, &raw);
    if (!s.ok()) return s;
    Statement st(raw);
    st.Int(1, id);
    // Values are looked up by their folded name, so letter case does not matter.
    st.Blob(2, Cp1252ToUpper(name));
    int rc = st.Step();
    if (rc == SQLITE_DONE) return Status::NotFound(missing);
    if (rc != SQLITE_ROW) return Error("read " + missing, rc);
    // Both the blob and the integer form of column 1 are read; DecodeValue picks by the storage
    // class.
    s = DecodeValue(static_cast<int>(st.ColumnInt(0)), st.ColumnType(1), st.ColumnBytes(1),
                    st.ColumnInt(1), out);
    if (!s.ok()) return Status::Corruption(missing + ": " + s.message());
    return Status::Ok();
  });
}

Status RegistryStore::WriteValue(RegHive hive, std::string_view path, std::string_view name,
                                 const RegValue& value) {
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  std::string blob;
  // Encoded before the lock and transaction, so a bad value fails without touching the database.
  s = EncodeValue(value, &blob);
  if (!s.ok()) return s;
  // kCreate makes the key and every parent before the value is written, all in one transaction.
  return WithKey(key, KeyUse::kCreate, [&](int64_t id, bool) {
    sqlite3_stmt* raw = nullptr;
    s = Prepare(kWriteValueSql, &raw);
    if (!s.ok()) return s;
    Statement st(raw);
    st.Int(1, id);
    st.Blob(2, Cp1252ToUpper(name));
    st.Blob(3, name);
    st.Int(4, static_cast<int64_t>(value.type));
    if (value.type == RegType::kDWord) {
      // A uint32_t always fits int64_t, so the stored integer is never negative.
      st.Int(5, value.dword);
    } else {
      st.Blob(5, blob);
    }
    int rc = st.Step();
    if (rc != SQLITE_DONE) {
      return Error("write value \"" + std::string(name) + "\" in " + key.Display(), rc);
    }
    return Status::Ok();
  });
}

Status RegistryStore::DeleteValue(RegHive hive, std::string_view path, std::string_view name) {
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  return WithKey(key, KeyUse::kChange, [&](int64_t id, bool found) {
    std::string missing = "value \"" + std::string(name) + "\" in " + key.Display();
    if (!found) return Status::NotFound(missing);

    sqlite3_stmt* raw = nullptr;
    s = Prepare(kDeleteValueSql, &raw);
    if (!s.ok()) return s;
    {
      Statement st(raw);
      st.Int(1, id);
      st.Blob(2, Cp1252ToUpper(name));
      int rc = st.Step();
      if (rc != SQLITE_DONE) return Error("delete " + missing, rc);
    }
    // A DELETE that matches no row still ends in SQLITE_DONE; only the change count shows the
    // value was missing.
    if (sqlite3_changes(db_) == 0) return Status::NotFound(missing);
    return Status::Ok();
  });
}

Status RegistryStore::ListValues(RegHive hive, std::string_view path,
                                 std::vector<std::pair<std::string, RegValue>>* out) {
  out->clear();
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  return WithKey(key, KeyUse::kRead, [&](int64_t id, bool found) {
    // A hive root without a row lists no values and is no error.
    if (!found) return Status::Ok();

    sqlite3_stmt* raw = nullptr;
    s = Prepare(kListValuesSql, &raw);
    if (!s.ok()) return s;
    Statement st(raw);
    st.Int(1, id);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
      std::string name = st.ColumnBytes(0);
      RegValue value;
      s = DecodeValue(static_cast<int>(st.ColumnInt(1)), st.ColumnType(2), st.ColumnBytes(2),
                      st.ColumnInt(2), &value);
      if (!s.ok()) {
        // Cleared on every failure, so a caller never sees part of a list.
        out->clear();
        return Status::Corruption("value \"" + name + "\" in " + key.Display() + ": " +
                                  s.message());
      }
      out->emplace_back(std::move(name), std::move(value));
    }
    if (rc != SQLITE_DONE) {
      out->clear();
      return Error("list values of " + key.Display(), rc);
    }
    return Status::Ok();
  });
}

Status RegistryStore::ListSubKeys(RegHive hive, std::string_view path,
                                  std::vector<std::string>* out) {
  out->clear();
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  return WithKey(key, KeyUse::kReadBelow, [&](int64_t, bool) {
    sqlite3_stmt* raw = nullptr;
    s = Prepare(kListSubtreeSql, &raw);
    if (!s.ok()) return s;
    Statement st(raw);
    std::string prefix = key.IsRoot() ? std::string() : key.folded + '\\';
    st.Int(1, static_cast<int64_t>(key.hive));
    st.Blob(2, prefix);
    if (key.IsRoot()) {
      st.Null(3);
    } else {
      st.Blob(3, key.folded + static_cast<char>('\\' + 1));
    }
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
      std::string folded = st.ColumnBytes(0);
      std::string_view rest = std::string_view(folded).substr(prefix.size());
      // An empty rest is the root's own row; a rest holding '\' is a grandchild or deeper. Under
      // SOFTWARE, SOFTWARE\VENDOR gives VENDOR and SOFTWARE\VENDOR\APP is skipped.
      if (rest.empty() || rest.find('\\') != std::string_view::npos) continue;
      std::string display = st.ColumnBytes(1);
      // The last rest.size() bytes of the stored path give the child in its first spelling, such
      // as Vendor from Software\Vendor.
      out->push_back(display.substr(display.size() - rest.size()));
    }
    if (rc != SQLITE_DONE) {
      out->clear();
      return Error("list subkeys of " + key.Display(), rc);
    }
    return Status::Ok();
  });
}

Status RegistryStore::DeleteKey(RegHive hive, std::string_view path) {
  KeyRef key;
  Status s = KeyRef::Make(hive, path, &key);
  if (!s.ok()) return s;
  if (key.IsRoot()) return Status::InvalidArgument("a hive cannot be deleted");
  // kChange makes a missing key NotFound; both deletes share the write transaction, so a failure
  // leaves the whole subtree in place.
  return WithKey(key, KeyUse::kChange, [&](int64_t, bool) {
    // Values first: the key rows are what finds them.
    for (const char* sql : {kDeleteSubtreeValuesSql, kDeleteSubtreeKeysSql}) {
      sqlite3_stmt* raw = nullptr;
      s = Prepare(sql, &raw);
      if (!s.ok()) return s;
      Statement st(raw);
      st.Int(1, static_cast<int64_t>(key.hive));
      st.Blob(2, key.folded);
      // The same descendant range as in ListSubKeys, plus the key itself through ?2.
      st.Blob(3, key.folded + '\\');
      st.Blob(4, key.folded + static_cast<char>('\\' + 1));
      int rc = st.Step();
      if (rc != SQLITE_DONE) return Error("delete key " + key.Display(), rc);
    }
    return Status::Ok();
  });
}

}  // namespace vx
