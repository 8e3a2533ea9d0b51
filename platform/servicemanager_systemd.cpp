// The service manager where systemd runs the machine: a unit file per service, everything
// else asked of systemctl, whose command line and output are stable interfaces.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "codepage.h"
#include "fileio.h"
#include "servicemanager.h"
#include "textutil.h"

extern char** environ;

namespace vx {
namespace {

using Properties = std::map<std::string, std::string, std::less<>>;

std::string SystemctlProgram() {
  const char* over = std::getenv("VIGILANTIX_SYSTEMCTL");
  if (over != nullptr && *over != '\0') return over;
  if (!FileExists("/usr/bin/systemctl") && FileExists("/bin/systemctl")) return "/bin/systemctl";
  return "/usr/bin/systemctl";
}

std::string Joined(const std::vector<std::string>& args) {
  std::string s = "systemctl";
  for (const std::string& a : args) s += " " + a;
  return s;
}

std::string TrimmedLines(const std::string& text) {
  std::string out;
  for (std::string_view line : SplitLines(text)) {
    std::string_view t = TrimBlanks(line);
    if (t.empty()) continue;
    if (!out.empty()) out += "; ";
    out += t;
  }
  return out;
}

bool IsSafeAccount(const std::string& account) {
  if (account.empty() || account[0] == '-') return false;
  return std::all_of(account.begin(), account.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

bool HasControlBytes(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// systemd expands '%' specifiers everywhere and splits ExecStart into words, undoing
// C escapes; a path quoted and escaped this way comes back unchanged.
std::string UnitExecPath(const std::string& path) {
  const bool quote = path.find_first_of(" \t\"'\\") != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (char c : path) {
    if (c == '%') {
      out += "%%";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

Status StateFromActiveState(const std::string& active, ServiceState* out) {
  static const std::map<std::string, ServiceState, std::less<>> kStates = {
      {"active", ServiceState::kRunning},           {"reloading", ServiceState::kRunning},
      {"refreshing", ServiceState::kRunning},       {"activating", ServiceState::kStartPending},
      {"deactivating", ServiceState::kStopPending}, {"inactive", ServiceState::kStopped},
      {"failed", ServiceState::kStopped},           {"maintenance", ServiceState::kStopped},
  };
  auto it = kStates.find(active);
  if (it == kStates.end()) {
    return Status::Corruption("systemd reports the unknown state '" + active + "'");
  }
  *out = it->second;
  return Status::Ok();
}

class SystemdServiceManager final : public ServiceManager {
 public:
  explicit SystemdServiceManager(std::string unit_dir) : unit_dir_(std::move(unit_dir)) {
    if (unit_dir_.empty() || unit_dir_.back() != '/') unit_dir_ += '/';
  }

  Status Install(const ServiceConfig& config) override {
    Status s = CheckConfig(config);
    if (!s.ok()) return s;
    const std::string unit = Unit(config.name);
    const std::string path = unit_dir_ + unit;
    if (FileExists(path)) {
      return Status::InvalidArgument("service " + config.name + " is already installed (" + path +
                                     ")");
    }
    // A unit of that name elsewhere (a package's, say) would be silently shadowed by ours.
    Properties props;
    s = Show(unit, "LoadState", &props);
    if (!s.ok()) return s;
    if (props["LoadState"] != "not-found") {
      return Status::InvalidArgument("a service named " + config.name + " exists already (" + unit +
                                     " is " + props["LoadState"] + ")");
    }
    s = WriteFileAtomic(path, SystemdUnitText(config), 0644);
    if (!s.ok()) return s;
    s = RunSystemctl({"daemon-reload"}, nullptr);
    if (s.ok() && config.start_type == StartType::kAutomatic) {
      s = RunSystemctl({"enable", unit}, nullptr);
    }
    if (!s.ok()) {
      // Half an installation would block the next attempt; take it back.
      ::unlink(path.c_str());
      (void)RunSystemctl({"daemon-reload"}, nullptr);
    }
    return s;
  }

  Status Uninstall(const std::string& name) override {
    if (!IsValidServiceName(name)) return BadName(name);
    const std::string unit = Unit(name);
    const std::string path = unit_dir_ + unit;
    // Only units we wrote are ours to remove.
    if (!FileExists(path)) {
      return Status::NotFound("service " + name + " is not installed (no " + path + ")");
    }
    Status s = RunSystemctl({"disable", "--now", unit}, nullptr);
    if (!s.ok()) return s;
    if (::unlink(path.c_str()) != 0) return Status::FromErrno("remove " + path, errno);
    return RunSystemctl({"daemon-reload"}, nullptr);
  }

  Status Start(const std::string& name) override {
    ServiceStatus status;
    Status s = QueryStatus(name, &status);
    if (!s.ok()) return s;
    if (status.state != ServiceState::kStopped) {
      return Status::Busy("service " + name + " is already running");
    }
    return RunSystemctl({"start", "--no-block", Unit(name)}, nullptr);
  }

  Status Stop(const std::string& name) override {
    ServiceStatus status;
    Status s = QueryStatus(name, &status);
    if (!s.ok()) return s;
    if (status.state == ServiceState::kStopped) {
      return Status::InvalidArgument("service " + name + " is not running");
    }
    return RunSystemctl({"stop", "--no-block", Unit(name)}, nullptr);
  }

  Status QueryStatus(const std::string& name, ServiceStatus* out) override {
    if (!IsValidServiceName(name)) return BadName(name);
    Properties props;
    Status s = ShowInstalled(name, "ActiveState,SubState,MainPID,LoadState", &props);
    if (!s.ok()) return s;
    ServiceStatus status;
    s = StateFromActiveState(props["ActiveState"], &status.state);
    if (!s.ok()) return s;
    std::optional<int32_t> pid = TryParseInt32(props["MainPID"]);
    status.pid = pid && *pid > 0 ? *pid : 0;
    *out = status;
    return Status::Ok();
  }

  Status QueryConfig(const std::string& name, ServiceConfig* out) override {
    if (!IsValidServiceName(name)) return BadName(name);
    Properties props;
    Status s = ShowInstalled(name, "Description,ExecStart,UnitFileState,User,LoadState", &props);
    if (!s.ok()) return s;
    ServiceConfig c;
    c.name = name;
    c.display_name = Utf8ToCp1252(props["Description"]);
    // ExecStart={ path=/opt/x/VigilantixExe ; argv[]=/opt/x/VigilantixExe ; ... }
    const std::string& exec = props["ExecStart"];
    size_t at = exec.find("path=");
    if (at != std::string::npos) {
      at += 5;
      size_t end = exec.find(" ;", at);
      c.binary_path = exec.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    const std::string& file_state = props["UnitFileState"];
    if (file_state == "enabled" || file_state == "enabled-runtime") {
      c.start_type = StartType::kAutomatic;
    } else if (file_state == "masked" || file_state == "masked-runtime") {
      c.start_type = StartType::kDisabled;
    } else {
      c.start_type = StartType::kManual;
    }
    c.account = props["User"].empty() ? "root" : props["User"];
    *out = std::move(c);
    return Status::Ok();
  }

  Status Enumerate(std::vector<std::pair<std::string, ServiceStatus>>* out) override {
    out->clear();
    std::string text;
    Status s =
        RunSystemctl({"list-units", "--type=service", "--all", "--plain", "--no-legend"}, &text);
    if (!s.ok()) return s;
    constexpr std::string_view kSuffix = ".service";
    for (std::string_view line : SplitLines(text)) {
      std::vector<std::string> words = Words(line);
      // A unit that failed or is missing may carry a mark in front, even in plain output.
      if (!words.empty() && (words[0] == "\xE2\x97\x8F" || words[0] == "*")) {
        words.erase(words.begin());
      }
      if (words.size() < 4 || !words[0].ends_with(kSuffix) || words[1] == "not-found") continue;
      ServiceStatus status;
      if (!StateFromActiveState(words[2], &status.state).ok()) continue;
      out->emplace_back(words[0].substr(0, words[0].size() - kSuffix.size()), status);
    }
    std::sort(out->begin(), out->end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return Status::Ok();
  }

 private:
  static std::string Unit(const std::string& name) { return name + ".service"; }

  static Status BadName(const std::string& name) {
    return Status::InvalidArgument("'" + name + "' is not a valid service name");
  }

  static Status CheckConfig(const ServiceConfig& c) {
    if (!IsValidServiceName(c.name)) return BadName(c.name);
    if (c.binary_path.empty() || c.binary_path[0] != '/') {
      return Status::InvalidArgument("service program '" + c.binary_path +
                                     "' is not an absolute path");
    }
    if (HasControlBytes(c.display_name) || HasControlBytes(c.binary_path)) {
      return Status::InvalidArgument("service " + c.name + ": line breaks or control characters");
    }
    // systemd treats '$' in a command line as a variable; a path with one cannot be written
    // so that every systemd version reads it back the same.
    if (c.binary_path.find('$') != std::string::npos) {
      return Status::InvalidArgument("service program '" + c.binary_path +
                                     "' contains '$', which a systemd unit cannot hold");
    }
    if (!IsSafeAccount(c.account)) {
      return Status::InvalidArgument("service " + c.name + ": '" + c.account +
                                     "' is not an account name");
    }
    return Status::Ok();
  }

  static std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
  }

  static Status Show(const std::string& unit, const std::string& props, Properties* out) {
    std::string text;
    Status s = RunSystemctl({"show", "-p", props, unit}, &text);
    if (!s.ok()) return s;
    for (std::string_view line : SplitLines(text)) {
      size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        (*out)[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
      }
    }
    return Status::Ok();
  }

  static Status ShowInstalled(const std::string& name, const std::string& props, Properties* out) {
    Status s = Show(Unit(name), props, out);
    if (!s.ok()) return s;
    const std::string& load = (*out)["LoadState"];
    if (load.empty() || load == "not-found") {
      return Status::NotFound("service " + name + " is not installed");
    }
    return Status::Ok();
  }

  std::string unit_dir_;
};

}  // namespace

std::string SystemdUnitText(const ServiceConfig& config) {
  std::string description = ReplaceAll(
      Cp1252ToUtf8(config.display_name.empty() ? config.name : config.display_name), "%", "%%");
  std::string text = "[Unit]\n";
  text += "Description=" + description + "\n";
  text += "\n[Service]\n";
  // The program reports READY=1 itself once its start steps are done.
  text += "Type=notify\n";
  text += "NotifyAccess=main\n";
  text += "ExecStart=" + UnitExecPath(config.binary_path) + "\n";
  text += "User=" + config.account + "\n";
  text += "Restart=no\n";
  text += "\n[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

Status RunSystemctl(const std::vector<std::string>& args, std::string* out, int timeout_ms) {
  std::string sink;
  if (out == nullptr) out = &sink;
  out->clear();
  const std::string program = SystemctlProgram();
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return Status::FromErrno("pipe for systemctl", errno);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    Status s = Status::FromErrno("pipe for systemctl", errno);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return s;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Its own process group, so a time-out takes down whatever it started too; signal settings
  // of the caller (an ignored SIGPIPE, a blocked SIGTERM) are not passed on.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return Status::FromErrno("run " + program, rc);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto remaining_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
  };
  std::string err;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {out, &err};
  int open_count = 2;
  bool timed_out = false;
  while (open_count > 0) {
    int left = remaining_ms();
    if (left == 0) {
      timed_out = true;
      break;
    }
    int n = ::poll(fds, 2, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  int wstatus = 0;
  bool reaped = false;
  while (!timed_out) {
    pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) {
      reaped = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;  // reaped elsewhere (SIGCHLD ignored): outcome unknown
    if (remaining_ms() == 0) {
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (timed_out) {
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return Status::IOError(Joined(args) + " did not finish within " +
                           std::to_string(timeout_ms / 1000) + " s");
  }
  if (reaped && !(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) {
    std::string how = WIFEXITED(wstatus) ? "exit code " + std::to_string(WEXITSTATUS(wstatus))
                                         : "signal " + std::to_string(WTERMSIG(wstatus));
    std::string said = TrimmedLines(err);
    return Status::IOError(Joined(args) + " failed (" + how + ")" +
                           (said.empty() ? std::string() : ": " + said));
  }
  return Status::Ok();
}

std::unique_ptr<ServiceManager> OpenSystemdServiceManager(const std::string& unit_dir) {
  return std::make_unique<SystemdServiceManager>(unit_dir);
}

}  // namespace vx
