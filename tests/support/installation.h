// A temp installation of the real service program: configuration, events, start, stop and
// what it leaves behind (state, main log, registry values).
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fspath.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/textutil.h"
#include "shared/events.h"
#include "shared/handoff.h"
#include "shared/konfig.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace vx::test {

// Polls `done` every 20 ms until it holds or about `timeout_ms` has passed. It then checks once
// more, so a condition met during the last sleep still counts. With the default 15000 that is 750
// polls plus the final one.
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 15000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A check for a directory that alerts at the first failure.
inline TEvent DirectoryEvent(const std::string& name, const std::string& dir) {
  TEvent e;
  e.aktiv = true;
  e.Name = name;
  e.Befehl = "CheckDirectory";
  e.Param1 = dir;
  e.Ausfallzeit = 0;
  return e;
}

// Owns a TempDir holding a private copy of the built service program. Env() points the registry,
// service directory and state file into that directory, so State() and RegistryValue() read back
// what the started process wrote. A process not stopped with Stop() is killed when the object goes
// away.
class Installation {
 public:
  // `dir_name_part` goes into the installation directory's name.
  explicit Installation(const std::string& dir_name_part = "") : dir_(dir_name_part) {
    // Throws if VIGILANTIX_TEST_BINDIR is unset or the copy fails, so the object is never left
    // without its program.
    std::filesystem::copy_file(BuiltProgram("service/VigilantixExe"), Exe());
  }
  ~Installation() {
    // Killed outright and waited for up to 5 s, so the process does not outlive the temp directory
    // it writes into.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      WaitProcess(pid_, 5000);
    }
  }

  std::string Dir() const { return dir_.path(); }
  std::string Exe() const { return dir_.File("VigilantixExe"); }
  std::string MainLog() const { return dir_.File("logs/VigilantixMain.log"); }
  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"VIGILANTIX_REGISTRY", dir_.File("registry.db")},
            {"VIGILANTIX_SERVICE_DIR", dir_.File("services")},
            {"VIGILANTIX_SERVICE_STATE_FILE", dir_.File("state")}};
  }

  // `adjust` changes the settings before they are written.
  void WriteKonfig(const TMailServerListe& servers, bool test_mail,
                   const std::function<void(TClientKonfig&)>& adjust = {}) {
    TClientKonfig k;
    k.MainLogFile = FromSystemPath(MainLog());
    k.MailNachStandard = "an@site.test";
    k.Standortname = "Haus 7";
    k.HTTPUrl = "<a href=\"http://h:9999/getstatus.html\">Status</a>";
    k.HTTPPort = 0;
    k.SyslogLogDir = "";
    k.MailServer = servers;
    // Two active events and one inactive one by default; `adjust` can replace them.
    k.Events = {Event("Erste"), Event("Zweite"), Event("aus", false)};
    if (adjust) adjust(k);
    // ASSERT_ in a void function only returns from WriteKonfig; the calling test goes on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(ClientWriteKonfig(Dir(), KonfigBereich::kAlles, k));
    if (test_mail) {  // the client never writes this switch; administrators set it by hand
      Profile p;
      ASSERT_TRUE(Profile::Load(dir_.File("Konfig.cfg"), &p).ok());
      p.WriteBool("Main", "SendTestMailAtStart", true);
      ASSERT_TRUE(p.Save(dir_.File("Konfig.cfg")).ok());
    }
  }

  void Start(const std::vector<std::string>& args = {},
             std::vector<std::pair<std::string, std::string>> extra_env = {}) {
    auto env = Env();
    // MergedEnvironment applies pairs in order, so an `extra_env` entry with the same name as one
    // from Env() wins.
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // Output and errors of every start are appended to output.txt in the installation directory.
    pid_ = StartProcess(Exe(), args, env, dir_.File("output.txt"));
    ASSERT_GT(pid_, 0);
    // Returns only once the state file reads "running"; after WaitFor's 15 s it fails and prints
    // the last state seen.
    ASSERT_TRUE(WaitFor([&] { return State() == "running"; })) << State();
  }

  void WriteEvents(const TEventListe& events) {
    ASSERT_TRUE(WriteEventList(dir_.File("Events.cfg"), events));
  }

  // SIGTERM, then the exit code (-2: still running after the limit).
  int Stop(int sig = SIGTERM) {
    ::kill(pid_, sig);
    // Waits up to 20 s. pid_ is cleared whatever the result, so the destructor leaves this process
    // alone afterwards.
    int rc = WaitProcess(pid_, 20000);
    pid_ = -1;
    return rc;
  }

  std::string State() const {
    // No state file yet gives "", so WaitFor can poll before the service has written one.
    if (!std::filesystem::exists(dir_.File("state"))) return "";
    std::string s = dir_.Read("state");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  // The main log's lines without their time stamps.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(MainLog())) return out;
    std::string bytes = dir_.Read("logs/VigilantixMain.log");
    for (std::string_view line : SplitLines(bytes)) {
      // Lines without " : " are kept whole. For example, "12:00:01 : Started" gives "Started".
      size_t sep = line.find(" : ");
      out.emplace_back(sep == std::string_view::npos ? line : line.substr(sep + 3));
    }
    return out;
  }

  std::string RegistryValue(std::string_view name) const {
    std::unique_ptr<RegistryStore> store;
    // Sentinel strings instead of failures, so a comparison against an expected value shows which
    // step went wrong.
    if (!RegistryStore::Open(dir_.File("registry.db"), &store).ok()) return "<no store>";
    RegValue v;
    if (!store->ReadValue(kHandoffHive, kHandoffKey, name, &v).ok()) return "<missing>";
    return v.text;
  }

  TempDir dir_;

 private:
  static TEvent Event(const std::string& name, bool aktiv = true) {
    TEvent e;
    e.aktiv = aktiv;
    e.Name = name;
    e.Befehl = "CheckDirectory";
    e.Param1 = "/";
    return e;
  }

  // -1 while no started process is tracked.
  int pid_ = -1;
};

}  // namespace vx::test
