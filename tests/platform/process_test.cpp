/*
 * Tests the shell command runner GetConsoleOutput, the direct program runner RunProgram and the
 * system-information helpers for drive letters and memory load. Console wraps GetConsoleOutput and
 * times each call. StateOf and OwnChildren read /proc to show that every spawned process is gone
 * after a call. The runner tests cover line splitting, start failures, the working directory, the
 * cleared environment and own session, the time limit, the output size cap and background
 * children. The sysinfo tests feed prepared map and meminfo files.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileio.h"
#include "platform/sysinfo.h"
#include "support/tempdir.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Everything one GetConsoleOutput call reports, plus the wall time in milliseconds measured around
// the call.
struct ConsoleRun {
  bool started = false;
  bool timed_out = false;
  std::vector<std::string> lines;
  int64_t ms = 0;
};

ConsoleRun Console(const std::string& command, int timeout_ms, const std::string& work_dir = "") {
  ConsoleRun r;
  const auto start = Clock::now();
  r.started = GetConsoleOutput(command, work_dir, &r.lines, timeout_ms, &r.timed_out);
  r.ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  return r;
}

// The process state letter, or 0 when the process is gone.
char StateOf(pid_t pid) {
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &text).ok()) return 0;
  // The last ')' is searched for because the command name inside the parentheses may itself
  // contain ')' or spaces. The state letter follows it after one space.
  size_t paren = text.rfind(')');
  // When the text ends right after ')', '?' is returned instead of reading past the end.
  return paren + 2 < text.size() ? text[paren + 2] : '?';
}

// The pids of this process's children (any thread's).
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> out;
  std::string text;
  // Reads the children list of the calling thread. If that file cannot be read, the result is
  // empty.
  if (!ReadWholeFile("/proc/self/task/" + std::to_string(::gettid()) + "/children", &text).ok()) {
    return out;
  }
  std::istringstream in(text);
  // The file holds pids separated by spaces; reading stops at the first non-number.
  for (pid_t pid; in >> pid;) out.push_back(pid);
  return out;
}

TEST(ProcessTest, OutputLinesWithoutStderr) {
  struct Case {
    const char* command;
    std::vector<std::string> lines;
  };
  // \r\n, a bare \n and a bare \r each end a line, an unterminated last piece is still a line, and
  // empty lines are kept.
  const Case cases[] = {
      {"printf 'a\\r\\nb\\nc\\rd'", {"a", "b", "c", "d"}},
      {"echo out; echo err >&2; printf 'last\\n'", {"out", "last"}},
      {"printf '\\n\\nx\\n'", {"", "", "x"}},
      {"printf '\\374ber\\344\\n'",
       {"\xFC"
        "ber\xE4"}},                                    // bytes as they come, no recoding
      {"/nonexistent/program; echo after", {"after"}},  // the shell's complaint goes to stderr
      {"exit 3", {}},
  };
  for (const Case& c : cases) {
    ConsoleRun r = Console(c.command, 5000);
    EXPECT_TRUE(r.started) << c.command;
    EXPECT_FALSE(r.timed_out) << c.command;
    EXPECT_EQ(r.lines, c.lines) << c.command;
  }
  // No child is left after all the cases, so every shell was waited for.
  EXPECT_EQ(OwnChildren(), std::vector<pid_t>{}) << "every shell is reaped";
}

// Through the shell a missing or non-executable program shows as the shell's 127 or 126 with
// nothing on stdout: that is a failed start. Output before a later failure means it ran.
TEST(ProcessTest, ShellThatCannotStartTheCommand) {
  test::TempDir dir;
  dir.Write("plain.txt", "echo nie\n");  // no executable bit
  struct Case {
    std::string command;
    bool started;
    std::vector<std::string> lines;
  };
  // An exit status of 126 or 127 with no stdout counts as a failed start; 125 still counts as
  // started.
  const Case cases[] = {
      {"/nonexistent/program", false, {}},
      {"vx_no_such_command", false, {}},
      {dir.File("plain.txt"), false, {}},
      {dir.path(), false, {}},
      {"exit 127", false, {}},  // indistinguishable from a command not found
      {"true", true, {}},
      {"exit 125", true, {}},
      {"echo x; vx_no_such_command", true, {"x"}},
      {"echo x; " + dir.File("plain.txt"), true, {"x"}},
  };
  for (const Case& c : cases) {
    ConsoleRun r = Console(c.command, 5000);
    EXPECT_EQ(r.started, c.started) << c.command;
    EXPECT_FALSE(r.timed_out) << c.command;
    EXPECT_EQ(r.lines, c.lines) << c.command;
  }
  EXPECT_EQ(OwnChildren(), std::vector<pid_t>{});
}

TEST(ProcessTest, WorkingDirectoryAndStartFailure) {
  test::TempDir dir;
  // dir.path() ends in a slash, which pwd does not print, so the slash is cut off for the
  // comparison.
  std::string trimmed = dir.path().substr(0, dir.path().size() - 1);
  // The runner trims the spaces around the working directory before changing into it.
  ConsoleRun here = Console("pwd", 5000, "  " + dir.path() + " ");
  ASSERT_TRUE(here.started);
  EXPECT_EQ(here.lines, std::vector<std::string>{trimmed});

  std::vector<std::string> lines{"kept"};
  // When the directory cannot be entered, the call returns false and leaves the caller's lines
  // untouched.
  EXPECT_FALSE(GetConsoleOutput("echo never", dir.File("missing"), &lines, 5000));
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

TEST(ProcessTest, CleanEnvironmentOwnSessionNoTerminal) {
  ::setenv("VX_PROCESS_TEST_SECRET", "leak", 1);
  // One shell prints its environment, then its pid, its /proc stat line and the tty result, in
  // that order, so the stat line directly follows the sid line.
  ConsoleRun r = Console("env; echo \"sid $$\"; cat /proc/$$/stat; tty", 5000);
  ::unsetenv("VX_PROCESS_TEST_SECRET");
  ASSERT_TRUE(r.started);
  ASSERT_GE(r.lines.size(), 3u);

  std::vector<std::string> env;
  for (const std::string& line : r.lines) {
    // Lines with '=' count as environment entries. Leaving out PWD lets the child have a PWD entry
    // but nothing else beyond CleanEnvironment.
    if (line.find('=') != std::string::npos && line.rfind("PWD=", 0) != 0) env.push_back(line);
  }
  std::vector<std::string> expected = CleanEnvironment();
  // Both lists are sorted because the order of env's output is not defined.
  std::sort(env.begin(), env.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(env, expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "LANG=C"), expected.end());
  EXPECT_NE(std::find(expected.begin(), expected.end(),
                      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"),
            expected.end());

  // The shell leads its own session and process group, with no terminal (tty_nr 0).
  auto sid_line = std::find_if(r.lines.begin(), r.lines.end(),
                               [](const std::string& l) { return l.rfind("sid ", 0) == 0; });
  ASSERT_NE(sid_line, r.lines.end());
  const std::string shell_pid = sid_line->substr(4);
  const std::string& stat = *(sid_line + 1);
  // After the ')' come state, ppid, pgrp, session and tty_nr, in the field order of
  // /proc/<pid>/stat.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session, tty_nr;
  fields >> state >> ppid >> pgrp >> session >> tty_nr;
  // A process group and session equal to the shell's own pid mean the shell leads both.
  EXPECT_EQ(pgrp, shell_pid);
  EXPECT_EQ(session, shell_pid);
  EXPECT_EQ(tty_nr, "0");
  // tty reports "not a tty" when its stdin is not a terminal.
  EXPECT_EQ(r.lines.back(), "not a tty");
}

TEST(ProcessTest, SilentCommandEndsAtTheLimit) {
  // sleep prints nothing, so only the 1000 ms limit can end the call. The extra 500 ms allows for
  // killing and reaping.
  ConsoleRun r = Console("sleep 30", 1000);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_GE(r.ms, 1000);
  EXPECT_LT(r.ms, 1500);
  EXPECT_EQ(r.lines, std::vector<std::string>{});
  EXPECT_EQ(OwnChildren(), std::vector<pid_t>{});
}

TEST(ProcessTest, FloodEndsAtTheLimitWithWholeOutputBefore) {
  ConsoleRun r = Console("echo first; while :; do echo flood; done", 500);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_GE(r.ms, 500);
  EXPECT_LT(r.ms, 1000);
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_EQ(r.lines.front(), "first");
  // Chunks arrive whole up to the limit; only the very last line may be cut.
  for (size_t i = 1; i + 1 < r.lines.size(); ++i) ASSERT_EQ(r.lines[i], "flood") << i;
  // rfind(x, 0) == 0 holds when the last line is a prefix of "flood", as a line cut at the limit
  // would be. An empty last line passes too.
  EXPECT_EQ(std::string("flood").rfind(r.lines.back(), 0), 0u);
  EXPECT_EQ(OwnChildren(), std::vector<pid_t>{});
}

TEST(ProcessTest, FastFloodEndsAtTheSizeCap) {
  // yes fills the cap long before the limit; the call then ends without waiting for it.
  ConsoleRun r = Console("yes", 60000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_LT(r.ms, 30000);  // far below the limit even under the sanitizers on a busy machine
  // yes writes two bytes per line, so 8·2^20 lines × 2 bytes = 16 MiB. The cap therefore falls
  // exactly on a line boundary.
  EXPECT_EQ(r.lines.size(), size_t{8} << 20);  // 16 MiB of "y\n"
  // Every line is a whole "y", so no line was cut at the cap.
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "y"), static_cast<long>(r.lines.size()));
  EXPECT_EQ(OwnChildren(), std::vector<pid_t>{});
}

TEST(ProcessTest, BackgroundChildHoldingThePipeDoesNotSurvive) {
  // $! prints the background sleep's pid first. The call must return soon after "hi", although the
  // sleep still holds the output pipe.
  ConsoleRun r = Console("sleep 30 & echo $!; echo hi", 10000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_LT(r.ms, 2000);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1], "hi");
  const pid_t sleeper = std::stoi(r.lines[0]);
  // Killed at once; whoever adopted it may take a moment to collect it (and an init that
  // never collects leaves a zombie, which is just as dead).
  const auto deadline = Clock::now() + milliseconds(2000);
  // Polls every 20 ms until the process is gone or a zombie, for at most 2 s.
  while (StateOf(sleeper) != 0 && StateOf(sleeper) != 'Z' && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  const char state = StateOf(sleeper);
  EXPECT_TRUE(state == 0 || state == 'Z') << "state " << state;
}

TEST(ProcessTest, RunProgramKeepsTheExitCode) {
  ProgramResult r;
  ASSERT_TRUE(RunProgram({"/bin/sh", "-c", "echo out; echo err >&2; exit 7"}, 5000, &r).ok());
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_FALSE(r.timed_out);
  // Only stdout is captured; "err" does not appear in out.
  EXPECT_EQ(r.out, "out\n");

  // Closing stdout early does not lose the exit code.
  ASSERT_TRUE(RunProgram({"/bin/sh", "-c", "exec >&-; sleep 0.2; exit 4"}, 5000, &r).ok());
  EXPECT_EQ(r.exit_code, 4);

  ASSERT_TRUE(RunProgram({"/bin/sleep", "30"}, 300, &r).ok());
  EXPECT_TRUE(r.timed_out);
  // On a timeout the call still succeeds, but the exit code is -1.
  EXPECT_EQ(r.exit_code, -1);

  EXPECT_FALSE(RunProgram({"/nonexistent/program"}, 1000, &r).ok());
  // A bare "sh" fails where "/bin/sh" works, so the program must be given with its path.
  EXPECT_FALSE(RunProgram({"sh", "-c", "true"}, 1000, &r).ok());
  EXPECT_EQ(OwnChildren(), std::vector<pid_t>{});
}

// --- System information -------------------------------------------------------------------

TEST(SysInfoTest, DriveLettersFromTheMapFile) {
  test::TempDir install;
  test::TempDir data;
  // Lines read Letter=path, with the letter case-insensitive and spaces around '=' ignored, and
  // both line endings are accepted. The first line for a letter wins. An empty value, a two-letter
  // key and a line without '=' map nothing.
  install.Write("Laufwerke.cfg", "d = " + data.path() +
                                     "\r\nE=/nonexistent/mount\nD=/first/wins/not\n"
                                     "X=\r\nno line\r\nPP=/x\r\nM=/srv/M\xFC"
                                     "ll\r\n");
  EXPECT_EQ(DriveDirectory(install.path(), 'D'), data.path());
  EXPECT_EQ(DriveDirectory(install.path(), 'd'), data.path());
  // Without a C line, C is the root directory.
  EXPECT_EQ(DriveDirectory(install.path(), 'C'), std::string("/"));
  // The CP1252 path in the map comes back as UTF-8: 0xFC becomes C3 BC.
  EXPECT_EQ(DriveDirectory(install.path(), 'M'), std::string("/srv/M\xC3\xBCll"));
  EXPECT_EQ(DriveDirectory(install.path(), 'X'), std::nullopt);
  EXPECT_EQ(DriveDirectory(install.path(), 'P'), std::nullopt);
  EXPECT_EQ(DriveDirectory(install.path(), '1'), std::nullopt);

  struct DriveCase {
    char letter;
    bool exists;
  };
  // Free space is -1 for an unmapped letter and for a mapped directory that does not exist.
  for (auto [letter, exists] :
       {DriveCase{'D', true}, DriveCase{'c', true}, DriveCase{'E', false}, DriveCase{'Z', false}}) {
    int64_t free_bytes = DriveFreeBytes(install.path(), letter);
    if (exists) {
      EXPECT_GT(free_bytes, 0) << letter;
    } else {
      EXPECT_EQ(free_bytes, -1) << letter;
    }
  }

  // A C line replaces the root.
  install.Write("Laufwerke.cfg", "C=" + data.path() + "\n");
  EXPECT_EQ(DriveDirectory(install.path(), 'C'), data.path());
  test::TempDir no_map;
  EXPECT_EQ(DriveDirectory(no_map.path(), 'D'), std::nullopt);
  EXPECT_EQ(DriveDirectory(no_map.path(), 'C'), std::string("/"));
}

TEST(SysInfoTest, MemoryLoadFromMeminfo) {
  test::TempDir dir;
  struct Case {
    const char* text;
    int load;
  };
  // The load is 100·(total − available)/total, truncated: 16000000 kB total with 4000000 kB
  // available gives 75, and MemFree plays no part. Field order does not matter, and more available
  // than total gives 0. A missing MemAvailable, a zero total or a field that is not a number gives
  // -1.
  const Case cases[] = {
      {"MemTotal:       16000000 kB\nMemFree:  1 kB\nMemAvailable:    4000000 kB\n", 75},
      {"MemAvailable: 999 kB\nMemTotal: 1000 kB\n", 0},  // 0.1 % rounds down
      {"MemTotal: 1000 kB\nMemAvailable: 0 kB\n", 100},
      {"MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", 0},
      {"MemTotal: 1000 kB\n", -1},
      {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", -1},
      {"MemTotal: x kB\nMemAvailable: 5 kB\n", -1},
  };
  for (const Case& c : cases) {
    dir.Write("meminfo", c.text);
    EXPECT_EQ(MemoryLoadPercent(dir.File("meminfo")), c.load) << c.text;
  }
  EXPECT_EQ(MemoryLoadPercent(dir.File("missing")), -1);
  // Called without an argument, it reports the real machine's figure, which must lie in 0..100.
  const int real = MemoryLoadPercent();
  EXPECT_GE(real, 0);
  EXPECT_LE(real, 100);
}

}  // namespace
}  // namespace vx
