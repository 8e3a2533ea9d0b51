/*
 * Lists a machine's services with name, display name, state and program path. ListServices sends a
 * local machine name (empty, loopback, localhost or this host's own name) to the local service
 * manager, whose texts are converted from CP1252 to UTF-8. Any other name is reached over ssh,
 * where systemctl list-units gives names and states and a second systemctl show call adds
 * ExecStart paths. On every failure the output list is left empty.
 */
#include "servicelisting.h"

#include <unistd.h>

#include <cstdlib>

#include "codepage.h"
#include "process.h"
#include "textutil.h"

namespace vx {
namespace {

// One limit covers the whole remote call, connection included; the timeout message divides it by
// 1000, so 20000 reads as "20 s".
constexpr int kQueryTimeoutMs = 20000;
// ssh's own code for "no connection, no login"; every other code is the remote command's.
constexpr int kSshFailed = 255;
// Stripped from listed unit names and added back when querying show or matching its output, so
// "cron.service" is listed as "cron".
constexpr std::string_view kSuffix = ".service";

std::string SshProgram() {
  const char* over = std::getenv("VIGILANTIX_SSH");
  // An empty VIGILANTIX_SSH counts as unset.
  return over != nullptr && *over != '\0' ? over : "/usr/bin/ssh";
}

// The next blank-separated word of `line` from `*pos`; empty at the end.
std::string_view NextWord(std::string_view line, size_t* pos) {
  // *pos ends just after the returned word, so repeated calls walk a line's columns; past the end
  // the result is empty and *pos stays at the line's size.
  size_t i = *pos;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  *pos = i;
  return line.substr(start, i - start);
}

Status RunOnHost(const std::string& host, const std::vector<std::string>& command,
                 std::string* out) {
  // BatchMode keeps ssh from prompting for a password, and "--" ends ssh's options so the host
  // cannot be taken as one; the command words follow the host.
  std::vector<std::string> argv = {SshProgram(), "-o", "BatchMode=yes", "-o", "ConnectTimeout=5",
                                   "--",         host};
  argv.insert(argv.end(), command.begin(), command.end());
  ProgramResult run;
  Status s = RunProgram(argv, kQueryTimeoutMs, &run);
  if (!s.ok()) return Status::IOError("cannot reach " + host + ": " + s.message());
  if (run.timed_out) {
    return Status::IOError("no answer from " + host + " within " +
                           std::to_string(kQueryTimeoutMs / 1000) + " s");
  }
  // Only exit 255 is blamed on ssh; every other nonzero code is reported as the remote
  // systemctl's.
  if (run.exit_code == kSshFailed) {
    return Status::IOError("ssh could not connect or log in to " + host);
  }
  if (run.exit_code != 0) {
    return Status::IOError("systemctl on " + host + " failed (exit code " +
                           std::to_string(run.exit_code) + ")");
  }
  *out = std::move(run.out);
  return Status::Ok();
}

}  // namespace

// Each line is read as unit, load, active and sub columns, then a description; lines with fewer
// than four words, without a named ".service" unit, or with load "not-found" are skipped. For
// example "cron.service loaded active running Regular background program" yields name "cron" and
// display name "Regular background program".
Status ParseRemoteUnitList(std::string_view text, std::vector<ListedService>* out) {
  out->clear();
  for (std::string_view line : SplitLines(text)) {
    size_t pos = 0;
    std::string_view unit = NextWord(line, &pos);
    // A unit that failed or is missing may carry a mark in front, even in plain output.
    if (unit == "\xE2\x97\x8F" || unit == "*") unit = NextWord(line, &pos);
    std::string_view load = NextWord(line, &pos);
    std::string_view active = NextWord(line, &pos);
    std::string_view sub = NextWord(line, &pos);
    if (sub.empty() || unit.size() <= kSuffix.size() || !unit.ends_with(kSuffix) ||
        load == "not-found") {
      continue;
    }
    ListedService service;
    service.name = std::string(unit.substr(0, unit.size() - kSuffix.size()));
    ServiceState state;
    if (!ServiceStateFromActiveState(std::string(active), &state)) {
      // One unknown active state rejects the whole listing, not just its line, so the output is
      // never left partly filled.
      out->clear();
      return Status::Corruption("Service State unknown");
    }
    service.state = state;
    // Everything after the sub column, inner blanks kept, becomes the display name.
    service.display_name = std::string(TrimBlanks(line.substr(pos)));
    out->push_back(std::move(service));
  }
  return Status::Ok();
}

// Blocks are separated by blank lines; each block's Id is mapped to its ExecStart path, a block
// lacking either is dropped, and a later block with the same Id overwrites an earlier one.
void ParseExecStartPaths(std::string_view text, std::map<std::string, std::string>* out) {
  std::string id;
  std::string path;
  bool has_path = false;
  // Resetting after each block keeps one unit's path from being credited to the next unit's Id.
  auto finish_block = [&] {
    if (!id.empty() && has_path) (*out)[id] = path;
    id.clear();
    path.clear();
    has_path = false;
  };
  for (std::string_view line : SplitLines(text)) {
    if (line.empty()) {
      finish_block();
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    if (key == "Id") {
      id = std::string(value);
    } else if (key == "ExecStart") {
      // ExecStart={ path=/usr/sbin/cron ; argv[]=/usr/sbin/cron -f ; ... }
      size_t at = value.find("path=");
      if (at != std::string_view::npos) {
        // Skips the five characters of "path="; the path ends at the first " ;" or at the end of
        // the line.
        at += 5;
        size_t end = value.find(" ;", at);
        path = std::string(value.substr(at, end == std::string_view::npos ? value.npos : end - at));
        has_path = true;
      }
    }
  }
  // The last block need not end with a blank line.
  finish_block();
}

static Status ListRemoteServices(const std::string& host, std::vector<ListedService>* out) {
  out->clear();
  if (!IsUsableRemoteHost(host)) {
    return Status::IOError("'" + host + "' is not a host name ssh may be given");
  }
  std::string text;
  Status s = RunOnHost(host,
                       {"systemctl", "list-units", "--type=service", "--all", "--plain",
                        "--no-legend", "--no-pager"},
                       &text);
  if (!s.ok()) return s;
  std::vector<ListedService> services;
  s = ParseRemoteUnitList(text, &services);
  if (!s.ok()) return s;
  // ssh hands the words to the remote shell as one line, so only names that passed
  // IsValidServiceName go there; the others (systemd's escaped names such as
  // "dev-disk-by\x2duuid-...") are listed without their program path.
  std::vector<std::string> show = {"systemctl", "show", "-p", "Id,ExecStart", "--"};
  // Lets the second ssh call be skipped when no listed name qualified.
  const size_t words_before_names = show.size();
  for (const ListedService& service : services) {
    if (IsValidServiceName(service.name)) show.push_back(service.name + std::string(kSuffix));
  }
  if (show.size() > words_before_names) {
    s = RunOnHost(host, show, &text);
    if (!s.ok()) return s;
    std::map<std::string, std::string> paths;
    ParseExecStartPaths(text, &paths);
    for (ListedService& service : services) {
      // The map's keys are show's Id values, which still carry the suffix.
      auto it = paths.find(service.name + std::string(kSuffix));
      if (it != paths.end()) service.path = it->second;
    }
  }
  *out = std::move(services);
  return Status::Ok();
}

namespace {

// The first failing config query ends the listing; ListServices then discards whatever was already
// appended.
Status ListLocalServices(ServiceManager& manager, std::vector<ListedService>* out) {
  std::vector<std::pair<std::string, ServiceStatus>> services;
  Status s = manager.Enumerate(&services);
  if (!s.ok()) return s;
  for (const auto& [name, status] : services) {
    ServiceConfig config;
    s = manager.QueryConfig(name, &config);
    if (!s.ok()) return s;
    out->push_back(ListedService{name, Cp1252ToUtf8(config.display_name), status.state,
                                 Cp1252ToUtf8(config.binary_path)});
  }
  return Status::Ok();
}

std::string OwnHostName() {
  char buf[256] = {};
  // One byte less than the zeroed buffer is offered, so the name always ends in a NUL even when it
  // is cut short.
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
  return buf;
}

}  // namespace

bool IsLocalMachineName(const std::string& machine) {
  if (machine.empty() || machine == "127.0.0.1" || machine == "::1" ||
      Cp1252EqualsIgnoreCase(machine, "localhost")) {
    return true;
  }
  const std::string own = OwnHostName();
  return !own.empty() && Cp1252EqualsIgnoreCase(machine, own);
}

Status ListServices(const std::string& machine, std::vector<ListedService>* out) {
  out->clear();
  Status s;
  if (IsLocalMachineName(machine)) {
    std::unique_ptr<ServiceManager> manager = OpenLocalServiceManager();
    // A null manager is reported as an IOError instead of being used.
    s = manager != nullptr ? ListLocalServices(*manager, out)
                           : Status::IOError("no service manager");
  } else {
    s = ListRemoteServices(machine, out);
  }
  if (!s.ok()) out->clear();
  return s;
}

}  // namespace vx
