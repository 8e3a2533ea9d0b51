/*
 * Tests the single-instance lock file: one holder at a time, release on reassignment, hand-over on
 * move, and refusal to act through a symbolic link. Another process's view comes from the flock
 * tool. The lock's own descriptor is found through /proc/self/fd so that its close-on-exec flag
 * can be checked.
 */
#include "platform/instancelock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/tempdir.h"

namespace vx {
namespace {

// What another process sees: flock(1) trying the same file without waiting (1: held).
int OtherProcessTries(const std::string& path) {
  ProgramResult r;
  // With --nonblock and --conflict-exit-code 1, flock exits with 1 when the lock is held. When the
  // lock is free it runs /bin/true and exits with 0.
  EXPECT_TRUE(
      RunProgram({"/usr/bin/flock", "--nonblock", "--conflict-exit-code", "1", path, "/bin/true"},
                 10000, &r)
          .ok());
  return r.exit_code;
}

// The descriptor of this process that refers to `path`, or -1.
int OwnDescriptorOf(const std::string& path) {
  // Each link target is compared with the path exactly as given, so the path must already be in
  // the absolute form the kernel reports.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // The non-throwing overload yields an empty path on error, and an empty path matches no lock
    // path.
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string() == path) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

TEST(InstanceLockTest, OneHolderUntilReleased) {
  test::TempDir dir;
  const std::string path = dir.File("VigilantixExe.lock");
  InstanceLock first;
  ASSERT_TRUE(InstanceLock::Acquire(path, &first).ok());
  EXPECT_TRUE(first.held());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The lock file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const int fd = OwnDescriptorOf(path);
  ASSERT_GE(fd, 0);
  // FD_CLOEXEC keeps programs started later from inheriting the descriptor and, with it, the lock.
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

  InstanceLock second;
  Status s = InstanceLock::Acquire(path, &second);
  // A second acquisition in the same process is refused with kBusy, not granted again.
  EXPECT_EQ(s.code(), Status::Code::kBusy) << s.ToString();
  EXPECT_FALSE(second.held());
  EXPECT_EQ(OtherProcessTries(path), 1);

  // Moving hands the lock over: the source reports not held, yet the file stays locked for other
  // processes.
  InstanceLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_EQ(OtherProcessTries(path), 1);
  // Assigning an empty lock releases the lock that moved held.
  moved = InstanceLock();
  EXPECT_EQ(OtherProcessTries(path), 0);
  EXPECT_TRUE(InstanceLock::Acquire(path, &second).ok());

  // A file left behind by an earlier run is simply locked again, whatever its mode.
  second = InstanceLock();
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_TRUE(InstanceLock::Acquire(path, &second).ok());
}

// A symbolic link at the lock path makes Acquire fail with an error other than kBusy. The link's
// target is neither locked nor written.
TEST(InstanceLockTest, NeverThroughASymbolicLink) {
  test::TempDir dir;
  dir.Write("target", "unchanged");
  const std::string link = dir.File("VigilantixExe.lock");
  ASSERT_EQ(::symlink(dir.File("target").c_str(), link.c_str()), 0);
  InstanceLock lock;
  Status s = InstanceLock::Acquire(link, &lock);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.code(), Status::Code::kBusy);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(OtherProcessTries(dir.File("target")), 0);
  EXPECT_EQ(dir.Read("target"), "unchanged");

  // A missing parent directory is an error; it is not created.
  EXPECT_FALSE(InstanceLock::Acquire(dir.File("missing/x.lock"), &lock).ok());
}

}  // namespace
}  // namespace vx
