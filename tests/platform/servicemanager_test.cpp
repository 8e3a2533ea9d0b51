/*
 * Tests both ServiceManager back ends and the reporting a service does from its own side. The
 * built-in manager runs a real, detached fake daemon through a launcher script that exports marker
 * and delay settings. The daemon writes its pid, session, descriptors, signal state and
 * environment into a marker file that the tests parse. The systemd back end runs against a shell
 * script in place of systemctl, which logs every call and answers show and list-units from files
 * the test writes. That way the exact calls and the generated unit text can be compared.
 */
#include "platform/servicemanager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileio.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

namespace vx {

// Readable failures: the state number and the pid rather than raw bytes.
static void PrintTo(const ServiceStatus& s, std::ostream* os) {
  *os << "{state " << static_cast<int>(s.state) << ", pid " << s.pid << "}";
}

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// done is checked before the deadline on every pass, with 20 ms between checks, so the function
// returns false only after the deadline has passed with done still false.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 10000) {
  const auto deadline = Clock::now() + milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

std::string OwnUserName() {
  passwd* pw = ::getpwuid(::geteuid());
  // Falls back to the numeric uid when the account has no passwd entry.
  return pw != nullptr ? pw->pw_name : std::to_string(::geteuid());
}

// Field 3 and field 22 of /proc/<pid>/stat; false when the process is gone.
bool ProcStat(pid_t pid, char* state, unsigned long long* start_time) {
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &text).ok()) return false;
  // The command name in parentheses may itself contain blanks or ')', so parsing starts two
  // characters after the last ')', which is field 3, the state.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  // Fields are counted from 3. Field 22 is the start time in clock ticks since boot, and together
  // with the pid it tells a reused pid apart from the original process.
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 3) *state = field[0];
    if (i == 22) *start_time = std::stoull(field);
  }
  return true;
}

// Our children that have ended and wait to be collected.
std::set<pid_t> OwnZombies() {
  std::set<pid_t> zombies;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    // Only numeric entries under /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string text;
    // A process can vanish between the listing and the read, so a failed read is skipped rather
    // than failing the test.
    if (!ReadWholeFile(entry.path().string() + "/stat", &text).ok()) continue;
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    char state = 0;
    pid_t ppid = 0;
    // After the ')' come the state and then the parent pid, fields 3 and 4.
    if (rest >> state >> ppid && state == 'Z' && ppid == ::getpid()) {
      zombies.insert(std::stoi(name));
    }
  }
  return zombies;
}

// Gone, or ended and waiting for a parent that never collects it.
bool ProcessEnded(pid_t pid) {
  char state = 0;
  unsigned long long start = 0;
  // A failed read of /proc counts as gone, and state 'Z' counts as ended.
  return !ProcStat(pid, &state, &start) || state == 'Z';
}

using test::ScopedEnv;

// ---------------------------------------------------------------------------------------------
// The built-in manager with the fake daemon as a real detached process.

class BuiltinServiceManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // No daemon may outlive its test, whatever failed.
    auto cleaner = OpenBuiltinServiceManager(state_dir_, 2000);
    std::vector<std::pair<std::string, ServiceStatus>> services;
    if (cleaner->Enumerate(&services).ok()) {
      for (const auto& entry : services) (void)cleaner->Uninstall(entry.first);
    }
  }

  // The manager passes only PATH and VIGILANTIX_* on, so the daemon's settings travel in a
  // launcher that execs it in place: same pid, session and descriptors.
  ServiceConfig FakeService(const std::string& name, int start_delay_ms = 0,
                            int stop_delay_ms = 0) {
    // The marker path and the program path are single-quoted, so blanks in the temporary path
    // survive sh.
    const std::string launcher = tmp_.File(name + ".sh");
    tmp_.Write(name + ".sh",
               "#!/bin/sh\nexport FAKE_SERVICE_MARKER='" + MarkerPath(name) +
                   "'\nexport FAKE_SERVICE_START_DELAY_MS=" + std::to_string(start_delay_ms) +
                   "\nexport FAKE_SERVICE_STOP_DELAY_MS=" + std::to_string(stop_delay_ms) +
                   "\nexec '" + test::BuiltProgram("tests/fake_service") + "'\n");
    ::chmod(launcher.c_str(), 0755);
    ServiceConfig c;
    c.name = name;
    c.display_name = name + " display";
    c.binary_path = launcher;
    c.start_type = StartType::kManual;
    c.account = OwnUserName();
    c.wait_hint_ms = 3000;
    return c;
  }

  std::string MarkerPath(const std::string& name) const { return tmp_.File(name + ".marker"); }

  // Parses key=value lines and splits each at its first '='. A missing file gives an empty map, so
  // absent keys read as "".
  std::map<std::string, std::string> Marker(const std::string& name) const {
    std::map<std::string, std::string> values;
    std::string text;
    if (!ReadWholeFile(MarkerPath(name), &text).ok()) return values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
  }

  ServiceStatus StatusOf(const std::string& name) {
    ServiceStatus st;
    // A failed query fails the test but still returns the default status, so callers can keep
    // going.
    Status s = manager_->QueryStatus(name, &st);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return st;
  }

  bool WaitForState(const std::string& name, ServiceState state) {
    return WaitFor([&] { return StatusOf(name).state == state; });
  }

  void InstallAndStart(const ServiceConfig& c) {
    ASSERT_TRUE(manager_->Install(c).ok());
    Status s = manager_->Start(c.name);
    ASSERT_TRUE(s.ok()) << s.ToString();
    ASSERT_TRUE(WaitForState(c.name, ServiceState::kRunning));
  }

  test::TempDir tmp_;
  std::string state_dir_ = tmp_.File("state/services");  // the manager creates it
  // It is initialised after tmp_ and state_dir_ because of declaration order. The directory does
  // not exist yet.
  std::unique_ptr<ServiceManager> manager_ = OpenBuiltinServiceManager(state_dir_);
};

