/*
 * Checks ServiceLog end to end: the format of its lines, the start-log text, debug gating, event
 * log files, syslog day files and the modes of created files. It also covers moving aside an
 * oversized main log, concurrent writers and a full disk. The fixture fixes a ManualClock at one
 * moment and sets TZ, so every time stamp is one known string and whole files can be compared.
 * Files are read back through SplitLines, which yields the lines without their line ends.
 */
#include "service/log/servicelog.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/fspath.h"
#include "platform/textutil.h"
#include "support/tempdir.h"

namespace vx {
namespace {

// 2026-03-05 08:08:09.250 in the time zone below.
constexpr int64_t kSomeMoment = 1772694489250;

class ServiceLogTest : public ::testing::Test {
 protected:
  // TZ is set and tzset called before any stamp is formatted, since local time comes from the C
  // library's zone.
  void SetUp() override {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    clock_.SetNow(WallTime(std::chrono::milliseconds(kSomeMoment)));
  }
  // Unset afterwards, so later tests in the same binary see the default zone again.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  std::vector<std::string> Lines(const std::string& name) {
    std::string bytes = dir_.Read(name);
    std::vector<std::string> out;
    for (auto l : SplitLines(bytes)) out.emplace_back(l);
    return out;
  }

  test::TempDir dir_;
  ManualClock clock_;
};

TEST_F(ServiceLogTest, LineFormatAndStartLog) {
  ServiceLog log(clock_);
  // The missing parent directories are created on the first write.
  log.Configure(dir_.File("logs/deep/main.log"), false, "");
  // A line marked kStartlog is also kept in the start-log text followed by "<br>" until
  // ClearStartLogText.
  log.WriteLog("Service Start", kStartlog);
  log.WriteLog("");
  log.WriteLog("klein", "startlog");  // the mark is compared exactly
  // Line breaks inside a message are written as given, and CRLF is added only at the end.
  log.WriteLog("zwei\r\nZeilen");
  EXPECT_EQ(dir_.Read("logs/deep/main.log"),
            "05.03.2026 08:08:09 : Service Start\r\n"
            "05.03.2026 08:08:09 : \r\n"
            "05.03.2026 08:08:09 : klein\r\n"
            "05.03.2026 08:08:09 : zwei\r\nZeilen\r\n");
  EXPECT_EQ(log.StartLogText(), "05.03.2026 08:08:09 : Service Start<br>");
  log.ClearStartLogText();
  EXPECT_EQ(log.StartLogText(), "");
}

TEST_F(ServiceLogTest, TimeStampAtMidnight) {
  // 2026-03-05 00:00:00 local is 2026-03-04 23:00:00 UTC.
  WallTime midnight = WallTime(std::chrono::seconds(1772665200));
  // At exactly midnight the stamp is the date alone; one millisecond later it carries the time as
  // well.
  EXPECT_EQ(LogTimeStamp(midnight), "05.03.2026");
  EXPECT_EQ(LogTimeStamp(midnight + std::chrono::milliseconds(1)), "05.03.2026 00:00:00");
}

TEST_F(ServiceLogTest, DebugLines) {
  // The bracketed id is padded with spaces to at least 11 characters and never cut: "[12345678] "
  // is 11, and a ten-digit id gives 12.
  EXPECT_EQ(DebugPrefix(7), "[7]        ");
  EXPECT_EQ(DebugPrefix(12345678), "[12345678] ");
  EXPECT_EQ(DebugPrefix(1234567890), "[1234567890]");
  ServiceLog log(clock_);
  log.Configure(dir_.File("main.log"), false, "");
  // With debug off, a debug line does not even create the file.
  log.WriteDebugLog("unsichtbar");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("main.log")));
  log.Configure(dir_.File("main.log"), true, "");
  log.WriteDebugLog("Enter Timer 1", kStartlog);
  // The prefix holds the id of the writing thread.
  std::string expected = "05.03.2026 08:08:09 : " + DebugPrefix(::gettid()) + "Enter Timer 1";
  EXPECT_EQ(Lines("main.log"), std::vector<std::string>{expected});
  EXPECT_EQ(log.StartLogText(), expected + "<br>");
}

