// A small daemon for the service manager tests. It writes down what it found on arrival (so
// a test can see how it was started), reports its state like a real service, and on SIGTERM
// says whether it was a plain stop or a machine shutdown.
//
// FAKE_SERVICE_MARKER         file for the observations, rewritten whole each time
// FAKE_SERVICE_START_DELAY_MS time in "start pending" before it reports running
// FAKE_SERVICE_STOP_DELAY_MS  time in "stop pending" before it ends
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/servicemanager.h"

extern char** environ;

namespace {

int EnvMs(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? 0 : std::atoi(v);
}

timespec Ms(int ms) {
  return timespec{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
}

bool IsDevNull(int fd) {
  struct stat null_st {};
  struct stat fd_st {};
  return ::stat("/dev/null", &null_st) == 0 && ::fstat(fd, &fd_st) == 0 && S_ISCHR(fd_st.st_mode) &&
         fd_st.st_rdev == null_st.st_rdev;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::string OpenDescriptors() {
  std::vector<int> fds;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return "?";
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != ::dirfd(d)) fds.push_back(fd);
  }
  ::closedir(d);
  std::sort(fds.begin(), fds.end());
  std::vector<std::string> names;
  for (int fd : fds) names.push_back(std::to_string(fd));
  return Join(names);
}

// What the manager handed over, before this program changes any of it.
std::string Observations() {
  std::string text;
  text += "pid=" + std::to_string(::getpid()) + "\n";
  text += "ppid=" + std::to_string(::getppid()) + "\n";
  text += std::string("sid_is_pid=") + (::getsid(0) == ::getpid() ? "1" : "0") + "\n";
  text += std::string("stdio_devnull=") +
          (IsDevNull(0) && IsDevNull(1) && IsDevNull(2) ? "1" : "0") + "\n";
  char cwd[4096];
  text += "cwd=" + std::string(::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") + "\n";
  mode_t mask = ::umask(022);
  ::umask(mask);
  text += "umask=" + std::to_string(mask) + "\n";
  text += "fds=" + OpenDescriptors() + "\n";

  sigset_t blocked;
  ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
  std::vector<std::string> blocked_list;
  std::vector<std::string> ignored_list;
  for (int sig = 1; sig < 32; ++sig) {
    if (::sigismember(&blocked, sig) == 1) blocked_list.push_back(std::to_string(sig));
    struct sigaction sa {};
    if (::sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) {
      ignored_list.push_back(std::to_string(sig));
    }
  }
  text += "blocked=" + Join(blocked_list) + "\n";
  text += "ignored=" + Join(ignored_list) + "\n";

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string var(*e);
    env.push_back(var.substr(0, var.find('=')));
  }
  std::sort(env.begin(), env.end());
  text += "env=" + Join(env) + "\n";
  return text;
}

void WriteMarker(const std::string& text) {
  const char* marker = std::getenv("FAKE_SERVICE_MARKER");
  if (marker != nullptr) (void)vx::WriteFileAtomic(marker, text);
}

}  // namespace

int main() {
  const std::string observed = Observations();

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);

  WriteMarker(observed);

  // A stop request during the start delay ends the start early, as it would in a real one.
  int start_delay = EnvMs("FAKE_SERVICE_START_DELAY_MS");
  bool stop_requested = false;
  if (start_delay > 0) {
    timespec wait = Ms(start_delay);
    int sig;
    while ((sig = sigtimedwait(&stop_signals, nullptr, &wait)) < 0 && errno == EINTR) {
    }
    stop_requested = sig > 0;
  }
  if (!stop_requested) {
    vx::ReportServiceState(vx::ServiceState::kRunning);
    int sig = 0;
    while (sigwait(&stop_signals, &sig) != 0) {
    }
  }

  vx::ReportServiceState(vx::ServiceState::kStopPending);
  timespec stop_delay = Ms(EnvMs("FAKE_SERVICE_STOP_DELAY_MS"));
  while (nanosleep(&stop_delay, &stop_delay) != 0 && errno == EINTR) {
  }
  const bool shutdown = vx::SystemIsShuttingDown();
  WriteMarker(observed + "exit=" + (shutdown ? "shutdown" : "stopped") + "\n");
  vx::ReportServiceState(vx::ServiceState::kStopped);
  return 0;
}
