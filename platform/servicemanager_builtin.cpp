// The service manager for machines where systemd does not run: a state directory with one
// record per service, a pid file naming the running process, a state file the service keeps
// up to date, and processes started detached from whoever asked for them.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "fileio.h"
#include "servicemanager.h"
#include "spawn_util.h"
#include "textutil.h"

extern char** environ;

namespace vx {
namespace {

constexpr char kDefaultPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr int kPollMs = 50;

using SteadyClock = std::chrono::steady_clock;

// Who a pid file refers to: a pid alone could by now belong to another process, the pid and
// the kernel's start time of the process cannot.
struct ProcessId {
  pid_t pid = 0;
  unsigned long long start_time = 0;
};

bool ParseUnsigned(std::string_view text, unsigned long long* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Field 3 (state) and field 22 (start time) of /proc/<pid>/stat. The command name in field 2
// may hold blanks and parentheses, so counting starts after its last ')'.
bool ReadProcStat(pid_t pid, char* state, unsigned long long* start_time) {
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &text).ok()) return false;
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return false;
  std::string_view rest(text);
  rest.remove_prefix(paren + 1);
  int field = 2;
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    size_t end = rest.find(' ');
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    if (word.empty()) break;
    ++field;
    if (field == 3) *state = word[0];
    if (field == 22) return ParseUnsigned(word, start_time);
  }
  return false;
}

// Alive and the same process: a zombie has ended, only its parent has not collected it yet.
bool IsAlive(const ProcessId& id) {
  char state = 0;
  unsigned long long start_time = 0;
  if (id.pid <= 0 || !ReadProcStat(id.pid, &state, &start_time)) return false;
  return state != 'Z' && state != 'X' && start_time == id.start_time;
}

// Through a pidfd the signal reaches the process that was checked even if the pid is reused
// in between; kernels without pidfds fall back to kill().
bool SignalProcess(const ProcessId& id, int sig) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, id.pid, 0));
  if (pidfd < 0 && errno != ENOSYS) return false;
  bool ok = false;
  if (IsAlive(id)) {
    ok = pidfd >= 0 ? ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0
                    : ::kill(id.pid, sig) == 0;
  }
  if (pidfd >= 0) ::close(pidfd);
  return ok;
}

std::string UserNameOf(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

const char* StartTypeWord(StartType t) {
  switch (t) {
    case StartType::kAutomatic:
      return "Automatic";
    case StartType::kManual:
      return "Manual";
    case StartType::kDisabled:
      return "Disabled";
  }
  return "Manual";
}

bool StartTypeFromWord(std::string_view word, StartType* out) {
  for (StartType t : {StartType::kAutomatic, StartType::kManual, StartType::kDisabled}) {
    if (word == StartTypeWord(t)) {
      *out = t;
      return true;
    }
  }
  return false;
}

Status MakeDirectories(const std::string& dir) {
  if (DirectoryExists(dir)) return Status::Ok();
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return Status::FromErrno("create service directory " + part, errno);
    }
  }
  // mkdir() honours the umask; the records must be readable by everyone who queries.
  ::chmod(dir.c_str(), 0755);
  return DirectoryExists(dir) ? Status::Ok()
                              : Status::IOError("service directory " + dir + " is not a directory");
}

// One manager at a time changes the directory, whether in this process or another; the lock
// is on the directory itself, so it exists exactly as long as the records do.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Busy when `wait` is false and another manager holds the lock.
  Status Acquire(const std::string& dir, bool wait = true) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return Status::FromErrno("open service directory " + dir, errno);
    while (::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
      if (errno != EINTR) return Status::FromErrno("lock service directory " + dir, errno);
    }
    return Status::Ok();
  }

 private:
  int fd_ = -1;
};

// What the intermediate and the final process tell the manager, one record per write, so a
// record is never split.
struct SpawnReport {
  enum Kind : int { kPid = 1, kFailed = 2 } kind;
  int stage;  // index into kSpawnStages for kFailed
  int value;  // the pid or the errno
};

