/*
 * Checks the INI-style Profile reader and writer through their public calls. Text is parsed from
 * raw bytes and looked up by section and key without regard to letter case. Reads convert to
 * integers and booleans, with a caller's default as fallback. Writes change entries in place or
 * append them, and ToBytes gives back the whole text with CRLF line ends. The section-header
 * recogniser is tested on its own, and Load and Save run against a temporary directory, covering
 * both a missing file and an LF-only file.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace vx {
namespace {

// Packs in one text the edge cases the reading test looks up: keys that repeat with another letter
// case, a second section whose name differs only in case, padded and quoted values, a line without
// '=', and section and key names that hold high bytes.
Profile Sample() {
  return Profile::FromBytes(
      "[Main]\r\n"
      "Standortname =  \"Standort 1\"  \r\n"
      "STANDORTNAME=second\r\n"
      "Quoted='x'\r\n"
      "Half=\"x\r\n"
      "Empty=\r\n"
      "Num= 42 \r\n"
      "Bad=12abc\r\n"
      "Eq=a=b\r\n"
      "NoEquals\r\n"
      "\r\n"
      "[main]\r\n"
      "Other=hidden\r\n"
      "[ HTTP ]\r\n"
      "aktiv=1\r\n"
      "[Umlaut\xC4]\r\n"
      "k\xE4y=v\r\n");
}

// A nullopt expectation means Read must report the key as absent, which the Empty case, an
// existing key with an empty value, keeps apart from "".
TEST(Profile, ReadingRules) {
  Profile p = Sample();
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"Main", "Standortname", "Standort 1"},  // trimmed, unquoted, first one wins
      {"MAIN", "standortname", "Standort 1"},  // names without letter case
      {"Main", "Quoted", "x"},
      {"Main", "Half", "\"x"},  // only a matching pair of quotes goes
      {"Main", "Empty", ""},
      {"Main", "Eq", "a=b"},
      {"Main", "Other", std::nullopt},  // only the first section counts
      {"Main", "NoEquals", std::nullopt},
      {"HTTP", "aktiv", "1"},
      {"umlaut\xE4", "K\xC4Y", "v"},
      {"Missing", "x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.Read(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
  EXPECT_EQ(p.ReadString("Main", "Missing", "def"), "def");
  // " 42 " is trimmed before it is converted. "12abc" and the empty value both fall back to 7, so
  // trailing junk rejects the whole number rather than yielding 12.
  EXPECT_EQ(p.ReadInteger("Main", "Num", 7), 42);
  EXPECT_EQ(p.ReadInteger("Main", "Bad", 7), 7);
  EXPECT_EQ(p.ReadInteger("Main", "Empty", 7), 7);
  EXPECT_TRUE(p.ReadBool("HTTP", "aktiv", false));
  EXPECT_TRUE(p.ReadBool("Main", "Num", false));  // any number but 0 is on
  EXPECT_FALSE(p.ReadBool("Main", "Bad", false));
}

// 3000 characters go in and 2047 come back, so an overlong value is cut rather than refused.
TEST(Profile, ValuesAreCutAt2047Characters) {
  std::string longv(3000, 'x');
  Profile p = Profile::FromBytes("[S]\r\nk=" + longv + "\r\n");
  EXPECT_EQ(p.ReadString("S", "k", "").size(), 2047u);
}

TEST(Profile, WritingRules) {
  Profile p = Profile::FromBytes(
      "[Main]\r\n"
      "a=1\r\n"
      "A=dup\r\n"
      "\r\n"
      "[HTTP]\r\n"
      "aktiv=0\r\n");
  p.WriteString("main", "A", "2");           // the first entry, in place
  p.WriteString("Main", "b", "new");         // after the section's last entry
  p.WriteInteger("HTTP", "HTTPPort", 9999);  // end of the last section
  p.WriteBool("SYSLOG", "aktiv", true);      // a new section at the end of the file
  // The CRLF inside the value turns into two blanks, which keeps the written entry on a single
  // line.
  p.WriteString("Main", "c", "line1\r\nline2");
  // The blank line of [Main] stays below the new entries because they go after the section's last
  // entry, not after its last line.
  EXPECT_EQ(p.ToBytes(),
            "[Main]\r\n"
            "A=2\r\n"
            "A=dup\r\n"
            "b=new\r\n"
            "c=line1  line2\r\n"
            "\r\n"
            "[HTTP]\r\n"
            "aktiv=0\r\n"
            "HTTPPort=9999\r\n"
            "[SYSLOG]\r\n"
            "aktiv=1\r\n");
  // "a" matches the overwritten first entry "A=2", not the later duplicate.
  EXPECT_EQ(p.ReadString("MAIN", "a", ""), "2");
}

// The recogniser accepts a header after leading whitespace, trims blanks inside the brackets and
// ignores anything after ']'. It gives nullopt when a bracket is missing or when the line starts
// with anything else.
TEST(Profile, SectionHeaderRecogniser) {
  struct Case {
    std::string line;
    std::optional<std::string> name;
  } cases[] = {
      {"[Main]", "Main"},
      {"  [MailServer]  ", "MailServer"},
      {"\t[ Main ]", "Main"},
      {"[Main] ; Rest der Zeile", "Main"},
      {"[]", ""},
      {"[Main", std::nullopt},
      {"Main]", std::nullopt},
      {"x=[Main]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> got = ProfileSectionName(c.line);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.name) << c.line;
  }
}

TEST(Profile, LoadAndSaveKeepBytes) {
  test::TempDir dir;
  Profile missing;
  // A file that does not exist loads as an empty profile with an OK status, not as an error.
  ASSERT_TRUE(Profile::Load(dir.File("none.cfg"), &missing).ok());
  EXPECT_TRUE(missing.lines().empty());

  dir.Write("k.cfg",
            "[Main]\nStandortname=M\xFC"
            "nchen\n");  // LF only, CP1252
  Profile p;
  ASSERT_TRUE(Profile::Load(dir.File("k.cfg"), &p).ok());
  // The high byte comes back unchanged, so reading does no charset conversion.
  EXPECT_EQ(p.ReadString("Main", "Standortname", ""), "M\xFCnchen");
  p.WriteString("Main", "x", "y");
  ASSERT_TRUE(p.Save(dir.File("k.cfg")).ok());
  // Every line is saved with CRLF, even though the file was read with LF only.
  EXPECT_EQ(dir.Read("k.cfg"), "[Main]\r\nStandortname=M\xFCnchen\r\nx=y\r\n");
}

}  // namespace
}  // namespace vx
