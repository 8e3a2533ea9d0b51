/*
 * Checks how the configuration files are written and read back. The client writer saves one
 * KonfigBereich at a time: Konfig.cfg, plus Benutzer.cfg and Events.cfg for kAlles. The client
 * reader and the service loader (LoadKonfig) then read the same bytes through different rules.
 * Each test works in its own TempDir and, when needed, seeds Konfig.cfg by hand first. It inspects
 * the result as raw bytes, through Profile, or by reading it back. Writes always come before the
 * reads they are checked against.
 */
#include "shared/konfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/fspath.h"
#include "platform/profile.h"
#include "shared/scramble.h"
#include "support/tempdir.h"

namespace vx {
namespace {

// Only name, host and password vary. User, protocol "SMTP" and sender are fixed, so equal
// arguments give equal servers for the list comparisons.
TMailServer Server(std::string name, std::string host, std::string pass = "pw") {
  return TMailServer{std::move(name), std::move(host), "user", std::move(pass), "SMTP", "von@site"};
}

// Fills settings from the syslog, HTTP, main and mail-server parts. The HTTPUrl holds quotes and
// angle brackets to show they are stored as given. The password holds a byte above 0x7F to show
// scrambling keeps it.
TClientKonfig ClientSample(const std::string& dir) {
  TClientKonfig k;
  k.SyslogAktiv = true;
  k.SyslogLogDir = dir + "Syslogs/";
  k.HTTPAktiv = false;
  k.HTTPUrl = "<a href=\"x\">y</a>";
  k.MainLogFile = dir + "Main.log";
  k.MailNachStandard = "admin@site";
  k.MailServer = {Server("Haupt", "mail.site:25", "P\xE4ss")};
  return k;
}

TEST(Konfig, FileWrittenFromScratch) {
  test::TempDir dir;
  TClientKonfig k = ClientSample(dir.path());
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kAlles, k));
  Profile p = Profile::FromBytes(dir.Read("Konfig.cfg"));
  std::vector<std::string>& lines = p.lines();
  // 22 is the size of the expected list below, including the leading empty line and the blank line
  // after the server block.
  ASSERT_EQ(lines.size(), 22u);
  // The stored password is salted, so its text differs from save to save. It is unscrambled and
  // checked, then replaced with "*" so the whole file can be compared line by line.
  EXPECT_EQ(UnscrambleText(lines[5].substr(std::string("MAILPass_0=").size())), "P\xE4ss");
  lines[5] = "MAILPass_0=*";
  // The order written is the server block, then SYSLOG, HTTP and Main. Fields ClientSample leaves
  // unset appear with their defaults: HTTPPort 9999, DebugLog 0, the default site name and
  // interval 1.
  const std::vector<std::string> expected = {"",
                                             "[MailServer]",
                                             "Name_0=Haupt",
                                             "MAILHost_0=mail.site:25",
                                             "MAILUser_0=user",
                                             "MAILPass_0=*",
                                             "MAILProtokoll_0=SMTP",
                                             "MailVonStandard_0=von@site",
                                             "",
                                             "[SYSLOG]",
                                             "aktiv=1",
                                             "LogDir=" + dir.path() + "Syslogs/",
                                             "[HTTP]",
                                             "aktiv=0",
                                             "HTTPUrl=<a href=\"x\">y</a>",
                                             "HTTPPort=9999",
                                             "[Main]",
                                             "MainLogFile=" + dir.path() + "Main.log",
                                             "MailNachStandard=admin@site",
                                             "DebugLog=0",
                                             "Standortname=Standort 1",
                                             "Intervall_Minuten=1"};
  EXPECT_EQ(lines, expected);
  // Users and events went to their own files.
  EXPECT_FALSE(dir.Read("Benutzer.cfg").empty());
  EXPECT_EQ(dir.Read("Events.cfg"), "");

  TClientKonfig back;
  ClientReadKonfig(dir.path(), KonfigBereich::kAlles, back);
  EXPECT_EQ(back.MailServer, k.MailServer);
  EXPECT_EQ(back.SyslogLogDir, k.SyslogLogDir);
  EXPECT_EQ(back.MailNachStandard, k.MailNachStandard);
  EXPECT_TRUE(back.SyslogAktiv);
}