constexpr const char* kSpawnStages[] = {
    "fork", "setsid", "chdir to /", "open /dev/null", "redirect standard streams", "exec"};
enum SpawnStage { kStageFork, kStageSetsid, kStageChdir, kStageDevNull, kStageDup, kStageExec };

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// 1 for a whole record, 0 at the end of the stream, -1 on error.
int ReadReport(int fd, SpawnReport* report) {
  char* p = reinterpret_cast<char*>(report);
  size_t got = 0;
  while (got < sizeof *report) {
    ssize_t n = ::read(fd, p + got, sizeof *report - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return got == 0 ? 0 : -1;
    got += static_cast<size_t>(n);
  }
  return 1;
}

// Everything the new process needs, prepared before fork because nothing may be allocated
// after it.
struct SpawnPlan {
  std::string binary;
  std::vector<std::string> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  long max_fd = 1024;

  // The pointers are taken only once the strings have their final place.
  void PointAtStrings() {
    argv = {binary.data(), nullptr};
    envp.clear();
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

// Runs in the new process between fork and exec: async-signal-safe calls only, nothing that
// allocates, because the caller may have had other threads holding locks.
[[noreturn]] void BecomeService(const SpawnPlan& plan, int report_fd, int go_fd) {
  auto fail = [&](SpawnStage stage) {
    SpawnReport r{SpawnReport::kFailed, stage, errno};
    WriteAll(report_fd, &r, sizeof r);
    ::_exit(127);
  };
  if (::setsid() < 0) fail(kStageSetsid);
  // Dispositions and the mask survive exec: a caller that ignores SIGTERM or blocks it in
  // its threads would otherwise hand over a service that can never be stopped.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::chdir("/") != 0) fail(kStageChdir);
  ::umask(022);
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0) fail(kStageDevNull);
  for (int target = 0; target <= 2; ++target) {
    if (::dup2(null_fd, target) < 0) fail(kStageDup);
  }
  if (null_fd > 2) ::close(null_fd);

  // Wait until the manager has recorded the pid, so the service's own first state report
  // can never be overwritten by the manager's "start_pending". No go-ahead, no start.
  char go = 0;
  ssize_t n;
  do {
    n = ::read(go_fd, &go, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1 || go != 'g') ::_exit(127);

  // Every inherited descriptor goes at exec; the report pipe stays open until then so an exec
  // failure can still be told.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < plan.max_fd; ++fd) {
      if (fd != report_fd) ::close(fd);
    }
  }
  ::execve(plan.binary.c_str(), plan.argv.data(), plan.envp.data());
  fail(kStageExec);
  ::_exit(127);  // not reached; fail() does not return
}

class BuiltinServiceManager final : public ServiceManager {
 public:
  BuiltinServiceManager(std::string dir, int stop_timeout_ms)
      : dir_(std::move(dir)), stop_timeout_ms_(stop_timeout_ms) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  }

  Status Install(const ServiceConfig& config) override {
    Status s = CheckConfig(config);
    if (!s.ok()) return s;
    s = MakeDirectories(dir_);
    if (!s.ok()) return s;
    DirectoryLock lock;
    s = lock.Acquire(dir_);
    if (!s.ok()) return s;
    if (FileExists(RecordPath(config.name))) {
      return Status::InvalidArgument("service " + config.name + " is already installed");
    }
    const std::string display = config.display_name.empty() ? config.name : config.display_name;
    std::string record = "Name=" + config.name + "\n";
    record += "DisplayName=" + display + "\n";
    record += "ExecStart=" + config.binary_path + "\n";
    record += std::string("StartType=") + StartTypeWord(config.start_type) + "\n";
    record += "Account=" + config.account + "\n";
    record += "WaitHintMs=" + std::to_string(config.wait_hint_ms) + "\n";
    return WriteFileAtomic(RecordPath(config.name), record, 0644);
  }

  Status Uninstall(const std::string& name) override {
    DirectoryLock lock;
    Status s = LockForService(name, &lock);
    if (!s.ok()) return s;
    ServiceStatus status;
    ProcessId process;
    s = Probe(name, /*lock_held=*/true, &status, &process);
    if (!s.ok()) return s;
    if (status.state != ServiceState::kStopped) {
      s = EndProcess(name, process);
      if (!s.ok()) return s;
    }
    RemoveRuntimeFiles(name);
    if (::unlink(RecordPath(name).c_str()) != 0) {
      return Status::FromErrno("remove service record " + RecordPath(name), errno);
    }
    return Status::Ok();
  }

  Status Start(const std::string& name) override {
    DirectoryLock lock;
    Status s = LockForService(name, &lock);
    if (!s.ok()) return s;
    ServiceConfig config;
    s = ReadRecord(name, &config);
    if (!s.ok()) return s;
    if (config.start_type == StartType::kDisabled) {
      return Status::InvalidArgument("service " + name + " is disabled");
    }
    ServiceStatus status;
    ProcessId process;
    s = Probe(name, /*lock_held=*/true, &status, &process);
    if (!s.ok()) return s;
    if (status.state != ServiceState::kStopped) {
      return Status::Busy("service " + name + " is already running (pid " +
                          std::to_string(status.pid) + ")");
    }
    // Without a way to report its state the service would look like it never started, and a
    // process under another account could not write to this directory.
    const std::string own_account = UserNameOf(::geteuid());
    if (config.account != own_account) {
      return Status::InvalidArgument("service " + name + " is set to run as '" + config.account +
                                     "', but the built-in service manager runs services only "
                                     "under its own account '" +
                                     own_account + "'");
    }
    return Spawn(config);
  }

  Status Stop(const std::string& name) override {
    DirectoryLock lock;
    Status s = LockForService(name, &lock);
    if (!s.ok()) return s;
    ServiceStatus status;
    ProcessId process;
    s = Probe(name, /*lock_held=*/true, &status, &process);
    if (!s.ok()) return s;
    if (status.state == ServiceState::kStopped || !RequestStop(name, process)) {
      return Status::InvalidArgument("service " + name + " is not running");
    }
    return Status::Ok();
  }

  Status QueryStatus(const std::string& name, ServiceStatus* out) override {
    if (!IsValidServiceName(name)) return BadServiceName(name);
    ProcessId process;
    return Probe(name, /*lock_held=*/false, out, &process);
  }

  Status QueryConfig(const std::string& name, ServiceConfig* out) override {
    if (!IsValidServiceName(name)) return BadServiceName(name);
    return ReadRecord(name, out);
  }

  Status Enumerate(std::vector<std::pair<std::string, ServiceStatus>>* out) override {
    out->clear();
    std::vector<std::string> names;
    DIR* d = ::opendir(dir_.c_str());
    if (d == nullptr) {
      // No directory yet means nothing was ever installed.
      if (errno == ENOENT) return Status::Ok();
      return Status::FromErrno("list service directory " + dir_, errno);
    }
    constexpr std::string_view kSuffix = ".service";
    while (dirent* e = ::readdir(d)) {
      std::string file = e->d_name;
      if (file.size() <= kSuffix.size() || !file.ends_with(kSuffix)) continue;
      std::string name = file.substr(0, file.size() - kSuffix.size());
      if (IsValidServiceName(name)) names.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      ServiceStatus status;
      ProcessId process;
      Status s = Probe(name, /*lock_held=*/false, &status, &process);
      if (s.IsNotFound()) continue;  // uninstalled while we were listing
      if (!s.ok()) return s;
      out->emplace_back(name, status);
    }
    return Status::Ok();
  }

 private:
  std::string RecordPath(const std::string& name) const { return dir_ + "/" + name + ".service"; }
  std::string PidPath(const std::string& name) const { return dir_ + "/" + name + ".pid"; }
  std::string StatePath(const std::string& name) const { return dir_ + "/" + name + ".state"; }

  static Status CheckConfig(const ServiceConfig& c) {
    Status s = CheckServiceConfigBasics(c);
    if (!s.ok()) return s;
    if (HasControlBytes(c.account)) {
      return Status::InvalidArgument("service " + c.name + ": line breaks or control characters");
    }
    if (c.account.empty()) return Status::InvalidArgument("service " + c.name + ": no account");
    if (c.wait_hint_ms < 0) {
      return Status::InvalidArgument("service " + c.name + ": negative wait hint");
    }
    return Status::Ok();
  }

  // The lock for a change to one installed service; NotFound when there is none.
  Status LockForService(const std::string& name, DirectoryLock* lock) {
    if (!IsValidServiceName(name)) return BadServiceName(name);
    if (!DirectoryExists(dir_)) return Status::NotFound("service " + name + " is not installed");
    return lock->Acquire(dir_);
  }

  Status ReadRecord(const std::string& name, ServiceConfig* out) {
    std::string text;
    Status s = ReadWholeFile(RecordPath(name), &text);
    if (s.IsNotFound()) return Status::NotFound("service " + name + " is not installed");
    if (!s.ok()) return s;
    ServiceConfig c;
    c.account.clear();
    bool has_start = false;
    for (std::string_view line : SplitLines(text)) {
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view key = line.substr(0, eq);
      std::string value(line.substr(eq + 1));
      if (key == "Name") {
        c.name = value;
      } else if (key == "DisplayName") {
        c.display_name = value;
      } else if (key == "ExecStart") {
        c.binary_path = value;
        has_start = true;
      } else if (key == "StartType") {
        if (!StartTypeFromWord(value, &c.start_type)) {
          return Status::Corruption(RecordPath(name) + ": unknown start type '" + value + "'");
        }
      } else if (key == "Account") {
        c.account = value;
      } else if (key == "WaitHintMs") {
        std::optional<int32_t> ms = TryParseInt32(value);
        if (!ms || *ms < 0) {
          return Status::Corruption(RecordPath(name) + ": bad wait hint '" + value + "'");
        }
        c.wait_hint_ms = *ms;
      }
    }
    if (c.name != name || !has_start) {
      return Status::Corruption(RecordPath(name) + " is not a record of service " + name);
    }
    if (c.account.empty()) c.account = "root";
    *out = std::move(c);
    return Status::Ok();
  }

  bool ReadPidFile(const std::string& name, ProcessId* out) {
    std::string text;
    if (!ReadWholeFile(PidPath(name), &text).ok()) return false;
    std::vector<std::string_view> lines = SplitLines(text);
    std::string_view line = lines.empty() ? std::string_view() : lines[0];
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    unsigned long long pid = 0;
    unsigned long long start_time = 0;
    if (!ParseUnsigned(line.substr(0, blank), &pid) ||
        !ParseUnsigned(line.substr(blank + 1), &start_time) || pid == 0 || pid > 0x3FFFFFFF) {
      return false;
    }
    out->pid = static_cast<pid_t>(pid);
    out->start_time = start_time;
    return true;
  }

  void RemoveRuntimeFiles(const std::string& name) {
    ::unlink(PidPath(name).c_str());
    ::unlink(StatePath(name).c_str());
  }

  // The truth about one installed service, from its pid file and the process table. A pid
  // file whose process has ended is removed on the way, under the lock, after looking again.
  Status Probe(const std::string& name, bool lock_held, ServiceStatus* out, ProcessId* process) {
    if (!FileExists(RecordPath(name))) {
      return Status::NotFound("service " + name + " is not installed");
    }
    *process = ProcessId{};
    bool has_pid_file = ReadPidFile(name, process);
    if (has_pid_file && IsAlive(*process)) {
      out->pid = process->pid;
      std::string text;
      ServiceState state = ServiceState::kStartPending;  // until the service says more
      if (ReadWholeFile(StatePath(name), &text).ok()) {
        ServiceStateFromKeyword(text, &state);
      }
      // A process that is still there has not stopped, whatever it last said.
      out->state = state == ServiceState::kStopped ? ServiceState::kStopPending : state;
      return Status::Ok();
    }
    *process = ProcessId{};
    out->state = ServiceState::kStopped;
    out->pid = 0;
    bool leftovers = has_pid_file || FileExists(PidPath(name)) || FileExists(StatePath(name));
    if (!leftovers) return Status::Ok();
    if (lock_held) {
      RemoveRuntimeFiles(name);
      return Status::Ok();
    }
    // A query must not wait for an uninstall that gives a service its grace period; whoever
    // holds the lock tidies up, or the next query does.
    DirectoryLock lock;
    if (!lock.Acquire(dir_, /*wait=*/false).ok()) return Status::Ok();
    return Probe(name, /*lock_held=*/true, out, process);
  }

  bool RequestStop(const std::string& name, const ProcessId& process) {
    (void)WriteFileAtomic(StatePath(name), "stop_pending\n", 0644);
    return SignalProcess(process, SIGTERM);
  }

  // Stop request, the grace period, then the whole process group is killed. Called with the
  // lock held, so no one can start the service again in between.
  Status EndProcess(const std::string& name, const ProcessId& process) {
    RequestStop(name, process);
    if (WaitForEnd(process, stop_timeout_ms_)) return Status::Ok();
    if (IsAlive(process)) ::kill(-process.pid, SIGKILL);
    if (WaitForEnd(process, 5000)) return Status::Ok();
    return Status::IOError("service " + name + " (pid " + std::to_string(process.pid) +
                           ") could not be stopped");
  }

  static bool WaitForEnd(const ProcessId& process, int timeout_ms) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    while (IsAlive(process)) {
      if (SteadyClock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
  }

  SpawnPlan MakePlan(const ServiceConfig& config) const {
    SpawnPlan plan;
    plan.binary = config.binary_path;
    std::string path = "PATH=" + std::string(kDefaultPath);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string_view var(*e);
      if (var.starts_with("PATH=")) {
        path = std::string(var);
      } else if (var.starts_with("VIGILANTIX_") &&
                 !var.starts_with("VIGILANTIX_SERVICE_STATE_FILE=")) {
        plan.env_strings.emplace_back(var);
      }
    }
    plan.env_strings.push_back(path);
    plan.env_strings.push_back("VIGILANTIX_SERVICE_STATE_FILE=" + StatePath(config.name));
    long max_fd = ::sysconf(_SC_OPEN_MAX);
    if (max_fd > 0) plan.max_fd = std::min(max_fd, 65536L);
    return plan;
  }

  // Double fork, so the service is never a child (nor a zombie) of the caller, and a
  // go-ahead from the manager once the pid is on disk. Called with the lock held.
  Status Spawn(const ServiceConfig& config) {
    const std::string& name = config.name;
    SpawnPlan plan = MakePlan(config);
    plan.PointAtStrings();
    int report[2];
    int go[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
      return Status::FromErrno("start " + name + ": pipe", errno);
    // A socket rather than a pipe for the go-ahead: sending to a process that died meanwhile
    // must not raise SIGPIPE in the caller.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
      Status s = Status::FromErrno("start " + name + ": socketpair", errno);
      ::close(report[0]);
      ::close(report[1]);
      return s;
    }
    auto close_all = [&] {
      for (int fd : {report[0], report[1], go[0], go[1]}) {
        if (fd >= 0) ::close(fd);
      }
    };
    if (!MoveAboveStdio(&report[0]) || !MoveAboveStdio(&report[1]) || !MoveAboveStdio(&go[0]) ||
        !MoveAboveStdio(&go[1])) {
      Status s = Status::FromErrno("start " + name + ": descriptors", errno);
      close_all();
      return s;
    }

    pid_t child = ::fork();
    if (child < 0) {
      Status s = Status::FromErrno("start " + name + ": fork", errno);
      close_all();
      return s;
    }
    if (child == 0) {
      ::close(report[0]);
      ::close(go[1]);
      pid_t grandchild = ::fork();
      if (grandchild == 0) BecomeService(plan, report[1], go[0]);
      SpawnReport r{grandchild > 0 ? SpawnReport::kPid : SpawnReport::kFailed, kStageFork,
                    grandchild > 0 ? grandchild : errno};
      WriteAll(report[1], &r, sizeof r);
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);
    report[1] = go[0] = -1;
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }

    ProcessId process;
    Status result = Status::Ok();
    SpawnReport r{};
    // The intermediate process reports the pid; the new one may report a failure first.
    while (process.pid == 0 && result.ok()) {
      int got = ReadReport(report[0], &r);
      if (got <= 0) {
        result = Status::IOError("start " + name + ": the new process vanished before it ran " +
                                 config.binary_path);
      } else if (r.kind == SpawnReport::kFailed) {
        result = SpawnFailure(config, r);
      } else {
        process.pid = r.value;
      }
    }
    if (result.ok()) {
      char state = 0;
      if (!ReadProcStat(process.pid, &state, &process.start_time)) {
        result = Status::IOError("start " + name + ": cannot read /proc/" +
                                 std::to_string(process.pid) + "/stat");
      }
    }
    if (result.ok()) {
      result = WriteFileAtomic(
          PidPath(name),
          std::to_string(process.pid) + " " + std::to_string(process.start_time) + "\n", 0644);
    }
    if (result.ok()) result = WriteFileAtomic(StatePath(name), "start_pending\n", 0644);
    if (result.ok()) {
      const char go_ahead = 'g';
      ssize_t n;
      do {
        n = ::send(go[1], &go_ahead, 1, MSG_NOSIGNAL);
      } while (n < 0 && errno == EINTR);
      if (n != 1) result = Status::FromErrno("start " + name + ": hand over", errno);
    }
    // Closing our end without the go-ahead makes the new process give up before exec.
    ::close(go[1]);
    go[1] = -1;
    if (result.ok()) {
      // The report pipe closes at exec; a record before that is the reason exec failed.
      int got = ReadReport(report[0], &r);
      if (got > 0 && r.kind == SpawnReport::kFailed) result = SpawnFailure(config, r);
    }
    ::close(report[0]);
    if (!result.ok()) RemoveRuntimeFiles(name);
    return result;
  }

  static Status SpawnFailure(const ServiceConfig& config, const SpawnReport& r) {
    int stage = r.stage >= 0 && r.stage <= kStageExec ? r.stage : kStageExec;
    std::string what = stage == kStageExec ? "cannot run " + config.binary_path
                                           : std::string(kSpawnStages[stage]) + " failed";
    return Status::FromErrno("start " + config.name + ": " + what, r.value);
  }

  std::string dir_;
  int stop_timeout_ms_;
};

}  // namespace

