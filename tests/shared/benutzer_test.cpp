/*
 * Tests the user list module: SaveBenutzer writes each record as a scrambled line of upper-case
 * hex after a scrambled marker line, and LoadBenutzer reads it back, replacing the caller's list
 * only when the file's marker matches. The login check IsAnmeldungKorrekt, HasActiveClientUser,
 * the input check PruefeBenutzerEingabe and the rights text builder are checked against small
 * in-memory lists. The tests rely on TBenutzer's field order and on a 0x01 byte closing each field
 * of a record.
 */
#include "shared/benutzer.h"

#include <gtest/gtest.h>

#include "shared/scramble.h"
#include "support/tempdir.h"

namespace vx {
namespace {

// Builds a record in the struct's own field order, which puts the description before the rights;
// the helper takes them the other way round so callers can leave the description out.
TBenutzer User(std::string aktiv, std::string name, std::string pass, std::string rights,
               std::string bez = "") {
  return TBenutzer{std::move(aktiv), std::move(name), std::move(pass), std::move(bez),
                   std::move(rights)};
}

TEST(Benutzer, SaveAndLoadRoundTrip) {
  test::TempDir dir;
  TBenutzerListe in = {
      User("X", "Admin", "geheim", ";pultaris;;webserver;", "Adminuser"),
      User("", "k\xFChl", "P\xE4ss", "", ""),  // inactive, no rights, empty description
      User("X", "web", "w", ";webserver;", "Nur Web"),
  };
  ASSERT_TRUE(SaveBenutzer(dir.File("Benutzer.cfg"), in));
  std::string bytes = dir.Read("Benutzer.cfg");
  // The saved file holds nothing but upper-case hex digits and line ends, and its last line is
  // closed by CRLF.
  EXPECT_EQ(bytes.find_first_not_of("0123456789ABCDEF\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  // The stale entry must vanish, because a successful load replaces the list rather than appending
  // to it.
  TBenutzerListe out = {User("X", "stale", "", "")};
  ASSERT_TRUE(LoadBenutzer(dir.File("Benutzer.cfg"), out));
  EXPECT_EQ(out, in);
}

TEST(Benutzer, DamagedAndForeignFiles) {
  test::TempDir dir;
  const TBenutzerListe before = {User("X", "keep", "me", ";pultaris;")};
  // Scrambled "0" is the marker line the loader expects first; a scrambled "1" in its place marks
  // a file the loader leaves alone.
  const std::string marker = ScrambleText("0");
  // A valid record: aktiv "X", name "a", password "b", description "c", rights ";pultaris;", each
  // field closed by 0x01.
  const std::string good =
      ScrambleText(std::string("X\x01"
                               "a\x01"
                               "b\x01"
                               "c\x01;pultaris;\x01"));
  std::string damaged =
      ScrambleText(std::string("X\x01"
                               "z\x01"
                               "z\x01"
                               "z\x01z\x01"));
  // Swapping one hex digit makes this line unreadable, so the loader drops it and still reads the
  // lines after it.
  damaged[4] = damaged[4] == 'A' ? 'B' : 'A';
  // The last field lacks its closing byte, so it and nothing after it is read.
  const std::string unclosed =
      ScrambleText(std::string("X\x01"
                               "u\x01"
                               "p\x01"
                               "d\x01;pultaris;"));

  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    bool result;
    std::vector<std::string> users;  // names after the load; "keep" = unchanged list
  } cases[] = {
      {"missing file", std::nullopt, false, {"keep"}},
      {"empty file", "", true, {"keep"}},
      {"foreign marker", ScrambleText("1") + "\r\n" + good + "\r\n", true, {"keep"}},
      {"marker only", marker + "\r\n", true, {}},
      {"damaged line dropped", marker + "\r\n" + damaged + "\r\n" + good + "\r\n", true, {"a"}},
      {"blank lines", marker + "\r\n\r\n" + good + "\r\n\r\n", true, {"a"}},
      {"garbage line", marker + "\r\nnot hex\r\n" + good, true, {"a"}},
      {"unclosed field", marker + "\n" + unclosed + "\n", true, {"u"}},
  };
  // Each case starts from the same one-user list, so "keep" shows the list was not touched; a
  // missing file returns false, while empty and foreign files return true and still leave the list
  // as it was.
  for (const Case& c : cases) {
    if (c.file) dir.Write("b.cfg", *c.file);
    TBenutzerListe list = before;
    EXPECT_EQ(LoadBenutzer(dir.File(c.file ? "b.cfg" : "none.cfg"), list), c.result) << c.name;
    std::vector<std::string> names;
    for (const auto& u : list) names.push_back(u.User);
    EXPECT_EQ(names, c.users) << c.name;
  }
  // With the unclosed rights field dropped, the user keeps the description but has no rights, so
  // logging in for the pultaris right fails even with the right password.
  TBenutzerListe list;
  dir.Write("b.cfg", marker + "\r\n" + unclosed + "\r\n");
  ASSERT_TRUE(LoadBenutzer(dir.File("b.cfg"), list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Bezeichnung, "d");
  EXPECT_EQ(list[0].Berechtigungsbits, "");
  EXPECT_FALSE(IsAnmeldungKorrekt(list, "u", "p", kRechtPultaris));
}

// Saving is refused for a name holding the 0x01 separator, and the existing file keeps its old
// content instead of being overwritten.
TEST(Benutzer, RefusesFieldsHoldingTheSeparator) {
  test::TempDir dir;
  dir.Write("Benutzer.cfg", "old");
  EXPECT_FALSE(SaveBenutzer(dir.File("Benutzer.cfg"), {User("X",
                                                            "a\x01"
                                                            "b",
                                                            "p", "")}));
  EXPECT_EQ(dir.Read("Benutzer.cfg"), "old");
}

// Covers the rules of IsAnmeldungKorrekt: the name matches regardless of case for a-z only, the
// password must match exactly, aktiv must be exactly "X", and the record must hold the asked
// right; with two records of the same name, either password is accepted.
TEST(Benutzer, Login) {
  const TBenutzerListe list = {
      User("X", "Admin", "Geheim", ";pultaris;"),
      User("X", "k\xFChl", "k", ";pultaris;;webserver;"),
      User("X", "web", "w", ";webserver;"),
      User("", "off", "o", ";pultaris;"),
      User("x", "lower", "l", ";pultaris;"),
      User("X", "twin", "one", ";pultaris;"),
      User("X", "twin", "two", ";pultaris;"),
  };
  struct Case {
    const char* name;
    const char* pass;
    std::string_view recht;
    bool ok;
  } cases[] = {
      {"Admin", "Geheim", kRechtPultaris, true},
      {"ADMIN", "Geheim", kRechtPultaris, true},
      {"admin", "Geheim", kRechtPultaris, true},
      {"Admin", "geheim", kRechtPultaris, false},  // password case counts
      {"Admin", "Geheim", kRechtWebserver, false},
      {"k\xFChl", "k", kRechtWebserver, true},
      {"K\xDCHL", "k", kRechtPultaris, false},  // only a-z change case
      {"web", "w", kRechtWebserver, true},
      {"web", "w", kRechtPultaris, false},
      {"off", "o", kRechtPultaris, false},
      {"lower", "l", kRechtPultaris, false},
      {"twin", "one", kRechtPultaris, true},
      {"twin", "two", kRechtPultaris, true},
      {"nobody", "", kRechtPultaris, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAnmeldungKorrekt(list, c.name, c.pass, c.recht), c.ok) << c.name << "/" << c.pass;
  }
}

// Needs at least one record that is active, has a name and holds the pultaris right; an empty
// password does not count against it, as user "b" shows.
TEST(Benutzer, HasActiveClientUser) {
  EXPECT_TRUE(
      HasActiveClientUser({User("", "a", "", ";pultaris;"), User("X", "b", "", ";pultaris;")}));
  EXPECT_FALSE(HasActiveClientUser({User("", "a", "p", ";pultaris;")}));
  EXPECT_FALSE(HasActiveClientUser({User("X", "a", "p", ";webserver;")}));
  EXPECT_FALSE(HasActiveClientUser({User("X", "", "p", ";pultaris;")}));
  EXPECT_FALSE(HasActiveClientUser({}));
}

// The user editor's checks, shared with vigilantixctl user: blanks alone are no value, the
// placeholders exactly as shown are none either, the name is examined first.
TEST(Benutzer, PruefeBenutzerEingabe) {
  // The function returns one of these messages, or an empty string when both inputs pass.
  const std::string name = "Ein Benutzername muss eingetragen sein!";
  const std::string pw = "Ein Passwort muss eingetragen sein!";
  struct Case {
    std::string name, passwort, meldung;
  } cases[] = {
      {"bob", "geheim", ""},
      {" bob ", " Passwort", ""},
      {"", "", name},
      {" \t", "x", name},
      {"Benutzername", "x", name},
      {" Benutzername ", "x", ""},
      {"benutzername", "x", ""},
      {"bob", "", pw},
      {"bob", "  ", pw},
      {"bob", "Passwort", pw},
  };
  // Only the exact placeholders are rejected: " Benutzername " with blanks around it and the
  // lower-case "benutzername" both pass.
  for (const Case& c : cases) {
    EXPECT_EQ(PruefeBenutzerEingabe(c.name, c.passwort), c.meldung) << c.name << "/" << c.passwort;
  }
}

// Berechtigungsbits puts the pultaris text before the webserver text; IsSameUserName folds case
// only for a-z and compares trailing blanks as they are.
TEST(Benutzer, RightsTextAndSameName) {
  EXPECT_EQ(Berechtigungsbits(false, false), "");
  EXPECT_EQ(Berechtigungsbits(true, false), ";pultaris;");
  EXPECT_EQ(Berechtigungsbits(false, true), ";webserver;");
  EXPECT_EQ(Berechtigungsbits(true, true), ";pultaris;;webserver;");
  EXPECT_TRUE(IsSameUserName("Admin", "aDMIN"));
  EXPECT_FALSE(IsSameUserName("k\xFChl", "K\xDCHL"));
  EXPECT_FALSE(IsSameUserName("bob", "bob "));
}

}  // namespace
}  // namespace vx
