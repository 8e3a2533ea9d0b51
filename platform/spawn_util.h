// What every part of the platform layer that starts a program with its output on pipes shares:
// a program that hangs, floods its output or leaves children behind must not hang or outlive
// the caller. Which environment and session a program gets, and what counts as failure, stay
// with the callers, because a check's command and the system's own tools differ there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx {

// Descriptors a new process is to receive must not sit on 0-2: its standard streams go there
// before it execs, and dup2 onto the same number would keep close-on-exec set, so the program
// would start without that stream.
bool MoveAboveStdio(int* fd);

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is run as it stands: no shell, no PATH search
  std::optional<std::vector<std::string>> env;  // unset: the caller's own environment
  std::string work_dir;                         // empty: the caller's
  // A session of its own detaches it from the caller's terminal; either way it leads a process
  // group of its own, which is what is killed.
  bool new_session = true;
  int timeout_ms = -1;        // counted from the `start` given; -1: none
  bool wait_for_exit = true;  // false: the end of stdout is the end of the wait
  bool keep_stderr = false;   // false: read and dropped, so the program never blocks on it
  // false: what it leaves running in its group is killed only when the limit passes, and until
  // then may keep its output open.
  bool kill_leftovers = true;
  // Reading ends once stdout holds this much; stderr is kept up to the same size.
  size_t max_output_bytes = SIZE_MAX;
};

struct SpawnResult {
  bool timed_out = false;  // the limit passed first; a chunk that came after it was dropped
  int exit_code = -1;      // -1: ended by a signal, killed at the limit, or reaped by someone else
  int term_signal = 0;     // the signal that ended it, when it was not killed at the limit
  std::string out;
  std::string err;  // only with keep_stderr
};

// Starts stdin on /dev/null and stdout and stderr on pipes, reads until the output ends (and,
// with wait_for_exit, the program too) or the limit passes, then kills the program's whole
// process group and reaps it, so that nothing it left running in that group outlives the call
// (a child that made itself a session of its own escapes the kill, but not the time limit).
// Without kill_leftovers, a program that ended in time keeps what it left behind.
// Returns 0, or the errno-style code when nothing could be started.
int SpawnAndCollect(const SpawnRequest& request, std::chrono::steady_clock::time_point start,
                    SpawnResult* result);

// Starts a program that runs on its own while the caller goes on: stdin, stdout and stderr on
// /dev/null, none of the caller's other descriptors, `argv`, `env`, `work_dir` and
// `new_session` as above (the other fields do not apply). It leads a process group of its own,
// which stays reserved until the caller reaps it: the caller must waitpid() it, and may kill
// the group until then. Returns 0, or the errno-style code when nothing could be started.
int SpawnDetached(const SpawnRequest& request, pid_t* pid);

}  // namespace vx
