/*
 * Small POSIX file helpers: type checks by stat, a whole-file read, atomic replacement through a
 * temp file and rename, and a plain append. WriteFileAtomic and WriteRestrictedFileAtomic share
 * WriteAtomic and differ only in the mask that decides which bits an existing file keeps. The temp
 * file is created beside the target, because rename replaces a file atomically only within one
 * file system.
 */
#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vx {

// stat follows symbolic links, so a link to a regular file counts as existing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Example: "/var/log/x.log" gives "/var/log/", "x.log" gives "", and "/x" gives "/".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Status ReadWholeFile(const std::string& path, std::string* out) {
  // On a read error `out` keeps the bytes read before it.
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(path, errno);
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Status s = Status::FromErrno(path, errno);
      ::close(fd);
      return s;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return Status::Ok();
}

namespace {

// An existing file keeps the bits of its mode that `keep_mask` lets through.
Status WriteAtomic(const std::string& path, const std::string& bytes, mode_t new_file_mode,
                   mode_t keep_mask) {
  std::string dir = DirectoryOf(path);
  // The name is whatever follows the last '/'; a path ending in '/' has none and is refused.
  std::string name = path.substr(dir.size());
  if (name.empty()) return Status::InvalidArgument("no file name in " + path);
  // mkostemp replaces the six X in a writable copy, hence the vector; example: "/d/a.cfg" gives
  // "/d/.a.cfg.XXXXXX".
  std::string tmpl = dir + "." + name + ".XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Status::FromErrno("create temp file for " + path, errno);
  std::string tmp_path(tmp.data());

  // The Status is built before close and unlink run, so it carries the errno of the call that
  // failed.
  auto fail = [&](const std::string& what) {
    Status s = Status::FromErrno(what + " " + tmp_path, errno);
    ::close(fd);
    ::unlink(tmp_path.c_str());
    return s;
  };

  struct stat old {};
  // An existing target supplies its own bits masked by keep_mask; example: with a mask of 0600, a
  // file at 0644 becomes 0644 & 0600 = 0600, and one at 0400 stays 0400. fchmod sets the bits
  // exactly, regardless of the umask.
  mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & keep_mask) : new_file_mode;
  if (::fchmod(fd, mode) != 0) return fail("chmod");

  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so the new name never points at data still held only in memory.
  if (::fsync(fd) != 0) return fail("fsync");
  if (::close(fd) != 0) {
    Status s = Status::FromErrno("close " + tmp_path, errno);
    ::unlink(tmp_path.c_str());
    return s;
  }
  // On failure the temp file is removed and the target stays as it was.
  if (::rename(tmp_path.c_str(), path.c_str()) != 0) {
    Status s = Status::FromErrno("rename to " + path, errno);
    ::unlink(tmp_path.c_str());
    return s;
  }
  // Make the rename itself durable; a failure here leaves the new file in place.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Status::Ok();
}

}  // namespace

Status WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t new_file_mode) {
  return WriteAtomic(path, bytes, new_file_mode, 07777);
}

Status WriteRestrictedFileAtomic(const std::string& path, const std::string& bytes, mode_t mode) {
  // Using `mode` itself as the mask lets an existing file lose bits but never gain them.
  return WriteAtomic(path, bytes, mode, mode & 07777);
}

Status AppendToFile(const std::string& path, std::string_view bytes, mode_t new_file_mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, new_file_mode);
  if (fd < 0) return Status::FromErrno(path, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as a short write instead of looping forever.
    if (n <= 0) {
      Status s = n < 0 ? Status::FromErrno(path, errno) : Status::IOError("short write " + path);
      ::close(fd);
      return s;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Status::FromErrno(path, errno);
  return Status::Ok();
}

}  // namespace vx