TEST_F(BuiltinServiceManagerTest, InstallQueryEnumerateUninstall) {
  ServiceConfig beta = FakeService("Beta");
  beta.start_type = StartType::kAutomatic;
  ServiceConfig alpha = FakeService("Alpha");
  alpha.display_name =
      "Alpha W\xE4"
      "chter";  // CP1252, like every text of the service
  // Beta is installed before Alpha, yet Enumerate lists Alpha first, so the listing is sorted by
  // name rather than by install order.
  ASSERT_TRUE(manager_->Install(beta).ok());
  ASSERT_TRUE(manager_->Install(alpha).ok());

  struct stat st {};
  ASSERT_EQ(::stat(state_dir_.c_str(), &st), 0);
  // The state directory must have mode 0755 and each service file mode 0644, with no special bits.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((state_dir_ + "/Alpha.service").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  for (const ServiceConfig& want : {alpha, beta}) {
    ServiceConfig got;
    ASSERT_TRUE(manager_->QueryConfig(want.name, &got).ok());
    EXPECT_EQ(got, want);
  }

  // A second install under the same name fails and leaves the config of the first install as it
  // was.
  Status again = manager_->Install(FakeService("Alpha"));
  EXPECT_FALSE(again.ok());
  EXPECT_NE(again.message().find("Alpha is already installed"), std::string::npos)
      << again.message();
  ServiceConfig unchanged;
  ASSERT_TRUE(manager_->QueryConfig("Alpha", &unchanged).ok());
  EXPECT_EQ(unchanged, alpha);

  std::vector<std::pair<std::string, ServiceStatus>> all;
  ASSERT_TRUE(manager_->Enumerate(&all).ok());
  const std::vector<std::pair<std::string, ServiceStatus>> both = {
      {"Alpha", {ServiceState::kStopped, 0}}, {"Beta", {ServiceState::kStopped, 0}}};
  EXPECT_EQ(all, both);

  // After Uninstall, every call on the name reports NotFound and the service file is gone.
  ASSERT_TRUE(manager_->Uninstall("Alpha").ok());
  ServiceStatus status;
  EXPECT_TRUE(manager_->QueryStatus("Alpha", &status).IsNotFound());
  EXPECT_TRUE(manager_->QueryConfig("Alpha", &unchanged).IsNotFound());
  EXPECT_TRUE(manager_->Uninstall("Alpha").IsNotFound());
  EXPECT_TRUE(manager_->Start("Alpha").IsNotFound());
  EXPECT_FALSE(FileExists(state_dir_ + "/Alpha.service"));
  ASSERT_TRUE(manager_->Enumerate(&all).ok());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].first, "Beta");
}

TEST_F(BuiltinServiceManagerTest, InstallRejectsWhatCouldNotBeStoredOrRun) {
  struct Case {
    const char* what;
    std::function<void(ServiceConfig&)> change;
  };
  const Case cases[] = {
      {"path in name", [](ServiceConfig& c) { c.name = "../evil"; }},
      {"empty name", [](ServiceConfig& c) { c.name = ""; }},
      {"option-like name", [](ServiceConfig& c) { c.name = "-x"; }},
      {"blank in name", [](ServiceConfig& c) { c.name = "a b"; }},
      {"relative program", [](ServiceConfig& c) { c.binary_path = "bin/x"; }},
      {"line break", [](ServiceConfig& c) { c.display_name = "a\nExecStart=/bin/evil"; }},
      {"negative hint", [](ServiceConfig& c) { c.wait_hint_ms = -1; }},
  };
  // Each case changes one field of an otherwise valid config. The empty Enumerate afterwards shows
  // that no refused install left an entry behind.
  for (const Case& k : cases) {
    ServiceConfig c = FakeService("Svc");
    k.change(c);
    Status s = manager_->Install(c);
    EXPECT_EQ(s.code(), Status::Code::kInvalidArgument) << k.what << ": " << s.ToString();
  }
  std::vector<std::pair<std::string, ServiceStatus>> all;
  ASSERT_TRUE(manager_->Enumerate(&all).ok());
  EXPECT_TRUE(all.empty());
}

