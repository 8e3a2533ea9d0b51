// The administration subcommands run as real processes on temp installations: the first-run
// setup, the users list under its guard, the events list, and the sensor test and test mail
// through the real service program and a real SMTP server on loopback.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/fspath.h"
#include "shared/benutzer.h"
#include "shared/events.h"
#include "shared/konfig.h"
#include "support/installation.h"
#include "support/process.h"
#include "support/smtp_peer.h"
#include "support/tempdir.h"

namespace vx {
namespace {

std::string CtlPath() {
  return test::BuiltProgram("tools/vigilantixctl");
}

// Puts --dir first, so every call works on the given installation; input goes to standard input,
// where the password prompts read.
test::ProcessResult Ctl(const std::string& dir, std::vector<std::string> args,
                        const std::string& input = "",
                        const std::vector<std::pair<std::string, std::string>>& env = {}) {
  args.insert(args.begin(), {"--dir", dir});
  return test::RunProcessWithInput(CtlPath(), args, input, env);
}

// EXPECT, not ASSERT, so a failed load still returns the list, possibly empty, and the test goes
// on.
TBenutzerListe Users(const test::TempDir& dir) {
  TBenutzerListe liste;
  EXPECT_TRUE(LoadBenutzer(dir.File("Benutzer.cfg"), liste));
  return liste;
}

// Reads every section of the configuration in the directory; the call's result is not checked.
TClientKonfig Read(const std::string& dir) {
  TClientKonfig k;
  ClientReadKonfig(dir, KonfigBereich::kAlles, k);
  return k;
}

// An installation someone has worked with: two events, a mail server, a site name.
void WriteWorkedInstallation(const std::string& dir) {
  TClientKonfig k;
  k.Standortname = "Halle 3";
  k.MailNachStandard = "alt@site.test";
  TMailServer s;
  s.Name = "Haus";
  s.MAILHost = "127.0.0.1:25";
  s.MAILProtokoll = "SMTP";
  k.MailServer = {s};
  k.Events = {test::DirectoryEvent("Wurzel", "/"), test::DirectoryEvent("Tmp", "/tmp")};
  TBenutzer old;
  old.aktiv = "X";
  old.User = "alt";
  old.Password = "x";
  old.Berechtigungsbits = ";pultaris;";
  k.Benutzer = {old};
  // ASSERT in a void helper only returns from the helper; the calling test keeps running and fails
  // on its own checks.
  ASSERT_TRUE(ClientWriteKonfig(dir, KonfigBereich::kAlles, k));
}

TEST(CtlInit, EmptyDirectoryGetsTheAdministratorAndThreeFiles) {
  test::TempDir dir;
  // The password is read from standard input up to the newline, and the space inside it is kept.
  test::ProcessResult r =
      Ctl(dir.path(), {"init", "--user", "Chéf", "--mail", "chef@site.test"}, "geh eim\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Grundeinrichtung abgeschlossen...\n");
  const TBenutzerListe users = Users(dir);
  ASSERT_EQ(users.size(), 1u);
  // The name given in UTF-8 is stored as Windows-1252 bytes. The administrator gets both rights
  // and the description Adminuser.
  EXPECT_EQ(users[0], (TBenutzer{"X",
                                 "Ch\xE9"
                                 "f",
                                 "geh eim", "Adminuser", ";pultaris;;webserver;"}));
  const TClientKonfig k = Read(dir.path());
  EXPECT_EQ(k.MailNachStandard, "chef@site.test");
  // A fresh setup names the site "Standort 1" and has no events, yet still writes Events.cfg as
  // one of the three files.
  EXPECT_EQ(k.Standortname, "Standort 1");
  EXPECT_TRUE(k.Events.empty());
  EXPECT_TRUE(std::filesystem::exists(dir.File("Events.cfg")));
  EXPECT_EQ(ClientReadKonfigValue(dir.path(), "Temp", "StartUserName", ""),
            "Ch\xE9"
            "f");
  // The login check accepts the name in other letter case.
  EXPECT_TRUE(IsAnmeldungKorrekt(users,
                                 "CH\xE9"
                                 "F",
                                 "geh eim", kRechtWebserver));
}

TEST(CtlInit, AnExistingInstallationNeedsForce) {
  // Any one of the three files alone counts as an existing installation, so each is tried in its
  // own fresh directory.
  for (const char* file : {"Benutzer.cfg", "Events.cfg", "Konfig.cfg"}) {
    test::TempDir dir;
    dir.Write(file, "bleibt");
    test::ProcessResult r = Ctl(dir.path(), {"init", "--user", "a", "--mail", "a@b.c"}, "pw\n");
    EXPECT_EQ(r.exit_code, 1) << file;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read(file), "bleibt");
    // Exactly one entry, the planted file: the refused init created nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << file;
  }
}

TEST(CtlInit, ForceKeepsTheDataAndDiscardDropsIt) {
  test::TempDir keep;
  WriteWorkedInstallation(keep.path());
  // --force keeps the site name, mail servers and events, but replaces the users with the new
  // administrator and sets the new default recipient.
  test::ProcessResult r =
      Ctl(keep.path(), {"init", "--user", "neu", "--mail", "neu@site.test", "--force"}, "pw\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  TClientKonfig k = Read(keep.path());
  EXPECT_EQ(k.Standortname, "Halle 3");
  EXPECT_EQ(k.MailNachStandard, "neu@site.test");
  ASSERT_EQ(k.MailServer.size(), 1u);
  EXPECT_EQ(k.MailServer[0].Name, "Haus");
  ASSERT_EQ(k.Events.size(), 2u);
  EXPECT_EQ(k.Events[1].Name, "Tmp");
  ASSERT_EQ(k.Benutzer.size(), 1u);
  EXPECT_EQ(k.Benutzer[0].User, "neu");

  test::TempDir drop;
  WriteWorkedInstallation(drop.path());
  // With --discard, everything but the new administrator and recipient goes back to the
  // fresh-setup defaults.
  r = Ctl(drop.path(), {"init", "--user", "neu", "--mail", "neu@site.test", "--force", "--discard"},
          "pw\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  k = Read(drop.path());
  EXPECT_EQ(k.Standortname, "Standort 1");
  EXPECT_EQ(k.MailNachStandard, "neu@site.test");
  EXPECT_TRUE(k.MailServer.empty());
  EXPECT_TRUE(k.Events.empty());
  ASSERT_EQ(k.Benutzer.size(), 1u);
  EXPECT_EQ(k.Benutzer[0].User, "neu");
}

TEST(CtlInit, BadInputIsRefusedAndWritesNothing) {
  // Exit code 1 marks a value the command refuses, and 2 a command line it cannot use.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string message;  // UTF-8, part of standard error
  } cases[] = {
      {"0x01 in the password",
       {"--user", "a", "--mail", "a@b.c"},
       "a\x01"
       "b\n",
       1,
       "0x01"},
      {"line break in the password", {"--user", "a", "--mail", "a@b.c"}, "a\rb\n", 1, "line break"},
      {"no password", {"--user", "a", "--mail", "a@b.c"}, "", 1, "no password"},
      {"empty password", {"--user", "a", "--mail", "a@b.c"}, "\n", 1, "Bitte Passwort angeben!"},
      {"password Passwort",
       {"--user", "a", "--mail", "a@b.c"},
       "Passwort\n",
       1,
       "Bitte Passwort angeben!"},
      {"outside Windows-1252", {"--user", "a", "--mail", "a@b.c"}, "\xC4\x81\n", 1, "1252"},
      {"empty name", {"--user", "", "--mail", "a@b.c"}, "pw\n", 1, "Bitte Benutzernamen angeben!"},
      {"address without dot",
       {"--user", "a", "--mail", "a@localhost"},
       "pw\n",
       1,
       "Bitte g\xC3\xBCltige Mailadresse angeben!"},
      {"sample address",
       {"--user", "a", "--mail", "name@beispiel.de"},
       "pw\n",
       1,
       "Bitte g\xC3\xBCltige Mailadresse angeben!"},
      {"no address", {"--user", "a"}, "pw\n", 2, "usage:"},
      {"discard alone", {"--user", "a", "--mail", "a@b.c", "--discard"}, "pw\n", 2, "usage:"},
      {"unknown option", {"--user", "a", "--mail", "a@b.c", "--quick"}, "pw\n", 2, "usage:"},
  };
  // Each case runs in a new empty directory, which must stay empty.
  for (const auto& c : cases) {
    test::TempDir dir;
    std::vector<std::string> args = {"init"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::ProcessResult r = Ctl(dir.path(), args, c.input);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << c.name;
  }
}

// On a terminal (a real pseudo-terminal from script(1)) the password is asked twice, and the
// check of the repetition applies.
TEST(CtlInit, OnATerminalThePasswordIsAskedTwice) {
  test::TempDir dir;
  // script(1) runs the command through a shell on a pseudo-terminal, hence the quoting. -e returns
  // the command's exit code, and the typescript goes to /dev/null.
  const std::string cmd =
      "'" + CtlPath() + "' --dir '" + dir.path() + "' init --user chef --mail c@site.test";
  test::ProcessResult r = test::RunProcessWithInput(
      "/usr/bin/script", {"-q", "-e", "-c", cmd, "/dev/null"}, "p1\np2\n");
  // Different entries end with exit 1. Prompts and refusal come from the terminal, which script
  // copies to its standard output.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Passwort: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Wiederholung: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Passwortwiederholung stimmt nicht!"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("Benutzer.cfg")));

  r = test::RunProcessWithInput("/usr/bin/script", {"-q", "-e", "-c", cmd, "/dev/null"},
                                "p1\np1\n");
  // Matching entries succeed, and the stored password is the one typed.
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(IsAnmeldungKorrekt(Users(dir), "chef", "p1", kRechtPultaris));
}

TEST(CtlUser, AddListPasswdDisableEnableDel) {
  test::TempDir dir;
  ASSERT_EQ(Ctl(dir.path(), {"init", "--user", "chef", "--mail", "c@site.test"}, "a\n").exit_code,
            0);
  test::ProcessResult r =
      Ctl(dir.path(), {"user", "add", "Bob", "--web", "--description", "Pförtner"}, "b1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(Ctl(dir.path(), {"user", "add", "eve", "--client", "--inactive"}, "e1\n").exit_code, 0);
  r = Ctl(dir.path(), {"user", "list"});
  EXPECT_EQ(r.exit_code, 0);
  // One line per user in file order: name, state, rights and description separated by tabs.
  // --client gives the client right alone, and init's administrator has both.
  EXPECT_EQ(r.out,
            "chef\taktiv\t;pultaris;;webserver;\tAdminuser\n"
            "Bob\taktiv\t;webserver;\tPf\xC3\xB6rtner\n"
            "eve\tinaktiv\t;pultaris;\t\n");
  // The password typed on standard input never shows in the listing.
  EXPECT_EQ(r.out.find("b1"), std::string::npos);

  // passwd finds the user in other letter case, and the old password stops working.
  EXPECT_EQ(Ctl(dir.path(), {"user", "passwd", "BOB"}, "b2\n").exit_code, 0);
  EXPECT_EQ(Ctl(dir.path(), {"user", "enable", "eve"}).exit_code, 0);
  TBenutzerListe users = Users(dir);
  EXPECT_TRUE(IsAnmeldungKorrekt(users, "bob", "b2", kRechtWebserver));
  EXPECT_FALSE(IsAnmeldungKorrekt(users, "bob", "b1", kRechtWebserver));
  EXPECT_TRUE(IsAnmeldungKorrekt(users, "eve", "e1", kRechtPultaris));

  EXPECT_EQ(Ctl(dir.path(), {"user", "disable", "bob"}).exit_code, 0);
  EXPECT_FALSE(IsAnmeldungKorrekt(Users(dir), "bob", "b2", kRechtWebserver));
  // Deleting the administrator is allowed here because eve, now enabled, still holds the client
  // right. The refusal test below shows the same call refused when no other user has it.
  EXPECT_EQ(Ctl(dir.path(), {"user", "del", "chef"}).exit_code, 0);
  users = Users(dir);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].User, "Bob");
  // A disabled user keeps the entry, with an empty aktiv field.
  EXPECT_EQ(users[0].aktiv, "");
  EXPECT_EQ(users[1].User, "eve");
}

TEST(CtlUser, RefusalsLeaveTheFileAsItWas) {
  test::TempDir dir;
  ASSERT_EQ(Ctl(dir.path(), {"init", "--user", "chef", "--mail", "c@site.test"}, "a\n").exit_code,
            0);
  ASSERT_EQ(Ctl(dir.path(), {"user", "add", "web", "--web"}, "w\n").exit_code, 0);
  ASSERT_EQ(Ctl(dir.path(), {"user", "add", "zwei", "--web"}, "w\n").exit_code, 0);
  const std::string before = dir.Read("Benutzer.cfg");
  // The guard message is a Windows-1252 constant, while standard error is searched as UTF-8, so it
  // is converted first.
  const std::string guard = Cp1252ToUtf8(kKeinClientBenutzerMeldung);
  // Refusals include removing or disabling the only client user, a name that exists in other
  // letter case, the words Passwort and Benutzername counted as not given, blank passwords,
  // control characters, unknown users and usage errors.
  const struct {
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string message;
  } cases[] = {
      {{"del", "chef"}, "", 1, guard},
      {{"disable", "CHEF"}, "", 1, guard},
      {{"add", "Chef", "--client"}, "x\n", 1, "exists already"},
      {{"add", "neu"}, "Passwort\n", 1, "Ein Passwort muss eingetragen sein!"},
      {{"add", "neu"}, "  \n", 1, "Ein Passwort muss eingetragen sein!"},
      {{"add", "Benutzername"}, "x\n", 1, "Ein Benutzername muss eingetragen sein!"},
      {{"add", "neu"}, "a\x01\n", 1, "0x01"},
      {{"passwd", "chef"}, "a\rb\n", 1, "line break"},
      {{"passwd", "niemand"}, "x\n", 1, "no user niemand"},
      {{"del"}, "", 2, "usage:"},
      {{"add", "neu", "--admin"}, "x\n", 2, "usage:"},
      {{"del", "web", "--web"}, "", 2, "usage:"},
      {{"rename", "web"}, "", 2, "usage:"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"user"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::ProcessResult r = Ctl(dir.path(), args, c.input);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << ": " << r.err;
    // After every refused call, the users file is byte for byte what it was.
    EXPECT_EQ(dir.Read("Benutzer.cfg"), before) << c.args[0];
  }
}

// Many writers at once take turns: every change arrives and the file stays whole.
TEST(CtlUser, ParallelWritersLoseNothing) {
  test::TempDir dir;
  ASSERT_EQ(Ctl(dir.path(), {"init", "--user", "chef", "--mail", "c@site.test"}, "a\n").exit_code,
            0);
  // Twelve processes each add one user at the same time; a lost update would show as a missing
  // user or a broken file.
  constexpr int kWriters = 12;
  std::vector<int> pids;
  for (int i = 0; i < kWriters; ++i) {
    // The shell's printf feeds each writer its own password pw<i> through a pipe.
    const std::string cmd = "printf 'pw%d\\n' " + std::to_string(i) + " | '" + CtlPath() +
                            "' --dir '" + dir.path() + "' user add u" + std::to_string(i) +
                            " --web";
    pids.push_back(test::StartProcess("/bin/sh", {"-c", cmd}));
    ASSERT_GT(pids.back(), 0);
  }
  // WaitProcess returns the exit code, so every writer must end with 0 within 60 s.
  for (int pid : pids) EXPECT_EQ(test::WaitProcess(pid, 60000), 0);
  const TBenutzerListe users = Users(dir);
  // All writers plus the administrator from init.
  ASSERT_EQ(users.size(), static_cast<size_t>(kWriters + 1));
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_TRUE(IsAnmeldungKorrekt(users, "u" + std::to_string(i), "pw" + std::to_string(i),
                                   kRechtWebserver))
        << i;
  }
}

TEST(CtlEvents, OneLinePerEventAsTheClientListsThem) {
  test::TempDir dir;
  TEvent ping;
  ping.aktiv = false;
  // A name with a Windows-1252 byte and a tab: the listing shows it in UTF-8, with the tab turned
  // into a space so the tab-separated columns stay intact.
  ping.Name =
      "Drucker \xFC"
      "ber\tLAN";
  ping.Befehl = "CheckPing";
  ping.Param1 = "server1";
  ping.Param2 = "500";
  TEvent leer;
  leer.aktiv = true;
  leer.Name = "neu";
  leer.Befehl = "[leer]";
  ASSERT_TRUE(
      WriteEventList(dir.File("Events.cfg"), {test::DirectoryEvent("Wurzel", "/"), ping, leer}));
  test::ProcessResult r = Ctl(dir.path(), {"events", "list"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Columns: number from 1, X or a space for active, name, and the command with its four
  // parameters, or [leer] alone.
  EXPECT_EQ(r.out,
            "1\tX\tWurzel\tCheckDirectory(/,,,)\n"
            "2\t \tDrucker \xC3\xBC"
            "ber LAN\tCheckPing(server1,500,,)\n"
            "3\tX\tneu\t[leer]\n");
  test::TempDir empty;
  // A directory without Events.cfg lists nothing and succeeds. A missing directory exits 1, and
  // events without a subcommand is a usage error.
  r = Ctl(empty.path(), {"events", "list"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Ctl(empty.path(), {"events"}).exit_code, 2);
  EXPECT_EQ(Ctl(empty.File("fehlt"), {"events", "list"}).exit_code, 1);
}

// The sensor test runs in the installation's service program and answers what the
// in-process check answers for the same sensor.
TEST(CtlTest, SensorTestThroughTheServiceProgram) {
  test::Installation inst;
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"CheckDirectory", "/"}, 0},
      {{"--invert", "CheckDirectory", "/"}, 1},
      {{"CheckDirectory", "/gibt/es/nicht"}, 1},
      {{"CheckCommand", "printf 'x\\ny'", "*y*"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"test"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The same sensor run by the check subcommand must print identical output, so the path through
    // the service program does not change the result.
    test::ProcessResult r = Ctl(inst.Dir(), args, "", inst.Env());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << r.err;
    std::vector<std::string> check = {"check"};
    check.insert(check.end(), c.args.begin(), c.args.end());
    test::ProcessResult direct = test::RunProcess(CtlPath(), check, inst.Env());
    EXPECT_EQ(r.out, direct.out) << c.args[0];
    // The output starts with TRUE or FALSE, then the first value line; --invert turns the passing
    // directory check into FALSE and exit 1.
    EXPECT_TRUE(r.out.starts_with(c.exit_code == 0 ? "TRUE\nwert1=" : "FALSE\nwert1=")) << r.out;
  }
  EXPECT_EQ(inst.RegistryValue(kTmpExecuteCMDAntwort), "");

  test::ProcessResult r = Ctl(inst.Dir(), {"test", "CheckNothing"}, "", inst.Env());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Befehl wird nicht unterst\xC3\xBCtzt."), std::string::npos) << r.err;
  test::TempDir no_program;
  // A directory without the service program: the tool reports that it cannot find the service.
  r = Ctl(no_program.path(), {"test", "CheckDirectory", "/"}, "", inst.Env());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Dienst nicht auffindbar."), std::string::npos) << r.err;
  // No sensor at all, or five parameters (one more than the four a sensor line has), is a usage
  // error.
  EXPECT_EQ(Ctl(inst.Dir(), {"test"}, "", inst.Env()).exit_code, 2);
  EXPECT_EQ(
      Ctl(inst.Dir(), {"test", "CheckPing", "1", "2", "3", "4", "5"}, "", inst.Env()).exit_code, 2);
}

TEST(CtlMailtest, TestMailThroughTheServiceProgramToTheDefaultRecipient) {
  test::SmtpPeer peer;
  test::Installation inst;
  TMailServer closed;
  // A free port nobody listens on, so sending to this server fails.
  closed.MAILHost = "127.0.0.1:" + std::to_string(test::FreeTcpPort());
  closed.MAILProtokoll = "SMTP";
  closed.MailVonStandard = "von@site.test";
  TMailServer open = closed;
  open.MAILHost = "127.0.0.1:" + std::to_string(peer.port());
  open.MAILProtokoll = "smtp";  // read as SMTP, as the editor does
  TMailServer placeholder = open;
  placeholder.MAILHost = "Host:Port";
  // The recipient and site name expected below are not set in this test, so they come from the
  // rest of what WriteKonfig writes.
  inst.WriteKonfig({closed, open, placeholder}, false);

  // Servers are counted from 0, so 1 is the open one.
  test::ProcessResult r = Ctl(inst.Dir(), {"mailtest", "--server", "1"}, "", inst.Env());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Erfolgreich\n");
  ASSERT_EQ(peer.Mails().size(), 1u);
  const test::StoredMail mail = peer.Mails()[0];
  EXPECT_EQ(mail.rcpt_tos, std::vector<std::string>{"an@site.test"});
  EXPECT_EQ(mail.mail_from, "von@site.test");
  const test::DecodedMail d = test::DecodeMail(mail.raw);
  EXPECT_EQ(d.subject, "Testmail (Pultaris)");
  EXPECT_NE(d.body.find("Der Aktuelle Standortname ist \"Haus 7\"."), std::string::npos) << d.body;

  // Without --server the first entry, the closed port, is used, and sending fails.
  r = Ctl(inst.Dir(), {"mailtest"}, "", inst.Env());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Fehler beim versenden!"), std::string::npos) << r.err;
  r = Ctl(inst.Dir(), {"mailtest", "--server", "2"}, "", inst.Env());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Ein g\xC3\xBCltiger Host muss eingetragen sein!"), std::string::npos);
  // 3 is past the end of the three-entry list and fails too; a non-numeric value is a usage error.
  r = Ctl(inst.Dir(), {"mailtest", "--server", "3"}, "", inst.Env());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(Ctl(inst.Dir(), {"mailtest", "--server", "x"}, "", inst.Env()).exit_code, 2);
  // None of the failed attempts delivered anything.
  EXPECT_EQ(peer.Mails().size(), 1u);

  // A recipient of blanks counts as none: the tool refuses it, and no mail arrives.
  inst.WriteKonfig({open}, false, [](TClientKonfig& k) { k.MailNachStandard = "  "; });
  r = Ctl(inst.Dir(), {"mailtest"}, "", inst.Env());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Standard Mail-Adresse AN"), std::string::npos) << r.err;
  EXPECT_EQ(peer.Mails().size(), 1u);
}

TEST(CtlAdmin, HelpOnEverySubcommand) {
  test::TempDir dir;
  // Each subcommand's --help exits 0 and prints its own usage line.
  for (const char* cmd : {"init", "user", "events", "test", "mailtest"}) {
    test::ProcessResult r = Ctl(dir.path(), {cmd, "--help"});
    EXPECT_EQ(r.exit_code, 0) << cmd;
    EXPECT_NE(r.out.find(std::string("vigilantixctl [--dir DIR] ") + cmd), std::string::npos)
        << cmd;
  }
  // --dir without a value is a usage error.
  EXPECT_EQ(test::RunProcess(CtlPath(), {"--dir"}).exit_code, 2);
  // None of the help calls created anything in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

}  // namespace
}  // namespace vx