TEST_F(ServiceLogTest, NoLogSilencesOnlyTheMainLog) {
  ServiceLog log(clock_);
  log.Configure(dir_.File("main.log"), true, dir_.File("sys/"));
  // SetNoLog stops the main log and the start-log text, yet event logs and syslog files are still
  // written.
  log.SetNoLog(true);
  log.WriteLog("x", kStartlog);
  log.WriteDebugLog("y");
  TServiceEvent e;
  e.Name = "Ping";
  e.LogFile = dir_.File("ev/ping.log");
  e.FehlerText_Kurz = "weg";
  // With no expander, the short text is written as it stands.
  log.WriteToEventLogfile(e, '1', nullptr);
  log.WriteSyslogFile("host_05.03.2026.log", "msg");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("main.log")));
  EXPECT_EQ(log.StartLogText(), "");
  EXPECT_EQ(Lines("ev/ping.log"), std::vector<std::string>{"05.03.2026 08:08:09 : Ping 1 [weg]"});
  EXPECT_EQ(Lines("sys/host_05.03.2026.log"),
            std::vector<std::string>{"05.03.2026 08:08:09 : msg"});
}

TEST_F(ServiceLogTest, EventLogPicksTheSubjectByCode) {
  ServiceLog log(clock_);
  TServiceEvent e;
  e.Name = "Disk";
  e.LogFile = dir_.File("new/dir/disk.log");
  e.WiederGutText_Kurz = "ok %X%";
  e.FehlerText_Kurz = "voll\rjetzt";
  e.WiederholungText_Kurz = "noch voll";
  auto expand = [](std::string_view t) { return ReplaceAll(t, "%X%", "C"); };
  // Code '0' takes WiederGutText_Kurz, '1' takes FehlerText_Kurz and 'W' takes
  // WiederholungText_Kurz. Only the expander changes the text, and a lone CR stays inside the
  // line.
  log.WriteToEventLogfile(e, '0', expand);
  log.WriteToEventLogfile(e, '1', expand);
  log.WriteToEventLogfile(e, 'W', expand);
  EXPECT_EQ(dir_.Read("new/dir/disk.log"),
            "05.03.2026 08:08:09 : Disk 0 [ok C]\r\n"
            "05.03.2026 08:08:09 : Disk 1 [voll\rjetzt]\r\n"
            "05.03.2026 08:08:09 : Disk W [noch voll]\r\n");
  e.LogFile = "   ";
  log.WriteToEventLogfile(e, '1', expand);  // blank: no log, no crash
}