TEST_F(BuiltinServiceManagerTest, StartRunStopAsTheServiceReportsIt) {
  // What a careless caller might pass on: a descriptor without close-on-exec, an ignored
  // and a blocked signal, and variables that are none of the service's business.
  int leaked = ::open("/dev/null", O_RDONLY);
  // Descriptor 3 or higher, so a "0,1,2" list from the daemon shows the descriptor was not
  // inherited.
  ASSERT_GE(leaked, 3);
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &usr2, &old_mask);
  auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
  ScopedEnv passed("VIGILANTIX_PASSTHROUGH_PROBE", "1");
  ScopedEnv dropped("VX_UNRELATED_PROBE", "1");

  ServiceConfig c = FakeService("Lifecycle", /*start_delay_ms=*/1000, /*stop_delay_ms=*/1000);
  ASSERT_TRUE(manager_->Install(c).ok());
  // The zombie snapshot is taken before Start, so the comparison after it shows the intermediate
  // process was collected.
  const std::set<pid_t> zombies_before = OwnZombies();
  Status s = manager_->Start("Lifecycle");
  ::close(leaked);
  ::signal(SIGPIPE, old_pipe);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ASSERT_TRUE(s.ok()) << s.ToString();

  ServiceStatus st = StatusOf("Lifecycle");
  // The 1000 ms start delay keeps the daemon in StartPending when it is queried right after Start.
  EXPECT_EQ(st.state, ServiceState::kStartPending);
  ASSERT_GT(st.pid, 0);
  // Not our child, and the process in between is collected: nothing of it lingers here.
  EXPECT_EQ(::waitpid(st.pid, nullptr, WNOHANG), -1);
  // ECHILD from waitpid means the daemon is not a child of this process.
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(OwnZombies(), zombies_before);
  // A second Start while the service is pending is reported as busy rather than starting another
  // copy.
  EXPECT_EQ(manager_->Start("Lifecycle").code(), Status::Code::kBusy);

  ASSERT_TRUE(WaitForState("Lifecycle", ServiceState::kRunning));
  EXPECT_EQ(StatusOf("Lifecycle").pid, st.pid);

  auto seen = Marker("Lifecycle");
  EXPECT_EQ(seen["pid"], std::to_string(st.pid));
  // The checks below expect a parent other than the test, a session the daemon leads, stdio on
  // /dev/null, "/" as working directory and umask 022. std::to_string(022) is "18" because 022 is
  // an octal literal.
  EXPECT_NE(seen["ppid"], std::to_string(::getpid()));
  EXPECT_EQ(seen["sid_is_pid"], "1");
  EXPECT_EQ(seen["stdio_devnull"], "1");
  EXPECT_EQ(seen["cwd"], "/");
  EXPECT_EQ(seen["umask"], std::to_string(022));
  EXPECT_EQ(seen["fds"], "0,1,2");
  EXPECT_EQ(seen["blocked"], "");
  EXPECT_EQ(seen["ignored"], "");
  std::set<std::string> env;
  std::istringstream names(seen["env"]);
  for (std::string n; std::getline(names, n, ',');) env.insert(n);
  for (const char* wanted :
       {"PATH", "VIGILANTIX_SERVICE_STATE_FILE", "VIGILANTIX_PASSTHROUGH_PROBE"}) {
    EXPECT_EQ(env.count(wanted), 1u) << wanted;
  }
  // Allowed names are PATH, PWD (the shell may set it), any VIGILANTIX_ name and the FAKE_SERVICE_
  // names the launcher exports, so VX_UNRELATED_PROBE must be missing.
  for (const std::string& n : env) {
    bool expected =
        n == "PATH" || n == "PWD" || n.starts_with("VIGILANTIX_") || n.starts_with("FAKE_SERVICE_");
    EXPECT_TRUE(expected) << "passed on: " << n;
  }

  // Stop returns at once with StopPending, because the daemon takes 1000 ms to stop.
  ASSERT_TRUE(manager_->Stop("Lifecycle").ok());
  EXPECT_EQ(StatusOf("Lifecycle").state, ServiceState::kStopPending);
  ASSERT_TRUE(WaitForState("Lifecycle", ServiceState::kStopped));
  EXPECT_EQ(StatusOf("Lifecycle").pid, 0);
  EXPECT_TRUE(ProcessEnded(st.pid));
  EXPECT_EQ(Marker("Lifecycle")["exit"], "stopped");
  // A stopped service leaves neither a pid file nor a state file behind.
  EXPECT_FALSE(FileExists(state_dir_ + "/Lifecycle.pid"));
  EXPECT_FALSE(FileExists(state_dir_ + "/Lifecycle.state"));

  // Stopping a stopped service fails with "not running", and an unknown name gives NotFound.
  Status again = manager_->Stop("Lifecycle");
  EXPECT_FALSE(again.ok());
  EXPECT_NE(again.message().find("not running"), std::string::npos) << again.message();
  EXPECT_TRUE(manager_->Stop("NeverInstalled").IsNotFound());
}

TEST_F(BuiltinServiceManagerTest, StartReportsWhyAProgramCannotRun) {
  tmp_.Write("not-executable", "#!/bin/sh\n");
  ::chmod(tmp_.File("not-executable").c_str(), 0644);
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {{tmp_.File("missing/program"), "No such file or directory"},
                        {tmp_.File("not-executable"), "Permission denied"}};
  // Each program fails at exec. Start must fail at once with the path and the system's reason and
  // leave no pid or state file. Uninstall frees the name for the next case.
  for (const Case& k : cases) {
    ServiceConfig c = FakeService("Broken");
    c.binary_path = k.path;
    ASSERT_TRUE(manager_->Install(c).ok());
    Status s = manager_->Start("Broken");
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("cannot run " + k.path), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(k.reason), std::string::npos) << s.message();
    EXPECT_EQ(StatusOf("Broken").state, ServiceState::kStopped);
    EXPECT_FALSE(FileExists(state_dir_ + "/Broken.pid"));
    EXPECT_FALSE(FileExists(state_dir_ + "/Broken.state"));
    ASSERT_TRUE(manager_->Uninstall("Broken").ok());
  }
}

