// What the administration subcommands share: the installation directory, passwords from
// standard input, messages in the terminal's UTF-8, and one writer at a time per directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::ctl {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Takes a leading "--dir DIR" off `args`. `dir` becomes DIR, or the directory that holds
// vigilantixctl, ending with '/'. False when "--dir" has no value.
bool TakeDirOption(std::vector<std::string>& args, std::string* dir);

// True when `args` asks for help ("--help" or "-h" anywhere).
bool WantsHelp(const std::vector<std::string>& args);

// "vigilantixctl: " + text (CP1252) on standard error, as UTF-8.
void Complain(std::string_view cp1252);
// Text (CP1252) on standard output, as UTF-8.
void Print(std::string_view cp1252);

// A UTF-8 argument as CP1252; false when it holds a character CP1252 cannot hold, since
// the files would keep a '?' in its place.
bool ToCp1252Exact(std::string_view utf8, std::string* out);

// One line from standard input: on a terminal after `prompt` with the echo off, otherwise
// the first line of whatever is piped in (its line feed removed). The line as CP1252, or an
// error text when it holds a line break or the byte 0x01, which the users file
// cannot carry, or a character outside CP1252, or when there is no input.
struct PasswordLine {
  bool ok = false;
  std::string text;  // the password, or what is wrong with it
};
PasswordLine ReadPassword(std::string_view prompt);

// An exclusive lock on the installation directory for a read-change-write of its files, so
// two subcommands at once take turns instead of losing one's change. Waits for the holder.
class DirLock {
 public:
  explicit DirLock(const std::string& dir);
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vx::ctl
