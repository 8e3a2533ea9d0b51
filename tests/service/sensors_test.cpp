/*
 * Runs each sensor check against real local resources: drive space, directories, registry values,
 * service state, RAM load and command output. It also covers the mask matcher those checks use.
 * The resources are files, a registry store in a temporary directory, a built-in service manager,
 * and shell scripts run as ssh and systemctl. Every case builds a fresh TServiceEvent through the
 * fixture, whose output fields start from known values, so a case shows which fields a check wrote
 * and which it left alone. SensorResult is compared with true, false and std::nullopt; nullopt
 * appears for unreadable thresholds, an oversized registry value and a manager factory that
 * throws.
 */
#include "service/sensors/sensors.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileio.h"
#include "platform/registry.h"
#include "platform/servicemanager.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using test::ScopedEnv;

// Free bytes an unprivileged user may still use under dir, computed as f_bavail blocks times the
// fragment size, or -1 when statvfs fails. The drive test uses it as the reference for what the
// sensor shows.
int64_t FreeBytes(const std::string& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

// Gives every test its own temporary directory, a log file inside it, and a SensorContext whose
// registry path also lies inside it.
class SensorTest : public ::testing::Test {
 protected:
  // ctx_ takes log_ and dir_ by the declaration order below, so both exist when it is built. The
  // log is configured afterwards with debug on, so CheckCommand's debug lines reach main.log for
  // the tests that read them.
  SensorTest() : ctx_{log_, dir_.path(), dir_.File("reg/registry.db")} {
    log_.Configure(dir_.File("main.log"), /*debug_log=*/true, "");
  }

  // A fresh event whose output fields hold something a sensor must either replace or keep.
  TServiceEvent& Event(const std::string& p1, const std::string& p2 = "") {
    event_ = std::make_unique<TServiceEvent>();
    event_->Param1 = p1;
    event_->Param2 = p2;
    event_->wert1.Set("vorher");
    event_->fehlerruecktext.Set("alt");
    return *event_;
  }

  // Writes an executable shell script into the temporary directory and returns its full path.
  // Tests point the ssh and systemctl environment variables at such scripts.
  std::string Script(const std::string& name, const std::string& body) {
    dir_.Write(name, "#!/bin/sh\n" + body);
    ::chmod(dir_.File(name).c_str(), 0755);
    return dir_.File(name);
  }

  // Declared before log_ and ctx_ because both take paths from it during construction.
  test::TempDir dir_;
  ServiceLog log_;
  SensorContext ctx_;
  // Each Event call replaces this pointer, so a reference returned by an earlier call dangles once
  // the next call is made.
  std::unique_ptr<TServiceEvent> event_;
};

// --- CheckDriveSpace, CheckDirectory ----------------------------------------------------------

TEST_F(SensorTest, DriveSpace) {
  // A second directory, named by D in the drive table, on a real file system whose free space can
  // be read back below.
  test::TempDir data;
  // /proc never has free space, which makes the value exact.
  dir_.Write("Laufwerke.cfg", "P=/proc\r\nD=" + data.path() + "\r\n");
  // ok is the expected SensorResult, and wert1 is what the event field must hold afterwards, where
  // "vorher" means the check never wrote it.
  struct Case {
    const char* p1;
    const char* p2;
    SensorResult ok;
    const char* wert1;
  };
  // A drive passes when its free bytes reach the threshold. The P cases show this, with 0 passing
  // and 1 failing at 0 free bytes. An unknown drive counts as -1 bytes, shown as -1/1048576 MB
  // rounded to "-0.00 MB", so only the threshold -1 passes. A decimal comma, an empty threshold, a
  // unit suffix or an empty drive gives nullopt and leaves wert1 unwritten. The drive letter is
  // matched without letter case, since "p:\\" finds P.
  const Case cases[] = {
      {"P:\\", "0", true, "0.00 MB"},       {"p:\\", "1", false, "0.00 MB"},
      {"E:\\", "0", false, "-0.00 MB"},  // no such drive: -1 bytes
      {"E:\\", "-1", true, "-0.00 MB"},     {"P:\\", "2,5", std::nullopt, "vorher"},
      {"P:\\", "", std::nullopt, "vorher"}, {"P:\\", "1 MB", std::nullopt, "vorher"},
      {"", "0", std::nullopt, "vorher"},
  };
  for (const Case& c : cases) {
    TServiceEvent& e = Event(c.p1, c.p2);
    // Each case streams its inputs so a failing row can be identified.
    EXPECT_EQ(CheckDriveSpace(e, ctx_), c.ok) << c.p1 << " " << c.p2;
    EXPECT_EQ(e.wert1.Get(), c.wert1) << c.p1 << " " << c.p2;
    EXPECT_EQ(e.Param1, c.p1) << "Param1 is never written back";
  }

  // A real drive: the value is the free space in MB with two decimals, and the threshold is
  // compared in bytes.
  TServiceEvent& e = Event("d:\\", "0");
  // ASSERT, so the parsing below only runs on a value the sensor actually wrote.
  ASSERT_EQ(CheckDriveSpace(e, ctx_), true);
  const std::string shown = e.wert1.Get();
  ASSERT_TRUE(shown.ends_with(" MB")) << shown;
  const size_t point = shown.find('.');
  ASSERT_NE(point, std::string::npos);
  EXPECT_EQ(shown.size() - point, 6u) << shown;  // ".dd MB"
  const double free_mb = std::stod(shown);
  const double actual_mb = static_cast<double>(FreeBytes(data.path())) / 1048576.0;
  // The tolerance allows for other writers on the same file system between the sensor's reading
  // and this one.
  EXPECT_NEAR(free_mb, actual_mb, 512.0);
  const int whole_mb = static_cast<int>(free_mb);
  // The threshold is read on the same scale as the shown figure. For example, with "20000.37 MB"
  // shown, 10000 passes and 120000 fails.
  EXPECT_EQ(CheckDriveSpace(Event("D:\\", std::to_string(whole_mb / 2)), ctx_), true);
  EXPECT_EQ(CheckDriveSpace(Event("D:\\", std::to_string(whole_mb + 100000)), ctx_), false);
}

TEST_F(SensorTest, Directory) {
  // The directory is created under its UTF-8 name, and the second case names it in the single-byte
  // form the event carries.
  ASSERT_EQ(::mkdir(dir_.File("Pr\xC3\xBC"
                              "fung")
                        .c_str(),
                    0755),
            0);
  dir_.Write("datei", "x");
  struct Case {
    std::string p1;
    bool ok;
  };
  // Only an existing directory passes; a plain file, a missing name and an empty path all fail.
  const Case cases[] = {
      {dir_.path(), true},
      {dir_.File("Pr\xFC"
                 "fung"),
       true},  // the event's CP1252 against the UTF-8 name
      {dir_.File("datei"), false},
      {dir_.File("fehlt"), false},
      {"", false},
  };
  for (const Case& c : cases) {
    TServiceEvent& e = Event(c.p1);
    EXPECT_EQ(CheckDirectory(e, ctx_), c.ok) << c.p1;
    // This check reports through its result alone, so both output fields keep the values Event put
    // there.
    EXPECT_EQ(e.wert1.Get(), "vorher");
    EXPECT_EQ(e.fehlerruecktext.Get(), "alt");
  }
}

// --- CheckRegistry ------------------------------------------------------------------------------

TEST_F(SensorTest, Registry) {
  {
    // The store is opened in its own scope, so it is released before the sensor opens the same
    // path.
    std::unique_ptr<RegistryStore> store;
    ASSERT_TRUE(RegistryStore::Open(ctx_.registry_path, &store).ok());
    const RegHive lm = RegHive::kLocalMachine;
    const std::string key = "Software\\Ostralis\\Test";
    ASSERT_TRUE(store->WriteValue(lm, key, "Eins", RegValue::String("1")).ok());
    ASSERT_TRUE(store->WriteValue(lm, key, "Pfad", RegValue::ExpandString("%PATH%\\x")).ok());
    // A DWORD of all ones later reads back as "-1", so the sensor prints it as a signed 32-bit
    // number.
    ASSERT_TRUE(store->WriteValue(lm, key, "Zahl", RegValue::DWord(0xFFFFFFFF)).ok());
    ASSERT_TRUE(store->WriteValue(lm, key, "Roh", RegValue::Binary(std::string("a\0b", 3))).ok());
    // 10000 bytes is read in full. One byte more, in Zuviel, makes the check give nullopt.
    ASSERT_TRUE(store->WriteValue(lm, key, "Voll", RegValue::Binary(std::string(10000, 'x'))).ok());
    ASSERT_TRUE(
        store->WriteValue(lm, key, "Zuviel", RegValue::Binary(std::string(10001, 'x'))).ok());
    ASSERT_TRUE(store->WriteValue(lm, key, "Multi", RegValue::MultiString({"1"})).ok());
    // An empty key puts the value at the hive root, which a name without any backslash reaches
    // below.
    ASSERT_TRUE(store->WriteValue(lm, "", "Oben", RegValue::String("wurzel")).ok());
    // The same key and name under the current-user hive, so that a wrong hive shows up as a
    // different value.
    ASSERT_TRUE(
        store->WriteValue(RegHive::kCurrentUser, key, "Eins", RegValue::String("benutzer")).ok());
  }
  struct Case {
    std::string p1;
    std::string p2;
    SensorResult ok;
    std::string wert1;
  };
  const std::string lm = "HKEY_LOCAL_MACHINE\\Software\\Ostralis\\Test\\";
  // The check gives false when the value read equals p2 exactly, byte for byte, including an
  // embedded NUL. It gives true when the two differ, and wert1 then holds what was read. For
  // example, Zahl reads "-1", so p2 "-1" fails and "4294967295" passes. A missing value or key
  // gives true and leaves wert1 as "vorher".
  const Case cases[] = {
      {lm + "Eins", "1", false, "1"},  // the configured content is the fault
      {lm + "Eins", "01", true, "1"},
      {lm + "eins", "1", false, "1"},  // names without letter case, as the store keeps them
      {lm + "Pfad", "%PATH%\\x", false, "%PATH%\\x"},  // never expanded
      {lm + "Zahl", "-1", false, "-1"},
      {lm + "Zahl", "4294967295", true, "-1"},
      {lm + "Roh", std::string("a\0b", 3), false, std::string("a\0b", 3)},
      {lm + "Voll", std::string(10000, 'x'), false, std::string(10000, 'x')},
      {lm + "Zuviel", "z", std::nullopt, "z#"},
      {lm + "Multi", "1", true, "1#"},
      {lm + "Fehlt", "1", true, "vorher"},
      {"HKEY_LOCAL_MACHINE\\Software\\Fehlt\\Eins", "1", true, "vorher"},
      {"HKEY_CURRENT_USER\\Software\\Ostralis\\Test\\Eins", "benutzer", false, "benutzer"},
      // The hive is only recognised spelled out in capitals; anything else is the machine's.
      {"hkey_current_user\\Software\\Ostralis\\Test\\Eins", "1", false, "1"},
      {"HKCU\\Software\\Ostralis\\Test\\Eins", "1", false, "1"},
      {"Oben", "wurzel", false, "wurzel"},  // no backslash: a value of the hive's root
  };
  for (const Case& c : cases) {
    TServiceEvent& e = Event(c.p1, c.p2);
    EXPECT_EQ(CheckRegistry(e, ctx_), c.ok) << c.p1;
    EXPECT_EQ(e.wert1.Get(), c.wert1) << c.p1;
    // None of these cases writes fehlerruecktext.
    EXPECT_EQ(e.fehlerruecktext.Get(), "alt");
  }

  // No store at all: the key is missing, and nothing gets created.
  SensorContext elsewhere{log_, dir_.path(), dir_.File("none/registry.db")};
  // This context names a registry file whose parent directory does not exist.
  TServiceEvent& e = Event(lm + "Eins", "1");
  EXPECT_EQ(CheckRegistry(e, elsewhere), true);
  EXPECT_EQ(e.wert1.Get(), "vorher");
  // Looking up a value must not create the missing directory.
  EXPECT_FALSE(DirectoryExists(dir_.File("none")));
}

// --- CheckService ---------------------------------------------------------------------------

std::string OwnUserName() {
  // Name of the effective user, or its numeric id when getpwuid finds no entry; the fake service
  // is installed under this account.
  passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : std::to_string(::geteuid());
}

// For the fixture's lifetime, points the built-in service manager at a scratch directory through
// an environment variable, so the service installed here is the one CheckService finds.
class ServiceSensorTest : public SensorTest {
 protected:
  // Runs while services_ still exists. It uninstalls by name whether or not the test got as far as
  // Install, and ignores the status, so no service is left for the next test.
  void TearDown() override {
    auto manager = OpenBuiltinServiceManager(services_.path(), 2000);
    (void)manager->Uninstall("VxSensorFake");
  }

  // Polls the state every 20 ms for up to 10 s; a failed query counts as not there yet rather than
  // as an error.
  bool WaitForState(ServiceManager& manager, ServiceState wanted) {
    const auto deadline = Clock::now() + milliseconds(10000);
    ServiceStatus status;
    while (Clock::now() < deadline) {
      if (manager.QueryStatus("VxSensorFake", &status).ok() && status.state == wanted) {
        return true;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  // Must stay declared before service_dir_, which reads its path when constructed.
  test::TempDir services_;
  ScopedEnv service_dir_{"VIGILANTIX_SERVICE_DIR", services_.path()};
};

TEST_F(ServiceSensorTest, LocalRunningStoppedMissing) {
  auto manager = OpenBuiltinServiceManager(services_.path(), 2000);
  ServiceConfig config;
  config.name = "VxSensorFake";
  config.binary_path = test::BuiltProgram("tests/fake_service");
  config.start_type = StartType::kManual;
  // The manager runs the program under this account.
  config.account = OwnUserName();
  ASSERT_TRUE(manager->Install(config).ok());

  // Installed but never started: the check fails without any error text, unlike an unknown
  // service.
  TServiceEvent& stopped = Event("VxSensorFake");
  EXPECT_EQ(CheckService(stopped, ctx_), false);
  EXPECT_EQ(stopped.fehlerruecktext.Get(), "");

  ASSERT_TRUE(manager->Start("VxSensorFake").ok());
  ASSERT_TRUE(WaitForState(*manager, ServiceState::kRunning));
  TServiceEvent& running = Event("VxSensorFake");
  EXPECT_EQ(CheckService(running, ctx_), true);
  EXPECT_EQ(running.fehlerruecktext.Get(), "");
  // A running service passes without writing wert1.
  EXPECT_EQ(running.wert1.Get(), "vorher");

  // The names of this machine are asked locally even with an ssh that would fail.
  ScopedEnv no_ssh("VIGILANTIX_SSH", dir_.File("no-such-ssh"));
  // Each loopback spelling must be handled locally; through the missing ssh it would fail as
  // unreachable.
  for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
    TServiceEvent& local = Event("VxSensorFake", host);
    EXPECT_EQ(CheckService(local, ctx_), true) << host;
    EXPECT_EQ(local.fehlerruecktext.Get(), "") << host;
  }

  // Waits up to 10000 ms for the stop before checking again.
  ASSERT_TRUE(StopAndWait(*manager, "VxSensorFake", 10000).ok());
  EXPECT_EQ(CheckService(Event("VxSensorFake"), ctx_), false);

  // Unknown names, including one with a space and the empty name, fail with a text that quotes the
  // name.
  for (const char* name : {"Nix", "kein Name", ""}) {
    TServiceEvent& missing = Event(name);
    EXPECT_EQ(CheckService(missing, ctx_), false) << name;
    EXPECT_EQ(missing.fehlerruecktext.Get(),
              std::string("Lokaler Dienst \"") + name + "\" nicht verf\xFCgbar.");
  }
}

TEST_F(ServiceSensorTest, LocalManagerUnreachableOrFailing) {
  // systemd as the local manager, with a systemctl that finds no systemd to talk to.
  ScopedEnv systemctl("VIGILANTIX_SYSTEMCTL",
                      Script("systemctl",
                             "echo 'System has not been booted with systemd' >&2\n"
                             "exit 1\n"));
  // A copy of ctx_ with only the manager factory swapped, so the fixture's own context stays as it
  // was.
  SensorContext systemd_ctx = ctx_;
  systemd_ctx.local_service_manager = [this] {
    return OpenSystemdServiceManager(dir_.File("units"));
  };
  // cron only serves as a name here; the scripted systemctl fails before any service is looked up.
  TServiceEvent& e = Event("cron");
  EXPECT_EQ(CheckService(e, systemd_ctx), false);
  EXPECT_EQ(e.fehlerruecktext.Get(), "Lokale Diensteverwaltung nicht erreichbar.");

  // Anything that throws abandons the check and leaves the first text standing.
  SensorContext throwing = ctx_;
  // The factory throws when CheckService asks for the manager, so the exception comes from inside
  // the check.
  throwing.local_service_manager = []() -> std::unique_ptr<ServiceManager> {
    throw std::runtime_error("kaputt");
  };
  TServiceEvent& t = Event("cron");
  EXPECT_EQ(CheckService(t, throwing), std::nullopt);
  EXPECT_EQ(t.fehlerruecktext.Get(), "Unbekannte Fehler.");
}

TEST_F(ServiceSensorTest, RemoteOverSsh) {
  // The fake ssh writes one argument per line to this file, so whether the file exists tells
  // whether ssh ran at all.
  const std::string args_file = dir_.File("ssh-args");
  ScopedEnv ssh(
      "VIGILANTIX_SSH",
      Script("ssh", "printf '%s\\n' \"$@\" > '" + args_file +
                        "'\n"
                        "while [ \"$1\" != -- ]; do shift; done\n"
                        "case \"$2\" in down.example)\n"
                        "  echo 'ssh: connect to host down.example: refused' >&2\n"
                        "  exit 255;;\n"
                        "esac\n"
                        "case \"$*\" in\n"
                        "  *' web.service') printf 'ActiveState=active\\nSubState=running\\n"
                        "MainPID=42\\nLoadState=loaded\\n';;\n"
                        "  *' cron.service') printf 'ActiveState=inactive\\n"
                        "SubState=dead\\nMainPID=0\\nLoadState=loaded\\n';;\n"
                        "  *) printf 'ActiveState=inactive\\nLoadState=not-found\\n';;\n"
                        "esac\n"));
  // ssh_ran is whether the fake ssh was executed for the case.
  struct Case {
    std::string name;
    std::string host;
    bool ok;
    std::string text;
    bool ssh_ran;
  };
  const std::string unreachable = "Diensteverwaltung auf Host \"";
  // The script fails only for down.example, with exit status 255, and answers web.service as
  // running, cron.service as loaded but dead, and anything else as not-found. So web passes, cron
  // fails without text, nix fails as unavailable, and down.example fails as unreachable. A host
  // starting with "-" or containing a space is refused before ssh runs, with the unreachable text.
  const Case cases[] = {
      {"web", "web.example", true, "", true},
      {"cron", "web.example", false, "", true},
      {"nix", "web.example", false, "Dienst \"nix\" auf Host \"web.example\" nicht verf\xFCgbar.",
       true},
      {"web", "down.example", false, unreachable + "down.example\" nicht erreichbar.", true},
      // Nothing from the configuration may become an ssh option or a second word.
      {"web", "-oProxyCommand=false", false,
       unreachable + "-oProxyCommand=false\" nicht erreichbar.", false},
      {"web", "web.example -v", false, unreachable + "web.example -v\" nicht erreichbar.", false},
  };
  for (const Case& c : cases) {
    ::unlink(args_file.c_str());
    TServiceEvent& e = Event(c.name, c.host);
    EXPECT_EQ(CheckService(e, ctx_), c.ok) << c.name << "@" << c.host;
    EXPECT_EQ(e.fehlerruecktext.Get(), c.text) << c.name << "@" << c.host;
    EXPECT_EQ(FileExists(args_file), c.ssh_ran) << c.name << "@" << c.host;
  }

  ::unlink(args_file.c_str());
  // user@host is passed on as a single word after "--".
  ASSERT_EQ(CheckService(Event("web", "admin@web.example"), ctx_), true);
  // BatchMode keeps ssh from prompting, ConnectTimeout bounds the wait, and "--" ends the options
  // before the host. The remote command asks systemctl for four properties of name plus
  // ".service".
  EXPECT_EQ(dir_.Read("ssh-args"),
            "-o\nBatchMode=yes\n-o\nConnectTimeout=5\n--\nadmin@web.example\nsystemctl\nshow\n-p\n"
            "ActiveState,SubState,MainPID,LoadState\nweb.service\n");

  // Only the state can be asked for; and no ssh at all is an unreachable host.
  EXPECT_NE(OpenRemoteServiceManager("web.example")
                ->Start("web")
                .message()
                .find("not supported for remote hosts"),
            std::string::npos);
  // An ssh program that does not exist gives the same result and text as a refused connection.
  ScopedEnv no_ssh("VIGILANTIX_SSH", dir_.File("no-such-ssh"));
  TServiceEvent& e = Event("web", "web.example");
  EXPECT_EQ(CheckService(e, ctx_), false);
  EXPECT_EQ(e.fehlerruecktext.Get(), unreachable + "web.example\" nicht erreichbar.");
}

// --- CheckPercentRAMUsage -----------------------------------------------------------------------

TEST_F(SensorTest, PercentRAMUsage) {
  // A 100% limit cannot be exceeded, so this probe always passes and shows the present load as an
  // integer followed by "%".
  TServiceEvent& probe = Event("100%");
  ASSERT_EQ(CheckPercentRAMUsage(probe, ctx_), true);
  const int load = std::stoi(probe.wert1.Get());
  EXPECT_EQ(probe.wert1.Get(), std::to_string(load) + "%");
  EXPECT_EQ(probe.fehlerruecktext.Get(), "");

  // Limits on both sides of the present load, written the ways the client and people do; the
  // outcome must agree with the load the sensor itself reports.
  const int above = load + 1;
  // Both limits are one point away from the probed load.
  const int below = load - 1;
  struct Case {
    std::string p1;
    int limit;
  };
  // Surrounding spaces and tabs, a space before "%" and a doubled "%" are all accepted.
  const Case cases[] = {
      {" " + std::to_string(above) + " %", above},
      {std::to_string(below) + "%", below},
      {"\t" + std::to_string(above) + "%%\t", above},
      {std::to_string(load), load},  // equal passes
      {"-1", -1},                    // never passes
  };
  for (const Case& c : cases) {
    TServiceEvent& e = Event(c.p1);
    SensorResult ok = CheckPercentRAMUsage(e, ctx_);
    ASSERT_TRUE(ok.has_value()) << c.p1;
    const int seen = std::stoi(e.wert1.Get());
    // The expectation uses the load each call reports, since the load can change between calls. A
    // negative limit fails whatever the load, and equality passes.
    EXPECT_EQ(*ok, c.limit >= 0 && seen <= c.limit) << c.p1 << " load " << seen;
    EXPECT_EQ(e.fehlerruecktext.Get(), "") << c.p1;
  }

  // Text, an empty string, trailing junk and a decimal comma give false rather than nullopt. The
  // error text quotes the input, and wert1 is cleared to "".
  for (const char* bad : {"viel", "", "8 0x", "50,5%"}) {
    TServiceEvent& e = Event(bad);
    EXPECT_EQ(CheckPercentRAMUsage(e, ctx_), false) << bad;
    EXPECT_EQ(e.fehlerruecktext.Get(),
              std::string("Ung\xFCltiger Vergleichswert \"") + bad + "\".");
    EXPECT_EQ(e.wert1.Get(), "");
  }
}

// --- CheckCommand -------------------------------------------------------------------------------

TEST_F(SensorTest, CommandFilters) {
  struct Case {
    std::string command;
    std::string filter;
    bool ok;
    std::string wert1;
  };
  // A fixed line shaped like ping output, so the mask cases need no network.
  const std::string ping = "printf '64 bytes from 192.168.17.4: icmp_seq=1 ttl=64\\nfertig\\n'";
  const std::string ping_out = "64 bytes from 192.168.17.4: icmp_seq=1 ttl=64\r\nfertig\r\n";
  // A filter containing * or ? is matched as a mask over the whole output, without letter case;
  // otherwise it is a substring match with exact case. The two ping masks differ by one ?, so "17"
  // matches only the one with two. Output lines are stored with CRLF, stderr is not captured, and
  // an empty filter never passes.
  const Case cases[] = {
      {"echo Hallo Welt", "Welt", true, "Hallo Welt\r\n"},
      {"echo Hallo Welt", "welt", false, "Hallo Welt\r\n"},        // substring: exact case
      {"echo Hallo Welt", "*welt*", true, "Hallo Welt\r\n"},       // mask: any case
      {"echo Hallo Welt", "Hallo?Welt", false, "Hallo Welt\r\n"},  // the mask covers it all
      {"echo Hallo Welt", "", false, "Hallo Welt\r\n"},
      {"echo 'a[b]'", "[b]", true, "a[b]\r\n"},  // brackets alone make no mask
      {ping, "*192.168.??.*", true, ping_out},
      {ping, "*192.168.?.*", false, ping_out},
      {"echo nur stderr >&2", "stderr", false, ""},
      {"", "", false, ""},
  };
  for (const Case& c : cases) {
    TServiceEvent& e = Event(c.command, c.filter);
    EXPECT_EQ(CheckCommand(e, ctx_), c.ok) << c.command << " / " << c.filter;
    EXPECT_EQ(e.wert1.Get(), c.wert1) << c.command;
    EXPECT_EQ(e.fehlerruecktext.Get(), "") << c.command;
  }
}

// A command the shell cannot start is a failed start, not an empty output that a "*" filter
// would pass; a command that ran, with or without output, is not.
TEST_F(SensorTest, CommandThatCannotStart) {
  dir_.Write("daten.txt", "echo nie\n");  // a script without the executable bit
  struct Case {
    std::string command;
    std::string filter;
    bool ok;
    std::string wert1;
    std::string fehler;
  };
  const std::string failed = "Fehler beim Ausf\xFChren";
  // The first four fail even with the filter "*" and leave wert1 empty. An exit status of 1, or a
  // failing command after one that ran, still counts as a run, with the output it produced.
  const Case cases[] = {
      {"/nonexistent/program", "*", false, "", failed},
      {"vx_no_such_command --version", "*", false, "", failed},
      {dir_.File("daten.txt"), "*", false, "", failed},
      {dir_.path(), "*", false, "", failed},  // a directory
      {"true", "*", true, "", ""},
      {"exit 1", "*", true, "", ""},
      {"echo x; vx_no_such_command", "x", true, "x\r\n", ""},
      {"echo x; " + dir_.File("daten.txt"), "*", true, "x\r\n", ""},
  };
  for (const Case& c : cases) {
    TServiceEvent& e = Event(c.command, c.filter);
    EXPECT_EQ(CheckCommand(e, ctx_), c.ok) << c.command;
    EXPECT_EQ(e.wert1.Get(), c.wert1) << c.command;
    EXPECT_EQ(e.fehlerruecktext.Get(), c.fehler) << c.command;
  }
}

// Position of each piece in `text`, in order; npos for the first one missing.
size_t InOrder(const std::string& text, const std::vector<std::string>& pieces) {
  // Each search starts after the previous piece. For example, text "abc" with pieces {"a","c"}
  // finds "a" at 0, moves to 1, finds "c" at 2, and returns 3.
  size_t at = 0;
  for (const std::string& p : pieces) {
    at = text.find(p, at);
    if (at == std::string::npos) return at;
    at += p.size();
  }
  return at;
}

TEST_F(SensorTest, CommandDebugLinesAndStartFailure) {
  ASSERT_EQ(CheckCommand(Event("echo eins; echo zwei", "zwei"), ctx_), true);
  // The start line carries the mask. The captured block comes after the end line and holds the
  // output in CRLF lines plus one empty line.
  EXPECT_NE(InOrder(dir_.Read("main.log"),
                    {"Start GetConsoleOutput(echo eins; echo zwei) Suchmaske=\"zwei\"\r\n",
                     "Ende GetConsoleOutput(echo eins; echo zwei)\r\n",
                     "GetConsoleOutput AufgabeBlock Anfang:\r\n", "eins\r\nzwei\r\n\r\n",
                     "GetConsoleOutput AufgabeBlock Ende\r\n"}),
            std::string::npos)
      << dir_.Read("main.log");
  // A command that finishes in time logs no timeout.
  EXPECT_EQ(dir_.Read("main.log").find("Timeout"), std::string::npos);

  // No descriptors left for the pipes: nothing can be started.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  // Only descriptors 0 to 2 fit under this limit.
  tight.rlim_cur = 3;
  TServiceEvent& e = Event("echo nie", "nie");
  // The limit is set after Event and restored before any EXPECT, so a failing assertion cannot
  // leave the process short of descriptors.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  SensorResult ok = CheckCommand(e, ctx_);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(ok, false);
  EXPECT_EQ(e.fehlerruecktext.Get(), "Fehler beim Ausf\xFChren");
  EXPECT_EQ(e.wert1.Get(), "");
}

// sleep 30 outlasts the 10 s limit. "early" was read before the cut and stays in wert1, while
// "late" never arrives, so *LATE* fails.
TEST_F(SensorTest, CommandEndsAfterTenSeconds) {
  const auto start = Clock::now();
  TServiceEvent& e = Event("echo early; sleep 30; echo late", "*LATE*");
  EXPECT_EQ(CheckCommand(e, ctx_), false);
  const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  EXPECT_GE(ms, 10000);
  // The upper bound shows that the sensor does not wait for the shell to finish sleeping.
  EXPECT_LT(ms, 10500);
  EXPECT_EQ(e.wert1.Get(), "early\r\n");
  EXPECT_NE(InOrder(dir_.Read("main.log"),
                    {"GetConsoleOutput(echo early; sleep 30; echo late,) = Timeout (10000)\r\n",
                     "Ende GetConsoleOutput(echo early; sleep 30; echo late)\r\n"}),
            std::string::npos)
      << dir_.Read("main.log");
}

// --- MatchesMask ------------------------------------------------------------------------------

TEST(MaskTest, Table) {
  struct Case {
    std::string text;
    std::string mask;
    bool match;
  };
  // Letter case is folded for single-byte letters, both in the text and inside brackets. A bracket
  // class takes ranges and "!" for negation; "[]" matches nothing and "[!]" matches any one
  // character. ? and * also match CR and LF.
  const Case cases[] = {
      {"\xE4", "\xC4", true},  // ä, Ä
      {"\xC4", "\xE4", true},
      {"\xFF", "\x9F", true},  // ÿ, Ÿ
      {"\xDF", "SS", false},   // ß has no capital of its own
      {"a\r\nb/c", "a*c", true},
      {"a\r\nb/c", "a?\nb?c", true},
      {"64 bytes from 192.168.17.4: icmp_seq=1\r\n", "*192.168.??.*", true},
      {"64 bytes from 192.168.1.4: icmp_seq=1\r\n", "*192.168.??.*", false},
      {"Hallo Welt\r\n", "*WELT*", true},
      {"Hallo Welt\r\n", "*Welt", false},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"", "?", false},
      {"ab", "a**b", true},
      {"b", "[a-c]", true},
      {"B", "[a-c]", true},
      {"d", "[a-c]", false},
      {"d", "[!a-c]", true},
      {"B", "[!a-c]", false},
      {"\xC4", "[\xE0-\xFE]", true},  // Ä in à-þ
      {"-", "[a-]", true},
      {"m", "[z-a]", false},  // reversed range: empty
      {"x", "[]", false},
      {"x", "[!]", true},
      {"a*b", "a[*]b", true},
      {"axb", "a[*]b", false},
      {"[ab", "[ab", true},  // an unclosed bracket is itself
      {"xab", "[ab", false},
      {"mississippi", "*sip*", true},
      {"mississippi", "m*iss*iss*ppi", true},
      {"aaa", "a*a*a*a", false},
      {"abcabd", "*abd", true},
  };
  // A failure prints the text and the mask in quotes.
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.text, c.mask), c.match) << "'" << c.text << "' ~ '" << c.mask << "'";
  }
}

// A matcher that retried every star at every position would not finish on 200000 characters with
// 100 stars. All three calls must end within 2 s.
TEST(MaskTest, HostileMaskDoesNotHang) {
  const std::string text(200000, 'a');
  std::string many_stars;
  for (int i = 0; i < 100; ++i) many_stars += "*a";
  many_stars += "*b";
  const auto start = Clock::now();
  EXPECT_FALSE(MatchesMask(text, many_stars));
  EXPECT_FALSE(MatchesMask(text, std::string(10000, '*') + "b"));
  // The same mask matches once the text ends in b.
  EXPECT_TRUE(MatchesMask(text + "b", many_stars));
  const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  EXPECT_LT(ms, 2000);
}

}  // namespace
}  // namespace vx
