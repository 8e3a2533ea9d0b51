#include "spawn_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace vx {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The size the command sensor has always read its output in; the time limit is checked after
// each chunk, so it also bounds how much a flood can add once the limit has passed.
constexpr size_t kChunk = 255;
// How often the end of the program is looked for when the kernel cannot tell us (no pidfd).
constexpr int kExitPollMs = 20;

void CloseIfOpen(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

struct Child {
  pid_t pid = 0;
  int out_fd = -1;
  int err_fd = -1;
};

// stdin on /dev/null, stdout and stderr on the descriptors given (-1: /dev/null), nothing else
// of the caller's descriptors, the working directory, and a process group of its own.
// errno-style code when nothing could be started.
int SpawnWithOutputs(const SpawnRequest& request, int out_fd, int err_fd, pid_t* pid) {
  if (request.argv.empty()) return EINVAL;
  std::vector<std::string> arg_strings = request.argv;
  std::vector<char*> argv;
  for (std::string& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = request.env.value_or(std::vector<std::string>());
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (err_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!request.work_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, request.work_dir.c_str());
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A process group of its own, so it can be killed as a whole. The caller's signal settings
  // (an ignored SIGPIPE, blocked signals in a worker thread) are not handed on.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, static_cast<short>(flags));
  int rc = ::posix_spawn(pid, argv[0], &actions, &attr, argv.data(),
                         request.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

// errno-style code when nothing could be started.
int Spawn(const SpawnRequest& request, Child* child) {
  if (request.argv.empty()) return EINVAL;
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

  pid_t pid = 0;
  int rc = SpawnWithOutputs(request, out_pipe[1], err_pipe[1], &pid);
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

void Collect(const Child& child, const SpawnRequest& request, SteadyClock::time_point start,
             SpawnResult* result) {
  const int timeout_ms = request.timeout_ms;
  const size_t max_bytes = request.max_output_bytes;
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
  auto keep = [&](std::string* to, const char* data, ssize_t got) {
    to->append(data, std::min(max_bytes - to->size(), static_cast<size_t>(got)));
  };
  auto more_to_come = [&] {
    return out_fd >= 0 || (request.keep_stderr && err_fd >= 0) || (request.wait_for_exit && !ended);
  };

  while (more_to_come()) {
    if (past_limit()) {
      result->timed_out = true;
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
          result->timed_out = true;
          break;
        }
        keep(&result->out, buf, got);
        if (result->out.size() >= max_bytes) break;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseIfOpen(&out_fd);
      }
    }
    if (ready > 0 && err_slot >= 0 && fds[err_slot].revents != 0) {
      char buf[4096];
      ssize_t got = ::read(err_fd, buf, sizeof buf);
      if (got > 0) {
        if (request.keep_stderr) keep(&result->err, buf, got);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseIfOpen(&err_fd);
      }
    }
    const bool maybe_ended = pid_slot < 0 || (ready > 0 && fds[pid_slot].revents != 0);
    if (!ended && maybe_ended && HasEnded(child.pid)) {
      ended = true;
      // What it left running in the background may hold the pipe open for ever; it goes now,
      // and what it wrote so far is still in the pipe to be read.
      if (request.kill_leftovers) ::kill(-child.pid, SIGKILL);
    }
  }

  // Cut short or not yet ended, the program itself may still run and waitpid would wait for it;
  // only once it has ended is there nothing but its leftovers to spare.
  const bool spare_group = !request.kill_leftovers && ended && !more_to_come();
  CloseIfOpen(&out_fd);
  CloseIfOpen(&err_fd);
  CloseIfOpen(&pid_fd);
  if (!spare_group) ::kill(-child.pid, SIGKILL);
  int wstatus = 0;
  pid_t r;
  do {
    r = ::waitpid(child.pid, &wstatus, 0);
  } while (r < 0 && errno == EINTR);
  if (r == child.pid && !result->timed_out) {
    if (WIFEXITED(wstatus)) result->exit_code = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result->term_signal = WTERMSIG(wstatus);
  }
}

}  // namespace

bool MoveAboveStdio(int* fd) {
  if (*fd > 2) return true;
  int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  ::close(*fd);
  *fd = moved;
  return true;
}

int SpawnDetached(const SpawnRequest& request, pid_t* pid) {
  *pid = 0;
  return SpawnWithOutputs(request, -1, -1, pid);
}

int SpawnAndCollect(const SpawnRequest& request, std::chrono::steady_clock::time_point start,
                    SpawnResult* result) {
  *result = SpawnResult{};
  Child child;
  int err = Spawn(request, &child);
  if (err != 0) return err;
  Collect(child, request, start, result);
  return 0;
}

}  // namespace vx
