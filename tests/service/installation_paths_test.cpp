// The service program in an installation whose name and configured paths hold umlauts: the
// configuration says them in CP1252, the file system names them in UTF-8, and the logs
// again hold CP1252.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fspath.h"
#include "shared/konfig.h"
#include "support/installation.h"
#include "support/process.h"
#include "support/smtp_peer.h"

namespace vx {
namespace {

using test::Installation;
using test::WaitFor;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A UDP port nobody held a moment ago.
int FreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    port = ntohs(sa.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

bool HasFileInside(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) return true;
  }
  return false;
}

// One name as the configuration writes it and as the file system has it.
struct Name {
  std::string cp1252;
  std::string utf8;
};
const Name kPruef{"Pr\374f-", "Pr\303\274f-"};
const Name kOelpruefung{"\326lpr\374fung", "\303\226lpr\303\274fung"};
const Name kLogs{"L\366gs/Haupt\334.log", "L\303\266gs/Haupt\303\234.log"};
const Name kEvents{"Ereignisse \334bersicht/\366l.log",
                   "Ereignisse \303\234bersicht/\303\266l.log"};
const Name kSyslogs{"Sysl\366gs/", "Sysl\303\266gs/"};

TEST(InstallationPaths, UmlautPathsNameTheUtf8FilesAndLogInCp1252) {
  const mode_t old_mask = ::umask(022);
  test::SmtpPeer peer;
  Installation inst(kPruef.utf8);
  const std::string dir = inst.Dir();            // UTF-8, as the file system has it
  const std::string conf = FromSystemPath(dir);  // CP1252, as the configuration has it
  ASSERT_NE(conf.find(kPruef.cp1252), std::string::npos);

  // A script in "Ölprüfung" that leaves a mark and prints a CP1252 byte.
  const std::string script_dir = dir + kOelpruefung.utf8 + "/";
  std::filesystem::create_directory(script_dir);
  inst.dir_.Write(kOelpruefung.utf8 + "/melde.sh",
                  "#!/bin/sh\ntouch \"$(dirname \"$0\")/lief\"\nprintf 'Pegel \\344 niedrig\\n'\n");
  ASSERT_EQ(::chmod((script_dir + "melde.sh").c_str(), 0755), 0);

  TEvent check;
  check.aktiv = true;
  check.Name = "\326lstand";
  check.Befehl = "CheckCommand";
  check.Param1 = "'" + conf + kOelpruefung.cp1252 + "/melde.sh'";
  check.Param2 = "*hoch*";  // the script says "niedrig": an alert
  check.Ausfallzeit = 0;
  check.Wiederholungszeit = -1;
  check.Mail_Server_Num = "0";
  check.LogFile = conf + kEvents.cp1252;
  check.FehlerText_Kurz = "Befund %WERT1%";
  inst.WriteKonfig({TMailServer{"", "127.0.0.1:" + std::to_string(peer.port()), "", "", "SMTP",
                                "von@site.test"}},
                   false, [&](TClientKonfig& k) {
                     k.MainLogFile = conf + kLogs.cp1252;
                     k.SyslogAktiv = true;
                     k.SyslogLogDir = conf + kSyslogs.cp1252;
                     k.Events = {check};
                   });
  const int syslog_port = FreeUdpPort();
  ASSERT_GT(syslog_port, 0);
  inst.Start({}, {{"VIGILANTIX_MINUTE_MS", "100"},
                  {"VIGILANTIX_SYSLOG_PORT", std::to_string(syslog_port)}});

  const std::string main_log = dir + kLogs.utf8;
  const std::string event_log = dir + kEvents.utf8;
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(event_log); }));
  test::ProcessResult sent =
      test::RunProcess("/usr/bin/logger", {"--udp", "--rfc3164", "--server", "127.0.0.1", "--port",
                                           std::to_string(syslog_port), "-t", "probe", "hallo"});
  EXPECT_EQ(sent.exit_code, 0) << sent.err;
  EXPECT_TRUE(WaitFor([&] { return HasFileInside(dir + kSyslogs.utf8); }));
  EXPECT_EQ(inst.Stop(), 0);
  ::umask(old_mask);

  EXPECT_TRUE(std::filesystem::exists(script_dir + "lief"));  // the shell found the script
  ASSERT_TRUE(std::filesystem::exists(main_log));
  EXPECT_EQ(ModeOf(main_log), 0640u);
  ASSERT_TRUE(std::filesystem::exists(event_log));
  EXPECT_EQ(ModeOf(event_log), 0640u);
  // The command's output reaches the event log as the bytes the command wrote.
  EXPECT_NE(inst.dir_.Read(kEvents.utf8).find("\326lstand 1 [Befund Pegel \344 niedrig"),
            std::string::npos);

  // Nothing was created under a raw CP1252 name: every name below the installation reads
  // back unchanged through both conversions, which a lone CP1252 umlaut byte cannot.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(ToSystemPath(FromSystemPath(name)), name) << entry.path();
  }

  // The start log names the installation in CP1252, as the rest of the log is.
  const std::string log_bytes = inst.dir_.Read(kLogs.utf8);
  EXPECT_NE(log_bytes.find("Owndir ist \"" + conf + "\""), std::string::npos);
  EXPECT_NE(log_bytes.find("MainLogFile ist \"" + conf + kLogs.cp1252 + "\""), std::string::npos);
  EXPECT_EQ(log_bytes.find(kPruef.utf8), std::string::npos);  // no UTF-8 leaked in
}

}  // namespace
}  // namespace vx
