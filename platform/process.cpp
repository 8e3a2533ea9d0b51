#include "process.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "spawn_util.h"
#include "textutil.h"

namespace vx {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char kCleanPath[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// A command that floods its output (yes, a find over the whole disk) would fill gigabytes
// within the time limit, and splitting that into lines would outlast the limit many times
// over; a root service must not be taken down by the OOM killer for a check's output.
constexpr size_t kMaxOutputBytes = size_t{16} << 20;
// What a POSIX shell ends with when it cannot run a command.
constexpr int kShellNotFound = 127;
constexpr int kShellCannotExec = 126;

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

// Commands come from configurations or go to other machines: they get nothing of the root
// service's environment, no terminal, and only so much room for their output.
SpawnRequest CommandRequest(std::vector<std::string> argv, int timeout_ms) {
  SpawnRequest request;
  request.argv = std::move(argv);
  request.env = CleanEnvironment();
  request.timeout_ms = timeout_ms;
  request.max_output_bytes = kMaxOutputBytes;
  return request;
}

}  // namespace

std::vector<std::string> CleanEnvironment() {
  return {kCleanPath, "LANG=C", "HOME=" + HomeOfEffectiveUser()};
}

bool GetConsoleOutput(const std::string& command_line, const std::string& work_dir,
                      std::vector<std::string>* lines, int timeout_ms, bool* timed_out) {
  const SteadyClock::time_point start = SteadyClock::now();
  if (timed_out != nullptr) *timed_out = false;
  SpawnRequest request = CommandRequest({"/bin/sh", "-c", command_line}, timeout_ms);
  request.work_dir = std::string(TrimBlanks(work_dir));
  request.wait_for_exit = false;
  SpawnResult run;
  if (SpawnAndCollect(request, start, &run) != 0) return false;
  if (timed_out != nullptr) *timed_out = run.timed_out;
  // Through the shell every command "starts"; the shell's own codes for a program it could
  // not find or not execute are what a failed start looks like here.
  if (run.out.empty() && (run.exit_code == kShellNotFound || run.exit_code == kShellCannotExec)) {
    return false;
  }
  for (std::string_view line : SplitLines(run.out)) lines->emplace_back(line);
  return true;
}

Status RunProgram(const std::vector<std::string>& argv, int timeout_ms, ProgramResult* result) {
  const SteadyClock::time_point start = SteadyClock::now();
  *result = ProgramResult{};
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    return Status::InvalidArgument("program '" + (argv.empty() ? std::string() : argv[0]) +
                                   "' is not an absolute path");
  }
  SpawnResult run;
  int err = SpawnAndCollect(CommandRequest(argv, timeout_ms), start, &run);
  if (err != 0) return Status::FromErrno("run " + argv[0], err);
  result->timed_out = run.timed_out;
  result->exit_code = run.exit_code;
  result->out = std::move(run.out);
  return Status::Ok();
}

}  // namespace vx
