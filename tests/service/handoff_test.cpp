// The hand-off between client and service program, end to end: the client's calls against the
// real VigilantixExe in a temp installation, and the program's one-shot mode on requests
// written straight into the registry store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileio.h"
#include "platform/registry.h"
#include "shared/answertext.h"
#include "shared/handoff.h"
#include "shared/handoff_client.h"
#include "shared/scramble.h"
#include "support/elapsed.h"
#include "support/listener.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/smtp_peer.h"
#include "support/tempdir.h"

namespace vx {
namespace {

using Params = std::array<std::string, 9>;

// Answer texts that ExecuteCMD results and unscrambled one-shot answers are compared with.
const std::string kNotSupported(kAnswerNotSupported);
const std::string kUnknownError(kAnswerUnknownError);

// What a process of this machine is: the program it runs (empty for a zombie), its parent and
// its state letter.
struct ProcInfo {
  int pid = 0;
  int ppid = 0;
  char state = '?';
  std::string comm;
  std::string exe;
};

// Reads /proc/<pid>/stat for each process; the name is taken between the first '(' and the last
// ')' because a name may itself hold parentheses or blanks, the state letter sits two characters
// after the ')' and the parent pid starts four after it.
std::vector<ProcInfo> Processes() {
  std::vector<ProcInfo> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends while it is looked at is gone: its files answer ESRCH.
    std::string stat;
    if (!ReadWholeFile((entry.path() / "stat").string(), &stat).ok()) continue;
    size_t open = stat.find('(');
    size_t close = stat.rfind(')');
    // A stat line too short to hold the state and parent pid after the name is skipped.
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
      continue;
    }
    ProcInfo p;
    p.pid = std::stoi(name);
    p.comm = stat.substr(open + 1, close - open - 1);
    p.state = stat[close + 2];
    p.ppid = std::atoi(stat.c_str() + close + 4);
    // With the error code, an unreadable exe link leaves exe empty instead of throwing.
    std::error_code ec;
    p.exe = std::filesystem::read_symlink(entry.path() / "exe", ec).string();
    out.push_back(p);
  }
  return out;
}

// What is left of the programs a call started: a process still running the installation's copy,
// or a child of ours, running or never collected, that was not there before the call.
class ProcessWatch {
 public:
  // Records the children this test process already has, so Leftovers reports only those started
  // later.
  explicit ProcessWatch(std::string exe) : exe_(std::move(exe)) {
    for (const ProcInfo& p : Processes()) {
      if (p.ppid == ::getpid()) before_.insert(p.pid);
    }
  }
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> out;
    for (const ProcInfo& p : Processes()) {
      // Any process running the installation's copy counts whoever its parent is, so a program
      // left with another parent is still found.
      if (p.exe == exe_ || (p.ppid == ::getpid() && before_.count(p.pid) == 0)) {
        // The state letter is part of the text, so an uncollected zombie shows as such in a
        // failure.
        out.push_back(std::to_string(p.pid) + " " + p.comm + " state " + p.state);
      }
    }
    return out;
  }

 private:
  std::string exe_;
  std::set<int> before_;
};

// A temp program directory with its own copy of the built service program, a config file and a
// store path, with options pointing the client at both; each case builds a fresh one so nothing
// carries over.
class Installation {
 public:
  Installation() {
    // The copy gives the installation its own exe path, which ProcessWatch matches against.
    std::filesystem::copy_file(test::BuiltProgram("service/VigilantixExe"), Exe());
    // A main log that would show any line of a one-shot run.
    dir_.Write("Konfig.cfg", "[Main]\r\nDebugLog=1\r\n");
    options.program_dir = dir_.path();
    options.registry_path = Registry();
  }

  std::string Exe() const { return dir_.File("VigilantixExe"); }
  std::string Registry() const { return dir_.File("registry.db"); }
  ProcessWatch Watch() const { return ProcessWatch(Exe()); }
  bool MainLogWritten() const { return std::filesystem::exists(dir_.File("VigilantixMain.log")); }