// The file holds indices 0, 1 and 3. Reading stops at the first missing MAILHost index, so index 3
// is never reached and two servers result.
TEST(Konfig, MailServerListEndsAtTheFirstGap) {
  test::TempDir dir;
  dir.Write("Konfig.cfg",
            "[MailServer]\r\nMAILHost_0=a\r\nMAILHost_1=b\r\nMAILPass_1=damaged\r\n"
            "MAILHost_3=d\r\n[Main]\r\n");
  TKonfig svc;
  ASSERT_TRUE(LoadKonfig(dir.File("Konfig.cfg"), svc).ok());
  ASSERT_EQ(svc.MailServer.size(), 2u);
  EXPECT_EQ(svc.MailServer[1].MAILHost, "b");
  EXPECT_EQ(svc.MailServer[0].MAILPass, "");  // missing key: the scrambled empty text
  EXPECT_EQ(svc.MailServer[1].MAILPass, "");  // does not unscramble: empty

  TClientKonfig cl;
  // The three old entries show that reading replaces the list instead of merging into it.
  cl.MailServer = {Server("old", "o"), Server("old", "o"), Server("old", "o")};
  ClientReadKonfig(dir.path(), KonfigBereich::kMailServer, cl);
  EXPECT_EQ(cl.MailServer.size(), 2u);

  // A server without host in the client's list ends the list at the next load.
  cl.MailServer = {Server("a", "a"), Server("gap", ""), Server("c", "c")};
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kMailServer, cl));
  ClientReadKonfig(dir.path(), KonfigBereich::kMailServer, cl);
  EXPECT_EQ(cl.MailServer, (TMailServerListe{Server("a", "a")}));

  // A file without servers leaves the client with none, not with what it held before.
  dir.Write("Konfig.cfg", "[Main]\r\n");
  ClientReadKonfig(dir.path(), KonfigBereich::kMailServer, cl);
  EXPECT_TRUE(cl.MailServer.empty());
}

