#include "servicemanager.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fileio.h"
#include "textutil.h"

namespace vx {
namespace {

struct StateWord {
  ServiceState state;
  const char* word;
};

constexpr StateWord kStateWords[] = {
    {ServiceState::kStopped, "stopped"},
    {ServiceState::kStartPending, "start_pending"},
    {ServiceState::kStopPending, "stop_pending"},
    {ServiceState::kRunning, "running"},
    {ServiceState::kContinuePending, "continue_pending"},
    {ServiceState::kPausePending, "pause_pending"},
    {ServiceState::kPaused, "paused"},
};

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// READY=1 is what a Type=notify unit waits for; STOPPING=1 keeps systemd from treating the
// slow end of a stop as a crash. STATUS= is what `systemctl status` shows.
std::string SystemdNotifyText(ServiceState state) {
  switch (state) {
    case ServiceState::kStartPending:
      return "STATUS=Starting";
    case ServiceState::kRunning:
      return "READY=1\nSTATUS=Running";
    case ServiceState::kStopPending:
      return "STOPPING=1\nSTATUS=Stopping";
    case ServiceState::kStopped:
      return "STATUS=Stopped";
    case ServiceState::kContinuePending:
      return "STATUS=Continuing";
    case ServiceState::kPausePending:
      return "STATUS=Pausing";
    case ServiceState::kPaused:
      return "STATUS=Paused";
  }
  return "STATUS=Unknown";
}

// systemd hands the socket over as a path, or as an abstract name written with a leading '@'.
void SendNotifyDatagram(const std::string& socket_name, const std::string& text) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_name.size() < 2 || socket_name.size() > sizeof addr.sun_path) return;
  if (socket_name[0] != '/' && socket_name[0] != '@') return;
  std::memcpy(addr.sun_path, socket_name.data(), socket_name.size());
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_name.size());
  if (socket_name[0] == '@') {
    addr.sun_path[0] = '\0';
  } else if (socket_name.size() < sizeof addr.sun_path) {
    ++len;  // the terminating NUL of a path name
  }
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ssize_t rc;
  do {
    rc = ::sendto(fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                  len);
  } while (rc < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace

Status BadServiceName(const std::string& name) {
  return Status::InvalidArgument("'" + name + "' is not a valid service name");
}

bool HasControlBytes(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

Status CheckServiceConfigBasics(const ServiceConfig& c) {
  if (!IsValidServiceName(c.name)) return BadServiceName(c.name);
  if (c.binary_path.empty() || c.binary_path[0] != '/') {
    return Status::InvalidArgument("service program '" + c.binary_path +
                                   "' is not an absolute path");
  }
  if (HasControlBytes(c.display_name) || HasControlBytes(c.binary_path)) {
    return Status::InvalidArgument("service " + c.name + ": line breaks or control characters");
  }
  return Status::Ok();
}

bool IsValidServiceName(const std::string& name) {
  // The characters a systemd unit name allows, so one name works with both back ends and
  // can never leave the state directory or be read as an option by systemctl.
  if (name.empty() || name.size() > 200) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '_') continue;
    if (i > 0 && (c == '-' || c == '.' || c == ':' || c == '@')) continue;
    return false;
  }
  return true;
}

const char* ServiceStateKeyword(ServiceState state) {
  for (const StateWord& w : kStateWords) {
    if (w.state == state) return w.word;
  }
  return "stopped";
}

bool ServiceStateFromKeyword(const std::string& keyword, ServiceState* out) {
  std::string_view word = TrimBlanks(keyword);
  while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.remove_suffix(1);
  for (const StateWord& w : kStateWords) {
    if (word == w.word) {
      *out = w.state;
      return true;
    }
  }
  return false;
}

std::string BuiltinServiceStateDir() {
  std::string dir = EnvOrEmpty("VIGILANTIX_SERVICE_DIR");
  return dir.empty() ? std::string("/var/lib/vigilantix/services") : dir;
}

std::unique_ptr<ServiceManager> OpenLocalServiceManager() {
  if (DirectoryExists("/run/systemd/system")) return OpenSystemdServiceManager();
  return OpenBuiltinServiceManager(BuiltinServiceStateDir());
}

Status StopAndWait(ServiceManager& manager, const std::string& name, int timeout_ms) {
  ServiceStatus status;
  Status s = manager.QueryStatus(name, &status);
  if (!s.ok()) return s;
  if (status.state != ServiceState::kStopped) {
    Status stop = manager.Stop(name);
    if (!stop.ok()) {
      // It may have ended on its own between the query and the stop request.
      s = manager.QueryStatus(name, &status);
      if (!s.ok()) return s;
      if (status.state != ServiceState::kStopped) return stop;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    s = manager.QueryStatus(name, &status);
    if (!s.ok()) return s;
    if (status.state == ServiceState::kStopped) return Status::Ok();
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::Busy("service " + name + " still runs " + std::to_string(timeout_ms) +
                          " ms after the stop request");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void ReportServiceState(ServiceState state) {
  try {
    std::string state_file = EnvOrEmpty("VIGILANTIX_SERVICE_STATE_FILE");
    if (!state_file.empty()) {
      // Nobody to tell when this fails: the manager then keeps showing the previous state.
      (void)WriteFileAtomic(state_file, std::string(ServiceStateKeyword(state)) + "\n", 0644);
    }
    std::string notify_socket = EnvOrEmpty("NOTIFY_SOCKET");
    if (!notify_socket.empty()) SendNotifyDatagram(notify_socket, SystemdNotifyText(state));
  } catch (...) {
    // Reporting is advice to the manager; it must never take the service down.
  }
}

bool SystemIsShuttingDown() {
  try {
    if (DirectoryExists("/run/systemd/system")) {
      std::string out;
      // Exits non-zero for every state but "running", so only the printed word counts.
      (void)RunSystemctl({"is-system-running"}, &out, 5000);
      if (TrimBlanks(ReplaceAll(out, "\n", "")) == "stopping") return true;
    }
    std::string state_file = EnvOrEmpty("VIGILANTIX_SERVICE_STATE_FILE");
    std::string dir = state_file.empty() ? BuiltinServiceStateDir() + "/" : DirectoryOf(state_file);
    return FileExists(dir + kBuiltinStoppingMarker);
  } catch (...) {
    return false;
  }
}

}  // namespace vx