TEST_F(BuiltinServiceManagerTest, StartRefusesDisabledServicesAndForeignAccounts) {
  ServiceConfig disabled = FakeService("Disabled");
  disabled.start_type = StartType::kDisabled;
  ServiceConfig foreign = FakeService("Foreign");
  // Picks an account other than the one the test runs under.
  foreign.account = OwnUserName() == "nobody" ? "root" : "nobody";
  const std::pair<ServiceConfig, std::string> cases[] = {{disabled, "is disabled"},
                                                         {foreign, "only under its own account"}};
  for (const auto& [config, reason] : cases) {
    ASSERT_TRUE(manager_->Install(config).ok());
    Status s = manager_->Start(config.name);
    EXPECT_NE(s.message().find(reason), std::string::npos) << s.ToString();
    EXPECT_EQ(StatusOf(config.name).state, ServiceState::kStopped);
    // No marker file means the program never ran.
    EXPECT_FALSE(FileExists(MarkerPath(config.name)));
  }
}

// The pid file holds a pid and a start time. Cases: a reaped child, this test's pid with a start
// time one tick off (a reused pid), an unreaped zombie, text that is not a pid, and, as the
// control, this live test process.
TEST_F(BuiltinServiceManagerTest, APidFileOfAnotherProcessReadsAsStopped) {
  ASSERT_TRUE(manager_->Install(FakeService("Stale")).ok());
  // One row points the pid file at this very test; the clean-up's uninstall must never
  // find it there, however the test ends.
  struct Unlinker {
    std::string path;
    ~Unlinker() { ::unlink(path.c_str()); }
  } own_pid_file{state_dir_ + "/Stale.pid"};
  char state = 0;
  unsigned long long own_start = 0;
  ASSERT_TRUE(ProcStat(::getpid(), &state, &own_start));

  // The child exits at once and is reaped, so its pid names no process at all.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  // This child is left unreaped, so it stays a zombie until the end of the test.
  pid_t zombie = ::fork();
  if (zombie == 0) ::_exit(0);
  ASSERT_GT(zombie, 0);
  unsigned long long zombie_start = 0;
  // Waits until /proc shows 'Z', so the zombie case really sees a zombie.
  ASSERT_TRUE(WaitFor([&] { return ProcStat(zombie, &state, &zombie_start) && state == 'Z'; }));

  const std::string own = std::to_string(::getpid());
  struct Case {
    std::string what;
    std::string pid_file;
    ServiceStatus want;
  };
  const Case cases[] = {
      {"ended process", std::to_string(dead) + " 12345\n", {ServiceState::kStopped, 0}},
      {"pid reused by another process",
       own + " " + std::to_string(own_start + 1) + "\n",
       {ServiceState::kStopped, 0}},
      {"zombie",
       std::to_string(zombie) + " " + std::to_string(zombie_start) + "\n",
       {ServiceState::kStopped, 0}},
      {"garbage", "not a pid\n", {ServiceState::kStopped, 0}},
      // The control: pid and start time of a live process do count.
      {"live process",
       own + " " + std::to_string(own_start) + "\n",
       {ServiceState::kRunning, ::getpid()}},
  };
  for (const Case& k : cases) {
    // Both files are rewritten on every pass, because a stale verdict deletes them.
    ASSERT_TRUE(WriteFileAtomic(state_dir_ + "/Stale.pid", k.pid_file).ok());
    ASSERT_TRUE(WriteFileAtomic(state_dir_ + "/Stale.state", "running\n").ok());
    const ServiceStatus got = StatusOf("Stale");
    EXPECT_EQ(got, k.want) << k.what;
    // Only a pid file already found stale may be stopped: a wrong verdict on a row that
    // points at this test would otherwise send the stop signal to the test itself.
    if (k.want.state == ServiceState::kStopped && got.state == ServiceState::kStopped) {
      EXPECT_FALSE(FileExists(state_dir_ + "/Stale.pid")) << k.what;
      EXPECT_FALSE(FileExists(state_dir_ + "/Stale.state")) << k.what;
      EXPECT_FALSE(manager_->Stop("Stale").ok()) << k.what;
    }
  }
  ::waitpid(zombie, nullptr, 0);
}

