// The widget-free side of the online update: the version list's format, the choice of
// builds with every message, where the update server is, which files an update fetches and
// the swap script's text.
#include <QtTest>
#include <map>

#include "client/update/findupdate.h"
#include "client/update/updateplan.h"
#include "client/update/updatesite.h"
#include "client/update/versionsfile.h"
#include "shared/konfig.h"
#include "support/tempdir.h"

using namespace vx::client;

namespace {

// Prefix that ParseProgLine puts in front of each file entry's first part to build its url, as
// every expected row shows.
const std::string kFiles = "https://u.test/files/";

// A network that answers from a table; every request is counted.
struct FakeNet {
  // Result of the connectivity check; it is returned and also copied into WebResult::ok.
  bool internet = true;
  // Only sets the certificate flag and the reason text; whether the check fails is still decided
  // by internet.
  bool certificate = false;
  std::map<std::string, std::string> pages;
  // Counts both connectivity checks and page fetches; findUpdate compares it to see how far the
  // check went before stopping.
  int requests = 0;
  UpdateNet Net() {
    UpdateNet n;
    n.check_internet = [this](WebResult* r) {
      ++requests;
      r->ok = internet;
      r->certificate = certificate;
      r->reason =
          certificate ? "SSL certificate problem: unable to get local issuer certificate" : "";
      return internet;
    };
    // An unknown URL yields empty text and false. A known URL with an empty body also yields
    // false, so the "empty list" row behaves like "no list".
    n.get_web_text = [this](const std::string& url, std::string* text) {
      ++requests;
      auto it = pages.find(url);
      *text = it == pages.end() ? std::string() : it->second;
      return it != pages.end() && !text->empty();
    };
    return n;
  }
};

// Builds the string from data and size, so it does not stop at a NUL byte.
QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

}  // namespace