std::unique_ptr<ServiceManager> OpenBuiltinServiceManager(const std::string& state_dir,
                                                          int stop_timeout_ms) {
  return std::make_unique<BuiltinServiceManager>(state_dir, stop_timeout_ms);
}

Status BuiltinShutdownAll(const std::string& state_dir, int timeout_ms) {
  if (!DirectoryExists(state_dir)) return Status::Ok();  // nothing was ever installed
  const std::string marker = state_dir + "/" + kBuiltinStoppingMarker;
  Status s = WriteFileAtomic(marker, "", 0644);
  if (!s.ok()) return s;
  BuiltinServiceManager manager(state_dir, timeout_ms);
  std::vector<std::pair<std::string, ServiceStatus>> services;
  s = manager.Enumerate(&services);
  if (s.ok()) {
    for (const auto& [name, status] : services) {
      // One that ended on its own since the listing is just as good as one we stopped.
      if (status.state != ServiceState::kStopped) (void)manager.Stop(name);
    }
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    std::string still_running;
    while (true) {
      still_running.clear();
      for (const auto& entry : services) {
        ServiceStatus now;
        if (manager.QueryStatus(entry.first, &now).ok() && now.state != ServiceState::kStopped) {
          still_running += (still_running.empty() ? "" : ", ") + entry.first;
        }
      }
      if (still_running.empty() || SteadyClock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    if (!still_running.empty()) {
      s = Status::Busy("still running " + std::to_string(timeout_ms) +
                       " ms after the shutdown request: " + still_running);
    }
  }
  ::unlink(marker.c_str());
  return s;
}

}  // namespace vx