// Service column: the stored number is cut to 16 bits (70000 − 65536 = 4464, −1 → 65535), and a
// non-number gives 0. Client column: it keeps 70000 → 4464 and 65500, but 65510, −1 (65535) and
// "abc" fall back to 9999. Port 0 turns the client's HTTP off even with aktiv=1.
TEST(Konfig, HttpPortRange) {
  struct Case {
    const char* stored;
    const char* aktiv;
    uint16_t service_port;
    uint16_t client_port;
    bool client_aktiv;
  } cases[] = {
      {"70000", "1", 4464, 4464, true},   {"65510", "1", 65510, 9999, true},
      {"65500", "1", 65500, 65500, true}, {"0", "1", 0, 0, false},
      {"-1", "1", 65535, 9999, true},     {"abc", "1", 0, 9999, true},
      {"8080", "0", 8080, 8080, false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.Write("Konfig.cfg",
              std::string("[HTTP]\r\naktiv=") + c.aktiv + "\r\nHTTPPort=" + c.stored + "\r\n");
    TKonfig svc;
    LoadKonfig(dir.File("Konfig.cfg"), svc);
    EXPECT_EQ(svc.HTTPPort, c.service_port) << c.stored;
    // The service's HTTPAktiv follows the aktiv key alone, whatever the port.
    EXPECT_EQ(svc.HTTPAktiv, std::string(c.aktiv) == "1") << c.stored;
    TClientKonfig cl;
    ClientReadKonfig(dir.path(), KonfigBereich::kEinstellungen, cl);
    EXPECT_EQ(cl.HTTPPort, c.client_port) << c.stored;
    EXPECT_EQ(cl.HTTPAktiv, c.client_aktiv) << c.stored;
  }
}

// A file that configures nothing the service reads is told apart from one that does; either
// way every setting takes its default.
TEST(Konfig, ServiceLoaderTellsAFileWithoutSettings) {
  struct Case {
    const char* text;
    bool holds_settings;
  };
  // Comment lines, unknown keys, known keys in unknown sections, keys before any section and a
  // server list without index 0 all count as no setting. Section and key names match regardless of
  // letter case.
  const Case cases[] = {
      {"", false},
      {"[Main]\r\n", false},
      {"; Standortname=Haus 1\r\n[Main]\r\nStandort=Haus 2\r\n", false},
      {"[Sonstiges]\r\nMainLogFile=/var/log/vx.log\r\n", false},
      {"MainLogFile=/var/log/vx.log\r\n", false},  // before any section
      {"[MailServer]\r\nMAILHost_1=b\r\n", false},
      {"[main]\r\nstandortname=Haus 3\r\n", true},
      {"[http]\r\nHTTPPORT=0\r\n", true},
      {"[SYSLOG]\r\naktiv=0\r\n", true},
      {"[MailServer]\r\nMAILHost_0=a\r\n", true},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.Write("Konfig.cfg", c.text);
    TKonfig k;
    // A file without settings still loads its defaults but reports kInvalidArgument, with the file
    // name in the message.
    const Status s = LoadKonfig(dir.File("Konfig.cfg"), k);
    EXPECT_EQ(s.ok(), c.holds_settings) << c.text;
    if (!c.holds_settings) {
      EXPECT_EQ(s.code(), Status::Code::kInvalidArgument) << c.text;
      EXPECT_EQ(s.message(), dir.File("Konfig.cfg") + " holds no setting");
      EXPECT_EQ(k.Standortname, "Standort 1") << c.text;
      EXPECT_EQ(k.Intervall_Minuten, 1) << c.text;
      EXPECT_EQ(k.MainLogFile, "") << c.text;
    }
  }
}

TEST(Konfig, ServiceLoader) {
  test::TempDir dir;
  TKonfig none;
  none.Standortname = "untouched";
  // A missing file reports NotFound and leaves every field as it was, including the preset site
  // name.
  EXPECT_TRUE(LoadKonfig(dir.File("Konfig.cfg"), none).IsNotFound());
  EXPECT_EQ(none.Standortname, "untouched");

  // Users beside a missing Konfig.cfg are not read.
  TBenutzerListe users = {TBenutzer{"X", "web", "pw", "", ";webserver;"}};
  ASSERT_TRUE(SaveBenutzer(dir.File("Benutzer.cfg"), users));
  // Users are loaded together with Konfig.cfg, so a missing Konfig.cfg leaves the saved users
  // unread.
  EXPECT_TRUE(none.Benutzer.empty());

  // Blanks around '=' and around the quoted value are dropped, and so are the quotes. A negative
  // interval is kept, and "x" reads as false for DebugLog.
  dir.Write(
      "Konfig.cfg",
      "[Main]\r\nStandortname =  \"Haus 2\" \r\nIntervall_Minuten=-3\r\n"
      "SendTestMailAtStart=1\r\nDebugLog=x\r\n[syslog]\r\nLogDir=/var/log/vx/\r\naktiv=1\r\n");
  TKonfig k;
  ASSERT_TRUE(LoadKonfig(dir.File("Konfig.cfg"), k).ok());
  EXPECT_EQ(k.Standortname, "Haus 2");
  EXPECT_EQ(k.Intervall_Minuten, -3);
  EXPECT_TRUE(k.SendTestMailAtStart);
  EXPECT_FALSE(k.DebugLog);
  // Without MailNachStandard the service uses kBuiltInRecipient. Without MainLogFile or an HTTP
  // section it gets "" and port 0, not the client's directory-based defaults.
  EXPECT_EQ(k.MailNachStandard, kBuiltInRecipient);
  EXPECT_EQ(k.SyslogLogDir, "/var/log/vx/");
  EXPECT_TRUE(k.SyslogAktiv);
  EXPECT_EQ(k.MainLogFile, "");
  EXPECT_EQ(k.HTTPPort, 0);
  // Now that Konfig.cfg exists, the users saved beside it earlier are read as well.
  EXPECT_EQ(k.Benutzer, users);
}

TEST(Konfig, ClientDefaults) {
  test::TempDir dir;
  TClientKonfig k;
  k.Standortname = "stale";
  // There is no file in the directory, so every value, including the stale site name, is replaced
  // by a default. Paths are built from the given directory.
  ClientReadKonfig(dir.path(), KonfigBereich::kEinstellungen, k);
  EXPECT_EQ(k.Standortname, "Standort 1");
  EXPECT_EQ(k.Intervall_Minuten, 1);
  EXPECT_EQ(k.HTTPPort, 9999);
  EXPECT_FALSE(k.HTTPAktiv);
  EXPECT_EQ(k.MainLogFile, dir.path() + "VigilantixMain.log");
  EXPECT_EQ(k.SyslogLogDir, dir.path() + "Syslogs/");
  EXPECT_EQ(k.HTTPUrl, DefaultHTTPUrl());
  EXPECT_NE(k.HTTPUrl.find("/getstatus.html\">Status live anschauen</a>"), std::string::npos);
  // ClientReadKonfigValue returns the caller's default for a section or key that is not there.
  EXPECT_EQ(ClientReadKonfigValue(dir.path(), "Style", "Name", "error"), "error");
}

// A second, hand-written section would otherwise become the first one at the next save
// and hide the list written then.
TEST(Konfig, SavingLeavesExactlyOneMailServerSectionAtTheEnd) {
  test::TempDir dir;
  // The seeded file holds an upper-case [MAILSERVER] section, followed by a blank line, and a
  // second [MailServer] at the end.
  dir.Write("Konfig.cfg",
            "[Style]\r\nName=Iceberg Classico\r\n"
            "[MAILSERVER]\r\nMAILHost_0=old\r\n\r\n"
            "[Temp]\r\nStartUserName=admin\r\n"
            "[MailServer]\r\nMAILHost_0=second\r\n");
  TClientKonfig k;
  k.MailServer = {Server("n", "first save")};
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kMailServer, k));
  k.MailServer = {Server("n", "second save")};
  // A second save must find the section the first save left and replace it, not add another.
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kMailServer, k));
  std::string bytes = dir.Read("Konfig.cfg");
  size_t section = bytes.find("[MailServer]");
  ASSERT_NE(section, std::string::npos);
  EXPECT_EQ(bytes.find("[", section + 1), std::string::npos);  // one section, the last one
  // The other sections keep their order and contents. A blank line separates them from the server
  // block.
  EXPECT_EQ(bytes.substr(0, section),
            "[Style]\r\nName=Iceberg Classico\r\n[Temp]\r\nStartUserName=admin\r\n\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
  TClientKonfig back;
  ClientReadKonfig(dir.path(), KonfigBereich::kMailServer, back);
  EXPECT_EQ(back.MailServer, k.MailServer);
  // Section and key lookups ignore letter case.
  EXPECT_EQ(ClientReadKonfigValue(dir.path(), "temp", "startusername", "error"), "admin");
}

