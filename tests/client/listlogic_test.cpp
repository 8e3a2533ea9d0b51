// The list operations without widgets: menu enabling at the ends, moves of mail servers with
// the events' references following them (compared as text), bulk operations on events and
// the delete questions.
#include <QtTest>

#include "client/catalogue/sensoren.h"
#include "client/common/ansi.h"
#include "client/eventeditor/mailzieltext.h"
#include "client/lists/listlogic.h"

using namespace vx::client;

namespace {

// Builds a mail server whose host is its name plus ".test"; only Name and MAILHost are set, every
// other field keeps its default.
vx::TMailServer Server(const char* name) {
  vx::TMailServer s;
  s.Name = name;
  s.MAILHost = std::string(name) + ".test";
  return s;
}

// Builds an event with a name, a server reference held as text and a keyword; moveMailServer
// passes the reference text as the name too, so each event can later be traced back to what it was
// first written as.
vx::TEvent Event(const char* name, const char* server_num, const char* befehl = "CheckPing") {
  vx::TEvent e;
  e.Name = name;
  e.Mail_Server_Num = server_num;
  e.Befehl = befehl;
  return e;
}

}  // namespace

// Each slot that has a _data partner runs once per row added there, and QFETCH reads that row's
// columns by name and type, so the names and types in both must match.
class ListLogicTest : public QObject {
  Q_OBJECT
 private slots:
  void menuState_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("loeschen");
    QTest::addColumn<bool>("hoch");
    QTest::addColumn<bool>("runter");
    // Index -1 stands for no selection; the bools are the expected enabling of delete, up and
    // down, e.g. "middle" at index 1 of 3 may move both ways.
    QTest::newRow("empty list") << -1 << 0 << false << false << false;
    QTest::newRow("no selection") << -1 << 3 << false << false << false;
    QTest::newRow("only entry") << 0 << 1 << true << false << false;
    QTest::newRow("first of three") << 0 << 3 << true << false << true;
    QTest::newRow("middle") << 1 << 3 << true << true << true;
    QTest::newRow("last") << 2 << 3 << true << true << false;
    // An index equal to the size is expected to act like no selection, with everything disabled.
    QTest::newRow("stale index past the end") << 3 << 3 << false << false << false;
  }
  void menuState() {
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(bool, loeschen);
    QFETCH(bool, hoch);
    QFETCH(bool, runter);
    const ListMenuState s = MenuStateFor(index, static_cast<size_t>(size));
    QCOMPARE(s.loeschen, loeschen);
    // Duplicating is checked against the delete column: both are expected exactly when an entry is
    // selected.
    QCOMPARE(s.duplizieren, loeschen);
    QCOMPARE(s.hoch, hoch);
    QCOMPARE(s.runter, runter);
  }

  void moveEntry_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("hoch");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("order");
    // Trace of the first row: B at index 1 swaps with A at index 0, the list reads BAC and
    // MoveEntry returns B's new index 0; -1 means nothing moved.
    QTest::newRow("up from the middle") << 1 << true << 0 << "BAC";
    QTest::newRow("down from the middle") << 1 << false << 2 << "ACB";
    QTest::newRow("up at the top") << 0 << true << -1 << "ABC";
    QTest::newRow("down at the bottom") << 2 << false << -1 << "ABC";
    QTest::newRow("no selection") << -1 << false << -1 << "ABC";
  }
  void moveEntry() {
    QFETCH(int, index);
    QFETCH(bool, hoch);
    QFETCH(int, result);
    QFETCH(QString, order);
    std::vector<std::string> list = {"A", "B", "C"};
    QCOMPARE(MoveEntry(list, index, hoch), result);
    QString got;
    for (const std::string& s : list) got += QString::fromStdString(s);
    QCOMPARE(got, order);
  }

  // Servers A, B, C; one event per reference text. Each move must keep every event whose
  // reference is written plainly on the same server, and leave other spellings alone.
  void moveMailServer_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("hoch");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("refs");  // after the move, for "0" "1" "2" "-1" "01" " 1" "7"
    // For "B up" servers 0 and 1 swap, so reference "0" becomes "1" and "1" becomes "0"; "2" is
    // untouched, and "-1", "01", " 1" and "7" stay exactly as written.
    QTest::newRow("B up") << 1 << true << "BAC"
                          << QStringList{"1", "0", "2", "-1", "01", " 1", "7"};
    QTest::newRow("B down") << 1 << false << "ACB"
                            << QStringList{"0", "2", "1", "-1", "01", " 1", "7"};
    QTest::newRow("A up: nothing")
        << 0 << true << "ABC" << QStringList{"0", "1", "2", "-1", "01", " 1", "7"};
    QTest::newRow("C down: nothing")
        << 2 << false << "ABC" << QStringList{"0", "1", "2", "-1", "01", " 1", "7"};
  }
  void moveMailServer() {
    QFETCH(int, index);
    QFETCH(bool, hoch);
    QFETCH(QString, order);
    QFETCH(QStringList, refs);
    vx::TClientKonfig k;
    k.MailServer = {Server("A"), Server("B"), Server("C")};
    const char* before[] = {"0", "1", "2", "-1", "01", " 1", "7"};
    // Each event is named after its reference text, so the check below can recover the original
    // index from the name after Mail_Server_Num has changed.
    for (const char* r : before) k.Events.push_back(Event(r, r));
    MoveMailServer(k, index, hoch);
    QString got;
    for (const vx::TMailServer& s : k.MailServer) got += QString::fromStdString(s.Name);
    QCOMPARE(got, order);
    QStringList got_refs;
    for (const vx::TEvent& e : k.Events) got_refs << QString::fromStdString(e.Mail_Server_Num);
    QCOMPARE(got_refs, refs);
    // Plainly written references still name the server they named before the move.
    const std::string abc = "ABC";
    for (const vx::TEvent& e : k.Events) {
      // Only the plain references are checked; std::stoi would also parse "01" and " 1", but those
      // were not rewritten and need not name the same server.
      if (e.Name != "0" && e.Name != "1" && e.Name != "2") continue;
      const size_t was = static_cast<size_t>(std::stoi(e.Name));
      // abc[was] is the server's name at the original index, e.g. event "1" was on B; after "B up"
      // its reference is "0" and MailServer[0] is B.
      QCOMPARE(k.MailServer[static_cast<size_t>(std::stoi(e.Mail_Server_Num))].Name,
               std::string(1, abc[was]));
    }
  }

  void deleteEntry_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("order");
    QTest::newRow("first") << 0 << true << "BC";
    QTest::newRow("last") << 2 << true << "AB";
    // Both -1 and an index equal to the size return false and leave the list as it was.
    QTest::newRow("none") << -1 << false << "ABC";
    QTest::newRow("past the end") << 3 << false << "ABC";
  }
  void deleteEntry() {
    QFETCH(int, index);
    QFETCH(bool, done);
    QFETCH(QString, order);
    std::vector<std::string> list = {"A", "B", "C"};
    QCOMPARE(DeleteEntry(list, index), done);
    QString got;
    for (const std::string& s : list) got += QString::fromStdString(s);
    QCOMPARE(got, order);
  }

  // Deleting a server leaves the references as numbers: the events behind it now name the
  // server that moved up into their position.
  void deletingAServerKeepsReferenceTexts() {
    vx::TClientKonfig k;
    k.MailServer = {Server("A"), Server("B"), Server("C")};
    k.Events = {Event("e0", "0"), Event("e2", "2")};
    // DeleteEntry works on the server list alone, so the events' texts stay "0" and "2".
    QVERIFY(DeleteEntry(k.MailServer, 0));
    QCOMPARE(k.Events[0].Mail_Server_Num, std::string("0"));
    QCOMPARE(k.Events[1].Mail_Server_Num, std::string("2"));
    // What the event editor then shows: the server now at the number, the first one past the
    // end.
    QCOMPARE(MailZielText({QStringLiteral("0"), QStringLiteral("x@site.test;")}, k.MailServer, {}),
             QStringLiteral("B -> \"x@site.test;\""));
    // After deleting A the servers are B and C; "2" is now past the end, and the event editor is
    // expected to show the first server B for it, the same as for "0".
    QCOMPARE(MailZielText({QStringLiteral("2"), QStringLiteral("x@site.test;")}, k.MailServer, {}),
             QStringLiteral("B -> \"x@site.test;\""));
    // A second delete leaves only C, so reference "0" now shows C.
    QVERIFY(DeleteEntry(k.MailServer, 0));
    QCOMPARE(MailZielText({QStringLiteral("0"), QStringLiteral("x@site.test;")}, k.MailServer, {}),
             QStringLiteral("C -> \"x@site.test;\""));
  }

  void setAllAktiv() {
    vx::TEventListe events = {Event("a", "0"), Event("b", "0"), Event("c", "0")};
    // Setting b active first gives a start where at least one event already has the value the
    // first call sets.
    events[1].aktiv = true;
    SetAllAktiv(events, true);
    for (const vx::TEvent& e : events) QVERIFY(e.aktiv);
    SetAllAktiv(events, false);
    for (const vx::TEvent& e : events) QVERIFY(!e.aktiv);
  }

  // Every event's six texts become its keyword's defaults; an unknown keyword or "[leer]"
  // empties them; nothing else of an event changes.
  void setAllStandardTexte() {
    vx::TEventListe events = {Event("p", "1", "CheckPing"), Event("l", "0", "[leer]"),
                              Event("u", "0", "GibtEsNicht")};
    // Every event gets custom texts and a Param1, so the test can see the texts reset while Param1
    // survives.
    for (vx::TEvent& e : events) {
      e.FehlerText_Kurz = "eigen";
      e.WiederholungText_Lang = "eigen";
      e.Param1 = "host";
    }
    SetAllStandardTexte(events);
    vx::TEvent ping = Event("p", "1", "CheckPing");
    ping.Param1 = "host";
    // The expected event is built separately with the same fields and then the keyword's defaults;
    // the equality below compares the whole event, and the non-empty check makes sure the defaults
    // really replace the custom texts.
    GetStandardTexte(QStringLiteral("CheckPing"), ping);
    QVERIFY(!ping.FehlerText_Kurz.empty());
    QVERIFY(events[0] == ping);
    for (size_t i : {size_t{1}, size_t{2}}) {
      const vx::TEvent& e = events[i];
      QVERIFY(e.FehlerText_Kurz.empty() && e.FehlerText_Lang.empty() &&
              e.WiederGutText_Kurz.empty() && e.WiederGutText_Lang.empty() &&
              e.WiederholungText_Kurz.empty() && e.WiederholungText_Lang.empty());
      QCOMPARE(e.Param1, std::string("host"));
    }
    // The "[leer]" keyword itself is kept; only the texts are emptied.
    QCOMPARE(events[1].Befehl, std::string("[leer]"));
  }

  void questions_data() {
    QTest::addColumn<int>("which");
    // The name column holds CP1252 bytes, so the umlaut row's single byte must come out as ü in
    // the question; the literal is split so the hex escape does not take the following "f" as
    // another hex digit.
    QTest::addColumn<QByteArray>("name");  // CP1252
    QTest::addColumn<QString>("text");
    QTest::newRow("mail server") << 0 << QByteArray("Intern")
                                 << "Wollen Sie den Mailserver \"Intern\" wirklich löschen?";
    QTest::newRow("event, umlaut") << 1
                                   << QByteArray(
                                          "Pr\xFC"
                                          "fung")
                                   << "Wollen Sie das Event \"Prüfung\" wirklich löschen?";
    // An empty name still gives the full question with empty quotes.
    QTest::newRow("user, empty") << 2 << QByteArray("")
                                 << "Wollen Sie den Benutzer \"\" wirklich löschen?";
  }
  void questions() {
    QFETCH(int, which);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    const std::string n = name.toStdString();
    // which picks the question: 0 the mail server's, 1 the event's, 2 the user's.
    const QString got = which == 0   ? MailServerLoeschFrage(n)
                        : which == 1 ? EventLoeschFrage(n)
                                     : BenutzerLoeschFrage(n);
    QCOMPARE(got, text);
  }
};

// QTEST_APPLESS_MAIN runs the slots without creating an application object, so nothing tested here
// may need widgets.
QTEST_APPLESS_MAIN(ListLogicTest)
#include "listlogic_test.moc"