  // Each call opens the store anew; the no-key case and StoreLocker rely on this opening to create
  // the store file.
  std::unique_ptr<RegistryStore> Store() const {
    std::unique_ptr<RegistryStore> store;
    EXPECT_TRUE(RegistryStore::Open(Registry(), &store).ok());
    return store;
  }
  std::string Value(std::string_view name) const {
    RegValue v;
    // Any value that cannot be read, a missing key included, reads as "<missing>", which several
    // cases expect.
    if (!Store()->ReadValue(kHandoffHive, kHandoffKey, name, &v).ok()) return "<missing>";
    return v.text;
  }
  void Write(std::string_view name, const std::string& text) const {
    ASSERT_TRUE(Store()->WriteValue(kHandoffHive, kHandoffKey, name, RegValue::String(text)).ok());
  }

  // The one-shot mode run by hand on what the store holds.
  test::ProcessResult RunExecuteCmd() const {
    // The store is named through VIGILANTIX_REGISTRY, in place of the elsewhere path that
    // other_store_ sets in the test's own environment.
    return test::RunProcess(Exe(), {"/executecmd"}, {{"VIGILANTIX_REGISTRY", Registry()}});
  }

  test::TempDir dir_;
  HandoffOptions options;
  // The client hands its own store on; one inherited from the test would be this other one.
  test::ScopedEnv other_store_{"VIGILANTIX_REGISTRY", dir_.File("elsewhere/registry.db")};
};

// After an exchange the keyword, every parameter and the answer must be present but empty; a
// deleted value would read as "<missing>".
void ExpectExchangeValuesEmpty(const Installation& inst) {
  EXPECT_EQ(inst.Value(kTmpExecuteCMDBefehl), "");
  for (std::string_view name : kTmpExecuteCMDParams) EXPECT_EQ(inst.Value(name), "") << name;
  EXPECT_EQ(inst.Value(kTmpExecuteCMDAntwort), "");
}

// Sensor tests use parameter 1, optionally 2, and parameter 5 as the invert flag, "0" by default;
// the one-shot cases show that only exactly "1" inverts.
Params SensorParams(std::string p1, std::string p2 = "", std::string p5 = "0") {
  return {std::move(p1), std::move(p2), "", "", std::move(p5), "", "", "", ""};
}