// QtTest runs these private slots in declaration order; each test builds its own data and shares
// nothing with the others.
class UpdateCoreTest : public QObject {
  Q_OBJECT
 private slots:
  // A line holds name;version;files;info;. The files field is a run of comma-terminated entries,
  // each with four '='-separated parts: url, local name, hash and size.
  void progLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");  // Name, Version, KVersion, VersionInteger, Info
    QTest::addColumn<QStringList>("files");   // url|lokalName|Hash|Size
    // "V1.05" splits into KVersion "V1.", kept up to and including the first dot, and
    // VersionInteger 5, read from "05".
    QTest::newRow("complete")
        << "Client;V1.05;Pultaris=exe=123=456,hilfe.pdf=Vigilantix-Hilfe.pdf=7=8,;neu;"
        << QStringList{"Client", "V1.05", "V1.", "5", "neu"}
        << QStringList{kFiles.c_str() + QString("Pultaris|exe|123|456"),
                       kFiles.c_str() + QString("hilfe.pdf|Vigilantix-Hilfe.pdf|7|8")};
    // Only comma-terminated entries are read, so the trailing "b=x=3=4" is dropped.
    QTest::newRow("entry without closing comma is not read")
        << "Server;V1.05;a=exe=1=2,b=x=3=4;info;"
        << QStringList{"Server", "V1.05", "V1.", "5", "info"}
        << QStringList{kFiles.c_str() + QString("a|exe|1|2")};
    // Info needs its closing semicolon, otherwise it stays empty.
    QTest::newRow("missing last semicolon empties the info")
        << "Server;V1.05;a=exe=1=2,;info" << QStringList{"Server", "V1.05", "V1.", "5", ""}
        << QStringList{kFiles.c_str() + QString("a|exe|1|2")};
    // Missing fields stay empty, and the version number becomes -1.
    QTest::newRow("missing semicolon empties that field and the rest")
        << "Client;V1.05" << QStringList{"Client", "", "", "-1", ""} << QStringList{};
    // With no dot, KVersion stays empty and the whole text "7" is read as the number.
    QTest::newRow("no dot: no major, the whole text as number")
        << "Client;7;;;" << QStringList{"Client", "7", "", "7", ""} << QStringList{};
    // The digits after the dot must form a whole number; "5a" gives -1.
    QTest::newRow("number after the dot not whole")
        << "Client;V1.5a;;;" << QStringList{"Client", "V1.5a", "V1.", "-1", ""} << QStringList{};
    QTest::newRow("second dot makes no number")
        << "Client;V1.0.4;;;" << QStringList{"Client", "V1.0.4", "V1.", "-1", ""} << QStringList{};
    // A non-numeric size becomes -1 while the other parts are kept.
    QTest::newRow("size not a number")
        << "Client;V1.05;a=exe=1=zwei,;;" << QStringList{"Client", "V1.05", "V1.", "5", ""}
        << QStringList{kFiles.c_str() + QString("a|exe|1|-1")};
    // "a=exe," gives url a, an empty local name and hash, and size -1.
    QTest::newRow("missing '=' leaves that part empty and the rest for the next")
        << "Client;V1.05;a=exe,;;" << QStringList{"Client", "V1.05", "V1.", "5", ""}
        << QStringList{kFiles.c_str() + QString("a|||-1")};
    // The size is everything after the third '=', so "12=13" is not a number and gives -1.
    QTest::newRow("size is the rest of the entry")
        << "Client;V1.05;a=b=c=12=13,;;" << QStringList{"Client", "V1.05", "V1.", "5", ""}
        << QStringList{kFiles.c_str() + QString("a|b|c|-1")};
    // A lone "," is one entry with every part empty; its url is just the prefix.
    QTest::newRow("empty entries are entries")
        << "Client;V1.05;,;;" << QStringList{"Client", "V1.05", "V1.", "5", ""}
        << QStringList{kFiles.c_str() + QString("|||-1")};
    // 4294967296 is 2^32, which does not fit, so the number is -1.
    QTest::newRow("version number beyond 32 bits")
        << "Client;V1.4294967296;;;" << QStringList{"Client", "V1.4294967296", "V1.", "-1", ""}
        << QStringList{};
  }
  void progLine() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, files);
    const TProg p = ParseProgLine(line.toStdString(), kFiles);
    QCOMPARE((QStringList{Q(p.Name), Q(p.Version), Q(p.KVersion), QString::number(p.VersionInteger),
                          Q(p.Info)}),
             fields);
    QStringList got;
    for (const TUpdateFile& f : p.Files) {
      got << Q(f.url) + "|" + Q(f.lokalName) + "|" + Q(f.Hash) + "|" + QString::number(f.Size);
    }
    QCOMPARE(got, files);
  }

  // The first line is the header. Blank lines, leading blanks and "//" lines are skipped; CRLF, LF
  // and a lone CR all end a line; blanks around an entry are trimmed, so the tab-indented Client
  // line keeps Info "a".
  void wholeList() {
    const std::string text =
        "Versionsfile Vigilantix 2026\r\n"
        "  // Kommentar\r\n"
        "\r\n"
        "\t Client;V1.05;p=exe=1=2,;a; \r\n"
        "Server;V1.05;s=exe=3=4,;b;\n"
        "\r"
        "//Server;V1.09;;;\n";
    // The header must open the text exactly and with the same case: a leading blank or lower case
    // is rejected.
    QVERIFY(IsVersionsfile(text));
    QVERIFY(!IsVersionsfile(" Versionsfile Vigilantix"));
    QVERIFY(!IsVersionsfile("versionsfile vigilantix"));
    const TVersionsfile v = ParseVersionsfile(text, kFiles);
    // Versionesinfo keeps the whole first line.
    QCOMPARE(Q(v.Versionesinfo), QString("Versionsfile Vigilantix 2026"));
    // The commented-out Server line is not counted, which leaves two entries.
    QCOMPARE(v.Progs.size(), size_t{2});
    QCOMPARE(Q(v.Progs[0].Name), QString("Client"));
    QCOMPARE(Q(v.Progs[0].Info), QString("a"));
    QCOMPARE(Q(v.Progs[1].Files.at(0).url), QString("https://u.test/files/s"));
  }

  // Every message of the version check, and which lines it takes.
  void findUpdate_data() {
    // Version of the running service program as reported to FindUpdate.
    QTest::addColumn<QString>("server_version");
    QTest::addColumn<bool>("internet");
    QTest::addColumn<bool>("certificate");
    // The page stored at the versions URL, or the marker that leaves it out.
    QTest::addColumn<QString>("list");  // "<none>": the list cannot be fetched
    QTest::addColumn<QString>("fehler");
    QTest::addColumn<QString>("picked");  // client version / server version
    // Number of FakeNet calls expected, showing at which step the check stopped.
    QTest::addColumn<int>("requests");
    const QString head = "Versionsfile Vigilantix\r\n";
    // An unusable service version stops the check before any request is made.
    QTest::newRow("service program does not answer: before any network")
        << "n.e." << true << false << head
        << "Version des Vigilantix-Dienstes konnte nicht "
           "ermittelt werden."
        << "" << 0;
    QTest::newRow("empty service version")
        << "" << true << false << head
        << "Version des Vigilantix-Dienstes konnte nicht ermittelt werden."
        << "" << 0;
    // Only the connectivity check runs, which makes one request.
    QTest::newRow("no internet") << "V1.04" << false << false << head
                                 << "Keine Internetverbindung möglich."
                                 << "" << 1;
    // When the certificate is refused, the reason text is appended to the message after a CRLF.
    QTest::newRow("certificate refused")
        << "V1.04" << false << true << head
        << "Das Zertifikat des Update-Servers wurde nicht anerkannt:\r\nSSL certificate problem: "
           "unable to get local issuer certificate"
        << "" << 1;
    // The connectivity check plus the list fetch make two requests.
    QTest::newRow("no list") << "V1.04" << true << false << "<none>"
                             << "Versionsdatei konnte nicht gefunden werden!"
                             << "" << 2;
    QTest::newRow("empty list") << "V1.04" << true << false << ""
                                << "Versionsdatei konnte nicht gefunden werden!"
                                << "" << 2;
    QTest::newRow("foreign list") << "V1.04" << true << false << "<html>Not found</html>"
                                  << "falsche Versionsdatei!"
                                  << "" << 2;
    // Both a Client and a Server line are needed for a complete version.
    QTest::newRow("only a client") << "V1.04" << true << false << head + "Client;V1.05;;;"
                                   << "Keine komplette Version gefunden!"
                                   << "" << 2;
    // The chosen pair is still reported alongside the mismatch message.
    QTest::newRow("versions differ")
        << "V1.04" << true << false << head + "Client;V1.06;;;\r\nServer;V1.05;;;"
        << "Keine passende Version gefunden!"
        << "V1.06/V1.05" << 2;
    // Only lines whose KVersion matches the client's "V1." are considered, so both V2.01 lines are
    // skipped.
    QTest::newRow("other major versions are not considered")
        << "V1.04" << true << false
        << head + "Client;V2.01;;;\r\nServer;V2.01;;;\r\nClient;V1.05;;;\r\nServer;V1.05;;;"
        << ""
        << "V1.05/V1.05" << 2;
    // Per name, the highest number wins. The Clients give 5, 7, 7, so V1.7 wins because the
    // earlier line takes the tie; the Servers give 5 and 7, so V1.07 wins. Both numbers are 7, yet
    // the pair still counts as not matching because "V1.7" and "V1.07" differ.
    QTest::newRow("highest number wins, earlier line on a tie")
        << "V1.04" << true << false
        << head +
               "Client;V1.05;;first;\r\nServer;V1.5;;;\r\nClient;V1.7;;;\r\nServer;V1.07;;;"
               "\r\nClient;V1.07;;late;"
        << "Keine passende Version gefunden!"
        << "V1.7/V1.07" << 2;
    // A number of -1 disqualifies the line.
    QTest::newRow("a line without a number is never taken")
        << "V1.04" << true << false << head + "Client;V1.x;;;\r\nServer;V1.x;;;"
        << "Keine komplette Version gefunden!"
        << "" << 2;
    // A lower-case "client" is not recognised as a Client line.
    QTest::newRow("names are exact")
        << "V1.04" << true << false << head + "client;V1.05;;;\r\nServer;V1.05;;;"
        << "Keine komplette Version gefunden!"
        << "" << 2;
  }
  void findUpdate() {
    QFETCH(QString, server_version);
    QFETCH(bool, internet);
    QFETCH(bool, certificate);
    QFETCH(QString, list);
    QFETCH(QString, fehler);
    QFETCH(QString, picked);
    QFETCH(int, requests);
    UpdateSite site;
    site.base = "https://u.test/";
    FakeNet net;
    net.internet = internet;
    net.certificate = certificate;
    // The page is stored under the site's own versions URL, so FindUpdate finds it only there.
    if (list != "<none>") net.pages[site.VersionsUrl()] = list.toStdString();
    const UpdateWahl w = FindUpdate("V1.04", server_version.toStdString(), site, net.Net());
    QCOMPARE(QString::fromLatin1(w.fehler.c_str()), fehler);
    // The chosen pair is compared only for rows that name one.
    if (!picked.isEmpty()) QCOMPARE(Q(w.client.Version) + "/" + Q(w.server.Version), picked);
    QCOMPARE(net.requests, requests);
  }

  void siteFromKonfig() {
    vx::test::TempDir dir;
    // Without Konfig.cfg the default base is used, it is https, and configured stays false.
    UpdateSite site = ReadUpdateSite(dir.path());  // no Konfig.cfg at all
    QCOMPARE(Q(site.base), QString(kDefaultUpdateBase));
    QVERIFY(!site.configured);
    QVERIFY(site.base.starts_with("https://"));
    // The URL value has surrounding blanks and no trailing slash; the URLs derived below show that
    // it is trimmed and gains a '/'.
    dir.Write("Konfig.cfg",
              "[Main]\r\nStandortname=X\r\n[Update]\r\nURL= http://127.0.0.1:8080/mirror \r\n"
              "CAFile=/etc/vigilantix/ca.pem\r\n");
    site = ReadUpdateSite(dir.path());
    QVERIFY(site.configured);
    // Each URL is the base followed by a fixed file or directory name.
    QCOMPARE(Q(site.TestUrl()), QString("http://127.0.0.1:8080/mirror/internettest.txt"));
    QCOMPARE(Q(site.VersionsUrl()), QString("http://127.0.0.1:8080/mirror/versionsfile.txt"));
    QCOMPARE(Q(site.HistoryUrl()), QString("http://127.0.0.1:8080/mirror/historie.html"));
    QCOMPARE(Q(site.FilesUrl()), QString("http://127.0.0.1:8080/mirror/files/"));
    QCOMPARE(Q(site.ca_file), QString("/etc/vigilantix/ca.pem"));

    // The client's own writers leave the section alone.
    vx::TClientKonfig k;
    // Reading and writing the whole client configuration and writing a Style value must all leave
    // the [Update] section intact, as the two reads after them confirm.
    vx::ClientReadKonfig(dir.path(), vx::KonfigBereich::kAlles, k);
    k.Standortname = "Y";
    QVERIFY(vx::ClientWriteKonfig(dir.path(), vx::KonfigBereich::kAlles, k));
    QVERIFY(vx::ClientWriteKonfigValue(dir.path(), "Style", "Name", "Tiefsee"));
    site = ReadUpdateSite(dir.path());
    QCOMPARE(Q(site.base), QString("http://127.0.0.1:8080/mirror/"));
    QCOMPARE(Q(site.ca_file), QString("/etc/vigilantix/ca.pem"));
  }

  void plainHttpOnlyWhenConfigured() {
    std::string body;
    WebOptions o;
    // By default a plain http address is refused without fetching anything.
    WebResult r = WebGet("http://127.0.0.1:1/x", o, &body);
    QVERIFY(!r.ok);
    QVERIFY(r.address_refused);
    r = WebGet("file:///etc/passwd", o, &body);
    QVERIFY(r.address_refused);
    o.allow_http = true;
    // A file URL stays refused even when http is allowed, and the body stays empty.
    r = WebGet("file:///etc/passwd", o, &body);
    QVERIFY(r.address_refused);
    QVERIFY(body.empty());
    // CacheBusted appends a query: '?' when the URL has none, '&' plus digits after an existing
    // one.
    QCOMPARE(Q(CacheBusted("https://a/b")).section('?', 0, 0), QString("https://a/b"));
    QVERIFY(QRegularExpression("^https://a/b\\?x=1&\\d+$")
                .match(Q(CacheBusted("https://a/b?x=1")))
                .hasMatch());
  }

  void plan() {
    // Installation directory, then the client and service program paths; an "exe" local name maps
    // to its program's path, and any other name goes into the directory.
    UpdateTargets t{"/opt/vx/", "/opt/vx/Pultaris", "/opt/vx/VigilantixExe"};
    auto prog = [](const std::string& name, const std::string& files) {
      return ParseProgLine(name + ";V1.05;" + files + ";;", kFiles);
    };
    // Local checksums by path; any path not listed reads as "0".
    std::map<std::string, std::string> crc = {{"/opt/vx/Pultaris", "11"},
                                              {"/opt/vx/VigilantixExe", "22"},
                                              {"/opt/vx/vigilantixctl", "33"}};
    auto crc_text = [&](const std::string& p) {
      auto it = crc.find(p);
      return it == crc.end() ? std::string("0") : it->second;
    };
    // Besides the two "exe" targets, a path ending in "ctl" is also treated as a program.
    auto is_program = [](const std::string& p) { return p.ends_with("ctl"); };

    // All match: nothing to fetch.
    UpdatePlan plan =
        PlanUpdate(prog("Client", "p=exe=11=5,"),
                   prog("Server", "s=exe=22=6,c=vigilantixctl=33=7,"), t, crc_text, is_program);
    // Every hash equals the local checksum, so nothing is fetched.
    QVERIFY(plan.items.empty());

    // Only the client: no service restart.
    plan = PlanUpdate(prog("Client", "p=exe=12=5,"), prog("Server", "s=exe=22=6,"), t, crc_text,
                      is_program);
    // Only the client hash differs (12 vs 11), so one item is fetched, the service is not
    // restarted, and total is that item's size, 5.
    QCOMPARE(plan.items.size(), size_t{1});
    QVERIFY(!plan.restart_service);
    QCOMPARE(plan.total, int64_t{5});
    QVERIFY(plan.items[0].program);
    std::string script = UpdateScript(plan, t, "/opt/vx/vigilantixctl");
    QVERIFY(!QString::fromStdString(script).contains("service stop"));
    // The client is restarted with /update_o when the service was left alone, and with /update_m
    // (below) when it was restarted.
    QVERIFY(script.ends_with("exec '/opt/vx/Pultaris' /update_o\n"));

    // Both, a shared file fetched once, a file new to the installation, a size unknown.
    plan = PlanUpdate(prog("Client", "p=exe=12=5,h=Hilfe.pdf=44=zwei,"),
                      prog("Server", "s=exe=23=6,h2=Hilfe.pdf=44=1,c=vigilantixctl=34=7,"), t,
                      crc_text, is_program);
    // Hilfe.pdf carries hash 44 in both programs and is fetched once, from the client's entry h.
    // Client items come first, then server items. The size "zwei" is unknown and adds nothing, so
    // total = 5+6+7 = 18.
    QStringList got;
    for (const DownloadItem& d : plan.items) {
      got << Q(d.url) + " " + Q(d.target) + " " + Q(d.hash) + (d.program ? " x" : " -");
    }
    QCOMPARE(got, (QStringList{kFiles.c_str() + QString("p /opt/vx/Pultaris 12 x"),
                               kFiles.c_str() + QString("h /opt/vx/Hilfe.pdf 44 -"),
                               kFiles.c_str() + QString("s /opt/vx/VigilantixExe 23 x"),
                               kFiles.c_str() + QString("c /opt/vx/vigilantixctl 34 x")}));
    QCOMPARE(plan.total, int64_t{5 + 6 + 7});
    // The changed server files make the service restart.
    QVERIFY(plan.restart_service);
    script = UpdateScript(plan, t, "/opt/vx/vigilantixctl");
    QVERIFY(script.starts_with("#!/bin/sh\n"));
    QVERIFY(
        QString::fromStdString(script).contains("'/opt/vx/vigilantixctl' service stop Vigilantix"));
    // A file that is not a program gets mode 0644.
    QVERIFY(QString::fromStdString(script).contains("chmod 0644 '/opt/vx/Hilfe.pdf'"));
    QVERIFY(script.ends_with("exec '/opt/vx/Pultaris' /update_m\n"));

    // Local names from the network never leave the installation directory.
    for (const char* bad : {"../etc/passwd", "/etc/passwd", "a/b", "..", ".", "", "a\\b"}) {
      bool thrown = false;
      try {
        PlanUpdate(prog("Client", std::string("p=") + bad + "=1=1,"), prog("Server", ""), t,
                   crc_text, is_program);
      } catch (const std::runtime_error&) {
        thrown = true;
      }
      QVERIFY2(thrown, bad);
    }
  }

  void shellQuote() {
    QCOMPARE(Q(ShellQuote("a b")), QString("'a b'"));
    // The text is wrapped in single quotes, and each embedded quote becomes '\''; $ stays literal
    // inside single quotes.
    QCOMPARE(Q(ShellQuote("it's $x")), QString("'it'\\''s $x'"));
  }
};

// Creates only a QCoreApplication, which is enough because nothing here uses widgets.
QTEST_GUILESS_MAIN(UpdateCoreTest)
#include "update_core_test.moc"
