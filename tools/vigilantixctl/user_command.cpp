/*
 * Edits or lists the users in Benutzer.cfg. list only reads. The other actions first check their
 * words, the name and the description, and read a password for add and passwd. Under DirLock they
 * then read the users, collect every entry that IsSameUserName matches, change the list in memory,
 * and write it back only if an active user with the client right remains. A refused change
 * therefore leaves the file as it was.
 */
#include "tools/vigilantixctl/user_command.h"

#include <iostream>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "shared/konfig.h"
#include "tools/vigilantixctl/admin_common.h"

namespace vx::ctl {
namespace {

constexpr const char* kHelp =
    "usage:\n"
    "  vigilantixctl [--dir DIR] user add NAME [--client] [--web] [--inactive] "
    "[--description TEXT]\n"
    "  vigilantixctl [--dir DIR] user list\n"
    "  vigilantixctl [--dir DIR] user passwd NAME\n"
    "  vigilantixctl [--dir DIR] user del NAME\n"
    "  vigilantixctl [--dir DIR] user enable NAME\n"
    "  vigilantixctl [--dir DIR] user disable NAME\n"
    "\n"
    "Edits Benutzer.cfg in DIR. add creates an active user (--inactive: inactive) with the\n"
    "client right (--client) and the web right (--web); add and passwd read the password from\n"
    "standard input (one line, or asked on a terminal). Names compare as at the login (a-z\n"
    "regardless of case) and must be unique for these commands. The last active user with\n"
    "the client right can be neither deleted nor disabled. list prints one line per user:\n"
    "NAME<TAB>aktiv|inaktiv<TAB>RIGHTS<TAB>DESCRIPTION. The service reads the users at its\n"
    "start: restart it for a change to reach the web pages.\n";

int UsageError() {
  std::cerr << kHelp;
  return kExitUsage;
}

std::string UserList(const TBenutzerListe& liste) {
  std::string out;
  for (const TBenutzer& b : liste) {
    // An entry counts as active only when its aktiv field is exactly X; anything else lists as
    // inaktiv.
    out += b.User + "\t" + (b.aktiv == "X" ? "aktiv" : "inaktiv") + "\t" + b.Berechtigungsbits +
           "\t" + b.Bezeichnung + "\n";
  }
  return out;
}

}  // namespace

int RunUserCommand(const std::string& dir, const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << kHelp;
    return kExitOk;
  }
  if (args.empty()) return UsageError();
  const std::string& action = args[0];
  if (action == "list") {
    // list reads without DirLock and takes no further word.
    if (args.size() != 1) return UsageError();
    if (!DirectoryExists(dir)) {
      Complain("no installation directory " + Utf8ToCp1252(dir));
      return kExitFailed;
    }
    TClientKonfig k;
    ClientReadKonfig(dir, KonfigBereich::kBenutzer, k);
    Print(UserList(k.Benutzer));
    return kExitOk;
  }

  const bool known = action == "add" || action == "passwd" || action == "del" ||
                     action == "enable" || action == "disable";
  // Every action except list needs NAME in args[1].
  if (!known || args.size() < 2) return UsageError();
  bool client = false, web = false, inactive = false;
  std::string description_utf8;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options belong to add alone, so any word after NAME for another action is a wrong call.
    if (action != "add") return UsageError();
    if (a == "--client") {
      client = true;
    } else if (a == "--web") {
      web = true;
    } else if (a == "--inactive") {
      inactive = true;
    } else if (a == "--description" && i + 1 < args.size()) {
      description_utf8 = args[++i];
    } else {
      return UsageError();
    }
  }
  std::string name, description;
  // Both must convert exactly to Windows-1252 before anything is read or locked.
  if (!ToCp1252Exact(args[1], &name) || !ToCp1252Exact(description_utf8, &description)) {
    Complain("the name and the description must be Windows-1252 text");
    return kExitFailed;
  }
  if (name.find('\x01') != std::string::npos || description.find('\x01') != std::string::npos) {
    Complain("the name and the description must not contain the byte 0x01");
    return kExitFailed;
  }
  if (!DirectoryExists(dir)) {
    Complain("no installation directory " + Utf8ToCp1252(dir));
    return kExitFailed;
  }

  // The password is asked before the directory is locked, so a slow typist does not hold
  // up other writers.
  std::string password;
  if (action == "add" || action == "passwd") {
    const PasswordLine pw = ReadPassword("Passwort: ");
    if (!pw.ok) {
      Complain(pw.text);
      return kExitFailed;
    }
    // An empty refusal means PruefeBenutzerEingabe accepted the name and password.
    if (std::string refusal = PruefeBenutzerEingabe(name, pw.text); !refusal.empty()) {
      Complain(refusal);
      return kExitFailed;
    }
    password = pw.text;
  }

  DirLock lock(dir);
  TClientKonfig k;
  ClientReadKonfig(dir, KonfigBereich::kBenutzer, k);
  TBenutzerListe& liste = k.Benutzer;
  std::vector<size_t> found;
  // All matches are kept, since the file may hold several entries for one name.
  for (size_t i = 0; i < liste.size(); ++i) {
    if (IsSameUserName(liste[i].User, name)) found.push_back(i);
  }

  if (action == "add") {
    // add allows no match at all, so a name that differs from an existing one only in case is
    // refused.
    if (!found.empty()) {
      Complain("a user " + name + " exists already");
      return kExitFailed;
    }
    TBenutzer b;
    b.aktiv = inactive ? "" : "X";
    b.User = name;
    b.Password = password;
    b.Bezeichnung = description;
    b.Berechtigungsbits = Berechtigungsbits(client, web);
    liste.push_back(b);
  } else {
    if (found.empty()) {
      Complain("no user " + name);
      return kExitFailed;
    }
    // Two or more matches stop every action except add, which has already failed on one.
    if (found.size() > 1) {
      Complain(std::to_string(found.size()) + " users are named " + name +
               "; Benutzer.cfg must be edited in the client");
      return kExitFailed;
    }
    TBenutzer& b = liste[found[0]];
    if (action == "passwd") {
      b.Password = password;
    } else if (action == "enable") {
      b.aktiv = "X";
    } else if (action == "disable") {
      b.aktiv = "";
    } else {
      // del removes the single match by its index.
      liste.erase(liste.begin() + static_cast<std::ptrdiff_t>(found[0]));
    }
  }

  // Checked for every action, add included: adding a web-only user to a file with no active client
  // user is refused too, as is disabling or deleting the last one, before anything is written.
  if (!HasActiveClientUser(liste)) {
    Complain(kKeinClientBenutzerMeldung);
    return kExitFailed;
  }
  // Only the users area is written, and the lock is held until the function returns.
  if (!ClientWriteKonfig(dir, KonfigBereich::kBenutzer, k)) {
    Complain("Benutzer.cfg in " + Utf8ToCp1252(dir) + " could not be written");
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace vx::ctl
