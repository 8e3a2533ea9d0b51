/*
 * Tests the two readers of the event configuration: ParseServiceEvents builds the service's list
 * of event objects held through pointers and stamps them with a clock tick, while ParseEventList
 * builds the client's editable list of plain TEvent values. Both read [START]...[ENDE] blocks of
 * key=value lines but differ in defaults, repeated keys and invalid values, which one table lists
 * case by case. The client writes blocks with SerializeEventList and WriteEventList, and the tests
 * check that both its own reader and the service read that output back unchanged.
 */
#include "shared/events.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/tempdir.h"

namespace vx {
namespace {

// Holds what both readers produce from the same text, so one case can check each side.
struct Both {
  TServiceEventListe service;
  TEventListe client;
};

Both ReadBoth(const std::string& file, uint32_t tick = 1234) {
  Both b;
  // The service stamps each loaded event with this tick as its LastInOrdnungTime.
  ManualClock clock(tick);
  ParseServiceEvents(file, b.service, clock);
  ParseEventList(file, b.client);
  return b;
}

TEST(Events, MinimalBlock) {
  // A block with only aktiv and Name shows the defaults: the service starts with an outage time of
  // 0 and tick 777 as last good time, the client with 300000, and both with a repeat time of -1.
  Both b = ReadBoth("[START]\r\naktiv=1\r\nName=Web\r\n[ENDE]\r\n", 777);
  ASSERT_EQ(b.service.size(), 1u);
  const TServiceEvent& s = *b.service[0];
  EXPECT_EQ(s.Name, "Web");
  EXPECT_EQ(s.Ausfallzeit, 0);
  EXPECT_EQ(s.Wiederholungszeit, -1);
  EXPECT_EQ(s.Mail_Server_Num, "");
  EXPECT_EQ(s.FehlerText_Lang, "");
  EXPECT_EQ(s.LastInOrdnungTime.load(), 777u);
  EXPECT_EQ(s.Mail_sended_Time.load(), 0u);
  EXPECT_EQ(s.lastausfallaktiv.load(), -1);
  EXPECT_FALSE(s.Mail_sended.load());
  EXPECT_EQ(s.ThreadStartTime.load(), 0);
  EXPECT_EQ(s.dayscheck.Get() + s.wert1.Get() + s.fehlerruecktext.Get(), "");

  ASSERT_EQ(b.client.size(), 1u);
  EXPECT_TRUE(b.client[0].aktiv);
  EXPECT_EQ(b.client[0].Ausfallzeit, 300000);
  EXPECT_EQ(b.client[0].Wiederholungszeit, -1);
  EXPECT_EQ(b.client[0].Mail_Server_Num, "");
}

// One row per difference between the two readers.
TEST(Events, TheTwoReadersDiffer) {
  struct Case {
    const char* name;
    std::string file;
    size_t service_count;
    size_t client_count;
    std::function<void(const Both&)> check;
  };
  // The counts differ because the service skips inactive blocks and blocks without [ENDE], while
  // the client keeps both.
  const std::vector<Case> cases = {
      {"inactive", "[START]\naktiv=0\nName=a\n[ENDE]\n[START]\nName=b\n[ENDE]\n", 0, 2,
       [](const Both& b) { EXPECT_FALSE(b.client[0].aktiv || b.client[1].aktiv); }},
      {"no closing marker", "[START]\naktiv=1\nName=a\n", 0, 1, nullptr},
      {"non-numeric outage", "[START]\naktiv=1\nAusfallzeit=60000\nAusfallzeit=abc\n[ENDE]\n", 1, 1,
       [](const Both& b) {
         // The service keeps the first numeric outage time and ignores the later bad one; the
         // client ends at its default of 300000 either way.
         EXPECT_EQ(b.service[0]->Ausfallzeit, 60000);
         EXPECT_EQ(b.client[0].Ausfallzeit, 300000);
       }},
      {"non-numeric outage first", "[START]\naktiv=1\nAusfallzeit=x\nWiederholungszeit=y\n[ENDE]\n",
       1, 1,
       [](const Both& b) {
         EXPECT_EQ(b.service[0]->Ausfallzeit, 0);
         EXPECT_EQ(b.service[0]->Wiederholungszeit, -1);
         EXPECT_EQ(b.client[0].Ausfallzeit, 300000);
         EXPECT_EQ(b.client[0].Wiederholungszeit, -1);
       }},
      {"repeated mail text", "[START]\naktiv=1\nFehlerText_Lang=A\nFehlerText_Lang=B\n[ENDE]\n", 1,
       1,
       [](const Both& b) {
         // The service joins repeated long texts with a CR between them; the client keeps only the
         // last.
         EXPECT_EQ(b.service[0]->FehlerText_Lang, "A\rB");
         EXPECT_EQ(b.client[0].FehlerText_Lang, "B");
       }},
      {"#13", "[START]\naktiv=1\nName=a#13b\nWiederGutText_Kurz=x#13y\n[ENDE]\n", 1, 1,
       [](const Both& b) {
         // Only the service turns the literal #13 into a CR.
         EXPECT_EQ(b.service[0]->Name, "a\rb");
         EXPECT_EQ(b.service[0]->WiederGutText_Kurz, "x\ry");
         EXPECT_EQ(b.client[0].Name, "a#13b");
       }},
      {"sender", "[START]\naktiv=1\nEMail_Send_Von=me@site\n[ENDE]\n", 1, 1,
       [](const Both& b) { EXPECT_EQ(b.service[0]->EMail_Send_Von, "me@site"); }},
      {"bad check time", "[START]\naktiv=1\nPruefzeit=25:00:00\n[ENDE]\n", 1, 1,
       [](const Both& b) {
         // The service drops a check time that is not a valid time of day, while the client keeps
         // the text.
         EXPECT_EQ(b.service[0]->Pruefzeit, "");
         EXPECT_EQ(b.client[0].Pruefzeit, "25:00:00");
       }},
      {"good check time", "[START]\naktiv=1\nPruefzeit=08:00:00\n[ENDE]\n", 1, 1,
       [](const Both& b) { EXPECT_EQ(b.service[0]->Pruefzeit, "08:00:00"); }},
      {"value with =", "[START]\naktiv=1\nParam1=a=b==c\n[ENDE]\n", 1, 1,
       [](const Both& b) {
         // Only the first "=" separates key from value.
         EXPECT_EQ(b.service[0]->Param1, "a=b==c");
         EXPECT_EQ(b.client[0].Param1, "a=b==c");
       }},
      {"markers are exact", "[start]\naktiv=1\n[ENDE]\n [START]\naktiv=1\n[ENDE]\n[START] \n", 0, 0,
       nullptr},
      {"lines outside blocks",
       "Name=early\naktiv=1\n[ENDE]\n[START]\naktiv=1\nName=a\n[ENDE]\nName=b\n[ENDE]\n", 1, 1,
       [](const Both& b) {
         // Lines before the first [START] or after an [ENDE] are ignored by both readers.
         EXPECT_EQ(b.service[0]->Name, "a");
         EXPECT_EQ(b.client[0].Name, "a");
       }},
      {"invert stays set", "[START]\naktiv=1\ninvertEvent=1\ninvertEvent=0\n[ENDE]\n", 1, 1,
       [](const Both& b) {
         // Once invertEvent is set to 1 the service keeps it; the client takes the last value.
         EXPECT_TRUE(b.service[0]->invertEvent_1);
         EXPECT_FALSE(b.client[0].invertEvent_1);
       }},
      {"lone CR line ends", "[START]\raktiv=1\rName=cr\r[ENDE]\r", 1, 1,
       [](const Both& b) { EXPECT_EQ(b.service[0]->Name, "cr"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Both b = ReadBoth(c.file);
    ASSERT_EQ(b.service.size(), c.service_count);
    ASSERT_EQ(b.client.size(), c.client_count);
    if (c.check) c.check(b);
  }
}

// A fully filled active block followed by a default TEvent, which the service skips as inactive.
TEventListe SampleList() {
  TEvent a;
  a.aktiv = true;
  a.Ausfallzeit = 120000;
  a.Wiederholungszeit = -5;
  a.Name = "Mailserver \xE4";
  a.LogFile = "/var/log/vx/mail.log";
  a.EMail_Send_An = "a@x;b@y;";
  a.FehlerText_Lang = "Host %PARAM1% weg;<b>jetzt</b>";
  a.WiederGutText_Lang = "wieder da";
  a.FehlerText_Kurz = "weg";
  a.WiederGutText_Kurz = "da";
  a.WiederholungText_Kurz = "immer noch weg";
  a.WiederholungText_Lang = "seit %AUSFALLZEIT.MIN% min";
  a.Mail_Server_Num = "0";
  a.Befehl = "CheckPing";
  a.Param1 = "10.0.0.1";
  a.Param2 = "x=y";
  a.Param4 = "4";
  a.Pruefzeit = "08:00:00";
  a.invertEvent_1 = true;
  TEvent b;  // a new block as the client makes it
  return {a, b};
}

TEST(Events, ClientWriteReadRoundTrip) {
  test::TempDir dir;
  const TEventListe in = SampleList();
  ASSERT_TRUE(WriteEventList(dir.File("Events.cfg"), in));
  const std::string bytes = dir.Read("Events.cfg");
  // The written file starts with an empty CRLF line before the first block.
  EXPECT_EQ(bytes.substr(0, 9), "\r\n[START]");
  // Reading replaces the placeholder entry; a missing file then makes ReadEventList return false
  // and leaves the list empty.
  TEventListe out = {TEvent{}};
  ASSERT_TRUE(ReadEventList(dir.File("Events.cfg"), out));
  EXPECT_EQ(out, in);
  EXPECT_FALSE(ReadEventList(dir.File("missing.cfg"), out));
  EXPECT_TRUE(out.empty());
}

TEST(Events, WrittenBlockLayout) {
  TEvent e;
  e.aktiv = true;
  e.Name = "N";
  e.Befehl = "CheckDirectory";
  e.Param1 = "/srv";
  // Every key is written in this fixed order, even when empty; a default TEvent writes
  // Mail_Server_Num as -1, while a block read without that key leaves it empty.
  EXPECT_EQ(SerializeEventList({e}),
            "\r\n[START]\r\naktiv=1\r\nAusfallzeit=300000\r\nWiederholungszeit=-1\r\nName=N\r\n"
            "FehlerText_Lang=\r\nWiederGutText_Lang=\r\nFehlerText_Kurz=\r\nWiederGutText_Kurz=\r\n"
            "WiederholungText_Kurz=\r\nWiederholungText_Lang=\r\nMail_Server_Num=-1\r\n"
            "EMail_Send_An=\r\nBefehl=CheckDirectory\r\ninvertEvent=0\r\nParam1=/srv\r\nParam2=\r\n"
            "Param3=\r\nParam4=\r\nLogFile=\r\nPruefzeit=\r\n[ENDE]\r\n");
}

TEST(Events, ServiceReadsWhatTheClientWrites) {
  const TEventListe in = SampleList();
  TServiceEventListe loaded;
  ParseServiceEvents(SerializeEventList(in), loaded, ManualClock(5));
  ASSERT_EQ(loaded.size(), 1u);  // the second block is inactive
  // The service event is compared through its TEvent base, so only the fields both sides share
  // must match.
  EXPECT_EQ(static_cast<const TEvent&>(*loaded[0]), in[0]);
}

// A line break inside a value would end the line early and turn the rest into a stray
// line; it is stored in the form the service reads back as a line break.
TEST(Events, LineBreakInValueCannotBreakTheFile) {
  TEvent e;
  e.aktiv = true;
  e.Name = "a\r\nName=evil";
  e.FehlerText_Lang = "x\ny\rz";
  TServiceEventListe loaded;
  ParseServiceEvents(SerializeEventList({e}), loaded, ManualClock(0));
  ASSERT_EQ(loaded.size(), 1u);
  // A CRLF pair comes back as one CR and a lone LF or CR each as a CR, so the injected "Name=evil"
  // stays part of the value.
  EXPECT_EQ(loaded[0]->Name, "a\rName=evil");
  EXPECT_EQ(loaded[0]->FehlerText_Lang, "x\ry\rz");
}

TEST(Events, LoadEventsFromFile) {
  test::TempDir dir;
  TServiceEventListe list;
  // A missing file leaves the list empty.
  LoadEvents(dir.File("Events.cfg"), list, ManualClock(0));
  EXPECT_TRUE(list.empty());
  dir.Write("Events.cfg", "[START]\r\naktiv=1\r\nName=x\r\n[ENDE]\r\n");
  LoadEvents(dir.File("Events.cfg"), list, ManualClock(0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->Name, "x");
}

TEST(Events, SuchText) {
  TEvent e = SampleList()[0];
  // The search text lists the fields in a fixed order, each followed by CR, with booleans as True;
  // the empty Param3 shows as two CRs in a row.
  EXPECT_EQ(EventSuchText(e),
            "True\r120000\r-5\rMailserver \xE4\r/var/log/vx/mail.log\ra@x;b@y;\r"
            "Host %PARAM1% weg;<b>jetzt</b>\rwieder da\rweg\rda\rimmer noch weg\r"
            "seit %AUSFALLZEIT.MIN% min\r0\rCheckPing\r10.0.0.1\rx=y\r\r4\r08:00:00\rTrue\r");
}

}  // namespace
}  // namespace vx
