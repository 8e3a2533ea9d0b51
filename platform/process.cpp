#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "textutil.h"

namespace vx {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char kCleanPath[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// The size the command sensor has always read its output in; the time limit is checked after
// each chunk, so it also bounds how much a flood can add once the limit has passed.
constexpr size_t kChunk = 255;
// How often the end of the program is looked for when the kernel cannot tell us (no pidfd).
constexpr int kExitPollMs = 20;
// A command that floods its output (yes, a find over the whole disk) would fill gigabytes
// within the time limit, and splitting that into lines would outlast the limit many times
// over; a root service must not be taken down by the OOM killer for a check's output.
constexpr size_t kMaxOutputBytes = size_t{16} << 20;

std::string HomeOfEffectiveUser() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  return "/";
}

// Pipe ends must not sit on 0-2: dup2 onto the same number would keep close-on-exec set and
// the program would start without that stream.
bool MoveAboveStdio(int* fd) {
  if (*fd > 2) return true;
  int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  ::close(*fd);
  *fd = moved;
  return true;
}

void CloseIfOpen(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

struct Child {
  pid_t pid = 0;
  int out_fd = -1;
  int err_fd = -1;
};

// errno-style code when nothing could be started.
int Spawn(const std::vector<std::string>& args, const std::string& work_dir, Child* child) {
  std::vector<std::string> env_strings = CleanEnvironment();
  std::vector<std::string> arg_strings = args;
  std::vector<char*> argv;
  for (std::string& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  auto close_pipes = [&] {
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) CloseIfOpen(fd);
  };
  // Close-on-exec from the start: a program another thread starts at the same moment must not
  // inherit our pipe ends, or our reader would never see the end of the output.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int err = errno;
    close_pipes();
    return err;
  }
  if (!MoveAboveStdio(&out_pipe[1]) || !MoveAboveStdio(&err_pipe[1])) {
    int err = errno;
    close_pipes();
    return err;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!work_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A new session: no controlling terminal, and a process group of its own that can be killed
  // as a whole. The service's signal settings (an ignored SIGPIPE, blocked signals in a
  // worker thread) are not handed on.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  CloseIfOpen(&out_pipe[1]);
  CloseIfOpen(&err_pipe[1]);
  if (rc != 0) {
    close_pipes();
    return rc;
  }
  child->pid = pid;
  child->out_fd = out_pipe[0];
  child->err_fd = err_pipe[0];
  return 0;
}

// True once the process has ended, without collecting it: its pid, and with it the number of
// its process group, stays reserved until we reap it, so killing the group cannot hit others.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  int rc;
  do {
    rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  // ECHILD: someone reaped it already (SIGCHLD ignored), so it has certainly ended.
  return rc < 0 || info.si_pid == pid;
}

struct Collected {
  bool timed_out = false;
  int exit_code = -1;
};

// Reads until the output ends (and, with `wait_for_exit`, the program too) or the limit is
// passed; then kills the whole group and reaps the program.
Collected Collect(const Child& child, SteadyClock::time_point start, int timeout_ms,
                  bool wait_for_exit, std::string* out) {
  Collected result;
  int out_fd = child.out_fd;
  int err_fd = child.err_fd;
  int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
  if (pid_fd >= 0) ::fcntl(pid_fd, F_SETFD, FD_CLOEXEC);
  bool ended = false;
  auto elapsed_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start)
        .count();
  };
  auto past_limit = [&] { return timeout_ms >= 0 && elapsed_ms() > timeout_ms; };

  while (out_fd >= 0 || (wait_for_exit && !ended)) {
    if (past_limit()) {
      result.timed_out = true;
      break;
    }
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      // One past the limit, so that waking up means "more than the limit has passed".
      wait_ms = static_cast<int>(std::max<int64_t>(0, timeout_ms - elapsed_ms()) + 1);
    }
    if (!ended && pid_fd < 0) wait_ms = wait_ms < 0 ? kExitPollMs : std::min(wait_ms, kExitPollMs);