TEST_F(BuiltinServiceManagerTest, UninstallStopsARunningServiceAndKillsAStuckOne) {
  struct Case {
    int stop_delay_ms;
    int stop_timeout_ms;
    std::string exit_line;  // what the daemon got to write
  };
  // In the first case the daemon stops promptly within a 10 s timeout. In the second it would take
  // 60 s while the timeout is 300 ms, so Uninstall must kill it before it writes its exit line. It
  // must also return within 300 + 5000 ms.
  const Case cases[] = {{0, 10000, "stopped"}, {60000, 300, ""}};
  for (const Case& k : cases) {
    // A fresh manager on the same directory with this case's stop timeout. Installed services live
    // in files there, not in the manager object.
    manager_ = OpenBuiltinServiceManager(state_dir_, k.stop_timeout_ms);
    InstallAndStart(FakeService("Running", 0, k.stop_delay_ms));
    const int pid = StatusOf("Running").pid;
    const auto started = Clock::now();
    Status s = manager_->Uninstall("Running");
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_LT(Clock::now() - started, milliseconds(k.stop_timeout_ms + 5000));
    EXPECT_TRUE(ProcessEnded(pid));
    EXPECT_EQ(Marker("Running")["exit"], k.exit_line);
    ServiceStatus st;
    EXPECT_TRUE(manager_->QueryStatus("Running", &st).IsNotFound());
    for (const char* suffix : {".service", ".pid", ".state"}) {
      EXPECT_FALSE(FileExists(state_dir_ + "/Running" + suffix)) << suffix;
    }
    ::unlink(MarkerPath("Running").c_str());
  }
}

TEST_F(BuiltinServiceManagerTest, StopAndWaitReturnsOnceStopped) {
  // The 300 ms stop delay makes StopAndWait really wait. Calling it again on a stopped service
  // succeeds, and an unknown name gives NotFound.
  InstallAndStart(FakeService("Waited", 0, 300));
  Status s = StopAndWait(*manager_, "Waited", 10000);
  ASSERT_TRUE(s.ok()) << s.ToString();
  EXPECT_EQ(StatusOf("Waited").state, ServiceState::kStopped);
  EXPECT_EQ(Marker("Waited")["exit"], "stopped");
  EXPECT_TRUE(StopAndWait(*manager_, "Waited", 1000).ok());  // already there
  EXPECT_TRUE(StopAndWait(*manager_, "Unknown", 1000).IsNotFound());
}

TEST_F(BuiltinServiceManagerTest, ShutdownAllLetsEveryServiceSeeTheShutdown) {
  InstallAndStart(FakeService("First", 0, 200));
  InstallAndStart(FakeService("Second", 0, 200));
  ASSERT_TRUE(manager_->Install(FakeService("Idle")).ok());

  // Both running services must record "shutdown" rather than "stopped" as their exit. Idle was
  // never started, so it leaves no marker, and the stopping marker is removed once all are down.
  Status s = BuiltinShutdownAll(state_dir_);
  ASSERT_TRUE(s.ok()) << s.ToString();
  for (const char* name : {"First", "Second"}) {
    EXPECT_EQ(StatusOf(name).state, ServiceState::kStopped) << name;
    EXPECT_EQ(Marker(name)["exit"], "shutdown") << name;
  }
  EXPECT_FALSE(FileExists(MarkerPath("Idle")));
  EXPECT_FALSE(FileExists(state_dir_ + "/" + kBuiltinStoppingMarker));
}

// ---------------------------------------------------------------------------------------------
// The service's own side, in this process.

TEST(ServiceManagerReportTest, StateFileAndShutdownMarkFollowTheBuiltinManager) {
  test::TempDir dir;
  // An empty NOTIFY_SOCKET keeps the report to the state file alone.
  ScopedEnv notify("NOTIFY_SOCKET", "");
  ScopedEnv state_file("VIGILANTIX_SERVICE_STATE_FILE", dir.File("Svc.state"));
  // Each state from 1 to 7 is reported and read back through its keyword. The last one, 7, leaves
  // "paused" in the file.
  for (int n = 1; n <= 7; ++n) {
    ServiceState state = static_cast<ServiceState>(n);
    ReportServiceState(state);
    ServiceState read_back = ServiceState::kStopped;
    EXPECT_TRUE(ServiceStateFromKeyword(dir.Read("Svc.state"), &read_back)) << n;
    EXPECT_EQ(read_back, state);
  }
  EXPECT_EQ(dir.Read("Svc.state"), "paused\n");

  // SystemIsShuttingDown turns true once the stopping marker exists in the state file's directory.
  EXPECT_FALSE(SystemIsShuttingDown());
  dir.Write(kBuiltinStoppingMarker, "");
  EXPECT_TRUE(SystemIsShuttingDown());
}

TEST(ServiceManagerReportTest, NotifySocketGetsTheDatagramsSystemdWaitsFor) {
  test::TempDir dir;
  ScopedEnv no_file("VIGILANTIX_SERVICE_STATE_FILE", "");
  const std::string abstract_name = "@vigilantix-test-" + std::to_string(::getpid());
  // Tests both a socket path in the file system and an abstract name. A leading '@' stands for the
  // Linux abstract namespace, whose names start with a NUL byte.
  for (const std::string& name : {dir.File("notify.sock"), abstract_name}) {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    // The length counts only the name bytes, with no trailing NUL, because abstract names are set
    // by their length.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (name[0] == '@') addr.sun_path[0] = '\0';
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0) << name;
    // A 5 s receive timeout makes a missing datagram fail the test instead of hanging it.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ScopedEnv notify("NOTIFY_SOCKET", name);

    const std::pair<ServiceState, std::string> cases[] = {
        {ServiceState::kRunning, "READY=1\nSTATUS=Running"},
        {ServiceState::kStopPending, "STOPPING=1\nSTATUS=Stopping"}};
    for (const auto& [state, datagram] : cases) {
      ReportServiceState(state);
      char buf[256];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      ASSERT_GT(n, 0) << name;
      EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), datagram) << name;
    }
    ::close(fd);
  }
}

