// The service program as a real process in a temp installation: start report, mails through
// a real SMTP server, stop and shutdown, installation and the version mode.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/servicemanager.h"
#include "platform/spawn_util.h"
#include "platform/textutil.h"
#include "service/lifecycle/commandline.h"
#include "shared/handoff.h"
#include "shared/handoff_client.h"
#include "shared/konfig.h"
#include "shared/umlaute.h"
#include "support/installation.h"
#include "support/listener.h"
#include "support/process.h"
#include "support/smtp_peer.h"
#include "support/tempdir.h"

namespace vx {
namespace {

using test::Installation;
using test::SmtpPeer;
using test::SmtpPeerOptions;
using test::WaitFor;

// The body as sent, without the line end that closes it on the wire.
std::string Body(const test::StoredMail& mail) {
  // DecodeMail's body still ends with the CR LF that closes it; only that final pair is removed,
  // and a body without it is returned whole.
  std::string body = test::DecodeMail(mail.raw).body;
  if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0)
    body.resize(body.size() - 2);
  return body;
}

TMailServer Server(int port, const std::string& protocol, const std::string& user = "",
                   const std::string& pass = "") {
  return TMailServer{
      "", "127.0.0.1:" + std::to_string(port), user, pass, protocol, "von@site.test"};
}

// One run of the program that is expected to end by itself: stdout and stderr apart, and
// killed after a generous limit should it start the whole service instead.
struct ShortRun {
  // -1 stays when the process could not be spawned.
  int exit_code = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// The child sees only PATH and the installation's variables, so nothing else in the test's
// environment reaches it. stdout and stderr are kept apart, and the 15-second limit ends a run
// that turned into a service.
ShortRun RunShort(const Installation& inst, const std::vector<std::string>& args) {
  SpawnRequest request;
  request.argv = {inst.Exe()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  for (const auto& [k, v] : inst.Env()) env.push_back(k + "=" + v);
  request.env = env;
  request.timeout_ms = 15000;
  request.keep_stderr = true;
  SpawnResult result;
  ShortRun run;
  // On a spawn failure the default ShortRun is returned, whose exit code -1 fails any status
  // check.
  if (SpawnAndCollect(request, std::chrono::steady_clock::now(), &result) != 0) return run;
  run.exit_code = result.exit_code;
  run.timed_out = result.timed_out;
  run.out = result.out;
  run.err = result.err;
  return run;
}

// The log line for one sent mail. word is the transport shown, which the TLS cases give as
// "SMTPTLS".
std::string MailLine(const std::string& subject, int port, const std::string& word = "SMTP") {
  return "Mail sended " + word + " Betreff:\"" + subject +
         "\" An:\"an@site.test\" Von:\"von@site.test\" Host:\"127.0.0.1:" + std::to_string(port) +
         "\".";
}

TEST(VigilantixExe, StartReportMailsAndStop) {
  struct Case {
    const char* name;
    SmtpPeerOptions peer;
    // The configured protocol name. The log line's word follows the peer's TLS switch instead, so
    // "SMTPSSL" is logged as "SMTPTLS".
    const char* protocol;
  } cases[] = {
      {"plain", {}, "SMTP"},
      {"plain with login", {"melder", "geh\xC3\xA4im", false}, "SMTP"},
      {"TLS", {"", "", true}, "SMTPTLS"},
      {"TLS with login", {"melder", "pw", true}, "SMTPSSL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpPeer peer(c.peer);
    Installation inst;
    // The password goes into the configuration as CP1252, so the UTF-8 umlaut in the second case
    // must reach the server unchanged after the program's own conversion.
    inst.WriteKonfig({Server(peer.port(), c.protocol, c.peer.user, Utf8ToCp1252(c.peer.password))},
                     false);
    inst.Start();
    ASSERT_TRUE(WaitFor([&] { return peer.Mails().size() == 1; }));
    const std::string word = c.peer.tls ? "SMTPTLS" : "SMTP";
    const std::string started = MailLine("Vigilantix V1.04 Started", peer.port(), word);
    // The start mail's log line must be the last one, which marks the start as complete before the
    // stop.
    ASSERT_TRUE(WaitFor([&] { return inst.LogTexts().back() == started; }));
    EXPECT_EQ(inst.Stop(), 0);
    // The state the test expects to be left after the stop.
    EXPECT_EQ(inst.State(), "stop_pending");

    char host[101] = {};
    gethostname(host, 100);
    std::vector<std::string> log = inst.LogTexts();
    // Checked before the comparison so that a length mismatch stops the case instead of indexing
    // past the end.
    ASSERT_EQ(log.size(), 28u);
    const std::string port = std::to_string(peer.port());
    const std::vector<std::string> expected = {
        "Service Start \"Vigilantix V1.04\"....",
        "Standortname ist \"Haus 7\"",
        "Owndir ist \"" + inst.Dir() + "\"",
        "OwnHostname ist \"" + std::string(host) + "\"",
        log[4],
        "Pr\xFC"
        "fintervall in Minuten ist \"1\"",
        "SysLogDir ist \"\"",
        "SysLogAktiv ist \"False\"",
        "HttpAktiv ist \"False\"",
        "HttpPort ist \"0\"",
        "DebugLog ist \"False\"",
        "SendTestMailAtStart ist \"False\"",
        "MainLogFile ist \"" + inst.MainLog() + "\"",
        "Anzahl Mailserver = \"1\"",
        "",
        "0 : MAILHost is \"127.0.0.1:" + port + "\"",
        "0 : MAILUser is \"" + c.peer.user + "\"",
        "0 : MAILProtokoll is \"" + std::string(c.protocol) + "\"",
        "0 : MailVonStandard is \"von@site.test\"",
        "",
        "Timer 1 aktiv",
        "ServiceStart Vigilantix",
        "Anzahl Events = \"2\"",
        "Event 1 = \"Erste\"",
        "Event 2 = \"Zweite\"",
        started,
        MailLine("Vigilantix V1.04 Stopped", peer.port(), word),
        "Service Stop....",
    };
    EXPECT_EQ(log, expected);
    in_addr addr{};
    EXPECT_EQ(log[4].rfind("OwnIP ist \"", 0), 0u);
    // 11 bytes of 'OwnIP ist "' and the closing quote are cut off; what remains must parse as an
    // IPv4 address.
    EXPECT_EQ(inet_pton(AF_INET, log[4].substr(11, log[4].size() - 12).c_str(), &addr), 1);

    // The start mail carries every start-log line with its time stamp.
    std::vector<test::StoredMail> mails = peer.Mails();
    ASSERT_EQ(mails.size(), 2u);
    test::DecodedMail start = test::DecodeMail(mails[0].raw);
    EXPECT_EQ(start.subject, "Vigilantix V1.04 Started");
    std::string start_log;
    std::string raw_log = inst.dir_.Read("logs/VigilantixMain.log");
    std::vector<std::string_view> raw_lines = SplitLines(raw_log);
    // Pairs each raw line, which still has its timestamp, with the text at the same index, so the
    // main log must hold exactly one raw line per text.
    for (size_t i = 0; i < raw_lines.size(); ++i) {
      const std::string& text = log[i];
      // The start log is every line before the start mail except blank lines and "Timer 1 aktiv";
      // mail lines and "Service Stop...." are excluded too.
      bool startlog = !text.empty() && text != "Timer 1 aktiv" &&
                      text.rfind("Mail sended", 0) != 0 && text != "Service Stop....";
      if (startlog) start_log += std::string(raw_lines[i]) + "<br>";
    }
    // The expected body is built the way the test models the program: HTML entities for umlauts
    // first, then CP1252 to UTF-8.
    EXPECT_EQ(
        Body(mails[0]),
        Cp1252ToUtf8(UmlauteToHTML("Der Dienst wurde gestartet<br><br><a href=\"http://h:9999/"
                                   "getstatus.html\">Status</a><br><br>" +
                                   start_log)));
    EXPECT_EQ(test::DecodeMail(mails[1].raw).subject, "Vigilantix V1.04 Stopped");
    EXPECT_EQ(Body(mails[1]), "Der Dienst wurde gestoppt");
    EXPECT_EQ(mails[1].rcpt_tos, std::vector<std::string>{"an@site.test"});
    EXPECT_EQ(inst.RegistryValue(kServerVersion), "V1.04");
  }
}

// Test mails are switched on, with a plain server 0 and a TLS server 1.
TEST(VigilantixExe, TestMailsGoBeforeTheStartMail) {
  SmtpPeer first;
  SmtpPeer second({"", "", true});
  Installation inst;
  inst.WriteKonfig({Server(first.port(), "SMTP"), Server(second.port(), "SMTPSSL")}, true);
  inst.Start();
  // Server 0 gets its test mail and the start mail; server 1 gets only its test mail.
  ASSERT_TRUE(WaitFor([&] { return first.Mails().size() == 2; }));
  ASSERT_EQ(second.Mails().size(), 1u);
  EXPECT_EQ(test::DecodeMail(first.Mails()[0].raw).subject, "Testmail Vigilantix Nummer=0");
  EXPECT_EQ(test::DecodeMail(first.Mails()[1].raw).subject, "Vigilantix V1.04 Started");
  test::DecodedMail t1 = test::DecodeMail(second.Mails()[0].raw);
  EXPECT_EQ(t1.subject, "Testmail Vigilantix Nummer=1");
  EXPECT_EQ(
      Body(second.Mails()[0]),
      "Testmail<br>Einstellungen<br>MAILHost ist \"127.0.0.1:" + std::to_string(second.port()) +
          "\"<br>MAILUser ist \"\"<br>MAILProtokoll ist \"SMTPSSL\"<br>"
          "MailVonStandard ist \"von@site.test\"<br>");
  EXPECT_EQ(inst.Stop(), 0);
  std::vector<std::string> log = inst.LogTexts();
  auto at = [&](const std::string& text) {
    return std::find(log.begin(), log.end(), text) - log.begin();
  };
  EXPECT_EQ(std::count(log.begin(), log.end(), "Testmail OK"), 2);
  // The last server's settings are logged before the timer starts, and the timer line comes before
  // the start mail.
  EXPECT_LT(at("1 : MailVonStandard is \"von@site.test\""), at("Timer 1 aktiv"));
  EXPECT_LT(at("Timer 1 aktiv"), at(MailLine("Vigilantix V1.04 Started", first.port())));
  // Server 0's "Testmail OK" is logged two lines after its sender line.
  EXPECT_EQ(log[at("0 : MailVonStandard is \"von@site.test\"") + 2], "Testmail OK");
}

// Without any configuration the service runs with zero settings: no log, no mail, and it
// still stops cleanly. Standard error, the journal under a service manager, says why.
TEST(VigilantixExe, RunsWithoutConfiguration) {
  const std::string running_without = "; running without settings (no main log, no mail)\n";
  Installation inst;
  // Empty files exist, so the reason given is "holds no setting" rather than "does not exist".
  inst.dir_.Write("Konfig.cfg", "");
  inst.dir_.Write("Events.cfg", "");
  inst.dir_.Write("Benutzer.cfg", "");
  inst.Start();
  // Stopping with SIGINT must also give status 0.
  EXPECT_EQ(inst.Stop(SIGINT), 0);
  // output.txt holds the program's standard error. inst.Dir() ends with a separator, since
  // "Konfig.cfg" follows it directly.
  EXPECT_EQ(inst.dir_.Read("output.txt"),
            "VigilantixExe: " + inst.Dir() + "Konfig.cfg holds no setting" + running_without);
  Installation bare;
  bare.Start();
  EXPECT_EQ(bare.Stop(), 0);
  // Without a configuration, no file with ".log" anywhere in its path may appear.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bare.Dir())) {
    EXPECT_EQ(entry.path().string().find(".log"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(bare.dir_.Read("output.txt"),
            "VigilantixExe: " + bare.Dir() + "Konfig.cfg does not exist" + running_without);
}

TEST(VigilantixExe, InstallUninstallAndVersion) {
  Installation inst;
  auto run = [&](std::vector<std::string> args) {
    return test::RunProcess(inst.Exe(), args, inst.Env());
  };
  // The switches are accepted with "/" or "-" and in any case, as the following runs show.
  test::ProcessResult r = run({"/install"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Service erfolgreich installiert\n");
  EXPECT_EQ(inst.RegistryValue(kServerVersion), "V1.04");
  EXPECT_EQ(inst.RegistryValue(kServerName), "Vigilantix");
  auto manager = OpenBuiltinServiceManager(inst.dir_.File("services"));
  ServiceConfig config;
  ASSERT_TRUE(manager->QueryConfig("Vigilantix", &config).ok());
  EXPECT_EQ(config.binary_path, inst.Exe());
  EXPECT_EQ(config.start_type, StartType::kAutomatic);

  // A second installation fails with status 1 and an error on standard error.
  r = run({"-Install"});  // already there
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("Service \"Vigilantix\" konnte nicht installiert werden; Fehler: \"", 0),
            0u)
      << r.err;
  // "/silent" suppresses all output, even on failure.
  r = run({"-INSTALL", "/silent"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out + r.err, "");

  r = run({"/getversion"});
  EXPECT_EQ(r.exit_code, 0);
  // "/getversion" writes the temporary server version value.
  EXPECT_EQ(inst.RegistryValue(kTmpServerVersion), "V1.04");

  {  // the client's values go with the key
    // The store is closed at the end of this scope, before the uninstall run opens the same
    // database.
    std::unique_ptr<RegistryStore> store;
    ASSERT_TRUE(RegistryStore::Open(inst.dir_.File("registry.db"), &store).ok());
    ASSERT_TRUE(
        store->WriteValue(kHandoffHive, kHandoffKey, kClientVersion, RegValue::String("V1.04"))
            .ok());
  }
  r = run({"/UNINSTALL"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Service erfolgreich deinstalliert\n");
  // "<missing>" is what RegistryValue gives for an absent value; the client's value went with the
  // key.
  EXPECT_EQ(inst.RegistryValue(kClientVersion), "<missing>");
  EXPECT_TRUE(manager->QueryConfig("Vigilantix", &config).IsNotFound());
  r = run({"/uninstall"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("Service \"Vigilantix\" konnte nicht deinstalliert werden; Fehler: \"", 0),
            0u)
      << r.err;
}

// Arguments of which the program recognises none start nothing: the usage on standard error
// and status 2. The version mode is the exact first argument, so in capitals it is one of them.
TEST(VigilantixExe, UnrecognisedArgumentsGiveTheUsage) {
  Installation inst;
  // Near misses of every mode, plus the version switch in capitals, which matches only in lower
  // case.
  const std::vector<std::string> lists[] = {
      {"/instal"},
      {"-h"},
      {"--help"},
      {"/GETVERSION"},
      {"/Executecmd"},
      {"/silent"},
      {"-SILENT", "x"},
      {"install"},
      {"//install"},
      {"/install-now"},
      {""},
      {"x", "/getversion"},
  };
  for (const std::vector<std::string>& args : lists) {
    // Shows the first argument, with "..." when more follow.
    const std::string shown = args.empty() ? "" : args[0] + (args.size() > 1 ? " ..." : "");
    ShortRun r = RunShort(inst, args);
    ASSERT_FALSE(r.timed_out) << shown;
    EXPECT_EQ(r.exit_code, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, UsageText()) << shown;
  }
  EXPECT_TRUE(UsageText().starts_with("usage: VigilantixExe "));
  // Nothing ran: no version value, no service state, no lock, no installation.
  EXPECT_NE(inst.RegistryValue(kTmpServerVersion), "V1.04");
  EXPECT_EQ(inst.State(), "");
  EXPECT_FALSE(std::filesystem::exists(inst.dir_.File("VigilantixExe.lock")));
  ServiceConfig config;
  EXPECT_FALSE(OpenBuiltinServiceManager(inst.dir_.File("services"))
                   ->QueryConfig("Vigilantix", &config)
                   .ok());
}

// Every list recognised before keeps its meaning: installation switches anywhere, in any
// case, with "/" or "-"; the hand-off modes by the exact first argument, whatever follows.
TEST(VigilantixExe, RecognisedArgumentListsKeepTheirMeaning) {
  Installation inst;
  auto manager = OpenBuiltinServiceManager(inst.dir_.File("services"));
  auto installed = [&] {
    ServiceConfig config;
    return manager->QueryConfig("Vigilantix", &config).ok();
  };
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;  // empty: no output at all
    bool installed_after;
    const char* version_value_after;  // tmpServerVersion
  };
  const std::string not_installed = "Service \"Vigilantix\" konnte nicht installiert werden";
  // Cases run in order on one installation, so each depends on the state the previous case left.
  const Case cases[] = {
      {{"/silent", "-InStAlL"}, 0, "", true, "<missing>"},
      {{"davor", "/install"}, 1, not_installed, true, "<missing>"},  // already installed
      {{"/getversion", "/uninstall", "-h"}, 0, "", true, "V1.04"},
      {{"/executecmd", "/uninstall"}, 0, "", true, "V1.04"},
      {{"-uninstall", "egal", "/SILENT"}, 0, "", false, "<missing>"},  // the key goes too
  };
  for (const Case& c : cases) {
    // Every case has at least two arguments, so args[1] exists.
    const std::string shown = c.args[0] + " " + c.args[1];
    ShortRun r = RunShort(inst, c.args);
    ASSERT_FALSE(r.timed_out) << shown;
    EXPECT_EQ(r.exit_code, c.exit_code) << shown;
    EXPECT_EQ(r.out, "") << shown;
    if (c.err_start.empty()) {
      EXPECT_EQ(r.err, "") << shown;
    } else {
      EXPECT_TRUE(r.err.starts_with(c.err_start)) << shown << ": " << r.err;
    }
    EXPECT_EQ(installed(), c.installed_after) << shown;
    EXPECT_EQ(inst.RegistryValue(kTmpServerVersion), c.version_value_after) << shown;
  }
}

// One service per installation: a second start ends at once, before it logs or mails, and the
// client's short runs go on working beside the running service.
TEST(VigilantixExe, OneServicePerInstallation) {
  SmtpPeer peer;
  Installation inst;
  inst.WriteKonfig({Server(peer.port(), "SMTP")}, false);
  inst.Start();
  ASSERT_TRUE(WaitFor([&] { return peer.Mails().size() == 1; }));

  for (int attempt = 0; attempt < 2; ++attempt) {
    // A second start with no arguments must end at once with status 1 and name the installation
    // directory.
    ShortRun second = RunShort(inst, {});
    ASSERT_FALSE(second.timed_out);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "VigilantixExe: another instance already runs for " + inst.Dir() + "\n");
  }
  EXPECT_EQ(inst.State(), "running");

  ShortRun version = RunShort(inst, {"/getversion"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(inst.RegistryValue(kTmpServerVersion), "V1.04");
  HandoffOptions client;
  client.program_dir = inst.Dir();
  client.registry_path = inst.dir_.File("registry.db");
  // A client command runs beside the service and must get its answer.
  EXPECT_EQ(ExecuteCMD("CheckDirectory", {"/", "", "", "", "0", "", "", "", ""},
                       kSensorTestTimeoutMs, client),
            "TRUE\r\r\r");
  // Installation and removal with "/silent" succeed while the service keeps running.
  for (const char* mode : {"/install", "/uninstall"}) {
    ShortRun r = RunShort(inst, {mode, "/silent"});
    EXPECT_EQ(r.exit_code, 0) << mode << ": " << r.err;
  }
  EXPECT_EQ(inst.State(), "running");
  // No short run sent a mail; only the first start mail exists.
  EXPECT_EQ(peer.Mails().size(), 1u);

  EXPECT_EQ(inst.Stop(), 0);
  std::vector<test::StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(test::DecodeMail(mails[0].raw).subject, "Vigilantix V1.04 Started");
  EXPECT_EQ(test::DecodeMail(mails[1].raw).subject, "Vigilantix V1.04 Stopped");
  const std::vector<std::string> log = inst.LogTexts();
  // Only the first instance wrote a start report and started its timer; output.txt stayed empty.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Service Start \"Vigilantix V1.04\"...."), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Timer 1 aktiv"), 1);
  EXPECT_EQ(inst.dir_.Read("output.txt"), "");

  // The lock ends with its process: the next start is a service again.
  inst.Start();
  ASSERT_TRUE(WaitFor([&] { return peer.Mails().size() == 3; }));
  EXPECT_EQ(inst.Stop(), 0);
}

TEST(VigilantixExe, ControlledByTheBuiltinManager) {
  SmtpPeer peer;
  Installation inst;
  inst.WriteKonfig({Server(peer.port(), "SMTP")}, false);
  ASSERT_EQ(test::RunProcess(inst.Exe(), {"/install", "/silent"}, inst.Env()).exit_code, 0);
  // The test process takes on the installation's variables, so a service the manager starts
  // inherits them; they are removed again at the end.
  for (const auto& [k, v] : inst.Env()) setenv(k.c_str(), v.c_str(), 1);
  unsetenv("VIGILANTIX_SERVICE_STATE_FILE");
  auto manager = OpenBuiltinServiceManager(inst.dir_.File("services"));
  ServiceStatus status;
  // A failed status query counts as stopped.
  auto state = [&] {
    return manager->QueryStatus("Vigilantix", &status).ok() ? status.state : ServiceState::kStopped;
  };

  ASSERT_TRUE(manager->Start("Vigilantix").ok());
  ASSERT_TRUE(WaitFor([&] { return state() == ServiceState::kRunning; }));
  ASSERT_TRUE(WaitFor([&] { return peer.Mails().size() == 1; }));
  // StopAndWait gives the service up to 20000 ms; the stop mail must have been sent by then.
  ASSERT_TRUE(StopAndWait(*manager, "Vigilantix", 20000).ok());
  ASSERT_EQ(peer.Mails().size(), 2u);
  EXPECT_EQ(test::DecodeMail(peer.Mails()[1].raw).subject, "Vigilantix V1.04 Stopped");
  EXPECT_EQ(inst.LogTexts().back(), "Service Stop....");

  // A stop while the machine goes down: the shutdown line, no stop mail.
  ASSERT_TRUE(manager->Start("Vigilantix").ok());
  ASSERT_TRUE(WaitFor([&] { return state() == ServiceState::kRunning; }));
  ASSERT_TRUE(WaitFor([&] { return peer.Mails().size() == 3; }));
  // A machine shutdown stops the service synchronously: it is stopped at once, logs the shutdown
  // line and sends no mail, leaving the count at 3.
  ASSERT_TRUE(BuiltinShutdownAll(inst.dir_.File("services")).ok());
  EXPECT_EQ(state(), ServiceState::kStopped);
  EXPECT_EQ(inst.LogTexts().back(), "Service Shutdown....");
  EXPECT_EQ(peer.Mails().size(), 3u);
  for (const auto& [k, v] : inst.Env()) unsetenv(k.c_str());
}

// A stop while a tick waits for a slow check ends the process at once, with the stop mail.
TEST(VigilantixExe, StopDoesNotWaitForRunningChecks) {
  SmtpPeer peer;
  Installation inst;
  inst.WriteKonfig({Server(peer.port(), "SMTP")}, false);
  TEvent slow;
  slow.aktiv = true;
  slow.Name = "Langsam";
  slow.Befehl = "CheckCommand";
  // The command sleeps 8 seconds, and VIGILANTIX_MINUTE_MS below makes a minute last 100 ms, so a
  // tick is soon waiting on the check.
  slow.Param1 = "sleep 8";
  slow.Param2 = "x";
  inst.WriteEvents({slow});
  inst.Start({}, {{"VIGILANTIX_MINUTE_MS", "100"}});
  ASSERT_TRUE(WaitFor([&] { return peer.Mails().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the tick is waiting now
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(inst.Stop(), 0);
  // Well under the 8-second sleep, so the stop did not wait for the check.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(peer.Mails().size(), 2u);
  EXPECT_EQ(test::DecodeMail(peer.Mails()[1].raw).subject, "Vigilantix V1.04 Stopped");
  EXPECT_EQ(inst.LogTexts().back(), "Service Stop....");
}

// Whole check cycles with a short minute: alert after the outage time, repeats, recovery,
// inversion, a daily check and an event without mail, against a real SMTP server.
TEST(VigilantixExe, CheckCyclesAlertRepeatAndRecover) {
  SmtpPeer peer;
  Installation inst;
  inst.WriteKonfig({Server(peer.port(), "SMTP")}, false);
  const std::string missing = inst.Dir() + "kommt-noch";
  // Every event gets the same times, mail server 0, its own log file under events/, and texts with
  // placeholders, which the expected subjects and bodies show replaced.
  auto event = [&](const std::string& name, const std::string& dir) {
    TEvent e = test::DirectoryEvent(name, dir);
    e.Ausfallzeit = 1000;
    e.Wiederholungszeit = 1500;
    e.Mail_Server_Num = "0";
    e.LogFile = inst.Dir() + "events/" + name + ".log";
    e.FehlerText_Kurz = "Alarm %SENSORNAME% auf %HOSTNAME%";
    e.FehlerText_Lang = "%BEFEHL% %PARAM1% in %STANDORTNAME%, Schwelle %AUSFALLTRIGGER.MIN% min";
    e.WiederholungText_Kurz = "Wieder %SENSORNAME%";
    e.WiederholungText_Lang = "immer noch";
    e.WiederGutText_Kurz = "Gut %SENSORNAME%";
    e.WiederGutText_Lang = "nach %AUSFALLZEIT.MIN% min";
    return e;
  };
  TEvent fehlt = event("Fehlt", missing);
  TEvent invertiert = event("Invertiert", inst.Dir());
  invertiert.invertEvent_1 = true;
  // A negative repeat time: the inverted event alerts once and never repeats.
  invertiert.Wiederholungszeit = -1;
  TEvent ohne_mail = event("OhneMail", inst.Dir() + "nie");
  // "-1" means no mail server, yet the event log below still shows its alert and repeats.
  ohne_mail.Mail_Server_Num = "-1";
  TEvent taeglich = event("Taeglich", inst.Dir() + "nie");
  taeglich.Pruefzeit = "00:00:00";  // due at the first cycle of the day, once
  taeglich.Wiederholungszeit = -5;  // would repeat at every evaluation it got
  taeglich.Ausfallzeit = 3600000;   // a daily check does not wait for it
  inst.WriteEvents({fehlt, invertiert, ohne_mail, taeglich});
  inst.Start({}, {{"VIGILANTIX_MINUTE_MS", "300"}});

  auto subjects = [&] {
    std::vector<std::string> out;
    for (const auto& m : peer.Mails()) out.push_back(test::DecodeMail(m.raw).subject);
    return out;
  };
  auto count = [&](const std::string& subject) {
    auto s = subjects();
    return std::count(s.begin(), s.end(), subject);
  };
  char host[101] = {};
  gethostname(host, 100);
  const std::string alarm = "Alarm Fehlt auf " + std::string(host);
  // A repeat of the missing directory's alert must arrive before the directory is created; the
  // recovery mail must follow.
  ASSERT_TRUE(WaitFor([&] { return count("Wieder Fehlt") >= 1; }, 30000));
  std::filesystem::create_directory(missing);
  ASSERT_TRUE(WaitFor([&] { return count("Gut Fehlt") == 1; }, 30000));
  EXPECT_EQ(inst.Stop(), 0);

  EXPECT_EQ(count(alarm), 1);
  EXPECT_EQ(count("Alarm Invertiert auf " + std::string(host)), 1);
  EXPECT_EQ(count("Wieder Invertiert"), 0);
  EXPECT_EQ(count("Alarm Taeglich auf " + std::string(host)), 1);
  EXPECT_EQ(count("Wieder Taeglich"), 0);
  for (const std::string& s : subjects()) EXPECT_EQ(s.find("OhneMail"), std::string::npos) << s;
  for (const auto& m : peer.Mails()) {
    test::DecodedMail d = test::DecodeMail(m.raw);
    if (d.subject == alarm) {
      // The minute placeholders show 0 for the outage time configured above.
      EXPECT_EQ(Body(m), "CheckDirectory " + missing + " in Haus 7, Schwelle 0 min");
    }
    if (d.subject == "Gut Fehlt") {
      EXPECT_EQ(Body(m), "nach 0 min");
    }
  }

  // Collects, from each event log line, the character after " : <name> "; that is at + 4 +
  // name.size(), for the 3 bytes of " : " plus the name and one blank. The line "… : Fehlt W…"
  // gives 'W'.
  auto codes = [&](const std::string& name) {
    std::string out;
    std::string bytes = inst.dir_.Read("events/" + name + ".log");
    for (std::string_view line : SplitLines(bytes)) {
      size_t at = line.find(" : " + name + " ");
      if (at != std::string_view::npos) out += line[at + 4 + name.size()];
    }
    return out;
  };
  const std::string fehlt_codes = codes("Fehlt");
  // The missing directory's codes are one '1', only 'W' repeats, and a final '0' for the recovery.
  EXPECT_EQ(fehlt_codes.front(), '1');
  EXPECT_EQ(fehlt_codes.back(), '0');
  EXPECT_EQ(fehlt_codes.substr(1, fehlt_codes.size() - 2),
            std::string(fehlt_codes.size() - 2, 'W'));
  EXPECT_EQ(codes("OhneMail").substr(0, 2), "1W");  // state and logs go on without mail
  // The daily check was evaluated once, giving one '1', and no repeat although its repeat time is
  // negative.
  EXPECT_EQ(codes("Taeglich"), "1");
  const std::vector<std::string> log = inst.LogTexts();
  // The daily check's start is logged once, with its command and parameters joined by commas.
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Oneceday Start 00:00:00 Befehl CheckDirectory," + inst.Dir() + "nie,,,"),
            1);
  // The event without mail still logs its alert subject and body, joined by '/', in brackets.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "OhneMail [Alarm OhneMail auf " + std::string(host) + "/CheckDirectory " +
                          inst.Dir() + "nie in Haus 7, Schwelle 0 min]"),
            log.end());
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Only standard output is returned. -u sends the login as basic authentication, and --max-time
// ends a hanging request after 10 seconds.
std::string CurlBody(int port, const std::string& path, const std::string& login) {
  test::ProcessResult r = test::RunProcess(
      "/usr/bin/curl",
      {"-s", "--max-time", "10", "-u", login, "http://127.0.0.1:" + std::to_string(port) + path});
  return r.out;
}

// The value of `key` in the status text block of the event `name`.
std::string BlockValue(const std::string& text, const std::string& name, const std::string& key) {
  const size_t block = text.find("[start]\r\nname=" + name + "\r\n");
  if (block == std::string::npos) return "<no block>";
  const size_t end = text.find("[ende]", block);
  const size_t at = text.find("\r\n" + key + "=", block);
  if (at == std::string::npos || at > end) return "<no key>";
  // Skips the CR LF, the key and the '='.
  const size_t from = at + 3 + key.size();
  // Without a closing CR LF the length is npos - from, and substr takes the rest of the text.
  return text.substr(from, text.find("\r\n", from) - from);
}

TEST(VigilantixExe, StatusServerShowsEventsInEachState) {
  Installation inst;
  const int port = test::Bind(-1).port;
  auto event = test::DirectoryEvent;
  TEvent nie = event("Nie", inst.Dir());
  nie.Pruefzeit = "23:59:59";  // a daily check not yet due
  inst.WriteKonfig({}, false, [&](TClientKonfig& k) {
    k.HTTPAktiv = true;
    k.HTTPPort = static_cast<uint16_t>(port);
    // Only the user with ";webserver;" may see the pages; the other one gets "Zugang verboten...".
    k.Benutzer = {{"X", "web", "pw", "Telefon", ";webserver;"},
                  {"X", "admin", "pw", "nur Client", ";pultaris;"}};
    k.Events = {event("Gut", inst.Dir()), event("Kaputt", inst.Dir() + "fehlt"), nie};
  });
  // A minute of 300 ms lets the broken directory check alert soon.
  inst.Start({}, {{"VIGILANTIX_MINUTE_MS", "300"}});
  const std::string started = "HTTP-Server on Port " + std::to_string(port) + " aktiv.";
  // The status server is polled only after its start line is logged.
  ASSERT_TRUE(WaitFor([&] {
    auto log = inst.LogTexts();
    return std::find(log.begin(), log.end(), started) != log.end();
  }));

  std::string text;
  // Polls until the broken event's alert mail was sent and the good event shows 0; the last text
  // fetched is printed on failure.
  ASSERT_TRUE(WaitFor([&] {
    text = CurlBody(port, "/getautostatus.app", "web:pw");
    return BlockValue(text, "Kaputt", "mail_sended") == "TRUE" &&
           BlockValue(text, "Gut", "lastausfallaktiv") == "0";
  })) << text;
  EXPECT_TRUE(text.starts_with("Vigilantix V1.04\r\nkennung=\"vigilixcheckfile_v1\"\r\n"));
  EXPECT_NE(text.find("\r\nstandortname=Haus 7\r\n"), std::string::npos);
  EXPECT_EQ(BlockValue(text, "Gut", "mail_sended"), "FALSE");
  EXPECT_EQ(BlockValue(text, "Kaputt", "lastausfallaktiv"), "1");
  EXPECT_EQ(BlockValue(text, "Kaputt", "param1"), inst.Dir() + "fehlt");
  // The daily check not yet due was never evaluated, which shows as -1.
  EXPECT_EQ(BlockValue(text, "Nie", "lastausfallaktiv"), "-1");
  EXPECT_EQ(BlockValue(text, "Nie", "mail_sended"), "FALSE");
  // The text ends with the closing "[ende]" and nothing after it.
  EXPECT_EQ(text.substr(text.size() - 6), "[ende]");

  const std::string page = CurlBody(port, "/getstatus.html", "web:pw");
  const std::string led = "<td align=\"center\"><img src=\"/getledimage.bmp?";
  // Each event's table row has two LED images, whose colour parameters differ between a good and a
  // broken event.
  EXPECT_NE(page.find("<td>Kaputt</td>" + led + "16777215\" alt=\"gr&uuml;n\"></td>" + led +
                      "255\" alt=\"rot\"></td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>Gut</td>" + led + "65356\" alt=\"gr&uuml;n\"></td>" + led +
                      "16777215\" alt=\"rot\"></td></tr>"),
            std::string::npos)
      << page;
  EXPECT_EQ(CurlBody(port, "/getstatus.html", "admin:pw"), "Zugang verboten...");
  EXPECT_EQ(inst.Stop(), 0);
  const auto log = inst.LogTexts();
  // Each page request is logged with its URL and the client's address and port.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with("HTTP auf URL \"/getstatus.html\" von IP \"127.0.0.1:");
  }));
}

}  // namespace
}  // namespace vx
