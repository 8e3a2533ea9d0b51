#include "shared/handoff_client.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fileio.h"
#include "platform/registry.h"
#include "platform/spawn_util.h"
#include "platform/textutil.h"
#include "shared/handoff.h"
#include "shared/scramble.h"

extern char** environ;

namespace vx {
namespace {

// A started program that has answered is given this long to end by itself.
constexpr int kEndGraceMs = 2000;
constexpr int kReapPollMs = 10;
constexpr int kLockPollMs = 20;
// Exchanges take turns through this file next to the registry store.
constexpr std::string_view kExchangeLockSuffix = ".exchange-lock";

class Exchange {
 public:
  explicit Exchange(const HandoffOptions& o)
      : dir_(o.program_dir.empty() ? OwnProgramDir() : o.program_dir),
        registry_(o.registry_path.empty() ? RegistryStore::DefaultPath() : o.registry_path),
        clock_(*o.clock),
        sleep_(o.sleep),
        start_(clock_.TickCount()) {
    if (dir_.back() != '/') dir_ += '/';
  }

  std::string Program() const { return dir_ + std::string(kServiceProgramFile); }
  const std::string& Dir() const { return dir_; }
  const std::string& Registry() const { return registry_; }

  void Sleep(int ms) const {
    if (sleep_) {
      sleep_(ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  }
  // From the start of the exchange, so that time spent waiting for a locked store or for
  // another exchange counts towards the limit instead of adding to it.
  bool Past(int limit_ms) const {
    return TickDiff(clock_.TickCount(), start_) > static_cast<uint32_t>(std::max(limit_ms, 0));
  }
  void Restart() { start_ = clock_.TickCount(); }

 private:
  std::string dir_;
  std::string registry_;
  const Clock& clock_;
  std::function<void(int)> sleep_;
  uint32_t start_;
};

// A reader must not leave a store behind where there was none.
std::unique_ptr<RegistryStore> OpenStore(const std::string& path, bool create) {
  std::unique_ptr<RegistryStore> store;
  if (!create && !FileExists(path)) return nullptr;
  if (!RegistryStore::Open(path, &store).ok()) return nullptr;
  return store;
}

// Nothing when the key cannot be opened; a missing value, one of another type, or one that
// cannot be read at this moment reads as empty.
std::optional<std::string> ReadString(RegistryStore* store, std::string_view name) {
  if (store == nullptr) return std::nullopt;
  RegValue v;
  Status s = store->ReadValue(kHandoffHive, kHandoffKey, name, &v);
  if (s.ok()) {
    if (v.type == RegType::kSz || v.type == RegType::kExpandSz) return v.text;
    return std::string();
  }
  if (s.IsNotFound() && store->KeyExists(kHandoffHive, kHandoffKey).IsNotFound()) {
    return std::nullopt;
  }
  return std::string();
}

// In order; the first value that cannot be written ends the writing, since every further
// write would wait as long for a locked store and fail the same way.
void WriteStrings(RegistryStore* store,
                  const std::vector<std::pair<std::string_view, std::string>>& values) {
  if (store == nullptr) return;
  for (const auto& [name, text] : values) {
    if (!store->WriteValue(kHandoffHive, kHandoffKey, name, RegValue::String(text)).ok()) return;
  }
}

std::vector<std::string> EnvironmentWithRegistry(const std::string& registry) {
  const std::string name = "VIGILANTIX_REGISTRY=";
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, name.c_str(), name.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(name + registry);
  return env;
}

// The service program started for one exchange. It is never waited for while the client
// polls, but collected as soon as it has ended, and killed once the client gives up on it:
// an answer it wrote after the clean-up would be taken for the answer of the next exchange.
class StartedProgram {
 public:
  StartedProgram() = default;
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram() { Kill(); }

  // Directly, without a shell, in the installation directory, in a session of its own and with
  // the client's registry store.
  bool Start(const Exchange& x, std::string_view mode_switch) {
    SpawnRequest request;
    request.argv = {x.Program(), std::string(mode_switch)};
    request.env = EnvironmentWithRegistry(x.Registry());
    request.work_dir = x.Dir();
    request.new_session = true;
    pid_t pid = 0;
    if (SpawnDetached(request, &pid) != 0) return false;
    pid_ = pid;
    return true;
  }

  // Collects it when it has ended; true when nothing of it is left.
  bool Reaped() {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD: collected by someone else (SIGCHLD ignored), so it has ended too.
    if (r == pid_ || (r < 0 && errno == ECHILD)) pid_ = 0;
    return pid_ <= 0;
  }

  // `grace_ms` to end by itself, then its process group is killed; collected either way.
  void Finish(const Exchange& x, int grace_ms) {
    for (int waited = 0; !Reaped() && waited < grace_ms; waited += kReapPollMs) {
      x.Sleep(kReapPollMs);
    }
    Kill();
  }

 private:
  void Kill() {
    if (Reaped()) return;
    // Not yet collected, so its pid and group number still belong to it.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }

  pid_t pid_ = 0;
};

// Exchanges of this machine take turns: a second one started meanwhile would overwrite the
// request of the first, and its clean-up would empty the first one's answer. Without a lock
// file (no directory for it, no rights) an exchange goes on unguarded, as it always could.
class ExchangeLock {
 public:
  ~ExchangeLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }

  // False only when another exchange still held it at the limit.
  bool Acquire(const Exchange& x, int limit_ms) {
    const std::string path = x.Registry() + std::string(kExchangeLockSuffix);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return true;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return true;
      if (x.Past(limit_ms)) return false;
      x.Sleep(kLockPollMs);
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::string OwnProgramDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  std::string dir = exe.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string GetServerVersion(const HandoffOptions& options) {
  try {
    Exchange x(options);
    std::unique_ptr<RegistryStore> store = OpenStore(x.Registry(), false);
    std::optional<std::string> version = ReadString(store.get(), kServerVersion);
    if (!version) return std::string(kKeyMissing);
    std::string result = *version;
    if (!TrimBlanks(result).empty() || !FileExists(x.Program())) return result;

    x.Restart();
    WriteStrings(store.get(), {{kTmpServerVersion, ""}});
    StartedProgram program;
    if (!program.Start(x, kGetVersionSwitch)) return std::string(kProgramNotStarted);
    bool answered = false;
    for (;;) {
      std::optional<std::string> read = ReadString(store.get(), kTmpServerVersion);
      result = read.value_or(std::string(kKeyMissing));
      answered = read && !read->empty();
      if (!result.empty() || x.Past(options.version_timeout_ms)) break;
      program.Reaped();
      x.Sleep(kHandoffPollMs);
    }
    program.Finish(x, answered ? kEndGraceMs : 0);
    return result;
  } catch (...) {
    return "";
  }
}

std::string ExecuteCMD(std::string_view befehl, const std::array<std::string, 9>& params,
                       int timeout_ms, const HandoffOptions& options) {
  try {
    Exchange x(options);
    if (!FileExists(x.Program())) return std::string(kAnswerNoService);

    // A store locked by another process keeps us here for up to its busy timeout; without it,
    // no value can be written or read and the exchange fails below.
    std::unique_ptr<RegistryStore> store = OpenStore(x.Registry(), true);
    ExchangeLock turn;
    if (!turn.Acquire(x, timeout_ms)) return std::string(kAnswerUnknownError);

    std::vector<std::pair<std::string_view, std::string>> request;
    request.emplace_back(kTmpExecuteCMDBefehl, ScrambleText(befehl));
    for (size_t i = 0; i < params.size(); ++i) {
      request.emplace_back(kTmpExecuteCMDParams[i], ScrambleText(params[i]));
    }
    request.emplace_back(kTmpExecuteCMDAntwort, "");
    WriteStrings(store.get(), request);

    // Not started means no answer will come; the wait below then ends with the limit.
    StartedProgram program;
    (void)program.Start(x, kExecuteCmdSwitch);
    std::string last;
    bool answered = false;
    for (;;) {
      std::optional<std::string> read = ReadString(store.get(), kTmpExecuteCMDAntwort);
      last = read.value_or(std::string(kKeyMissing));
      answered = read && !read->empty();
      if (!last.empty() || x.Past(timeout_ms)) break;
      program.Reaped();
      x.Sleep(kHandoffPollMs);
    }
    // Ended before the values are emptied, so that nothing is written into the key after that.
    program.Finish(x, answered ? kEndGraceMs : 0);

    std::string answer = UnscrambleText(last);
    if (answer.empty()) answer = std::string(kAnswerUnknownError);
    for (auto& [name, text] : request) text.clear();
    WriteStrings(store.get(), request);
    return answer;
  } catch (...) {
    return std::string(kAnswerUnknownError);
  }
}

}  // namespace vx
