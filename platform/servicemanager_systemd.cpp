// The service manager where systemd runs the machine: a unit file per service, everything
// else asked of systemctl, whose command line and output are stable interfaces.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "codepage.h"
#include "fileio.h"
#include "servicemanager.h"
#include "spawn_util.h"
#include "textutil.h"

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
    if (!IsValidServiceName(name)) return BadServiceName(name);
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
    if (!IsValidServiceName(name)) return BadServiceName(name);
    Properties props;
    Status s = ShowInstalled(name, "ActiveState,SubState,MainPID,LoadState", &props);
    if (!s.ok()) return s;
    ServiceStatus status;
    if (!ServiceStateFromActiveState(props["ActiveState"], &status.state)) {
      return Status::Corruption("systemd reports the unknown state '" + props["ActiveState"] + "'");
    }
    std::optional<int32_t> pid = TryParseInt32(props["MainPID"]);
    status.pid = pid && *pid > 0 ? *pid : 0;
    *out = status;
    return Status::Ok();
  }

  Status QueryConfig(const std::string& name, ServiceConfig* out) override {
    if (!IsValidServiceName(name)) return BadServiceName(name);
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
      if (!ServiceStateFromActiveState(words[2], &status.state)) continue;
      out->emplace_back(words[0].substr(0, words[0].size() - kSuffix.size()), status);
    }
    std::sort(out->begin(), out->end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return Status::Ok();
  }

 private:
  static std::string Unit(const std::string& name) { return name + ".service"; }

  static Status CheckConfig(const ServiceConfig& c) {
    Status s = CheckServiceConfigBasics(c);
    if (!s.ok()) return s;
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
  text += "Documentation=man:VigilantixExe(8)\n";
  // Mail servers, the status server's address and remote checks need the network up.
  text += "Wants=network-online.target\n";
  text += "After=network-online.target\n";
  text += "\n[Service]\n";
  // The program reports READY=1 itself once its start steps are done.
  text += "Type=notify\n";
  text += "NotifyAccess=main\n";
  text += "ExecStart=" + UnitExecPath(config.binary_path) + "\n";
  text += "User=" + config.account + "\n";
  // A crash must not leave the servers unwatched; a stop the administrator asked for, or a
  // clean end, stays an end.
  text += "Restart=on-failure\n";
  text += "RestartSec=10s\n";
  // The stop request goes to the program alone, which ends its running checks and sends its
  // stop mail itself; whatever is left after the time-out is killed.
  text += "KillMode=mixed\n";
  // The hardening below takes nothing a configured check may need: check commands run as
  // root with the whole file system, /tmp, /home, the devices, the kernel log and their own
  // namespaces. It only takes what no check of this program does.
  text += "ProtectControlGroups=yes\n";
  text += "RestrictRealtime=yes\n";
  text += "RestrictSUIDSGID=yes\n";
  text += "LockPersonality=yes\n";
  text += "\n[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

bool ServiceStateFromActiveState(const std::string& active, ServiceState* out) {
  static const std::map<std::string, ServiceState, std::less<>> kStates = {
      {"active", ServiceState::kRunning},           {"reloading", ServiceState::kRunning},
      {"refreshing", ServiceState::kRunning},       {"activating", ServiceState::kStartPending},
      {"deactivating", ServiceState::kStopPending}, {"inactive", ServiceState::kStopped},
      {"failed", ServiceState::kStopped},           {"maintenance", ServiceState::kStopped},
  };
  auto it = kStates.find(active);
  if (it == kStates.end()) return false;
  *out = it->second;
  return true;
}

Status RunSystemctl(const std::vector<std::string>& args, std::string* out, int timeout_ms) {
  const auto start = std::chrono::steady_clock::now();
  std::string sink;
  if (out == nullptr) out = &sink;
  out->clear();
  SpawnRequest request;
  request.argv = {SystemctlProgram()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  // systemctl is the system's own tool, not a command from a configuration: it keeps the
  // caller's environment, where its own settings live, and the caller's session, and what it
  // leaves running once it has ended is its own business. Its process group is still its own,
  // so a time-out takes down whatever it started too.
  request.env.reset();
  request.new_session = false;
  request.kill_leftovers = false;
  // A negative limit has always meant no time at all, not no limit.
  request.timeout_ms = std::max(timeout_ms, 0);
  request.keep_stderr = true;
  SpawnResult run;
  int err = SpawnAndCollect(request, start, &run);
  if (err != 0) return Status::FromErrno("run " + request.argv[0], err);
  *out = std::move(run.out);
  if (run.timed_out) {
    return Status::IOError(Joined(args) + " did not finish within " +
                           std::to_string(timeout_ms / 1000) + " s");
  }
  // One that someone else reaped (SIGCHLD ignored) has neither: its outcome is unknown, which
  // is no reason to fail the caller.
  if (run.exit_code > 0 || run.term_signal != 0) {
    std::string how = run.exit_code > 0 ? "exit code " + std::to_string(run.exit_code)
                                        : "signal " + std::to_string(run.term_signal);
    std::string said = TrimmedLines(run.err);
    return Status::IOError(Joined(args) + " failed (" + how + ")" +
                           (said.empty() ? std::string() : ": " + said));
  }
  return Status::Ok();
}

std::unique_ptr<ServiceManager> OpenSystemdServiceManager(const std::string& unit_dir) {
  return std::make_unique<SystemdServiceManager>(unit_dir);
}

}  // namespace vx