    pollfd fds[3];
    nfds_t n = 0;
    int out_slot = -1;
    int err_slot = -1;
    int pid_slot = -1;
    if (out_fd >= 0) {
      out_slot = static_cast<int>(n);
      fds[n++] = {out_fd, POLLIN, 0};
    }
    if (err_fd >= 0) {
      err_slot = static_cast<int>(n);
      fds[n++] = {err_fd, POLLIN, 0};
    }
    if (!ended && pid_fd >= 0) {
      pid_slot = static_cast<int>(n);
      fds[n++] = {pid_fd, POLLIN, 0};
    }
    int ready = ::poll(fds, n, wait_ms);
    if (ready < 0 && errno != EINTR) break;

    if (ready > 0 && out_slot >= 0 && fds[out_slot].revents != 0) {
      char buf[kChunk];
      ssize_t got = ::read(out_fd, buf, sizeof buf);
      if (got > 0) {
        if (past_limit()) {
          result.timed_out = true;
          break;
        }
        const size_t room = kMaxOutputBytes - out->size();
        out->append(buf, std::min(room, static_cast<size_t>(got)));
        if (out->size() >= kMaxOutputBytes) break;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseIfOpen(&out_fd);
      }
    }
    if (ready > 0 && err_slot >= 0 && fds[err_slot].revents != 0) {
      char sink[4096];
      ssize_t got = ::read(err_fd, sink, sizeof sink);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) CloseIfOpen(&err_fd);
    }
    const bool maybe_ended = pid_slot < 0 || (ready > 0 && fds[pid_slot].revents != 0);
    if (!ended && maybe_ended && HasEnded(child.pid)) {
      ended = true;
      // What it left running in the background may hold the pipe open for ever; it goes now,
      // and what it wrote so far is still in the pipe to be read.
      ::kill(-child.pid, SIGKILL);
    }
  }

  CloseIfOpen(&out_fd);
  CloseIfOpen(&err_fd);
  CloseIfOpen(&pid_fd);
  ::kill(-child.pid, SIGKILL);
  int wstatus = 0;
  pid_t r;
  do {
    r = ::waitpid(child.pid, &wstatus, 0);
  } while (r < 0 && errno == EINTR);
  if (r == child.pid && WIFEXITED(wstatus) && !result.timed_out) {
    result.exit_code = WEXITSTATUS(wstatus);
  }
  return result;
}

}  // namespace

std::vector<std::string> CleanEnvironment() {
  return {kCleanPath, "LANG=C", "HOME=" + HomeOfEffectiveUser()};
}

bool GetConsoleOutput(const std::string& command_line, const std::string& work_dir,
                      std::vector<std::string>* lines, int timeout_ms, bool* timed_out) {
  const SteadyClock::time_point start = SteadyClock::now();
  if (timed_out != nullptr) *timed_out = false;
  Child child;
  if (Spawn({"/bin/sh", "-c", command_line}, std::string(TrimBlanks(work_dir)), &child) != 0) {
    return false;
  }
  std::string bytes;
  Collected c = Collect(child, start, timeout_ms, /*wait_for_exit=*/false, &bytes);
  if (timed_out != nullptr) *timed_out = c.timed_out;
  for (std::string_view line : SplitLines(bytes)) lines->emplace_back(line);
  return true;
}

Status RunProgram(const std::vector<std::string>& argv, int timeout_ms, ProgramResult* result) {
  const SteadyClock::time_point start = SteadyClock::now();
  *result = ProgramResult{};
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    return Status::InvalidArgument("program '" + (argv.empty() ? std::string() : argv[0]) +
                                   "' is not an absolute path");
  }
  Child child;
  int err = Spawn(argv, "", &child);
  if (err != 0) return Status::FromErrno("run " + argv[0], err);
  Collected c = Collect(child, start, timeout_ms, /*wait_for_exit=*/true, &result->out);
  result->timed_out = c.timed_out;
  result->exit_code = c.exit_code;
  return Status::Ok();
}

}  // namespace vx
