/*
 * Exercises RegistryStore, a SQLite-backed hive, key and value store, together with the path
 * helpers around it. Each fixture test opens a fresh database in a temporary directory, writes
 * values and reads them back through the same connection or a reopened one. Key and value names
 * match without regard to letter case but keep their first spelling. Further tests cover full-path
 * parsing, file modes and the default location, and a multi-process run in which forked writers
 * keep replacing one large value while the parent reads it. That run checks that no read ever
 * returns a partly written value.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "support/tempdir.h"

namespace vx {
namespace {

constexpr RegHive kLM = RegHive::kLocalMachine;

// SetUp opens the store before each test. db_path_ is built from dir_ in its initialiser, and
// members initialise in declaration order, so dir_ must stay declared above it.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RegistryStore::Open(db_path_, &store_).ok()); }

  test::TempDir dir_;
  std::string db_path_ = dir_.File("registry.db");
  std::unique_ptr<RegistryStore> store_;
};

// The list covers each value type with its edge cases: the empty (default) name, binary data with
// embedded NULs, both ends of the DWORD range, and multi-strings with no element, with one empty
// element and with high bytes.
TEST_F(RegistryTest, EveryTypeSurvivesARoundTripThroughANewConnection) {
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"", RegValue::String("default value")},
      {"Binary", RegValue::Binary(std::string("\0\x01\xFF\0\x80", 5))},
      {"BinaryEmpty", RegValue::Binary("")},
      {"DWordMax", RegValue::DWord(0xFFFFFFFFu)},
      {"DWordZero", RegValue::DWord(0)},
      {"Expand", RegValue::ExpandString("%HOME%\\Vigilantix")},
      {"Multi", RegValue::MultiString({"eins", "", "\xE4\xF6\xFC\xDF\x80"})},
      {"MultiEmpty", RegValue::MultiString({})},
      {"MultiOneEmpty", RegValue::MultiString({""})},
      {"Text", RegValue::String("Gr\xFC\xDF"
                                "e \x80 \x9F\xFF")},
      {"TextEmpty", RegValue::String("")},
  };
  for (const auto& [name, value] : values) {
    ASSERT_TRUE(store_->WriteValue(kLM, "Software\\Ostralis", name, value).ok()) << name;
  }
  // Resetting closes the connection, so the reads below must come from the file rather than from
  // anything the old object kept.
  store_.reset();
  ASSERT_TRUE(RegistryStore::Open(db_path_, &store_).ok());

  for (const auto& [name, value] : values) {
    RegValue read;
    ASSERT_TRUE(store_->ReadValue(kLM, "Software\\Ostralis", name, &read).ok()) << name;
    EXPECT_EQ(read, value) << name;
  }
  std::vector<std::pair<std::string, RegValue>> listed;
  ASSERT_TRUE(store_->ListValues(kLM, "Software\\Ostralis", &listed).ok());
  EXPECT_EQ(listed, values);  // the table is in name order

  // A value may change its type.
  ASSERT_TRUE(store_->WriteValue(kLM, "Software\\Ostralis", "Text", RegValue::DWord(7)).ok());
  RegValue read;
  ASSERT_TRUE(store_->ReadValue(kLM, "Software\\Ostralis", "Text", &read).ok());
  EXPECT_EQ(read, RegValue::DWord(7));
}

TEST_F(RegistryTest, MultiStringElementWithNulIsRefused) {
  // The element has a NUL inside it, and NUL is what separates multi-string elements. The write is
  // refused before anything is stored, so not even the key appears.
  Status s = store_->WriteValue(kLM, "K", "M", RegValue::MultiString({std::string("a\0b", 3)}));
  EXPECT_EQ(s.code(), Status::Code::kInvalidArgument);
  EXPECT_TRUE(store_->KeyExists(kLM, "K").IsNotFound());
}

TEST_F(RegistryTest, KeysAndNamesIgnoreLetterCaseAndKeepTheFirstSpelling) {
  ASSERT_TRUE(
      store_->WriteValue(kLM, "Software\\Ostralis\\\xC4rger", "Intervall", RegValue::DWord(1))
          .ok());
  // This write changes the case of every part and uses '/' as the separator, yet it lands on the
  // same key and the same value.
  ASSERT_TRUE(
      store_->WriteValue(kLM, "SOFTWARE/ostralis/\xE4RGER", "INTERVALL", RegValue::DWord(2)).ok());

  RegValue read;
  ASSERT_TRUE(store_->ReadValue(kLM, "software\\OSTRALIS\\\xE4rger", "intervall", &read).ok());
  // The value now holds 2 from the second write, but the listing below still shows the name as it
  // was first spelled.
  EXPECT_EQ(read, RegValue::DWord(2));
  std::vector<std::pair<std::string, RegValue>> listed;
  ASSERT_TRUE(store_->ListValues(kLM, "Software\\Ostralis\\\xC4RGER", &listed).ok());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "Intervall");
  std::vector<std::string> subkeys;
  ASSERT_TRUE(store_->ListSubKeys(kLM, "software\\ostralis", &subkeys).ok());
  // The subkey is listed with the spelling of the first write, even though the second write used
  // other bytes for it.
  EXPECT_EQ(subkeys, std::vector<std::string>{"\xC4rger"});

  // Hives are separate trees.
  EXPECT_TRUE(store_->KeyExists(RegHive::kCurrentUser, "Software").IsNotFound());
}

TEST_F(RegistryTest, ReadingAMissingKeyFailsAndCreatesNothing) {
  RegValue read;
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<std::string> subkeys;
  // Every read or delete on a missing key reports NotFound. KeyExists below shows that none of
  // these calls created the key or its parent.
  EXPECT_TRUE(store_->OpenKeyReadOnly(kLM, "Software\\Ostralis").IsNotFound());
  EXPECT_TRUE(store_->ReadValue(kLM, "Software\\Ostralis", "X", &read).IsNotFound());
  EXPECT_TRUE(store_->ListValues(kLM, "Software\\Ostralis", &values).IsNotFound());
  EXPECT_TRUE(store_->ListSubKeys(kLM, "Software\\Ostralis", &subkeys).IsNotFound());
  EXPECT_TRUE(store_->DeleteValue(kLM, "Software\\Ostralis", "X").IsNotFound());
  EXPECT_TRUE(store_->DeleteKey(kLM, "Software\\Ostralis").IsNotFound());

  EXPECT_TRUE(store_->KeyExists(kLM, "Software").IsNotFound());
  // The hive root, given as the empty path, can be listed even while it has no subkeys.
  ASSERT_TRUE(store_->ListSubKeys(kLM, "", &subkeys).ok());
  EXPECT_TRUE(subkeys.empty());
  EXPECT_TRUE(store_->OpenKeyReadOnly(kLM, "").ok());  // a hive always exists

  // An existing key without the value: the value is what is missing.
  ASSERT_TRUE(store_->CreateKey(kLM, "Software").ok());
  EXPECT_TRUE(store_->ReadValue(kLM, "Software", "X", &read).IsNotFound());
  EXPECT_TRUE(store_->DeleteValue(kLM, "Software", "X").IsNotFound());
}

// One write to "A\\B\\C" creates all three levels. CreateKey also accepts '/' separators and a
// trailing separator.
TEST_F(RegistryTest, WritingCreatesTheKeysAbove) {
  ASSERT_TRUE(store_->WriteValue(kLM, "A\\B\\C", "v", RegValue::String("x")).ok());
  ASSERT_TRUE(store_->CreateKey(kLM, "A/D/E/").ok());
  for (const char* key : {"A", "A\\B", "A\\B\\C", "A\\D", "A\\D\\E"}) {
    EXPECT_TRUE(store_->KeyExists(kLM, key).ok()) << key;
  }
  std::vector<std::string> subkeys;
  ASSERT_TRUE(store_->ListSubKeys(kLM, "a", &subkeys).ok());
  // Only direct children are listed, so C and E are absent, and "a" finds "A" despite the case.
  EXPECT_EQ(subkeys, (std::vector<std::string>{"B", "D"}));
  ASSERT_TRUE(store_->ListSubKeys(kLM, "", &subkeys).ok());
  EXPECT_EQ(subkeys, std::vector<std::string>{"A"});
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValue) {
  ASSERT_TRUE(store_->WriteValue(kLM, "K", "One", RegValue::DWord(1)).ok());
  ASSERT_TRUE(store_->WriteValue(kLM, "K", "Two", RegValue::DWord(2)).ok());
  ASSERT_TRUE(store_->DeleteValue(kLM, "k", "ONE").ok());
  std::vector<std::pair<std::string, RegValue>> listed;
  ASSERT_TRUE(store_->ListValues(kLM, "K", &listed).ok());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "Two");
}

TEST_F(RegistryTest, DeleteKeyTakesValuesAndSubkeysButNoSiblings) {
  // Siblings whose names sort right next to the deleted subtree's range.
  for (const char* sibling : {"A\\BC", "A\\B-", "A\\B]"}) {
    ASSERT_TRUE(store_->WriteValue(kLM, sibling, "s", RegValue::DWord(1)).ok()) << sibling;
  }
  // The same path in the other hive must survive the delete, so deletion stays within one hive.
  ASSERT_TRUE(store_->WriteValue(RegHive::kCurrentUser, "A\\B", "s", RegValue::DWord(1)).ok());
  ASSERT_TRUE(store_->WriteValue(kLM, "A\\B", "v", RegValue::DWord(2)).ok());
  ASSERT_TRUE(store_->WriteValue(kLM, "A\\B\\C", "v", RegValue::DWord(3)).ok());

  ASSERT_TRUE(store_->DeleteKey(kLM, "a\\b").ok());
  EXPECT_TRUE(store_->KeyExists(kLM, "A\\B").IsNotFound());
  EXPECT_TRUE(store_->KeyExists(kLM, "A\\B\\C").IsNotFound());
  for (const char* sibling : {"A\\BC", "A\\B-", "A\\B]"}) {
    RegValue read;
    EXPECT_TRUE(store_->ReadValue(kLM, sibling, "s", &read).ok()) << sibling;
  }
  EXPECT_TRUE(store_->KeyExists(RegHive::kCurrentUser, "A\\B").ok());

  // Re-created keys start empty. SQLite hands them the row ids the deleted keys had (they
  // were the newest rows), so values left behind would show up here again.
  ASSERT_TRUE(store_->CreateKey(kLM, "A\\B\\C").ok());
  std::vector<std::pair<std::string, RegValue>> listed;
  ASSERT_TRUE(store_->ListValues(kLM, "A\\B", &listed).ok());
  EXPECT_TRUE(listed.empty());
  ASSERT_TRUE(store_->ListValues(kLM, "A\\B\\C", &listed).ok());
  EXPECT_TRUE(listed.empty());

  // Deleting the hive root itself is refused as an invalid argument, not treated as clearing the
  // hive.
  EXPECT_EQ(store_->DeleteKey(kLM, "").code(), Status::Code::kInvalidArgument);
}

// Hive names are accepted in long or short form and in any case. Both '/' and '\\' separate parts,
// leading, trailing and doubled separators are dropped, and the path comes back joined with '\\'.
TEST(RegistryPath, ParsesFullPaths) {
  struct Case {
    const char* full;
    RegHive hive;
    const char* path;
  };
  const Case good[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Ostralis\\Vigilantix", kLM, "Software\\Ostralis\\Vigilantix"},
      {"hklm/Software//Ostralis/", kLM, "Software\\Ostralis"},
      {"\\HKEY_USERS\\.DEFAULT\\", RegHive::kUsers, ".DEFAULT"},
      {"HKU/S-1-5-18", RegHive::kUsers, "S-1-5-18"},
      {"HKCU", RegHive::kCurrentUser, ""},
      {"HKCR\\.pdf", RegHive::kClassesRoot, ".pdf"},
      {"hkcc\\System", RegHive::kCurrentConfig, "System"},
      {"HKEY_PERFORMANCE_DATA", RegHive::kPerformanceData, ""},
      {"Hkey_Dyn_Data/Config Manager", RegHive::kDynData, "Config Manager"},
      {"HKEY_CURRENT_CONFIG\\a\\\xE4", RegHive::kCurrentConfig, "a\\\xE4"},
  };
  for (const Case& c : good) {
    RegHive hive{};
    // path starts as "?" so that a parser that leaves it untouched for a bare hive fails the
    // check.
    std::string path = "?";
    ASSERT_TRUE(ParseRegFullPath(c.full, &hive, &path).ok()) << c.full;
    EXPECT_EQ(hive, c.hive) << c.full;
    EXPECT_EQ(path, c.path) << c.full;
  }
  // Refused inputs include empty text, separators only, a path without a hive, names that only
  // begin like a hive, a leading blank and a name with a high byte.
  for (const char* bad : {"", "\\", "//", "Software\\Ostralis", "HKLMX\\a", "HKEY_LOCAL\\a",
                          "HKPD\\a", " HKLM\\a", "HK\xC9Y_USERS"}) {
    RegHive hive{};
    std::string path;
    EXPECT_EQ(ParseRegFullPath(bad, &hive, &path).code(), Status::Code::kInvalidArgument) << bad;
  }
}

TEST(RegistryPath, HiveNamesParseBack) {
  // Casts each integer from 0 up to kDynData's value and checks that the name RegHiveName gives
  // parses back to the same hive.
  for (int i = 0; i <= static_cast<int>(RegHive::kDynData); ++i) {
    auto hive = static_cast<RegHive>(i);
    RegHive parsed{};
    ASSERT_TRUE(ParseRegHive(RegHiveName(hive), &parsed)) << i;
    EXPECT_EQ(parsed, hive);
  }
}

TEST(RegistryFile, CreatesMissingDirectoriesAndAnOwnerOnlyFile) {
  test::TempDir dir;
  std::string path = dir.File("var/lib/vigilantix/registry.db");
  std::unique_ptr<RegistryStore> store;
  // Open creates the missing directories. The database and the WAL file it leaves beside it both
  // get mode 0600.
  ASSERT_TRUE(RegistryStore::Open(path, &store).ok());
  ASSERT_TRUE(store->WriteValue(kLM, "K", "v", RegValue::DWord(1)).ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // WAL mode shows as a write-ahead file, which must be as private as the database.
  ASSERT_EQ(::stat((path + "-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.File("var/lib/vigilantix").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // 4096 bytes of 'x' are not a database. Open must fail and set the out pointer back to null,
  // which drops the store opened above.
  dir.Write("garbage.db", std::string(4096, 'x'));
  EXPECT_FALSE(RegistryStore::Open(dir.File("garbage.db"), &store).ok());
  EXPECT_EQ(store, nullptr);
}

TEST(RegistryFile, DefaultPathFollowsTheEnvironment) {
  ASSERT_EQ(::setenv("VIGILANTIX_REGISTRY", "/srv/test/reg.db", 1), 0);
  // setenv with overwrite 1 replaces any value already set. Once the variable is unset, the
  // built-in default applies.
  EXPECT_EQ(RegistryStore::DefaultPath(), "/srv/test/reg.db");
  ASSERT_EQ(::unsetenv("VIGILANTIX_REGISTRY"), 0);
  EXPECT_EQ(RegistryStore::DefaultPath(), "/var/lib/vigilantix/registry.db");
}

// Long values of changing length, each telling its own number, so a torn or mixed read
// cannot pass for a whole value.
std::string Payload(int n) {
  // For n = 5 the payload is "5:" followed by 20000 + 5 * 3001 = 35005 copies of 'F', so both the
  // length and the fill letter depend on n.
  std::string s = std::to_string(n) + ":";
  s.append(20000 + (n % 13) * 3001, static_cast<char>('A' + n % 26));
  return s;
}

// How many of the writers' number series show up in `seen` (0 is the initial value).
int WritersSeen(const std::set<int>& seen, int writers) {
  std::set<int> series;
  for (int n : seen) {
    // Writer k writes only numbers congruent to k modulo writers, so n % writers names the writer.
    // With two writers, 3 and 5 both map to writer 1. The initial 0 and the torn marker -1 are
    // skipped by n > 0.
    if (n > 0) series.insert(n % writers);
  }
  return static_cast<int>(series.size());
}

int PayloadNumber(const std::string& s) {
  // atoi reads only the leading number. Rebuilding Payload(n) and comparing whole strings rejects
  // any text whose length or fill does not match. Empty text gives 0, which does not equal
  // Payload(0), so it also yields -1.
  int n = std::atoi(s.c_str());
  return s == Payload(n) ? n : -1;
}

// Writer `k` of `count` writes the numbers k, k + count, ... until the parent closes the
// pipe; exit codes report its failures.
[[noreturn]] void WriterChild(const std::string& db_path, int stop_fd, int k, int count) {
  std::unique_ptr<RegistryStore> store;
  if (!RegistryStore::Open(db_path, &store).ok()) _exit(3);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Starting at k + count means writer 0 never writes 0, which stays reserved for the initial
  // value.
  for (int n = k + count;; n += count) {
    char c;
    // The read end is non-blocking. read returns -1 while the parent still holds the write end and
    // 0 once every write end is closed, which is the stop signal.
    if (::read(stop_fd, &c, 1) == 0) break;
    // Exit codes: 3 means open failed, 1 means a write failed, and 4 means the parent never closed
    // the pipe within 60 seconds, so a stuck parent cannot leave writers running forever.
    if (std::chrono::steady_clock::now() > deadline) _exit(4);
    if (!store->WriteValue(kLM, "Software\\Ostralis", "Hand-off", RegValue::String(Payload(n)))
             .ok()) {
      _exit(1);
    }
    // Real writers pause between writes; one that never does would starve the other.
    ::usleep(300);
  }
  store.reset();
  _exit(0);
}

// Two writers contend for the write lock (waiting is the busy timeout's job) while a reader
// polls the value.
TEST(RegistryConcurrency, ReaderInAnotherProcessOnlySeesWholeValues) {
  constexpr int kWriters = 2;
  test::TempDir dir;
  std::string db_path = dir.File("registry.db");
  {
    std::unique_ptr<RegistryStore> store;
    ASSERT_TRUE(RegistryStore::Open(db_path, &store).ok());
    // The initial value 0 makes sure the reader's first lookup finds the key before any writer has
    // written.
    ASSERT_TRUE(
        store->WriteValue(kLM, "Software\\Ostralis", "Hand-off", RegValue::String(Payload(0)))
            .ok());
  }  // closed: a connection must not cross the fork

  int stop[2];
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  // Only the read end is made non-blocking. After fork every child shares this file description,
  // so each child polls it without blocking.
  ASSERT_EQ(::fcntl(stop[0], F_SETFL, O_NONBLOCK), 0);
  std::vector<pid_t> writers;
  for (int k = 0; k < kWriters; ++k) {
    pid_t pid = ::fork();
    // If fork fails, closing the write end gives the writers already forked end-of-file, so they
    // exit before the assertion ends the test.
    if (pid < 0) ::close(stop[1]);  // lets the writers already started end
    ASSERT_GE(pid, 0);
    // The child never comes back from WriterChild, because that call always ends in _exit, so it
    // never runs the parent's loop or the test framework's teardown.
    if (pid == 0) {
      ::close(stop[1]);
      WriterChild(db_path, stop[0], k, kWriters);
    }
    writers.push_back(pid);
  }
  ::close(stop[0]);

  std::unique_ptr<RegistryStore> store;
  Status open = RegistryStore::Open(db_path, &store);
  std::set<int> seen;
  int reads = 0;
  std::string failure;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop ends on the first failure, after 10 seconds, or once at least 200 distinct numbers
  // have been seen with at least one from each writer.
  while (open.ok() && failure.empty() &&
         (seen.size() < 200 || WritersSeen(seen, kWriters) < kWriters) &&
         std::chrono::steady_clock::now() < deadline) {
    std::string text;
    // Reads alternate between ReadValue and ListValues, so both read paths are checked for torn
    // values.
    if (reads % 2 == 0) {
      RegValue v;
      Status s = store->ReadValue(kLM, "Software\\Ostralis", "Hand-off", &v);
      if (!s.ok()) failure = s.ToString();
      text = v.text;
    } else {
      std::vector<std::pair<std::string, RegValue>> values;
      Status s = store->ListValues(kLM, "Software\\Ostralis", &values);
      if (!s.ok()) failure = s.ToString();
      if (values.size() == 1) text = values[0].second.text;
    }
    int n = PayloadNumber(text);
    // A torn value is reported only by its length, since its text may be tens of kilobytes.
    if (failure.empty() && n < 0) failure = "torn value of " + std::to_string(text.size());
    seen.insert(n);
    ++reads;
  }
  ::close(stop[1]);
  std::vector<int> exit_codes;
  for (pid_t pid : writers) {
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // A child killed by a signal is recorded as -1, so it never matches the all-zero expectation.
    exit_codes.push_back(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1);
  }

  ASSERT_TRUE(open.ok()) << open.ToString();
  EXPECT_EQ(failure, "") << "after " << reads << " reads";
  EXPECT_EQ(exit_codes, std::vector<int>(kWriters, 0));
  // Proof that reading and writing overlapped rather than took turns.
  EXPECT_GE(seen.size(), 200u) << reads << " reads";
  EXPECT_EQ(WritersSeen(seen, kWriters), kWriters);
}

}  // namespace
}  // namespace vx
