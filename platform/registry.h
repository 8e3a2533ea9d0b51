// Our registry: hives of keys with typed values, kept in one SQLite database so that the
// service, the client and vigilantixctl can hand data to each other, even while one of them
// polls and another writes.
//
// Key paths and value names are compared without letter case (CP1252 folding); the spelling
// first written is kept for display. Every text is CP1252 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vx {

enum class RegHive {
  kClassesRoot,
  kCurrentUser,
  kLocalMachine,
  kUsers,
  kPerformanceData,
  kCurrentConfig,
  kDynData,
};

// The long name, e.g. "HKEY_LOCAL_MACHINE".
const char* RegHiveName(RegHive hive);
// A long name or one of HKCR, HKCU, HKLM, HKU, HKCC, without letter case.
bool ParseRegHive(std::string_view name, RegHive* out);

// Components joined by '\': separators may be '\' or '/', empty components (doubled,
// leading or trailing separators) are dropped. "" is the hive's own root key.
std::string NormalizeRegKeyPath(std::string_view path);

// A full path such as "HKEY_LOCAL_MACHINE\Software\Ostralis\Vigilantix" (or "HKLM/...")
// into its hive and the normalised key path below it.
Status ParseRegFullPath(std::string_view full, RegHive* hive, std::string* path);

// The numbers are those stored in the database; they must never change.
enum class RegType : uint32_t {
  kSz = 1,
  kExpandSz = 2,
  kBinary = 3,
  kDWord = 4,
  kMultiSz = 7,
};

// One typed value. Only the member of its type is meaningful; the others stay empty, so
// two values compare equal exactly when type and data agree.
struct RegValue {
  RegType type = RegType::kSz;
  std::string text;                // kSz, kExpandSz
  std::string bytes;               // kBinary, any bytes including NUL
  uint32_t dword = 0;              // kDWord
  std::vector<std::string> multi;  // kMultiSz; an element cannot hold a NUL byte

  static RegValue String(std::string s);
  static RegValue ExpandString(std::string s);
  static RegValue Binary(std::string b);
  static RegValue DWord(uint32_t n);
  static RegValue MultiString(std::vector<std::string> v);

  bool operator==(const RegValue&) const = default;
};

// One open database. Calls are serialised by an internal mutex, so one store may be shared
// by the threads of a process. It must not be carried across fork(): a child opens its own.
//
// Each connection waits up to 5 s for another process's lock before it reports Busy. The
// database runs in WAL mode: readers never wait for a writer, and a value is written in one
// transaction, so a reader sees the old value or the new one, never a mixture.
//
// Missing keys and values are Status::NotFound. The hive root ("") always exists and can
// hold values, but cannot be deleted.
class RegistryStore {
 public:
  static constexpr const char* kDefaultPath = "/var/lib/vigilantix/registry.db";

  // VIGILANTIX_REGISTRY when set and not empty, else kDefaultPath.
  static std::string DefaultPath();

  // Opens the database, creating it (mode 0600) and its missing parent directories (0755)
  // as needed.
  static Status Open(const std::string& path, std::unique_ptr<RegistryStore>* out);

  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Ok when the key exists, NotFound otherwise; neither ever creates anything.
  Status KeyExists(RegHive hive, std::string_view path);
  Status OpenKeyReadOnly(RegHive hive, std::string_view path);

  // Creates the key and every missing key above it; an existing key is fine.
  Status CreateKey(RegHive hive, std::string_view path);

  // `name` "" is the key's default value.
  Status ReadValue(RegHive hive, std::string_view path, std::string_view name, RegValue* out);
  // Creates the key as needed; replaces an existing value of any type.
  Status WriteValue(RegHive hive, std::string_view path, std::string_view name,
                    const RegValue& value);
  Status DeleteValue(RegHive hive, std::string_view path, std::string_view name);

  // Values and direct subkeys in order of their names without letter case, with their
  // display spelling.
  Status ListValues(RegHive hive, std::string_view path,
                    std::vector<std::pair<std::string, RegValue>>* out);
  Status ListSubKeys(RegHive hive, std::string_view path, std::vector<std::string>* out);

  // The key with all its values and all keys below it, at once.
  Status DeleteKey(RegHive hive, std::string_view path);

 private:
  class Statement;
  class Transaction;
  struct KeyRef;

  RegistryStore(sqlite3* db, std::string path);
  Status Init();
  Status Exec(const char* sql);
  Status Prepare(const char* sql, sqlite3_stmt** out);
  Status Error(const std::string& context, int rc) const;
  Status FindKey(const KeyRef& key, int64_t* id, bool* found);
  Status EnsureKey(const KeyRef& key, int64_t* id);

  // How a call reaches its key: kRead and kChange only look it up, in a read or a write
  // transaction; kReadBelow does not look up a hive root, whose row nothing below it needs;
  // kCreate creates it and every missing key above it.
  enum class KeyUse { kRead, kReadBelow, kChange, kCreate };
  // `body` runs under the mutex inside one transaction, committed when it succeeds and the
  // use writes. A missing key is NotFound before `body` runs, so `found` is false only for a
  // hive root without a row.
  Status WithKey(const KeyRef& key, KeyUse use,
                 const std::function<Status(int64_t id, bool found)>& body);

  std::mutex mu_;
  sqlite3* db_;
  std::string path_;
  std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
};

}  // namespace vx