// A process of its own that holds the store's write lock for `seconds`.
class StoreLocker {
 public:
  StoreLocker(const Installation& inst, double seconds) : out_(inst.dir_.File("locker.txt")) {
    (void)inst.Store();  // the store exists, in its own format, before the locker opens it
    // A python child opens the store with sqlite3 and holds BEGIN IMMEDIATE, which takes the write
    // lock, for the given seconds before rolling back; it prints 'locked' into out_ once it holds
    // the lock.
    pid_ = test::StartProcess("/usr/bin/python3",
                              {"-c",
                               "import sqlite3, sys, time\n"
                               "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                               "c.execute('BEGIN IMMEDIATE')\n"
                               "print('locked', flush=True)\n"
                               "time.sleep(float(sys.argv[2]))\n"
                               "c.execute('ROLLBACK')\n",
                               inst.Registry(), std::to_string(seconds)},
                              {}, out_);
    // Waits up to about five seconds for the 'locked' line, so the test goes on only while the
    // lock is held.
    for (int i = 0; i < 500 && !Locked(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Locked());
  }
  // Kills the locker whether or not its sleep is over and collects it, so the lock is released and
  // no child is left for the next ProcessWatch.
  ~StoreLocker() {
    ::kill(pid_, SIGKILL);
    test::WaitProcess(pid_, 5000);
  }

 private:
  bool Locked() const {
    std::ifstream in(out_);
    std::string line;
    return std::getline(in, line) && line == "locked";
  }
  std::string out_;
  int pid_ = -1;
};

// The one-shot mode on requests as the store holds them, damaged ones included.
TEST(OneShotMode, AnswersWhatTheKeyHolds) {
  // The root directory always exists, so the directory check on it answers TRUE.
  const std::string dir = "/";
  test::SmtpPeer peer;
  test::LoopbackPort closed = test::Bind(-1);
  // Builds a full SendMail request: the scrambled keyword and all nine scrambled parameters, the
  // first being host:port.
  auto mail = [](int port) {
    std::map<std::string_view, std::string> values = {
        {kTmpExecuteCMDBefehl, ScrambleText("SendMail")}};
    const std::string params[] = {"127.0.0.1:" + std::to_string(port),
                                  "",
                                  "",
                                  "SMTP",
                                  "von@site.test",
                                  "an@site.test",
                                  "Test",
                                  "Hallo",
                                  ""};
    for (size_t i = 0; i < 9; ++i) values[kTmpExecuteCMDParams[i]] = ScrambleText(params[i]);
    return values;
  };
  std::string damaged = ScrambleText("CheckDirectory");
  // Flips one hex digit of the scrambled text; as a parameter it makes the directory check fail,
  // as the keyword it is not supported.
  damaged[6] = damaged[6] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::map<std::string_view, std::string> values;  // empty: no key at all
    std::string answer;
  } cases[] = {
      {"directory",
       {{kTmpExecuteCMDBefehl, ScrambleText("CheckDirectory")},
        {kTmpExecuteCMDParams[0], ScrambleText(dir)}},
       "TRUE\r\r\r"},
      {"inverted by exactly 1",
       {{kTmpExecuteCMDBefehl, ScrambleText("CheckDirectory")},
        {kTmpExecuteCMDParams[0], ScrambleText(dir)},
        {kTmpExecuteCMDParams[4], ScrambleText("1")}},
       "FALSE\r\r\r"},
      {"not inverted by 1 with a blank",
       {{kTmpExecuteCMDBefehl, ScrambleText("CheckDirectory")},
        {kTmpExecuteCMDParams[0], ScrambleText(dir)},
        {kTmpExecuteCMDParams[4], ScrambleText("1 ")}},
       "TRUE\r\r\r"},
      {"damaged parameter",
       {{kTmpExecuteCMDBefehl, ScrambleText("CheckDirectory")}, {kTmpExecuteCMDParams[0], damaged}},
       "FALSE\r\r\r"},
      {"damaged keyword", {{kTmpExecuteCMDBefehl, damaged}}, kNotSupported},
      {"unscrambled keyword", {{kTmpExecuteCMDBefehl, "CheckDirectory"}}, kNotSupported},
      {"empty keyword", {{kTmpExecuteCMDBefehl, ScrambleText("")}}, kNotSupported},
      {"no keyword value", {{kTmpExecuteCMDParams[0], ScrambleText(dir)}}, kNotSupported},
      {"sensor in the wrong case",
       {{kTmpExecuteCMDBefehl, ScrambleText("checkDirectory")}},
       kNotSupported},
      {"mail in the wrong case", {{kTmpExecuteCMDBefehl, ScrambleText("sendmail")}}, kNotSupported},
      {"command with line breaks",
       {{kTmpExecuteCMDBefehl, ScrambleText("CheckCommand")},
        {kTmpExecuteCMDParams[0], ScrambleText("printf 'a\\nb'")},
        {kTmpExecuteCMDParams[1], ScrambleText("b")}},
       "TRUE\ra?0D?0Ab?0D?0A\r\r"},
      {"mail sent", mail(peer.port()), "TRUE"},
      {"mail not sent", mail(closed.port), std::string(kAnswerSendFailed)},
      {"no key", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh installation per case, so values of one case cannot reach the next.
    Installation inst;
    for (const auto& [name, text] : c.values) inst.Write(name, text);
    test::ProcessResult r = inst.RunExecuteCmd();
    // The one-shot run exits 0 and prints nothing even on damaged or missing input.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out + r.err, "");
    const std::string written = inst.Value(kTmpExecuteCMDAntwort);
    // The answer is stored scrambled, as hex digits only, and is never empty, even in the no-key
    // case whose answer unscrambles to an empty text.
    EXPECT_EQ(written.find_first_not_of("0123456789ABCDEF"), std::string::npos) << written;
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(UnscrambleText(written), c.answer);
    // The one-shot runs leave no main log despite DebugLog=1.
    EXPECT_FALSE(inst.MainLogWritten());
  }
  // Only the 'mail sent' case reaches the SMTP peer.
  EXPECT_EQ(peer.Mails().size(), 1u);
}

TEST(GetServerVersion, FromTheKeyOrFromTheProgramItself) {
  enum Store { kNoStore, kNoKey, kKey };
  enum Program { kReal, kNone, kNotExecutable, kSilent };
  struct Case {
    const char* name;
    Store store;
    const char* server_version;  // nullptr: no value
    Program program;
    std::string result;
    const char* tmp_afterwards;
  } cases[] = {
      {"no store", kNoStore, nullptr, kReal, "n.e.", ""},
      {"no key", kNoKey, nullptr, kReal, "n.e.", "<missing>"},
      {"no ServerVersion", kKey, nullptr, kReal, "V1.04", "V1.04"},
      {"blank ServerVersion", kKey, "  ", kReal, "V1.04", "V1.04"},
      {"ServerVersion set", kKey, "V0.99", kReal, "V0.99", "<missing>"},
      {"no program", kKey, nullptr, kNone, "", "<missing>"},
      {"program not startable", kKey, nullptr, kNotExecutable, "n.i.", ""},
      {"program never answers", kKey, nullptr, kSilent, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    // Opening the store creates it without the hand-off key.
    if (c.store == kNoKey) (void)inst.Store();
    // Writing ClientVersion creates the key.
    if (c.store == kKey) inst.Write(kClientVersion, "V1.04");
    if (c.server_version != nullptr) inst.Write(kServerVersion, c.server_version);
    // Every case but kReal removes the copied program; kNotExecutable and kSilent put a script in
    // its place, and only kSilent's is made executable.
    if (c.program != kReal) std::filesystem::remove(inst.Exe());
    if (c.program == kNotExecutable) inst.dir_.Write("VigilantixExe", "#!/bin/sh\n");
    if (c.program == kSilent) {
      inst.dir_.Write("VigilantixExe", "#!/bin/sh\nexec sleep 30\n");
      ::chmod(inst.Exe().c_str(), 0755);
    }
    // The version query's limit; a silent program must be waited for at least this long.
    inst.options.version_timeout_ms = 700;
    ProcessWatch watch = inst.Watch();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetServerVersion(inst.options), c.result);
    if (c.program == kSilent) {
      EXPECT_GE(test::MsSince(start), 700);
    }
    // Any program started to ask its version is ended and collected before GetServerVersion
    // returns.
    EXPECT_EQ(watch.Leftovers(), std::vector<std::string>());
    if (c.store == kNoStore) {
      EXPECT_FALSE(std::filesystem::exists(inst.Registry()));  // a reader creates nothing
    } else {
      // TmpServerVersion afterwards holds the client version when the real program answered, is
      // empty when the program could not start or never answered, and is missing when there was no
      // key, no program or a set ServerVersion.
      EXPECT_EQ(inst.Value(kTmpServerVersion), c.tmp_afterwards);
    }
  }
}

TEST(ExecuteCMD, SensorTestsRunInTheServiceProgram) {
  // Line breaks, the escape marker, a backslash and both quotes in the command's output.
  const std::string output = "eins\r\nzwei?\\\"'\r\n";
  // printf writes LF where the expected output has CRLF, so the sensor's answer carries CRLF line
  // ends; the "%s" argument supplies the single quote.
  const std::string command = R"(printf 'eins\nzwei?\\"%s\n' "'")";
  struct Case {
    const char* name;
    std::string befehl;
    Params params;
    std::string answer;
  } cases[] = {
      {"directory", "CheckDirectory", SensorParams("/"), "TRUE\r\r\r"},
      {"directory inverted", "CheckDirectory", SensorParams("/", "", "1"), "FALSE\r\r\r"},
      {"command output", "CheckCommand", SensorParams(command, "*zwei*"),
       "TRUE\r" + EscapeAnswerText(output) + "\r\r"},
      {"working directory", "CheckCommand", SensorParams("pwd", "NICHT-DA"),
       "FALSE\r<dir>?0D?0A\r\r"},
      {"unknown keyword", "CheckWetter", SensorParams("/"), kNotSupported},
      {"keyword in the wrong case", "checkdirectory", SensorParams("/"), kNotSupported},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    // Started in the installation directory, which pwd prints without the final '/'.
    const std::string dir = inst.dir_.path().substr(0, inst.dir_.path().size() - 1);
    // Puts the installation directory in place of <dir> in the expected answer.
    if (size_t at = c.answer.find("<dir>"); at != std::string::npos) c.answer.replace(at, 5, dir);
    ProcessWatch watch = inst.Watch();
    std::string answer = ExecuteCMD(c.befehl, c.params, kSensorTestTimeoutMs, inst.options);
    EXPECT_EQ(answer, c.answer);
    if (c.befehl == "CheckCommand" && c.params[1] == "*zwei*") {
      EXPECT_EQ(std::count(answer.begin(), answer.end(), '\r'), 3);
      // Skipping "TRUE\r" (5 characters) and the trailing "\r\r" (2) leaves only the escaped
      // output, which must unescape to the exact bytes; with three CRs in all, the escaping keeps
      // CR out of that field.
      EXPECT_EQ(UnescapeAntwort(answer.substr(5, answer.size() - 7)), output);
    }
    ExpectExchangeValuesEmpty(inst);
    // The program the client started is gone once ExecuteCMD returns.
    EXPECT_EQ(watch.Leftovers(), std::vector<std::string>());
    EXPECT_FALSE(inst.MainLogWritten());
  }
}

TEST(ExecuteCMD, WithoutTheProgramNothingIsWritten) {
  Installation inst;
  std::filesystem::remove(inst.Exe());
  // Without the program the client answers kAnswerNoService and never creates the store.
  EXPECT_EQ(ExecuteCMD("CheckDirectory", SensorParams("/"), kSensorTestTimeoutMs, inst.options),
            kAnswerNoService);
  EXPECT_FALSE(std::filesystem::exists(inst.Registry()));
}

TEST(ExecuteCMD, TestMailThroughARealServerAndAClosedPort) {
  test::SmtpPeer peer;
  test::LoopbackPort closed = test::Bind(-1);
  Installation inst;
  ProcessWatch watch = inst.Watch();
  auto mail = [&](int port) {
    return Params{"127.0.0.1:" + std::to_string(port),
                  "",
                  "",
                  "SMTP",
                  "von@site.test",
                  "an@site.test",
                  "Testmail \xFC",
                  "Hallo<br>Welt",
                  ""};
  };
  EXPECT_EQ(ExecuteCMD("SendMail", mail(peer.port()), kTestMailTimeoutMs, inst.options), "TRUE");
  ExpectExchangeValuesEmpty(inst);
  std::vector<test::StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].mail_from, "von@site.test");
  // The subject written with byte 0xFC arrives in its UTF-8 form, so it is converted from a
  // single-byte code page.
  EXPECT_EQ(test::DecodeMail(mails[0].raw).subject, "Testmail \xC3\xBC");

  EXPECT_EQ(ExecuteCMD("SendMail", mail(closed.port), kTestMailTimeoutMs, inst.options),
            kAnswerSendFailed);
  ExpectExchangeValuesEmpty(inst);
  // The failed send adds no mail to the peer.
  EXPECT_EQ(peer.Mails().size(), 1u);
  EXPECT_EQ(watch.Leftovers(), std::vector<std::string>());
}