TEST(Konfig, ScrambledPasswordChangesButReadsBack) {
  test::TempDir dir;
  TClientKonfig k;
  k.MailServer = {Server("n", "h", "geheim")};
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kMailServer, k));
  std::string first = dir.Read("Konfig.cfg");
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kMailServer, k));
  std::string second = dir.Read("Konfig.cfg");
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kMailServer, k));
  // With a salted scramble, at least one of three saves is expected to give different bytes.
  EXPECT_FALSE(first == second && second == dir.Read("Konfig.cfg"));
  TKonfig svc;
  ASSERT_TRUE(LoadKonfig(dir.File("Konfig.cfg"), svc).ok());
  ASSERT_EQ(svc.MailServer.size(), 1u);
  EXPECT_EQ(svc.MailServer[0].MAILPass, "geheim");
  EXPECT_EQ(svc.MailServer[0].Name, "");  // the service has no use for the name
}

TEST(Konfig, MainSettingsReplaceInPlace) {
  test::TempDir dir;
  dir.Write("Konfig.cfg",
            "[Main]\r\nStandortname=alt\r\nEigenes=bleibt\r\n[HTTP]\r\nHTTPPort=1\r\n");
  TClientKonfig k = ClientSample(dir.path());
  k.Standortname = "neu";
  k.HTTPPort = 8080;
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kEinstellungen, k));
  Profile p = Profile::FromBytes(dir.Read("Konfig.cfg"));
  EXPECT_EQ(p.lines()[1], "Standortname=neu");
  EXPECT_EQ(p.ReadString("Main", "Eigenes", ""), "bleibt");
  EXPECT_EQ(p.ReadInteger("HTTP", "HTTPPort", 0), 8080);
  // kEinstellungen writes no server list.
  EXPECT_FALSE(p.Read("MailServer", "MAILHost_0"));  // other parts untouched
  // ClientWriteKonfigValue writes any section and key, including one the settings structure does
  // not know.
  ASSERT_TRUE(ClientWriteKonfigValue(dir.path(), "Style", "Name", "Iceberg Classico"));
  EXPECT_EQ(ClientReadKonfigValue(dir.path(), "Style", "Name", "error"), "Iceberg Classico");
}

