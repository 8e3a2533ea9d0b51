// Another machine's services: the same systemctl query the local systemd back end makes, run
// there over ssh. Only the state is ever asked for, by the service sensor.
#include <cstdlib>
#include <map>
#include <optional>

#include "process.h"
#include "servicemanager.h"
#include "textutil.h"

namespace vx {
namespace {

// The limit covers the whole ssh run, connecting and querying together; the time-out message
// reports it in whole seconds, 20000 / 1000 = 20 s.
constexpr int kQueryTimeoutMs = 20000;
// ssh's own code for "no connection, no login"; every other code is the remote command's.
constexpr int kSshFailed = 255;

// A non-empty VIGILANTIX_SSH names the ssh program to run; if it is unset or empty, /usr/bin/ssh
// is used.
std::string SshProgram() {
  const char* over = std::getenv("VIGILANTIX_SSH");
  return over != nullptr && *over != '\0' ? over : "/usr/bin/ssh";
}

// Only QueryStatus does any work; every other operation returns InvalidArgument through
// Unsupported, with the host in the message.
class RemoteServiceManager final : public ServiceManager {
 public:
  explicit RemoteServiceManager(std::string host) : host_(std::move(host)) {}

  Status Install(const ServiceConfig&) override { return Unsupported("install"); }
  Status Uninstall(const std::string&) override { return Unsupported("uninstall"); }
  Status Start(const std::string&) override { return Unsupported("start"); }
  Status Stop(const std::string&) override { return Unsupported("stop"); }
  Status QueryConfig(const std::string&, ServiceConfig*) override {
    return Unsupported("query the configuration");
  }
  Status Enumerate(std::vector<std::pair<std::string, ServiceStatus>>*) override {
    return Unsupported("list services");
  }

  Status QueryStatus(const std::string& name, ServiceStatus* out) override {
    // The host is checked on every query rather than at construction, so a manager opened with a
    // bad host exists but fails each call with IOError.
    if (!IsUsableRemoteHost(host_)) {
      return Status::IOError("'" + host_ + "' is not a host name ssh may be given");
    }
    if (!IsValidServiceName(name)) {
      return Status::InvalidArgument("'" + name + "' is not a valid service name");
    }
    // ssh joins the words after the host into one command line for the remote shell; the name
    // passed IsValidServiceName, so it holds nothing that shell would act on.
    const std::vector<std::string> argv = {SshProgram(),
                                           "-o",
                                           "BatchMode=yes",
                                           "-o",
                                           "ConnectTimeout=5",
                                           "--",
                                           host_,
                                           "systemctl",
                                           "show",
                                           "-p",
                                           "ActiveState,SubState,MainPID,LoadState",
                                           name + ".service"};
    ProgramResult run;
    // A failed RunProgram means the ssh program could not be run at all; ssh running but not
    // reaching the host shows up below as exit code 255.
    Status s = RunProgram(argv, kQueryTimeoutMs, &run);
    if (!s.ok()) return Status::IOError("cannot reach " + host_ + ": " + s.message());
    if (run.timed_out) {
      return Status::IOError("no answer from " + host_ + " within " +
                             std::to_string(kQueryTimeoutMs / 1000) + " s");
    }
    if (run.exit_code == kSshFailed) {
      return Status::IOError("ssh could not connect or log in to " + host_);
    }
    if (run.exit_code != 0) {
      return Status::IOError("systemctl on " + host_ + " failed (exit code " +
                             std::to_string(run.exit_code) + ")");
    }
    // Each "Key=Value" line becomes one entry, split at the first '=' so any '=' inside the value
    // is kept; lines without '=' are dropped, and a repeated key keeps its last value.
    std::map<std::string, std::string, std::less<>> props;
    for (std::string_view line : SplitLines(run.out)) {
      size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        props[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
      }
    }
    // operator[] inserts an empty string for a missing key, so output that lacks LoadState is
    // reported as not installed rather than as corrupt.
    const std::string& load = props["LoadState"];
    if (load.empty() || load == "not-found") {
      return Status::NotFound("service " + name + " is not installed on " + host_);
    }
    ServiceState state = ServiceState::kStopped;
    if (!ServiceStateFromActiveState(props["ActiveState"], &state)) {
      return Status::Corruption("systemd on " + host_ + " reports the unknown state '" +
                                props["ActiveState"] + "'");
    }
    // An unparsable, zero or negative MainPID becomes pid 0: "MainPID=1234" gives 1234, while
    // "MainPID=" or "MainPID=0" gives 0.
    std::optional<int32_t> pid = TryParseInt32(props["MainPID"]);
    *out = ServiceStatus{state, pid && *pid > 0 ? *pid : 0};
    return Status::Ok();
  }

 private:
  Status Unsupported(const std::string& what) const {
    return Status::InvalidArgument("cannot " + what + " on " + host_ +
                                   ": not supported for remote hosts");
  }

  std::string host_;
};

}  // namespace

// Accepts a non-empty name of printable ASCII that does not start with '-', so ssh cannot read it
// as an option; bytes up to 0x20 (space and controls) and from 0x7F (DEL and non-ASCII) are
// refused, so "web01" passes while "my host" and "-v" fail.
bool IsUsableRemoteHost(const std::string& host) {
  if (host.empty() || host[0] == '-') return false;
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  return true;
}

// No check of the host happens here; QueryStatus does it on each call.
std::unique_ptr<ServiceManager> OpenRemoteServiceManager(const std::string& host) {
  return std::make_unique<RemoteServiceManager>(host);
}

}  // namespace vx
