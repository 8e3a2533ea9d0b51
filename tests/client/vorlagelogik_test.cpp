// The template wizard's decisions without widgets: the service name comparison, the proposed
// events, what is taken over, the order they join the list, and the DNS server setting.
#include <QtTest>

#include "client/catalogue/sensoren.h"
#include "client/templates/vorlagelogik.h"

using namespace vx::client;

// The wizard's pure functions, each tested on plain values.
class VorlageLogikTest : public QObject {
  Q_OBJECT
 private slots:
  // Names are compared without regard to case, but whole: neither a longer nor a shorter name
  // matches, and neither does text holding two names joined by ";". Instance names such as
  // postfix@- count as the service.
  void mailDienst_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dienst");
    QTest::newRow("lower case") << "msexchangeis" << true;
    QTest::newRow("as listed") << "MSExchangeIS" << true;
    QTest::newRow("longer name") << "MSExchangeIS2" << false;
    QTest::newRow("shorter name") << "MSExchangeI" << false;
    QTest::newRow("old smtp") << "smtpsvc" << true;
    // SMTPSVC is the last name of the old list, so it shows that the last entry is found too.
    QTest::newRow("last of the old list") << "SMTPSVC" << true;
    QTest::newRow("postfix") << "postfix" << true;
    QTest::newRow("postfix instance") << "postfix@-" << true;
    QTest::newRow("dovecot upper") << "DOVECOT" << true;
    QTest::newRow("exim4") << "exim4" << true;
    QTest::newRow("clamav") << "clamav-daemon" << true;
    QTest::newRow("cyrus") << "cyrus-imapd" << true;
    QTest::newRow("two names") << "postfix;dovecot" << false;
    // An empty name is not a mail service, even though the list has a ";" at both ends.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("cron") << "cron" << false;
  }
  void mailDienst() {
    QFETCH(QString, name);
    QFETCH(bool, dienst);
    QCOMPARE(IstMailDienst(name.toStdString()), dienst);
  }

  // The list must begin with the old list exactly as it was, so new names can only be added after
  // it. The trailing ";" keeps the last name bounded like the others. The old part names
  // MSExchangeIS and MSExchangeSA twice, and they stay that way.
  void everyOldNameStays() {
    const std::string_view old =
        ";MSExchangeAB;MSExchangeADTopology;MSExchangeAntispamUpdate;MSExchangeEdgeSync;"
        "MSExchangeFBA;MSExchangeFDS;MSExchangeImap4;MSExchangeIS;MSExchangeMailboxAssistants;"
        "MSExchangeMailboxReplication;MSExchangeMailSubmission;MSExchangeMonitoring;"
        "MSExchangePop3;MSExchangeProtectedServiceHost;MSExchangeRepl;MSExchangeRPC;MSExchangeSA;"
        "MSExchangeSearch;MSExchangeServiceHost;MSExchangeThrottling;MSExchangeTransport;"
        "MSExchangeTransportLogSearch;msftesql-Exchange;wsbexchange;MSExchangeSRS;MSExchangeES;"
        "IMAP4Svc;MSExchangeIS;MSExchangeMGMT;MSExchangeMTA;MSExchangeSA;POP3Svc;RESvc;SMTPSVC;";
    QVERIFY(kMailDienstListe.starts_with(old));
    QVERIFY(kMailDienstListe.ends_with(';'));
  }

  void mailDomain_data() {
    QTest::addColumn<QString>("feld");
    QTest::addColumn<QString>("domain");
    QTest::newRow("domain") << "example.org"
                            << "example.org";
    QTest::newRow("address") << "admin@example.org"
                             << "example.org";
    QTest::newRow("two @") << "a@b@example.org"
                           << "b@example.org";
    QTest::newRow("only @") << "@"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void mailDomain() {
    QFETCH(QString, feld);
    QFETCH(QString, domain);
    QCOMPARE(QString::fromStdString(MailDomain(feld.toStdString())), domain);
  }

  // Both kinds of proposal copy the standard texts of their command. The service event puts the
  // service name and host in Param1 and Param2. The exchanger event checks the host on port 25.
  void proposals() {
    vx::TEvent d =
        DienstEvent("postfix@-", "Postfix Mail Transport Agent (instance -)", "127.0.0.1");
    QCOMPARE(d.Name, std::string("EX-SVC \"Postfix Mail Transport Agent (instance -)\" Host "
                                 "\"127.0.0.1\""));
    QCOMPARE(d.Befehl, std::string("CheckService"));
    QCOMPARE(d.Param1, std::string("postfix@-"));
    QCOMPARE(d.Param2, std::string("127.0.0.1"));
    QCOMPARE(d.Param3 + d.Param4, std::string());
    vx::TEvent defaults;
    GetStandardTexte(QStringLiteral("CheckService"), defaults);
    QVERIFY(!defaults.FehlerText_Kurz.empty());
    QCOMPARE(d.FehlerText_Kurz, defaults.FehlerText_Kurz);
    QCOMPARE(d.WiederholungText_Lang, defaults.WiederholungText_Lang);

    vx::TEvent m = MxEvent("mx2.example.org", 20, "example.org");
    QCOMPARE(m.Name, std::string("SMTP Host \"mx2.example.org\" Prio 20 Domain \"example.org\""));
    QCOMPARE(m.Befehl, std::string("TryTCPSocket"));
    QCOMPARE(m.Param1, std::string("mx2.example.org:25"));
    QCOMPARE(m.Param2 + m.Param3 + m.Param4, std::string());
    GetStandardTexte(QStringLiteral("TryTCPSocket"), defaults);
    QCOMPARE(m.WiederGutText_Lang, defaults.WiederGutText_Lang);
    QCOMPARE(m.FehlerText_Kurz, defaults.FehlerText_Kurz);

    // Fields are set to non-default values first, so that the checks below show VorlageGrundwerte
    // resetting them.
    vx::TEventListe events{d, m};
    events[0].Pruefzeit = "Mo 08:00";
    events[0].LogFile = "/tmp/x.log";
    events[1].EMail_Send_An = "a@b";
    events[1].invertEvent_1 = true;
    VorlageGrundwerte(events);
    for (const vx::TEvent& e : events) {
      QVERIFY(e.aktiv);
      QCOMPARE(e.Mail_Server_Num, std::string("0"));
      QVERIFY(!e.invertEvent_1);
      QCOMPARE(e.Pruefzeit + e.LogFile + e.EMail_Send_An, std::string());
    }
  }

  // The combo indexes map as follows: server index 1 gives "0", 0 gives "-1" and 3 gives "2".
  // Downtime index 0 is 60000 ms, 4 is 300000 ms and 63 is 86400000 ms. Repeat index 0 is -1, 5 is
  // 300000 ms and 64 is 86400000 ms.
  void takenOver_data() {
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<int>("mailserver");
    QTest::addColumn<int>("ausfall");
    QTest::addColumn<int>("wiederholung");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("ausfallMs");
    QTest::addColumn<int>("wiederholungMs");
    QTest::newRow("all, first server, 5 min")
        << QList<bool>{true, true, true} << 1 << 4 << 5 << QStringList{"a", "b", "c"} << "0"
        << 300000 << 300000;
    QTest::newRow("middle off, switched off, no repeat")
        << QList<bool>{true, false, true} << 0 << 0 << 0 << QStringList{"a", "c"} << "-1" << 60000
        << -1;
    // Nothing is taken, so the loop in takenOver never compares the server and time values of this
    // row.
    QTest::newRow("none ticked") << QList<bool>{false, false, false} << 2 << 4 << 1 << QStringList{}
                                 << "1" << 0 << 0;
    // Only two ticks for three events: the third has no tick, so it counts as unticked and "c" is
    // dropped.
    QTest::newRow("ticks missing count as unticked")
        << QList<bool>{false, true} << 3 << 63 << 64 << QStringList{"b"} << "2" << 86400000
        << 86400000;
  }
  void takenOver() {
    QFETCH(QList<bool>, ticks);
    QFETCH(int, mailserver);
    QFETCH(int, ausfall);
    QFETCH(int, wiederholung);
    QFETCH(QStringList, names);
    QFETCH(QString, server);
    QFETCH(int, ausfallMs);
    QFETCH(int, wiederholungMs);
    vx::TEventListe generated(3);
    generated[0].Name = "a";
    generated[1].Name = "b";
    generated[2].Name = "c";
    VorlageGrundwerte(generated);
    // The QList<bool> is turned into the std::vector<bool> that UebernommeneEvents takes; only
    // ticked events come back, in their original order.
    const vx::TEventListe taken =
        UebernommeneEvents(generated, std::vector<bool>(ticks.begin(), ticks.end()), mailserver,
                           ausfall, wiederholung);
    QStringList got;
    for (const vx::TEvent& e : taken) {
      got << QString::fromStdString(e.Name);
      QCOMPARE(QString::fromStdString(e.Mail_Server_Num), server);
      QCOMPARE(e.Ausfallzeit, ausfallMs);
      QCOMPARE(e.Wiederholungszeit, wiederholungMs);
    }
    QCOMPARE(got, names);
  }

  // The new events are appended after the existing ones in reverse order, for example "1", "2",
  // "3" give "alt", "3", "2", "1". Appending an empty list changes nothing.
  void appendedLastFirst() {
    vx::TEventListe events(1);
    events[0].Name = "alt";
    vx::TEventListe neue(3);
    neue[0].Name = "1";
    neue[1].Name = "2";
    neue[2].Name = "3";
    AppendLastFirst(events, neue);
    QStringList got;
    for (const vx::TEvent& e : events) got << QString::fromStdString(e.Name);
    QCOMPARE(got, (QStringList{"alt", "3", "2", "1"}));
    AppendLastFirst(events, {});
    QCOMPARE(events.size(), size_t{4});
  }

  // The port is 53 unless one is given, and it must be 1 to 65535 with digits only. A bare IPv6
  // address is allowed, but with a port it needs brackets. Brackets are only accepted around IPv6.
  // Host names are refused.
  void dnsServer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("ipv4") << "192.0.2.1" << true << "192.0.2.1" << 53 << false;
    QTest::newRow("ipv4 port") << "127.0.0.1:5353" << true << "127.0.0.1" << 5353 << false;
    QTest::newRow("ipv6 bare") << "::1" << true << "::1" << 53 << true;
    QTest::newRow("ipv6 port") << "[::1]:10053" << true << "::1" << 10053 << true;
    QTest::newRow("ipv6 brackets") << "[2001:db8::1]" << true << "2001:db8::1" << 53 << true;
    QTest::newRow("port 65535") << "10.0.0.1:65535" << true << "10.0.0.1" << 65535 << false;
    QTest::newRow("port 0") << "10.0.0.1:0" << false << "" << 0 << false;
    QTest::newRow("port too big") << "10.0.0.1:65536" << false << "" << 0 << false;
    QTest::newRow("port empty") << "10.0.0.1:" << false << "" << 0 << false;
    QTest::newRow("port letters") << "10.0.0.1:53a" << false << "" << 0 << false;
    QTest::newRow("host name") << "dns.example" << false << "" << 0 << false;
    QTest::newRow("ipv4 in brackets") << "[10.0.0.1]:53" << false << "" << 0 << false;
    QTest::newRow("bracket open") << "[::1:53" << false << "" << 0 << false;
    QTest::newRow("junk after bracket") << "[::1]x53" << false << "" << 0 << false;
    QTest::newRow("empty") << "" << false << "" << 0 << false;
  }
  void dnsServer() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, ipv6);
    // The address is preset so that the failing rows can show the output is left alone.
    DnsServer server;
    server.address = "unchanged";
    const vx::Status s = ParseDnsServer(text.toStdString(), &server);
    QCOMPARE(s.ok(), ok);
    if (ok) {
      QCOMPARE(server, (DnsServer{address.toStdString(), port, ipv6}));
    } else {
      QCOMPARE(server.address, std::string("unchanged"));
      // Every error message has to quote the text that was rejected.
      QVERIFY(s.message().find(text.toStdString()) != std::string::npos);
    }
  }
};

// No widgets are used, so no GUI application is needed.
QTEST_GUILESS_MAIN(VorlageLogikTest)
#include "vorlagelogik_test.moc"