// Files written by hand: the writer must see the section headers the reader sees. A header
// with blanks around it was left in place (and, read first, hid the servers just saved);
// an indented header after the servers was deleted with them, taking the main settings.
TEST(Konfig, MailServerSaveOnHandEditedHeaders) {
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"blanks around the header",
       "[Style]\r\nName=Eigen\r\n  [MailServer]  \r\nMAILHost_0=alt\r\n"
       "[Main]\r\nStandortname=Lager S\xFC"
       "d\r\nIntervall_Minuten=5\r\n"},
      {"indented next header",
       "[Style]\r\nName=Eigen\r\n[MailServer]\r\nMAILHost_0=alt\r\n"
       "   [Main]\r\nStandortname=Lager S\xFC"
       "d\r\nIntervall_Minuten=5\r\n"},
      {"both, in other letter case",
       "[Style]\r\nName=Eigen\r\n\t[ mailserver ]\t\r\nMAILHost_0=alt\r\n"
       "\t[MAIN]\r\nStandortname=Lager S\xFC"
       "d\r\nIntervall_Minuten=5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    dir.Write("Konfig.cfg", c.file);
    TClientKonfig k;
    k.MailServer = {Server("Neu", "neu.site:25"), Server("Zwei", "zwei.site:587")};
    // Each case has an old server block written by hand and main settings after it that must
    // survive the save.
    ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kMailServer, k));
    TClientKonfig back;
    // The check reads back through the client reader with kAlles, through the Style value and
    // through the service loader, so all three agree on where the sections begin and end.
    ClientReadKonfig(dir.path(), KonfigBereich::kAlles, back);
    EXPECT_EQ(back.MailServer, k.MailServer);
    EXPECT_EQ(back.Standortname,
              "Lager S\xFC"
              "d");
    EXPECT_EQ(back.Intervall_Minuten, 5);
    EXPECT_EQ(ClientReadKonfigValue(dir.path(), "Style", "Name", "error"), "Eigen");
    TKonfig svc;
    ASSERT_TRUE(LoadKonfig(dir.File("Konfig.cfg"), svc).ok());
    ASSERT_EQ(svc.MailServer.size(), 2u);
    EXPECT_EQ(svc.MailServer[0].MAILHost, "neu.site:25");
    EXPECT_EQ(svc.Intervall_Minuten, 5);
  }
}

// All three files hold secrets (relay passwords, commands, user passwords): owner-only,
// also when an older copy was readable by everyone.
TEST(Konfig, FilesAreWrittenOwnerOnly) {
  // This runs once with no files at all, and once with all three files already present and
  // readable by everyone.
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing 0644 files" : "new files");
    test::TempDir dir;
    if (existing) {
      for (const char* name : {"Konfig.cfg", "Events.cfg", "Benutzer.cfg"}) {
        dir.Write(name, "");
        ASSERT_EQ(::chmod(dir.File(name).c_str(), 0644), 0);
      }
    }
    TClientKonfig k = ClientSample(dir.path());
    k.Benutzer = {TBenutzer{"X", "admin", "pw", "Admin", ";pultaris;"}};
    TEvent e;
    e.Name = "Befehl";
    e.Befehl = "CheckCommand";
    e.Param1 = "uptime";
    k.Events = {e};
    ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kAlles, k));
    for (const char* name : {"Konfig.cfg", "Events.cfg", "Benutzer.cfg"}) {
      struct stat st {};
      ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0) << name;
      // Masking with 07777 also keeps the setuid, setgid and sticky bits, so the mode must be
      // exactly 0600.
      EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
  }
  // Writing a single value also tightens an existing 0644 file.
  test::TempDir dir;
  dir.Write("Konfig.cfg", "[Style]\r\nName=a\r\n");
  ASSERT_EQ(::chmod(dir.File("Konfig.cfg").c_str(), 0644), 0);
  ASSERT_TRUE(ClientWriteKonfigValue(dir.path(), "Style", "Name", "b"));
  EXPECT_EQ(std::filesystem::status(dir.File("Konfig.cfg")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The client passes its directory as the file system names it; the defaults built from it
// are configuration texts, so they hold the directory in CP1252.
TEST(Konfig, ClientDefaultsNameAnUmlautDirectoryInCp1252) {
  // The prefix holds the UTF-8 bytes for 'ü'. FromSystemPath gives the same directory in CP1252,
  // where that letter is the single byte 0374.
  test::TempDir dir("Pr\303\274f-");
  TClientKonfig k;
  ClientReadKonfig(dir.path(), KonfigBereich::kEinstellungen, k);
  const std::string cp1252_dir = FromSystemPath(dir.path());
  ASSERT_NE(cp1252_dir.find("Pr\374f-"), std::string::npos);
  EXPECT_EQ(k.MainLogFile, cp1252_dir + "VigilantixMain.log");
  EXPECT_EQ(k.SyslogLogDir, cp1252_dir + "Syslogs/");
  ASSERT_TRUE(ClientWriteKonfig(dir.path(), KonfigBereich::kEinstellungen, k));
  // After a save the stored path reads back as the same CP1252 bytes, not converted a second time.
  EXPECT_EQ(ClientReadKonfigValue(dir.path(), "Main", "MainLogFile", ""), k.MainLogFile);
}

}  // namespace
}  // namespace vx