// The sensor outlasts the client's limit: the client gives up after the limit, and the
// program it started is gone before the values are emptied, so no late answer can follow.
TEST(ExecuteCMD, SlowSensorEndsAtTheLimitAndLeavesNothingBehind) {
  Installation inst;
  const int limit = 1500;
  ProcessWatch watch = inst.Watch();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ExecuteCMD("CheckCommand", SensorParams("sleep 25", "x"), limit, inst.options),
            kUnknownError);
  const int64_t took = test::MsSince(start);
  // The call takes at least the limit and ends within 3 s after it, though the sensor would sleep
  // for 25 s.
  EXPECT_GE(took, limit);
  EXPECT_LT(took, limit + 3000);
  // The sleeping program was ended, not left running.
  EXPECT_EQ(watch.Leftovers(), std::vector<std::string>());
  ExpectExchangeValuesEmpty(inst);
}

TEST(ExecuteCMD, LockedOrUnwritableStoreEndsWithinTheLimit) {
  {
    SCOPED_TRACE("locked for longer than the exchange");
    Installation inst;
    // The lock outlasts the exchange, so the call must give up with kUnknownError before
    // kSensorTestTimeoutMs has passed.
    StoreLocker locker(inst, 60);
    ProcessWatch watch = inst.Watch();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExecuteCMD("CheckDirectory", SensorParams("/"), kSensorTestTimeoutMs, inst.options),
              kUnknownError);
    EXPECT_LT(test::MsSince(start), kSensorTestTimeoutMs);
    EXPECT_EQ(watch.Leftovers(), std::vector<std::string>());
  }
  {
    SCOPED_TRACE("locked for a while");
    Installation inst;
    // A two-second lock only delays the exchange, which then completes normally.
    StoreLocker locker(inst, 2);
    EXPECT_EQ(ExecuteCMD("CheckDirectory", SensorParams("/"), kSensorTestTimeoutMs, inst.options),
              "TRUE\r\r\r");
    ExpectExchangeValuesEmpty(inst);
  }
  {
    SCOPED_TRACE("no store can be made there");
    Installation inst;
    // A plain file named 'file' makes any store path beneath it impossible to create.
    inst.dir_.Write("file", "");
    inst.options.registry_path = inst.dir_.File("file/registry.db");
    ProcessWatch watch = inst.Watch();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExecuteCMD("CheckDirectory", SensorParams("/"), kSensorTestTimeoutMs, inst.options),
              kUnknownError);
    EXPECT_LT(test::MsSince(start), kSensorTestTimeoutMs);
    // The version reader finds no store at that path and answers "n.e.".
    EXPECT_EQ(GetServerVersion(inst.options), "n.e.");
    EXPECT_EQ(watch.Leftovers(), std::vector<std::string>());
  }
}

