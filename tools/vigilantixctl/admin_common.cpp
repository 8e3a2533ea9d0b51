/*
 * Helpers shared by the admin subcommands. They take an optional leading --dir option, print
 * CP1252 text as UTF-8, and read a password from standard input, with the echo off on a terminal.
 * ToCp1252Exact accepts only text that survives a round trip. DirLock holds a blocking flock on
 * the installation directory from construction until its destructor closes the descriptor.
 */
#include "tools/vigilantixctl/admin_common.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/codepage.h"
#include "shared/handoff_client.h"

namespace vx::ctl {

bool TakeDirOption(std::vector<std::string>& args, std::string* dir) {
  *dir = OwnProgramDir();
  // *dir already holds the program directory, so a call without --dir still returns a usable
  // directory. Only args[0] is checked.
  if (args.empty() || args[0] != "--dir") return true;
  if (args.size() < 2 || args[1].empty()) return false;
  *dir = args[1];
  if (dir->back() != '/') *dir += '/';
  args.erase(args.begin(), args.begin() + 2);
  return true;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

void Complain(std::string_view cp1252) {
  std::cerr << "vigilantixctl: " << Cp1252ToUtf8(cp1252) << '\n';
}

void Print(std::string_view cp1252) {
  std::cout << Cp1252ToUtf8(cp1252);
}

bool ToCp1252Exact(std::string_view utf8, std::string* out) {
  *out = Utf8ToCp1252(utf8);
  // Converting back shows any character that was lost. A character with no CP1252 form comes back
  // different, so the result is false.
  return Cp1252ToUtf8(*out) == utf8;
}

namespace {

// Reads up to the first line feed; false at an immediate end of input.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  bool any = false;
  for (;;) {
    char c = 0;
    // Reads one byte at a time, so nothing after the line feed is taken from the descriptor. A
    // read interrupted by a signal is tried again.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // At the end of input or on an error, a partly read line still counts as read.
    if (n <= 0) return any;
    any = true;
    if (c == '\n') return true;
    *line += c;
  }
}

}  // namespace

PasswordLine ReadPassword(std::string_view prompt) {
  std::string raw;
  bool got = false;
  if (::isatty(STDIN_FILENO)) {
    std::cerr << prompt << std::flush;
    termios old{};
    const bool quiet = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (quiet) {
      termios silent = old;
      silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // ECHONL still echoes the line feed, so the next output starts on a new line.
      silent.c_lflag |= ECHONL;
      (void)::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    got = ReadLine(STDIN_FILENO, &raw);
    // The saved terminal settings are restored whether or not a line was read.
    if (quiet) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &old);
  } else {
    got = ReadLine(STDIN_FILENO, &raw);
  }
  if (!got) return {false, "no password on standard input"};
  // A '\r' left over from CRLF input is rejected here as well.
  if (raw.find('\r') != std::string::npos) {
    return {false, "the password must not contain a line break"};
  }
  if (raw.find('\x01') != std::string::npos) {
    return {false, "the password must not contain the byte 0x01"};
  }
  std::string cp1252;
  if (!ToCp1252Exact(raw, &cp1252)) {
    return {false, "the password holds characters outside Windows-1252"};
  }
  return {true, cp1252};
}

DirLock::DirLock(const std::string& dir) {
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // flock blocks until another holder releases the lock. The lock ends when the destructor closes
  // fd_.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

DirLock::~DirLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vx::ctl