// ---------------------------------------------------------------------------------------------
// The systemd back end against a stand-in systemctl that logs its arguments and answers
// `show` and `list-units` from files the test writes.

class SystemdServiceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(unit_dir_.c_str(), 0755);
    // The script logs "$*" to calls. A file fail-<command> makes that command print the file and
    // exit 1. show answers from show-<last argument>, or from a not-found default, and list-units
    // prints the list-units file.
    tmp_.Write("systemctl",
               "#!/bin/sh\n"
               "D='" +
                   tmp_.path() +
                   "'\n"
                   "printf '%s\\n' \"$*\" >> \"$D/calls\"\n"
                   "if [ -f \"$D/fail-$1\" ]; then cat \"$D/fail-$1\" >&2; exit 1; fi\n"
                   "case \"$1\" in\n"
                   "  show) for last; do :; done\n"
                   "        if [ -f \"$D/show-$last\" ]; then cat \"$D/show-$last\";\n"
                   "        else printf "
                   "'LoadState=not-found\\nActiveState=inactive\\nMainPID=0\\n'; fi ;;\n"
                   "  list-units) cat \"$D/list-units\" ;;\n"
                   "esac\n");
    ::chmod(tmp_.File("systemctl").c_str(), 0755);
  }

  // Reads the call log and deletes it, so each check sees only the calls made since the previous
  // one.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    std::string text;
    if (!ReadWholeFile(tmp_.File("calls"), &text).ok()) return calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    ::unlink(tmp_.File("calls").c_str());
    return calls;
  }

  void Shows(const std::string& unit, const std::string& props) {
    tmp_.Write("show-" + unit, props);
  }

  static ServiceConfig Config() {
    ServiceConfig c;
    c.name = "Vigilantix";
    // The high byte and the '%' check conversion and escaping in the unit text.
    c.display_name =
        "Vigilantix W\xE4"
        "chter 100%";
    c.binary_path = "/opt/vigilantix/VigilantixExe";
    return c;
  }

  test::TempDir tmp_;
  ScopedEnv systemctl_{"VIGILANTIX_SYSTEMCTL", tmp_.File("systemctl")};
  std::string unit_dir_ = tmp_.File("units");
  // Declared after systemctl_, so the variable pointing at the script is already set when the
  // manager is created.
  std::unique_ptr<ServiceManager> manager_ = OpenSystemdServiceManager(unit_dir_);
};

TEST_F(SystemdServiceManagerTest, InstallWritesTheUnitAndEnablesIt) {
  ASSERT_TRUE(manager_->Install(Config()).ok());
  // Install checks LoadState first, and the script's default answer is not-found. It then reloads
  // and enables the unit. Config() leaves start_type at its default, which enables the unit, and
  // the manual case below skips enable.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"show -p LoadState Vigilantix.service",
                                               "daemon-reload", "enable Vigilantix.service"}));
  // The description is converted so that one high byte becomes two, '%' is doubled because systemd
  // reads it as a specifier, and User defaults to root.
  EXPECT_EQ(tmp_.Read("units/Vigilantix.service"),
            "[Unit]\n"
            "Description=Vigilantix W\xC3\xA4"
            "chter 100%%\n"
            "Documentation=man:VigilantixExe(8)\n"
            "Wants=network-online.target\n"
            "After=network-online.target\n"
            "\n[Service]\n"
            "Type=notify\n"
            "NotifyAccess=main\n"
            "ExecStart=/opt/vigilantix/VigilantixExe\n"
            "User=root\n"
            "Restart=on-failure\n"
            "RestartSec=10s\n"
            "KillMode=mixed\n"
            "ProtectControlGroups=yes\n"
            "RestrictRealtime=yes\n"
            "RestrictSUIDSGID=yes\n"
            "LockPersonality=yes\n"
            "\n[Install]\n"
            "WantedBy=multi-user.target\n");

  Status again = manager_->Install(Config());
  EXPECT_NE(again.message().find("already installed"), std::string::npos) << again.ToString();
  // The second install is refused without a single systemctl call, because the unit file already
  // exists.
  EXPECT_TRUE(Calls().empty());

  ServiceConfig manual = Config();
  manual.name = "Manual";
  manual.start_type = StartType::kManual;
  ASSERT_TRUE(manager_->Install(manual).ok());
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"show -p LoadState Manual.service", "daemon-reload"}));
}

