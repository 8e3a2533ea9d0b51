/*
 * Runs test programs with posix_spawn. RunProcess waits for the program, optionally feeds its
 * stdin, and collects output, errors and exit code. StartProcess launches one in the background,
 * and WaitProcess reaps it with a timeout. Both build the child's environment from this process's
 * environment overlaid with the given pairs.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace vx::test {
namespace {

// A std::map keeps one value per name, sorted, with given pairs overriding inherited ones. For
// example, inherited PATH=/bin with {"PATH","/x"} yields PATH=/x. Inherited entries without '='
// are dropped.
std::vector<std::string> MergedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string s(*e);
    size_t eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// Null-terminated pointers into `strings`' buffers for argv and envp; valid only while `strings`
// lives unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProcessResult RunProcessImpl(const std::string& program, const std::vector<std::string>& args,
                             const std::string* input,
                             const std::vector<std::pair<std::string, std::string>>& env);

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  return RunProcessImpl(program, args, nullptr, env);
}

ProcessResult RunProcessWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input,
                                  const std::vector<std::pair<std::string, std::string>>& env) {
  return RunProcessImpl(program, args, &input, env);
}

ProcessResult RunProcessImpl(const std::string& program, const std::vector<std::string>& args,
                             const std::string* input,
                             const std::vector<std::pair<std::string, std::string>>& env) {
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  // All pipes are close-on-exec. The dup2 copies at 0, 1 and 2 lose that flag, so the child
  // inherits only those.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      (input != nullptr && pipe2(in_pipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input != nullptr) posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> env_strings = MergedEnvironment(env);
  std::vector<char*> envp = Pointers(env_strings);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argv_strings);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copies of the write ends so reads hit end-of-file once the child closes
  // them; otherwise the read loop would never end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (input != nullptr) close(in_pipe[0]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (input != nullptr) close(in_pipe[1]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  if (input != nullptr) {
    // Small inputs fit the pipe; a program that ends without reading them gets EPIPE,
    // which only shortens what it was given.
    const sighandler_t old = signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input->size()) {
      const ssize_t n = write(in_pipe[1], input->data() + done, input->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    signal(SIGPIPE, old);
    close(in_pipe[1]);
  }

  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    // No timeout: blocks until either pipe has data or is hung up.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      // A read of 0 or an error closes that pipe; the loop ends once both are closed.
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int StartProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& output_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Stdin comes from /dev/null, stdout is appended to the file (created 0644), and stderr is
  // duplicated onto stdout.
  const char* out = output_file.empty() ? "/dev/null" : output_file.c_str();
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> env_strings = MergedEnvironment(env);
  std::vector<char*> envp = Pointers(env_strings);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argv_strings);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Not reaped here; the caller must use WaitProcess.
  return rc == 0 ? pid : -1;
}

int WaitProcess(int pid, int timeout_ms) {
  // Polls every 10 ms, about 500 times for 5000 ms. Returns the exit code, -1 for death by signal
  // or a waitpid error such as an already reaped pid, and -2 if still running at the limit.
  for (int waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (waited >= timeout_ms) return -2;
    usleep(10000);
  }
}

// Throws when VIGILANTIX_TEST_BINDIR is unset rather than guessing a path.
std::string BuiltProgram(const std::string& relative) {
  const char* bindir = std::getenv("VIGILANTIX_TEST_BINDIR");
  if (bindir == nullptr) throw std::runtime_error("VIGILANTIX_TEST_BINDIR is not set");
  return std::string(bindir) + "/" + relative;
}

}  // namespace vx::test
