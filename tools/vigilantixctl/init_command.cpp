/*
 * Performs the first-run setup from the command line: it checks the options, converts the name and
 * address exactly to Windows-1252, refuses an existing installation unless forced, reads the
 * password and validates everything with PruefeGrundeinrichtung, then runs the shared setup
 * FuehreGrundeinrichtungAus. FileZiel lets that setup read and write the configuration files in
 * the directory directly. The installation check runs twice, once before the password prompt and
 * again after DirLock is taken. The whole configuration is read into FileZiel before the setup
 * starts.
 */
#include "tools/vigilantixctl/init_command.h"

#include <unistd.h>

#include <iostream>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "shared/grundeinrichtung.h"
#include "tools/vigilantixctl/admin_common.h"

namespace vx::ctl {
namespace {

constexpr const char* kHelp =
    "usage:\n"
    "  vigilantixctl [--dir DIR] init --user NAME --mail ADDRESS [--force [--discard]]\n"
    "\n"
    "The first-run setup: NAME becomes the only user, active, with the client and the web\n"
    "right and the description Adminuser; ADDRESS the default recipient of alert mails. The\n"
    "password is read from standard input (one line), or asked twice on a terminal.\n"
    "An installation that has Benutzer.cfg, Events.cfg or Konfig.cfg is left alone unless\n"
    "--force is given: then its events, mail servers and settings stay and only the users are\n"
    "replaced; with --discard as well the three files are deleted first.\n";

// The files read and written directly, as the client does without its window.
class FileZiel final : public GrundeinrichtungZiel {
 public:
  explicit FileZiel(std::string dir) : dir_(std::move(dir)) {}
  TClientKonfig& Konfig() override { return konfig_; }
  void Read(KonfigBereich bereich) override { ClientReadKonfig(dir_, bereich, konfig_); }
  // Passes ClientWriteKonfig's result back to the setup unchanged.
  bool Write(KonfigBereich bereich) override { return ClientWriteKonfig(dir_, bereich, konfig_); }

 private:
  std::string dir_;
  TClientKonfig konfig_;
};

}  // namespace

int RunInitCommand(const std::string& dir, const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << kHelp;
    return kExitOk;
  }
  std::string user_utf8, mail_utf8;
  bool have_user = false, have_mail = false, force = false, discard = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A --user or --mail that is the last word has no value and falls through to the usage error;
    // given twice, the later value wins.
    if ((a == "--user" || a == "--mail") && i + 1 < args.size()) {
      (a == "--user" ? user_utf8 : mail_utf8) = args[++i];
      (a == "--user" ? have_user : have_mail) = true;
    } else if (a == "--force") {
      force = true;
    } else if (a == "--discard") {
      discard = true;
    } else {
      std::cerr << kHelp;
      return kExitUsage;
    }
  }
  // --discard only acts together with --force, so on its own it is a wrong call, as is a missing
  // name or address.
  if (!have_user || !have_mail || (discard && !force)) {
    std::cerr << kHelp;
    return kExitUsage;
  }
  std::string name, mail;
  // If either conversion fails, the command ends before the directory is even checked.
  if (!ToCp1252Exact(user_utf8, &name) || !ToCp1252Exact(mail_utf8, &mail)) {
    Complain("the name and the address must be Windows-1252 text");
    return kExitFailed;
  }
  if (!DirectoryExists(dir)) {
    Complain("no installation directory " + Utf8ToCp1252(dir));
    return kExitFailed;
  }
  const std::string refusal =
      Utf8ToCp1252(dir) +
      " already holds an installation (Benutzer.cfg, Events.cfg or Konfig.cfg); --force keeps "
      "its events, mail servers and settings, --force --discard deletes them";
  // Checked before the password prompt, so nobody types a password that would be thrown away.
  if (HatKonfiguration(dir) && !force) {
    Complain(refusal);
    return kExitFailed;
  }

  const PasswordLine pw = ReadPassword("Passwort: ");
  if (!pw.ok) {
    Complain(pw.text);
    return kExitFailed;
  }
  std::string wiederholung = pw.text;
  // Only a terminal gets the second prompt; from a pipe, the repetition is the same line as the
  // password.
  if (::isatty(STDIN_FILENO)) {
    const PasswordLine rep = ReadPassword("Wiederholung: ");
    if (!rep.ok) {
      Complain(rep.text);
      return kExitFailed;
    }
    wiederholung = rep.text;
  }
  const GrundeinrichtungPruefung p =
      PruefeGrundeinrichtung(name, false, pw.text, wiederholung, mail);
  // Any field reported other than kNone rejects the input with the check's own message.
  if (p.feld != GrundeinrichtungFeld::kNone) {
    Complain(p.meldung);
    return kExitFailed;
  }

  // Asked again under the lock: another setup may have finished while the password was typed.
  DirLock lock(dir);
  if (HatKonfiguration(dir) && !force) {
    Complain(refusal);
    return kExitFailed;
  }
  FileZiel ziel(dir);
  // The client has the whole configuration in memory when its setup starts.
  ziel.Read(KonfigBereich::kAlles);
  // The callback answers true unless --discard was given; it is the only way that option reaches
  // the setup.
  if (!FuehreGrundeinrichtungAus(
          dir, name, pw.text, mail, [discard] { return !discard; }, ziel)) {
    Complain("the configuration files in " + Utf8ToCp1252(dir) + " could not all be written");
    return kExitFailed;
  }
  Print(std::string(kGrundeinrichtungFertig) + "\n");
  return kExitOk;
}

}  // namespace vx::ctl
