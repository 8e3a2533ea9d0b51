#include "appendfile.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace vx {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Status OpenDirectory(const std::string& dir, int* fd) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  *fd = ::open(dir.c_str(), kFlags);
  if (*fd < 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    *fd = ::open(dir.c_str(), kFlags);
  }
  return *fd < 0 ? Status::FromErrno(dir, errno) : Status::Ok();
}

// Best effort: a group the system does not know, or one the process may not give, leaves
// the file with the process's group.
void GiveGroup(int fd, const std::string& group) {
  if (group.empty()) return;
  long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    (void)::fchown(fd, static_cast<uid_t>(-1), found->gr_gid);
  }
}

// Opens the entry itself, never what a link in its place points to. O_NONBLOCK keeps a
// planted FIFO from holding the caller until someone reads it.
Status OpenEntry(int dir_fd, const AppendTarget& t, const std::string& path, int* fd) {
  // Read as well, for the last byte that tells whether the file ends with a whole line.
  constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  for (int attempt = 0; attempt < 2; ++attempt) {
    *fd = ::openat(dir_fd, t.name.c_str(), kFlags);
    if (*fd >= 0) return Status::Ok();
    if (errno != ENOENT) break;
    // O_EXCL never follows a link either; losing a race to another creator is tried again.
    *fd = ::openat(dir_fd, t.name.c_str(), kFlags | O_CREAT | O_EXCL, t.new_file_mode);
    if (*fd >= 0) {
      (void)::fchmod(*fd, t.new_file_mode);  // the umask took bits away
      GiveGroup(*fd, t.new_file_group);
      return Status::Ok();
    }
    if (errno != EEXIST) break;
  }
  if (errno == ELOOP) return Status::InvalidArgument(path + ": a symbolic link, not followed");
  return Status::FromErrno(path, errno);
}

}  // namespace

Status AppendWholeLines(const AppendTarget& t, std::string_view lines) {
  const std::string path = t.dir + (t.dir.empty() || t.dir.back() == '/' ? "" : "/") + t.name;
  if (t.name.empty() || t.name == "." || t.name == ".." || t.name.find('/') != std::string::npos) {
    return Status::InvalidArgument(path + ": not a name within the directory");
  }
  if (lines.empty()) return Status::Ok();
  int raw = -1;
  Status s = OpenDirectory(t.dir, &raw);
  if (!s.ok()) return s;
  Descriptor dir(raw);
  s = OpenEntry(dir.get(), t, path, &raw);
  if (!s.ok()) return s;
  Descriptor file(raw);

  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return Status::FromErrno(path, errno);
  if (!S_ISREG(st.st_mode)) return Status::InvalidArgument(path + ": not a regular file");
  std::string text;
  if (st.st_size > 0) {
    char last = '\n';
    if (::pread(file.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
      text = last == '\r' ? "\n" : "\r\n";
    }
  }
  text.append(lines);

  // A single writer appends to this file, so the size before is where the new lines begin.
  size_t done = 0;
  int err = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(file.get(), text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  if (done == text.size()) return Status::Ok();
  const size_t last_end = text.rfind('\n', done == 0 ? 0 : done - 1);
  const size_t keep = done == 0 || last_end == std::string::npos ? 0 : last_end + 1;
  if (::ftruncate(file.get(), st.st_size + static_cast<off_t>(keep)) != 0) {
    return Status::FromErrno(path + ": a line is cut off", errno);
  }
  return Status::FromErrno(path, err);
}

}  // namespace vx