// Paths come configured in CP1252 and name the UTF-8 files an administrator sees; logs the
// service creates are not for every local user.
TEST_F(ServiceLogTest, LogsGoToTheSystemNamesWithMode0640) {
  const std::string logs_cp1252 = "L\xF6gs";  // "Lögs"
  const std::string logs_utf8 = "L\xC3\xB6gs";
  const std::string events_cp1252 = "\334ber";  // "Über"
  const std::string events_utf8 = "\303\234ber";
  // Under umask 022 a plain create would give 0644, so 0640 shows the mode is set by the log
  // itself.
  const mode_t old_mask = ::umask(022);
  // The temporary path is turned into the configured encoding, so that each configured path is in
  // one encoding throughout.
  const std::string base = FromSystemPath(dir_.path());
  ServiceLog log(clock_);
  log.Configure(base + logs_cp1252 + "/Haupt.log", false, "");
  log.WriteLog("eins");
  TServiceEvent e;
  e.Name = "N";
  e.LogFile = base + events_cp1252 + "/ereignis.log";
  e.FehlerText_Kurz = "f";
  log.WriteToEventLogfile(e, '1', nullptr);
  ::umask(old_mask);
  for (const std::string& name : {logs_utf8 + "/Haupt.log", events_utf8 + "/ereignis.log"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }
  EXPECT_EQ(Lines(events_utf8 + "/ereignis.log"),
            std::vector<std::string>{"05.03.2026 08:08:09 : N 1 [f]"});
  // Nothing is created under the raw single-byte names.
  EXPECT_FALSE(std::filesystem::exists(dir_.File(logs_cp1252)));
  EXPECT_FALSE(std::filesystem::exists(dir_.File(events_cp1252)));
}

TEST_F(ServiceLogTest, UnwritableLogDropsLinesSilently) {
  dir_.Write("file", "x");
  ServiceLog log(clock_);
  // A regular file standing as a parent directory makes the log unwritable.
  log.Configure(dir_.File("file/sub/main.log"), true, "");
  log.WriteLog("lost", kStartlog);
  // A line that could not be written is not added to the start-log text either.
  EXPECT_EQ(log.StartLogText(), "");
  // A log that was never configured has no file and drops the line.
  ServiceLog none(clock_);
  none.WriteLog("no file name", kStartlog);
  EXPECT_EQ(none.StartLogText(), "");
}

TEST_F(ServiceLogTest, ConcurrentWritersNeitherInterleaveNorLose) {
  ServiceLog log(clock_);
  log.Configure(dir_.File("main.log"), false, "");
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        // Each line names its thread and index and ends with 40 copies of that thread's own
        // letter, so a line mixed from two writers shows up.
        log.WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                     std::string(40, static_cast<char>('a' + t)));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> seen;
  for (const std::string& l : Lines("main.log")) {
    // rfind at position 0 is a prefix test.
    ASSERT_EQ(l.rfind("05.03.2026 08:08:09 : thread ", 0), 0u) << l;
    char c = l.back();
    ASSERT_EQ(l.substr(l.size() - 40), std::string(40, c)) << l;
    seen.insert(l);
  }
  // 8 × 2000 = 16000 distinct lines; all are different, so a smaller set means lines were lost.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// The size check runs on every 1001st call; a file above 1 GiB moves to the first free
// numbered name and the line that triggered the check starts the new file.
TEST_F(ServiceLogTest, LargeLogIsMovedAside) {
  const std::string main = dir_.File("main.log");
  struct Case {
    int64_t size;
    bool taken0;
    const char* moved_to;  // nullptr: stays
  } cases[] = {
      {ServiceLog::kMaxMainLogSize + 1, false, "main.log.0"},
      {ServiceLog::kMaxMainLogSize + 1, true, "main.log.1"},
      {ServiceLog::kMaxMainLogSize, false, nullptr},
      {int64_t{3} << 30, false, "main.log.0"},  // past 2 GiB as well
  };
  for (const Case& c : cases) {
    // Each case starts from an empty directory, so numbered files from an earlier case cannot
    // count.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    if (c.taken0) dir_.Write("main.log.0", "older");
    ServiceLog log(clock_);
    log.Configure(main, false, "");
    // kSizeCheckEvery - 1 writes leave the next write as the one that checks the size.
    for (int i = 0; i < ServiceLog::kSizeCheckEvery - 1; ++i) log.WriteLog("fill");
    std::filesystem::resize_file(main, static_cast<uintmax_t>(c.size));  // sparse
    log.WriteLog("trigger");
    if (c.moved_to == nullptr) {
      // A file exactly at the limit stays; the trigger line is appended, which takes it past the
      // size set.
      EXPECT_GT(GetLogFileSize(main), c.size);
      EXPECT_FALSE(std::filesystem::exists(dir_.File("main.log.0")));
    } else {
      // The moved file keeps exactly the size that was set.
      EXPECT_EQ(GetLogFileSize(dir_.File(c.moved_to)), c.size) << c.moved_to;
      EXPECT_EQ(Lines("main.log"), std::vector<std::string>{"05.03.2026 08:08:09 : trigger"});
      if (c.taken0) {
        EXPECT_EQ(dir_.Read("main.log.0"), "older");
      }
    }
  }
}

TEST_F(ServiceLogTest, MoveIsLoggedOnlyWithDebug) {
  const std::string main = dir_.File("main.log");
  ServiceLog log(clock_);
  log.Configure(main, true, "");
  for (int i = 0; i < ServiceLog::kSizeCheckEvery - 1; ++i) log.WriteLog("fill");
  std::filesystem::resize_file(main, ServiceLog::kMaxMainLogSize + 1);
  log.WriteLog("trigger");
  std::vector<std::string> lines = Lines("main.log");
  // With debug on, the move notice is the first line of the new file, written before the trigger
  // line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Logfile wurde umbenannt, weil sie zu gro\xDF war (>1GB). [\"" + main +
                          "\"->\"" + main + ".0\"]"),
            std::string::npos);
  EXPECT_EQ(lines[1], "05.03.2026 08:08:09 : trigger");
}

// --- Syslog files ---------------------------------------------------------------------------

constexpr const char* kStamp = "05.03.2026 08:08:09 : ";

