// Running other programs on behalf of the service, which runs as root: never with its own
// environment, never with a terminal, and never for longer than the caller allows, whatever
// the program or the children it leaves behind do with their output.
#pragma once

#include <string>
#include <vector>

#include "status.h"

namespace vx {

// What every program started here sees instead of the service's environment:
// PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin, LANG=C, and HOME of the
// account the service runs as (its passwd entry, "/" when it has none), so ssh and other
// tools find that account's own settings and keys.
std::vector<std::string> CleanEnvironment();

// Runs `command_line` through `/bin/sh -c` in a new session (hence its own process group and
// no controlling terminal), stdin on /dev/null, in `work_dir` (trimmed; empty: the service's
// own). Collects stdout, drops stderr, and splits the output into `lines` at CR LF, LF or CR.
//
// `timeout_ms` -1 means no limit. Otherwise reading ends at the limit even if the command
// writes nothing or keeps writing; a chunk that arrives after the limit is dropped and
// `*timed_out` (when given) is set, for the caller's log line. Reading also ends once 16 MiB
// have been collected; what came before is kept. Once the shell has ended, or its output has
// ended, or reading stops, the whole process group is killed and the shell reaped, so nothing
// it left running in its group outlives the call (a child that made itself a session of its
// own escapes the kill, but still not the time limit).
//
// False when the command could not be started: no process could be created (the working
// directory does not exist, no descriptors left), or the shell could not start the command
// (it ended with 127, not found, or 126, not executable) and nothing came on stdout. A command
// line that printed something before a later part failed, or that ran and printed nothing,
// counts as started. (A program that ends with 126 or 127 of its own accord without printing
// anything looks the same to us as one the shell could not start.)
bool GetConsoleOutput(const std::string& command_line, const std::string& work_dir,
                      std::vector<std::string>* lines, int timeout_ms, bool* timed_out = nullptr);

struct ProgramResult {
  int exit_code = -1;  // -1 when it ended by a signal or was killed at the limit
  bool timed_out = false;
  std::string out;  // stdout, at most 16 MiB; stderr is dropped
};

// Runs `argv[0]`, an absolute path, directly (no shell, no PATH search) with `argv` and the
// same environment, session, stdin and process-group handling as GetConsoleOutput. Unlike
// there, the end of the output is not the end of the program: it waits for the exit (up to the
// limit) so the exit code is the program's own. Fails only when the program cannot be started.
Status RunProgram(const std::vector<std::string>& argv, int timeout_ms, ProgramResult* result);

}  // namespace vx