TEST_F(SystemdServiceManagerTest, InstallTakesNothingOverAndUndoesAFailedEnable) {
  Shows("Packaged.service", "LoadState=loaded\nActiveState=active\nMainPID=12\n");
  ServiceConfig packaged = Config();
  packaged.name = "Packaged";
  Status s = manager_->Install(packaged);
  // A unit that is already loaded from elsewhere is refused before any file is written.
  EXPECT_NE(s.message().find("exists already"), std::string::npos) << s.ToString();
  EXPECT_FALSE(FileExists(unit_dir_ + "/Packaged.service"));

  tmp_.Write("fail-enable", "Failed to enable unit: Access denied\n");
  // Here Calls() only clears the log.
  Calls();
  s = manager_->Install(Config());
  EXPECT_NE(s.message().find("Access denied"), std::string::npos) << s.ToString();
  EXPECT_FALSE(FileExists(unit_dir_ + "/Vigilantix.service"));
  // After the failed enable, the unit file is removed and a second daemon-reload runs, so systemd
  // no longer sees the unit.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"show -p LoadState Vigilantix.service", "daemon-reload",
                                      "enable Vigilantix.service", "daemon-reload"}));
}

TEST_F(SystemdServiceManagerTest, StatusFollowsActiveState) {
  struct Case {
    std::string show;
    Status::Code code;
    ServiceStatus want;
  };
  // ActiveState maps to a state: active gives Running, activating gives StartPending, deactivating
  // gives StopPending, and inactive or failed gives Stopped. LoadState not-found gives NotFound,
  // and an unknown ActiveState gives Corruption. MainPID supplies the pid.
  const Case cases[] = {
      {"ActiveState=active\nSubState=running\nMainPID=4711\nLoadState=loaded\n",
       Status::Code::kOk,
       {ServiceState::kRunning, 4711}},
      {"ActiveState=activating\nMainPID=4711\nLoadState=loaded\n",
       Status::Code::kOk,
       {ServiceState::kStartPending, 4711}},
      {"ActiveState=deactivating\nMainPID=4711\nLoadState=loaded\n",
       Status::Code::kOk,
       {ServiceState::kStopPending, 4711}},
      {"ActiveState=inactive\nMainPID=0\nLoadState=loaded\n",
       Status::Code::kOk,
       {ServiceState::kStopped, 0}},
      {"ActiveState=failed\nMainPID=0\nLoadState=loaded\n",
       Status::Code::kOk,
       {ServiceState::kStopped, 0}},
      {"ActiveState=inactive\nMainPID=0\nLoadState=not-found\n", Status::Code::kNotFound, {}},
      {"ActiveState=bewildered\nMainPID=0\nLoadState=loaded\n", Status::Code::kCorruption, {}},
  };
  for (const Case& k : cases) {
    Shows("Svc.service", k.show);
    // got starts with values that no case expects, so a query that returned OK without filling it
    // would fail.
    ServiceStatus got{ServiceState::kPaused, -1};
    Status s = manager_->QueryStatus("Svc", &got);
    EXPECT_EQ(s.code(), k.code) << k.show << s.ToString();
    if (s.ok()) {
      EXPECT_EQ(got, k.want) << k.show;
    }
  }
  EXPECT_EQ(Calls().front(), "show -p ActiveState,SubState,MainPID,LoadState Svc.service");
}

TEST_F(SystemdServiceManagerTest, StartStopUninstallIssueTheirCommands) {
  ASSERT_TRUE(manager_->Install(Config()).ok());
  const std::string stopped = "ActiveState=inactive\nMainPID=0\nLoadState=loaded\n";
  const std::string running = "ActiveState=active\nMainPID=99\nLoadState=loaded\n";
  Calls();

  Shows("Vigilantix.service", stopped);
  EXPECT_FALSE(manager_->Stop("Vigilantix").ok());
  ASSERT_TRUE(manager_->Start("Vigilantix").ok());
  Shows("Vigilantix.service", running);
  EXPECT_EQ(manager_->Start("Vigilantix").code(), Status::Code::kBusy);
  ASSERT_TRUE(manager_->Stop("Vigilantix").ok());
  const std::string show = "show -p ActiveState,SubState,MainPID,LoadState Vigilantix.service";
  // Each Start or Stop queries the status once and issues its command only when the state allows
  // it. Stop on a stopped unit and Start on a running one stop after the query. --no-block returns
  // without waiting for the job.
  EXPECT_EQ(Calls(), (std::vector<std::string>{show, show, "start --no-block Vigilantix.service",
                                               show, show, "stop --no-block Vigilantix.service"}));

  ASSERT_TRUE(manager_->Uninstall("Vigilantix").ok());
  // Uninstall disables and stops the unit in one call, reloads, and removes the file. A second
  // Uninstall finds nothing.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"disable --now Vigilantix.service", "daemon-reload"}));
  EXPECT_FALSE(FileExists(unit_dir_ + "/Vigilantix.service"));
  EXPECT_TRUE(manager_->Uninstall("Vigilantix").IsNotFound());
}