// One key carries one request. Exchanges started at the same time take turns; one that cannot
// get its turn within its limit gives up without touching the other's values.
TEST(ExecuteCMD, TwoExchangesAtOnceTakeTurns) {
  Installation inst;
  ProcessWatch watch = inst.Watch();
  std::string first, second, third;
  std::thread a([&] {
    first = ExecuteCMD("CheckCommand", SensorParams("sleep 1; echo A", "*A*"), kSensorTestTimeoutMs,
                       inst.options);
  });
  // The first request is in the key before the others start.
  for (int i = 0; i < 500 && inst.Value(kTmpExecuteCMDBefehl).size() < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::thread b([&] {
    second = ExecuteCMD("CheckCommand", SensorParams("echo B", "*B*"), kSensorTestTimeoutMs,
                        inst.options);
  });
  std::thread c([&] {
    // With only 200 ms, shorter than the first request's one-second sleep, the third cannot get
    // its turn and must return kUnknownError.
    third = ExecuteCMD("CheckCommand", SensorParams("echo C", "*C*"), 200, inst.options);
  });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(first, "TRUE\rA?0D?0A\r\r");
  EXPECT_EQ(second, "TRUE\rB?0D?0A\r\r");
  EXPECT_EQ(third, kUnknownError);
  // The values are empty at the end, so the third exchange's giving up left the others' values
  // alone.
  ExpectExchangeValuesEmpty(inst);
  EXPECT_EQ(watch.Leftovers(), std::vector<std::string>());
}

}  // namespace
}  // namespace vx
