/*
 * Tests for the file helpers: atomic whole-file writes, the restricted variant for owner-only
 * files, appends, whole-file reads and directory splitting. Each test works in its own temporary
 * directory. ModeOf reads back a file's permission bits, and EntriesIn counts directory entries so
 * that a leftover temp file shows up as a second entry. One test forks a child under a file size
 * limit so that a write fails partway.
 */
#include "platform/fileio.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/tempdir.h"

namespace vx {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The 07777 mask drops the file type bits and keeps the permission, setuid, setgid and sticky
  // bits.
  return st.st_mode & 07777;
}

size_t EntriesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(FileIo, AtomicWriteCreatesAndReplaces) {
  test::TempDir dir;
  const std::string path = dir.File("Events.cfg");
  // The mode is applied when the file is created; the later write passes none, and the 0600 set by
  // chmod survives it.
  ASSERT_TRUE(WriteFileAtomic(path, "one", 0640).ok());
  EXPECT_EQ(ModeOf(path), 0640u);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomic(path, "two").ok());
  EXPECT_EQ(dir.Read("Events.cfg"), "two");
  EXPECT_EQ(ModeOf(path), 0600u);        // an existing file keeps its bits
  EXPECT_EQ(EntriesIn(dir.path()), 1u);  // no temp file left behind

  std::string back;
  ASSERT_TRUE(ReadWholeFile(path, &back).ok());
  EXPECT_EQ(back, "two");
  // A missing file must be reported as not found specifically, not merely as some failure.
  EXPECT_TRUE(ReadWholeFile(dir.File("missing"), &back).IsNotFound());
  // The parent directories are not created.
  EXPECT_FALSE(WriteFileAtomic(dir.File("no/such/dir/f"), "x").ok());
}

// A write that fails halfway (here: the file size limit, which binds root too) must leave
// the old file whole and no temp file behind.
TEST(FileIo, FailedWriteLeavesOldFileWhole) {
  test::TempDir dir;
  const std::string path = dir.File("Benutzer.cfg");
  dir.Write("Benutzer.cfg", "old content");
  // The size limit is set only in the child, so the test process itself keeps writing normally.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ignoring SIGXFSZ turns going over the limit into a write error instead of killing the child,
    // so the child can report the Status it got.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    Status s = WriteFileAtomic(path, std::string(100000, 'n'));
    // _exit ends the forked copy without running the parent's exit handlers. Code 3 marks a
    // failure that was reported back as a Status.
    _exit(s.ok() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 3, rather than a signal or 0, proves the write ran and returned an error.
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(dir.Read("Benutzer.cfg"), "old content");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// Files holding secrets end up readable by their owner only, whatever mode an older copy
// had; one made read-only stays read-only.
TEST(FileIo, RestrictedWriteTightensAnExistingFile) {
  test::TempDir dir;
  const std::string path = dir.File("Konfig.cfg");
  struct Case {
    int before;  // -1: no file yet
    mode_t after;
  } cases[] = {{-1, 0600}, {0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400, 0400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Removing the file each round lets the -1 case start with no file; remove just returns false
    // when nothing is there.
    std::filesystem::remove(path);
    if (c.before >= 0) {
      dir.Write("Konfig.cfg", "old");
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    ASSERT_TRUE(WriteRestrictedFileAtomic(path, "new").ok());
    EXPECT_EQ(ModeOf(path), c.after);
    EXPECT_EQ(dir.Read("Konfig.cfg"), "new");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
  }
}

TEST(FileIo, AppendCreatesWithTheGivenModeAndKeepsAnExistingOne) {
  test::TempDir dir;
  // A umask of 022 leaves 0640 intact, so the created mode shows exactly what AppendToFile asked
  // for. The old mask is restored at the end.
  const mode_t old_mask = ::umask(022);
  const std::string path = dir.File("main.log");
  ASSERT_TRUE(AppendToFile(path, "eins\r\n", 0640).ok());
  EXPECT_EQ(ModeOf(path), 0640u);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(AppendToFile(path, "zwei\r\n", 0640).ok());
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(dir.Read("main.log"), "eins\r\nzwei\r\n");
  // For appends as well, a missing parent directory is reported as not found.
  EXPECT_TRUE(AppendToFile(dir.File("no/such/dir/x.log"), "x", 0640).IsNotFound());
  ::umask(old_mask);
}

TEST(FileIo, DirectoryOf) {
  // The trailing slash stays part of the directory; a bare name has an empty directory.
  EXPECT_EQ(DirectoryOf("/opt/vx/Konfig.cfg"), "/opt/vx/");
  EXPECT_EQ(DirectoryOf("Konfig.cfg"), "");
}

}  // namespace
}  // namespace vx