TEST_F(SystemdServiceManagerTest, ConfigAndListAreReadFromSystemctl) {
  struct Case {
    std::string file_state;
    StartType want;
  };
  // UnitFileState enabled maps to Automatic, disabled to Manual and masked to Disabled. The path
  // is taken from the path= field of ExecStart with its blank kept, and the description comes back
  // with the high byte as a single byte again.
  for (const Case& k :
       {Case{"enabled", StartType::kAutomatic}, Case{"disabled", StartType::kManual},
        Case{"masked", StartType::kDisabled}}) {
    Shows("Vigilantix.service",
          "Description=Vigilantix W\xC3\xA4"
          "chter\n"
          "ExecStart={ path=/opt/v x/VigilantixExe ; argv[]=/opt/v x/VigilantixExe ; "
          "ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; "
          "status=0/0 }\n"
          "UnitFileState=" +
              k.file_state + "\nUser=root\nLoadState=loaded\n");
    ServiceConfig got;
    ASSERT_TRUE(manager_->QueryConfig("Vigilantix", &got).ok());
    ServiceConfig want = Config();
    want.display_name =
        "Vigilantix W\xE4"
        "chter";
    want.binary_path = "/opt/v x/VigilantixExe";
    want.start_type = k.want;
    EXPECT_EQ(got, want) << k.file_state;
  }

  // The leading glyph on some lines is skipped and the not-found unit is dropped. ".service" is
  // cut from each name, the result is sorted by name, and pids are 0 because list-units gives
  // none.
  tmp_.Write("list-units",
             "zeta.service loaded active running Zeta daemon\n"
             "\xE2\x97\x8F broken.service loaded failed failed Broken one\n"
             "\xE2\x97\x8F ghost.service not-found inactive dead ghost.service\n"
             "alpha.service loaded activating start Alpha with words\n"
             "mid.service loaded deactivating stop-sigterm Mid\n");
  Calls();
  std::vector<std::pair<std::string, ServiceStatus>> all;
  ASSERT_TRUE(manager_->Enumerate(&all).ok());
  const std::vector<std::pair<std::string, ServiceStatus>> want = {
      {"alpha", {ServiceState::kStartPending, 0}},
      {"broken", {ServiceState::kStopped, 0}},
      {"mid", {ServiceState::kStopPending, 0}},
      {"zeta", {ServiceState::kRunning, 0}}};
  EXPECT_EQ(all, want);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"list-units --type=service --all --plain --no-legend"}));
}

TEST_F(SystemdServiceManagerTest, SystemctlFailuresAndHangsBecomeErrors) {
  tmp_.Write("fail-start", "Job for x.service failed.\n");
  std::string out;
  // A non-zero exit becomes an IOError whose message carries both the exit code and what the
  // script wrote to stderr.
  Status s = RunSystemctl({"start", "x.service"}, &out);
  EXPECT_EQ(s.code(), Status::Code::kIOError);
  EXPECT_NE(s.message().find("exit code 1"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("Job for x.service failed."), std::string::npos) << s.message();

  // A hang: the script starts a child of its own and waits for it; both must go.
  tmp_.Write("hang", "#!/bin/sh\nsleep 30 &\necho $! > '" + tmp_.File("hang.child") + "'\nwait\n");
  ::chmod(tmp_.File("hang").c_str(), 0755);
  ScopedEnv hang("VIGILANTIX_SYSTEMCTL", tmp_.File("hang"));
  const auto started = Clock::now();
  // With a 500 ms limit, the call must return well within 5 s. The sleep the script started must
  // end too, not only the script itself.
  s = RunSystemctl({"show"}, &out, 500);
  EXPECT_LT(Clock::now() - started, milliseconds(5000));
  EXPECT_NE(s.message().find("did not finish"), std::string::npos) << s.ToString();
  const pid_t child = std::atoi(tmp_.Read("hang.child").c_str());
  ASSERT_GT(child, 0);
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(child); }, 5000));
}

TEST_F(SystemdServiceManagerTest, UnitFilePassesSystemdsOwnCheck) {
  const char* analyzer = "/usr/bin/systemd-analyze";
  // Skipped where systemd-analyze is absent.
  if (::access(analyzer, X_OK) != 0) GTEST_SKIP() << "systemd-analyze is not installed";
  // A path systemd would mangle if it were written unquoted: a blank and a '%'.
  ::mkdir(tmp_.File("my dir").c_str(), 0755);
  const std::string program = tmp_.File("my dir/Vigilantix%Exe");
  // The symlink gives the path with a blank and a '%' a real executable behind it, so verify can
  // pass.
  ASSERT_EQ(::symlink(test::BuiltProgram("tests/fake_service").c_str(), program.c_str()), 0);
  ServiceConfig c = Config();
  c.binary_path = program;
  const std::string unit = SystemdUnitText(c);
  tmp_.Write("units/Vigilantix.service", unit);
  // The path is written in double quotes with '%' doubled.
  EXPECT_NE(unit.find("ExecStart=\"" + tmp_.File("my dir/Vigilantix%%Exe") + "\""),
            std::string::npos)
      << unit;

  test::ProcessResult r =
      test::RunProcess(analyzer, {"verify", "--man=no", tmp_.File("units/Vigilantix.service")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Exit code 0 and no message naming the unit mean systemd accepted the unit.
  EXPECT_EQ(r.err.find("Vigilantix.service"), std::string::npos) << r.err;

  // The control: the same unit pointing at a program that does not exist must fail.
  c.binary_path = tmp_.File("my dir/missing");
  tmp_.Write("units/Vigilantix.service", SystemdUnitText(c));
  r = test::RunProcess(analyzer, {"verify", "--man=no", tmp_.File("units/Vigilantix.service")});
  EXPECT_NE(r.exit_code, 0) << r.out << r.err;
}

}  // namespace
}  // namespace vx