// lstat, so a link reports itself rather than its target; gives 0 when the path is missing.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// New files are for administrators: 0640 whatever the umask, group adm where it exists.
TEST_F(ServiceLogTest, SyslogFilesAreCreatedForAdministratorsOnly) {
  // The expected group is adm where that group exists, and otherwise the test's own effective
  // group.
  struct group* adm = ::getgrnam("adm");
  const gid_t expected_group = adm != nullptr ? adm->gr_gid : ::getegid();
  ServiceLog log(clock_);
  log.Configure("", false, dir_.File("sys"));
  // umasks of 0, 077 and 022 must all give exactly 0640.
  for (mode_t mask : {mode_t{0}, mode_t{077}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    const std::string name = "h" + std::to_string(mask) + ".log";
    const mode_t old = ::umask(mask);
    Status s = log.WriteSyslogLines(name, {"eins"});
    ::umask(old);
    ASSERT_TRUE(s.ok()) << s.ToString();
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File("sys/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, expected_group);
    EXPECT_EQ(Lines("sys/" + name), std::vector<std::string>{kStamp + std::string("eins")});
  }
}

// Whoever can write the syslog directory must not be able to make the service append to
// another file: a link in the place of a day file is not followed, nor is anything else
// that is not a plain file written to.
TEST_F(ServiceLogTest, SyslogFilesNeverFollowALinkOrLeaveTheDirectory) {
  const std::string sys = dir_.File("sys/");
  std::filesystem::create_directories(sys);
  dir_.Write("outside", "bleibt\n");
  const std::string outside = dir_.File("outside");
  const std::string absent = dir_.File("absent");
  // One link to an existing file and one to a path that does not exist.
  ASSERT_EQ(::symlink(outside.c_str(), (sys + "link.log").c_str()), 0);
  ASSERT_EQ(::symlink(absent.c_str(), (sys + "dangling.log").c_str()), 0);
  ASSERT_EQ(::mkfifo((sys + "fifo.log").c_str(), 0600), 0);
  // With a reader, a FIFO could be opened for writing.
  const int fifo_reader = ::open((sys + "fifo.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The reader keeps a FIFO open, so an open for writing would succeed and has to be refused on
  // its file type.
  ASSERT_GE(fifo_reader, 0);
  std::filesystem::create_directories(sys + "dir.log");
  std::filesystem::create_directories(sys + "sub");
  ServiceLog log(clock_);
  log.Configure("", false, sys);
  struct Case {
    const char* name;
    const char* reason;  // the status message ends with it
  } cases[] = {
      {"link.log", ": a symbolic link, not followed"},
      {"dangling.log", ": a symbolic link, not followed"},
      {"fifo.log", ": not a regular file"},
      {"dir.log", ": Is a directory"},
      {"sub/x.log", ": not a name within the directory"},
      {"..", ": not a name within the directory"},
      {"", ": not a name within the directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = log.WriteSyslogLines(c.name, {"weg"});
    ASSERT_FALSE(s.ok());
    const std::string& m = s.message();
    // The message starts with the full path that was tried and ends with the reason.
    EXPECT_EQ(m.rfind(sys + c.name, 0), 0u) << m;
    EXPECT_TRUE(m.size() >= std::strlen(c.reason) &&
                m.compare(m.size() - std::strlen(c.reason), std::string::npos, c.reason) == 0)
        << m;
  }
  EXPECT_EQ(dir_.Read("outside"), "bleibt\n");
  // Following the dangling link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(absent));
  EXPECT_TRUE(S_ISLNK(ModeOf(sys + "link.log")));
  EXPECT_TRUE(S_ISLNK(ModeOf(sys + "dangling.log")));
  EXPECT_TRUE(S_ISFIFO(ModeOf(sys + "fifo.log")));
  char byte = 0;
  // Without a writer, read gives 0 or -1 and never a byte, which shows nothing was written into
  // the FIFO.
  EXPECT_LE(::read(fifo_reader, &byte, 1), 0);
  ::close(fifo_reader);
  // A name with a slash must not reach into a subdirectory.
  EXPECT_TRUE(std::filesystem::is_empty(sys + "sub"));
  // The single-line writer goes the same way, silently.
  log.WriteSyslogFile("link.log", "weg");
  EXPECT_EQ(dir_.Read("outside"), "bleibt\n");
  EXPECT_TRUE(log.WriteSyslogLines("plain.log", {"da"}).ok());
  EXPECT_EQ(Lines("sys/plain.log"), std::vector<std::string>{kStamp + std::string("da")});
}

// A file that ends within a line (the machine went down while it was written) gets a line
// end before the next line, so the two are not glued together.
TEST_F(ServiceLogTest, SyslogLinesStartOnACleanLine) {
  // A file ending in LF alone already counts as a clean line end. A trailing CR alone only gets an
  // LF added, and any other last byte gets CRLF.
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", std::string(kStamp) + "neu\r\n"},
      {"alt\r\n", "alt\r\n" + std::string(kStamp) + "neu\r\n"},
      {"alt\n", "alt\n" + std::string(kStamp) + "neu\r\n"},
      {"halb", "halb\r\n" + std::string(kStamp) + "neu\r\n"},
      {"halb\r", "halb\r\n" + std::string(kStamp) + "neu\r\n"},
  };
  ServiceLog log(clock_);
  // The syslog directory is the temporary directory itself.
  log.Configure("", false, dir_.path());
  for (const Case& c : cases) {
    dir_.Write("h.log", c.before);
    ASSERT_TRUE(log.WriteSyslogLines("h.log", {"neu"}).ok());
    EXPECT_EQ(dir_.Read("h.log"), c.after) << c.before;
  }
}

// A small file system of its own, filled up: batches that no longer fit are lost whole
// lines at a time, and after space returns the file goes on with whole lines.
TEST_F(ServiceLogTest, FullDiskNeverLeavesAPartialSyslogLine) {
  const std::string mount_point = dir_.File("small");
  std::filesystem::create_directories(mount_point);
  // Mounting needs privileges; without them the test is skipped, not failed.
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=2m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  // Detached when leaving scope, so a failed ASSERT still unmounts.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  const std::string sys = mount_point + "/syslog";
  ServiceLog log(clock_);
  log.Configure("", false, sys);

  // Messages of uneven lengths, so that the disk fills up within a line.
  std::vector<std::string> sent;
  auto batch = [&](int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
      const size_t n = sent.size();
      lines.push_back("msg " + std::to_string(n) + " " +
                      std::string(97 + n % 61, static_cast<char>('a' + n % 26)));
      sent.push_back(lines.back());
    }
    return log.WriteSyslogLines("h.log", lines);
  };
  ASSERT_TRUE(batch(10).ok());

  // Fill everything, then free a little less than two pages.
  const std::string filler = mount_point + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string chunk(65536, 'f');
  off_t filled = 0;
  // Writes until write gives 0 or -1, that is until the tmpfs is full.
  for (ssize_t n; (n = ::write(fd, chunk.data(), chunk.size())) > 0;) filled += n;
  ASSERT_EQ(::ftruncate(fd, filled - 7000), 0);
  ::close(fd);

  int failures = 0;
  // Twenty batches of seven lines need far more than the 7000 bytes freed, so later batches must
  // fail.
  for (int round = 0; round < 20; ++round) {
    Status s = batch(7);
    if (!s.ok()) {
      ++failures;
      EXPECT_NE(s.message().find("No space left on device"), std::string::npos) << s.ToString();
    }
  }
  EXPECT_GT(failures, 0) << "the disk never filled up";

  // Every line in the file is whole and one of those sent, in the order sent.
  auto check_whole_lines = [&]() -> size_t {
    const std::string bytes = dir_.Read("small/syslog/h.log");
    // The file must end on a line end, with no partial line after the last one.
    EXPECT_TRUE(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
    size_t next = 0;
    size_t count = 0;
    for (std::string_view line : SplitLines(bytes)) {
      ++count;
      EXPECT_EQ(line.substr(0, std::strlen(kStamp)), kStamp);
      line.remove_prefix(std::min(line.size(), std::strlen(kStamp)));
      while (next < sent.size() && sent[next] != line) ++next;
      EXPECT_LT(next, sent.size()) << "not sent or out of order: " << line;
      ++next;
    }
    return count;
  };
  const size_t kept = check_whole_lines();
  // The ten lines written before the filler are all still there.
  EXPECT_GE(kept, 10u);
  // Some of the lines sent were lost.
  EXPECT_LT(kept, sent.size());

  // Removing the filler gives the space back.
  ASSERT_EQ(::unlink(filler.c_str()), 0);
  const size_t after_full = sent.size();
  ASSERT_TRUE(batch(5).ok());
  ASSERT_TRUE(batch(5).ok());
  // Exactly the ten new lines follow the kept ones, with no fragment between them.
  EXPECT_EQ(check_whole_lines(), kept + 10);
  std::vector<std::string> lines = Lines("small/syslog/h.log");
  ASSERT_EQ(lines.size(), kept + 10);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(lines[kept + i], kStamp + sent[after_full + i]);
}

}  // namespace
}  // namespace vx
