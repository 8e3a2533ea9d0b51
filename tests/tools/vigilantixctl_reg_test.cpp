/*
 * Runs the vigilantixctl tool's reg subcommand as a child process against a registry database in a
 * temporary directory, then checks its output, its exit codes and what the store holds afterwards.
 * Reg puts "reg" in front of the arguments and points VIGILANTIX_REGISTRY at db_path_. RegOk also
 * requires exit code 0 and empty stderr. Store opens the same file in-process through
 * RegistryStore, so stored values can be checked directly. The tests cover set and get of each
 * value type, list ordering, deleting values and whole key trees, failures for missing keys (exit
 * 1 with no usage text) and bad calls (exit 2 with usage, and the database file is never created).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/registry.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace vx {
namespace {

class RegCommandTest : public ::testing::Test {
 protected:
  // The environment variable sends every call to this test's own database, so tests share no
  // state.
  test::ProcessResult Reg(std::vector<std::string> args) {
    args.insert(args.begin(), "reg");
    return test::RunProcess(test::BuiltProgram("tools/vigilantixctl"), args,
                            {{"VIGILANTIX_REGISTRY", db_path_}});
  }
  // Runs a call that must succeed and returns what it printed.
  std::string RegOk(const std::vector<std::string>& args) {
    test::ProcessResult r = Reg(args);
    // The stderr text and the subcommand name are attached to each failure, so a failing call can
    // be identified inside a loop.
    EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << args[0];
    return r.out;
  }
  // Opens the database anew on each call, so it sees whatever the child processes last wrote.
  std::unique_ptr<RegistryStore> Store() {
    std::unique_ptr<RegistryStore> store;
    EXPECT_TRUE(RegistryStore::Open(db_path_, &store).ok());
    return store;
  }

  test::TempDir dir_;
  // Members are initialised in declaration order, so dir_ exists before its File() builds this
  // path.
  std::string db_path_ = dir_.File("registry.db");
};

TEST_F(RegCommandTest, SetAndGetEveryTypeWithCp1252InTheStore) {
  // input is the UTF-8 text given on the command line, printed is what get prints, and stored is
  // the value expected in the store, with CP1252 bytes for text.
  struct Case {
    const char* type;  // nullptr: no --type
    std::string input;
    std::string printed;
    RegValue stored;
  };
  // Examples: "ä" on the command line is stored as byte 0xE4 and "€" as 0x80. A dword accepts
  // negatives down to -2147483648 and stores them as 32-bit two's complement, so "-1" becomes
  // 0xFFFFFFFF and prints as 4294967295. "007" reads as decimal 7. Binary hex may be lower case
  // and prints in upper case. An empty multi_sz prints nothing at all, not even a newline, while
  // "eins\n\nzwei ä" keeps its empty middle string.
  const Case cases[] = {
      {nullptr, "Grüße ä", "Grüße ä\n",
       RegValue::String("Gr\xFC\xDF"
                        "e \xE4")},
      {"sz", "€ 5", "€ 5\n", RegValue::String("\x80 5")},
      {"sz", "", "\n", RegValue::String("")},
      {"expand_sz", "%HOME%/ä", "%HOME%/ä\n", RegValue::ExpandString("%HOME%/\xE4")},
      {"dword", "4294967295", "4294967295\n", RegValue::DWord(0xFFFFFFFFu)},
      {"dword", "-1", "4294967295\n", RegValue::DWord(0xFFFFFFFFu)},
      {"dword", "-2147483648", "2147483648\n", RegValue::DWord(0x80000000u)},
      {"dword", "007", "7\n", RegValue::DWord(7)},
      {"binary", "00ff0A", "00FF0A\n", RegValue::Binary(std::string("\0\xFF\x0A", 3))},
      {"binary", "", "\n", RegValue::Binary("")},
      {"multi_sz", "eins\n\nzwei ä", "eins\n\nzwei ä\n",
       RegValue::MultiString({"eins", "", "zwei \xE4"})},
      {"multi_sz", "", "", RegValue::MultiString({})},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Names run Wert0, Wert1, and so on, so each case writes its own value.
    std::string name = "Wert" + std::to_string(i++);
    std::vector<std::string> set = {"set", "HKLM\\Software\\Ostralis", name, c.input};
    if (c.type != nullptr) set.insert(set.end(), {"--type", c.type});
    RegOk(set);
    // The get spells the hive in full and in lower case, uses forward slashes and other letter
    // case in the key, and asks for "WERT" plus the digits, so hive, key and value names must all
    // match without regard to case, and '/' must act as a separator.
    EXPECT_EQ(RegOk({"get", "hkey_local_machine/SOFTWARE/ostralis", "WERT" + name.substr(4)}),
              c.printed)
        << name;
    RegValue stored;
    // Reading through the library checks the stored type and bytes, which the printed round trip
    // alone could not show.
    ASSERT_TRUE(
        Store()->ReadValue(RegHive::kLocalMachine, "Software\\Ostralis", name, &stored).ok());
    EXPECT_EQ(stored, c.stored) << name;
  }
}

// Values come first, each as name, tab, type, tab, data; the default value has the empty name and
// sorts first, and multi_sz strings are joined with a literal "\0". Then come the immediate
// subkeys in brackets. "Dienst" appears although only "Dienst\Tief" was set, and "Tief" does not,
// so only direct children are listed.
TEST_F(RegCommandTest, ListShowsValuesThenSubkeys) {
  RegOk({"set", "HKCU\\Vigilantix", "Zahl", "12", "--type", "dword"});
  RegOk({"set", "HKCU\\Vigilantix", "", "Vorgabe"});
  RegOk({"set", "HKCU\\Vigilantix", "Liste", "a\nb", "--type", "multi_sz"});
  RegOk({"set", "HKCU\\Vigilantix\\Dienst\\Tief", "x", "1"});
  RegOk({"set", "HKCU\\Vigilantix\\Änderung", "x", "1"});
  EXPECT_EQ(RegOk({"list", "HKEY_CURRENT_USER\\vigilantix"}),
            "\tsz\tVorgabe\n"
            "Liste\tmulti_sz\ta\\0b\n"
            "Zahl\tdword\t12\n"
            "[Dienst]\n"
            "[Änderung]\n");
}

TEST_F(RegCommandTest, DeleteTakesOneValueOrTheWholeKey) {
  RegOk({"set", "HKLM\\A\\B", "Eins", "1"});
  RegOk({"set", "HKLM\\A\\B", "Zwei", "2"});
  RegOk({"set", "HKLM\\A\\B\\C", "Drei", "3"});
  RegOk({"set", "HKLM\\A\\D", "Vier", "4"});

  // The lower-case "eins" removes the value "Eins".
  RegOk({"delete", "HKLM\\A\\B", "eins"});
  EXPECT_EQ(RegOk({"list", "HKLM\\A\\B"}), "Zwei\tsz\t2\n[C]\n");

  // Without a value name the key goes with all its subkeys, while the sibling A\D stays.
  RegOk({"delete", "HKLM/a/b"});
  std::unique_ptr<RegistryStore> store = Store();
  EXPECT_TRUE(store->KeyExists(RegHive::kLocalMachine, "A\\B").IsNotFound());
  EXPECT_TRUE(store->KeyExists(RegHive::kLocalMachine, "A\\B\\C").IsNotFound());
  EXPECT_TRUE(store->KeyExists(RegHive::kLocalMachine, "A\\D").ok());
}

// Each missing key or value must give exit 1, no stdout and a message that names the missing part,
// with no usage text. The final get shows that the failed deletes left the existing value in
// place.
TEST_F(RegCommandTest, MissingKeyOrValueFailsWithAMessage) {
  RegOk({"set", "HKLM\\Vorhanden", "Wert", "1"});
  const std::vector<std::vector<std::string>> calls = {
      {"get", "HKLM\\Fehlt", "Wert"},
      {"get", "HKLM\\Vorhanden", "Fehlt"},
      {"list", "HKLM\\Fehlt"},
      {"delete", "HKLM\\Fehlt"},
      {"delete", "HKLM\\Vorhanden", "Fehlt"},
  };
  for (const auto& call : calls) {
    test::ProcessResult r = Reg(call);
    EXPECT_EQ(r.exit_code, 1) << call[1];
    EXPECT_EQ(r.out, "") << call[1];
    EXPECT_NE(r.err.find("Fehlt"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
  }
  EXPECT_EQ(RegOk({"get", "HKLM\\Vorhanden", "Wert"}), "1\n");
}

TEST_F(RegCommandTest, StoreThatCannotBeOpenedFails) {
  // 4096 bytes of 'x' are not a database the store can open, and the error message must name the
  // path.
  dir_.Write("registry.db", std::string(4096, 'x'));
  test::ProcessResult r = Reg({"get", "HKLM\\K", "N"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(db_path_), std::string::npos) << r.err;
}

// Each call is a usage error, for example a key without a hive ("Software\K"), an upper-case type
// name ("SZ"), options placed before the name and value, a dword with a sign, junk or out-of-range
// digits, or binary data with an odd number of hex digits or non-hex characters. Because none of
// them reaches the store, the database file never comes into existence.
TEST_F(RegCommandTest, WrongCallsExitTwoWithUsageAndLeaveTheStoreAlone) {
  const std::vector<std::vector<std::string>> calls = {
      {},
      {"frob", "HKLM\\K"},
      {"get", "HKLM\\K"},
      {"get", "HKLM\\K", "N", "extra"},
      {"get", "Software\\K", "N"},
      {"get", "HKXX\\K", "N"},
      {"list"},
      {"list", ""},
      {"delete"},
      {"delete", "HKLM\\K", "N", "extra"},
      {"set", "HKLM\\K", "N"},
      {"set", "HKLM\\K", "N", "V", "--type"},
      {"set", "HKLM\\K", "N", "V", "--type", "qword"},
      {"set", "HKLM\\K", "N", "V", "--type", "SZ"},
      {"set", "HKLM\\K", "N", "V", "--kind", "sz"},
      {"set", "HKLM\\K", "--type", "sz", "N", "V"},
      {"set", "HKLM\\K", "N", "12x", "--type", "dword"},
      {"set", "HKLM\\K", "N", "", "--type", "dword"},
      {"set", "HKLM\\K", "N", "+1", "--type", "dword"},
      {"set", "HKLM\\K", "N", "4294967296", "--type", "dword"},
      {"set", "HKLM\\K", "N", "-2147483649", "--type", "dword"},
      {"set", "HKLM\\K", "N", "abc", "--type", "binary"},
      {"set", "HKLM\\K", "N", "0g", "--type", "binary"},
  };
  for (const auto& call : calls) {
    test::ProcessResult r = Reg(call);
    std::string shown;
    // Joins the arguments only to label failure messages.
    for (const std::string& a : call) shown += a + " ";
    EXPECT_EQ(r.exit_code, 2) << shown;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
  EXPECT_FALSE(FileExists(db_path_));
}

}  // namespace
}  // namespace vx
