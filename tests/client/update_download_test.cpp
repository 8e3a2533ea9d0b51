// The update's transfers against a local update server: HTTPS with the test's own authority,
// plain http only where configured, and DownloadFiles with its progress window on every kind
// of bad transfer. The installed file is never touched here.
#include <sys/stat.h>
#include <unistd.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "client/styles/styles.h"
#include "client/ui/windowset.h"
#include "client/update/downloadfiles.h"
#include "client/update/downloadwindow.h"
#include "client/update/findupdate.h"
#include "shared/crc32.h"
#include "support/tempdir.h"
#include "support/update_server.h"

using namespace vx::client;
using vx::test::TempDir;
using vx::test::UpdateServer;

namespace {

// Converts the std::string results of the update code and of TempDir::Read so they can be passed
// to QCOMPARE and QVERIFY2 next to QString values.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Builds n bytes from a fixed formula, so each call with the same n gives the same content and
// neighbouring bytes differ; for example, i=1 gives 7919>>3 = 989, stored as 989 mod 256 = 221.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919) >> 3);
  return s;
}

// Returns the permission and special bits, or -1 when the path does not exist.
int Mode(const std::string& path) {
  struct stat st {};
  // lstat reports a symbolic link's own mode rather than its target's, so a ".tmp" left as a link
  // cannot pass a mode check through the file it points to.
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace

class UpdateDownloadTest : public QObject {
  Q_OBJECT
 private:
  // Both servers are created once per run in initTestCase, and each test adds the files it needs
  // with Put.
  std::unique_ptr<UpdateServer> https_;
  std::unique_ptr<UpdateServer> http_;
  // A new temporary directory for every test, so ".tmp" files and "alt" targets never carry over
  // from one test to the next.
  std::unique_ptr<TempDir> dir_;
  ClientContext ctx_;

  // Points at the HTTPS server and uses its own CA file, so certificate checks pass only through
  // that file.
  UpdateSite Site() const {
    UpdateSite s;
    s.base = https_->Base();
    s.ca_file = https_->CaFile();
    s.configured = true;
    return s;
  }
  // The expected hash is the decimal CRC32 of `content`, and the size is its length, so a served
  // body that differs in any way from `content` is a CRC mismatch; the target lies in the temp
  // directory under the same name as the URL.
  DownloadItem Item(const std::string& name, const std::string& content, bool program = false) {
    DownloadItem d;
    d.url = https_->Base() + "files/" + name;
    d.target = dir_->File(name);
    d.hash = std::to_string(vx::CRC32(content));
    d.size = static_cast<int32_t>(content.size());
    d.program = program;
    return d;
  }

 private slots:
  void initTestCase() {
    https_ = std::make_unique<UpdateServer>(true);
    http_ = std::make_unique<UpdateServer>(false);
  }
  // An empty control text goes to the server before each test, so settings such as status, stall
  // or chunk from an earlier test or data row do not carry over.
  void init() {
    dir_ = std::make_unique<TempDir>();
    https_->Control("");
    ctx_ = ClientContext();
    ctx_.base_dir = Q(dir_->path());
  }
  void cleanupTestCase() {
    http_.reset();
    https_.reset();
  }

  // The same site succeeds with its CA file and then fails once the CA file is cleared; only the
  // missing authority changes between the two checks.
  void httpsWithTheSitesAuthority() {
    https_->Put("internettest.txt", "InternetTest");
    UpdateSite site = Site();
    WebResult r;
    QVERIFY(CheckInternet(site, &r));
    std::string text;
    https_->Put("historie.html", "V1.05");
    QVERIFY(GetWebText(site, site.HistoryUrl(), &text));
    QCOMPARE(Q(text), QString("V1.05"));

    // Without the authority the certificate does not verify, and the message says so.
    site.ca_file.clear();
    // With the CA file cleared the check must fail, and it must report the failure as a
    // certificate problem, not as a missing connection.
    QVERIFY(!CheckInternet(site, &r));
    QVERIFY(r.certificate);
    QVERIFY2(Q(r.reason).contains("certificate"), r.reason.c_str());
    FindUpdate("V1.04", "V1.04", site, NetFor(site));
    const UpdateWahl w = FindUpdate("V1.04", "V1.04", site, NetFor(site));
    QVERIFY2(Q(w.fehler).startsWith("Das Zertifikat des Update-Servers wurde nicht anerkannt:\r\n"),
             w.fehler.c_str());

    // Another test file is no connection.
    https_->Put("internettest.txt", "InternetTest\n");
    // The test file must match exactly: a trailing newline is enough for the check to fail.
    QVERIFY(!CheckInternet(Site()));
  }

  void plainHttpOnlyWhenConfigured() {
    http_->Put("internettest.txt", "InternetTest");
    UpdateSite site;
    site.base = http_->Base();
    site.configured = true;
    QVERIFY(CheckInternet(site));
    // The same plain http address, once it is not marked as configured, is refused by address
    // rather than tried.
    site.configured = false;
    WebResult r;
    QVERIFY(!CheckInternet(site, &r));
    QVERIFY(r.address_refused);
  }

  void noNetwork() {
    UpdateSite site;
    site.base = "https://127.0.0.1:1/";  // nothing listens on port 1
    const UpdateWahl w = FindUpdate("V1.04", "V1.04", site, NetFor(site));
    QCOMPARE(QString::fromLatin1(w.fehler.c_str()), QString("Keine Internetverbindung möglich."));
  }

  void oversizedListIsNoList() {
    https_->Put("internettest.txt", "InternetTest");
    // The list has a valid header line, but 3<<20 = 3,145,728 filler bytes follow it; the expected
    // error is the same one as for a missing list.
    https_->Put("versionsfile.txt", "Versionsfile Vigilantix\r\n" + std::string(3 << 20, 'x'));
    const UpdateWahl w = FindUpdate("V1.04", "V1.04", Site(), NetFor(Site()));
    QCOMPARE(Q(w.fehler), QString("Versionsdatei konnte nicht gefunden werden!"));
  }

  // Each row names what the server serves, an optional control line and the expected result; an
  // empty result means success.
  void download_data() {
    QTest::addColumn<QString>("served");  // what the server has instead of the real file
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("fehler");  // "Fehler Exception" stands for its prefix
    QTest::newRow("whole") << "same"
                           << ""
                           << "";
    QTest::newRow("shorter") << "shorter"
                             << ""
                             << "CRC-Fehler beim Download!";
    QTest::newRow("longer") << "longer"
                            << ""
                            << "CRC-Fehler beim Download!";
    QTest::newRow("one byte differs") << "flipped"
                                      << ""
                                      << "CRC-Fehler beim Download!";
    QTest::newRow("empty") << "empty"
                           << ""
                           << "CRC-Fehler beim Download!";
    QTest::newRow("404") << "missing"
                         << ""
                         << "Fehler Exception";
    QTest::newRow("500") << "same"
                         << "status=500"
                         << "Fehler Exception";
    QTest::newRow("stalls mid-file") << "same"
                                     << "stall_after=30000"
                                     << "Fehler Exception";
  }
  void download() {
    QFETCH(QString, served);
    QFETCH(QString, control);
    QFETCH(QString, fehler);
    // 100000 bytes: "shorter" serves 99999, "longer" 100001, "flipped" changes bit 0 of byte 5000,
    // and "empty" serves 0 bytes. Each of these fails the CRC check that Item builds from the
    // unchanged data.
    const std::string data = Bytes(100000);
    std::string body = data;
    if (served == "shorter") body.resize(99999);
    if (served == "longer") body += "x";
    if (served == "flipped") body[5000] ^= 1;
    if (served == "empty") body.clear();
    if (served != "missing") https_->Put("files/Pultaris", body);
    https_->Control(control.toStdString() + "\n");
    dir_->Write("Pultaris", "alt");
    DownloadLimits limits;
    // With a one-second stall limit, the "stalls mid-file" row ends quickly with the "too slow"
    // error instead of hanging.
    limits.stall_timeout_s = 1;
    DownloadItem item = Item("Pultaris", data, true);
    // "missing" puts nothing on the server and asks for a different name, so the server answers
    // 404.
    if (served == "missing") item.url = https_->Base() + "files/fehlt";
    QWidget main;
    const QString got =
        DownloadFiles(ctx_, &main, Site(), int64_t(data.size()), {item}, true, limits);
    if (fehler == "Fehler Exception") {
      // The length check makes sure some detail follows the prefix, and the detail is then checked
      // for the status code or for "too slow".
      QVERIFY2(got.startsWith("Fehler Exception \"") && got.size() > 20, qPrintable(got));
      if (served == "missing") QVERIFY2(got.contains("404"), qPrintable(got));
      if (control.contains("500")) QVERIFY2(got.contains("500"), qPrintable(got));
      if (control.contains("stall")) QVERIFY2(got.contains("too slow"), qPrintable(got));
    } else {
      QCOMPARE(got, fehler);
    }
    // The installed target keeps "alt" in every row; DownloadFiles writes only to the ".tmp"
    // beside it.
    QCOMPARE(Q(dir_->Read("Pultaris")), QString("alt"));
    // The parent widget must be enabled again and the progress window hidden, on success and on
    // every failure alike.
    QVERIFY(main.isEnabled());
    QVERIFY(!Window<DownloadWindow>(ctx_).isVisible());
    if (fehler.isEmpty()) {
      QVERIFY(dir_->Read("Pultaris.tmp") == data);
      // Success: the ".tmp" holds exactly the data, and it is executable because the item is
      // marked as a program.
      QCOMPARE(Mode(dir_->File("Pultaris.tmp")), 0755);
    } else if (std::filesystem::exists(dir_->File("Pultaris.tmp"))) {
      // After a failure a ".tmp" may be left behind, but only with owner read and write.
      QCOMPARE(Mode(dir_->File("Pultaris.tmp")), 0600);  // never made runnable
    }
  }

  void filesGetTheirModesAndOldTmpIsNoLink() {
    // The sizes add up to 3000 + 5001 = 8001, the total passed below.
    const std::string a = Bytes(3000), b = Bytes(5000) + "b";
    https_->Put("files/a", a);
    https_->Put("files/hilfe.pdf", b);
    // A link left where the ".tmp" goes is replaced, not followed.
    dir_->Write("victim", "bleibt");
    // A link to "victim" sits where the PDF's ".tmp" will be written.
    QVERIFY(::symlink(dir_->File("victim").c_str(), dir_->File("Hilfe.pdf.tmp").c_str()) == 0);
    DownloadItem pdf = Item("hilfe.pdf", b);
    // The target name differs from the URL name, so the ".tmp" name follows the target:
    // "Hilfe.pdf.tmp".
    pdf.target = dir_->File("Hilfe.pdf");
    QCOMPARE(DownloadFiles(ctx_, nullptr, Site(), 8001, {Item("a", a, true), pdf}, false),
             QString());
    QCOMPARE(Mode(dir_->File("a.tmp")), 0755);
    // A file that is not a program gets 0644, while the program gets 0755.
    QCOMPARE(Mode(dir_->File("Hilfe.pdf.tmp")), 0644);
    QVERIFY(dir_->Read("Hilfe.pdf.tmp") == b);
    QCOMPARE(Q(dir_->Read("victim")), QString("bleibt"));
    // An empty item list is rejected with its own message rather than reported as success.
    QCOMPARE(DownloadFiles(ctx_, nullptr, Site(), 0, {}, false), QString("Programmierfehler #1"));
  }

  // "Abbruch" while a slow server sends: the transfer ends, nothing is kept as good.
  void abbruchMidFile() {
    // The slow server pace makes 400000 bytes take long enough for the poll to see the bar move
    // and press Abbruch mid-file.
    const std::string data = Bytes(400000);
    https_->Put("files/VigilantixExe", data);
    https_->Control("chunk=4000\ndelay_ms=40\n");
    dir_->Write("VigilantixExe", "alt");
    DownloadWindow& window = Window<DownloadWindow>(ctx_);
    int clicks = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      // The `clicks` guard presses Abbruch only once, and the count check afterwards proves that
      // the press happened.
      if (window.isVisible() && window.bar()->value() > 0 && clicks == 0) {
        ++clicks;
        QTest::mouseClick(window.findChild<QPushButton*>("ButtonAbbruch"), Qt::LeftButton);
      }
    });
    poll.start(20);
    QWidget main;
    const QString got = DownloadFiles(ctx_, &main, Site(), int64_t(data.size()),
                                      {Item("VigilantixExe", data, true)}, true);
    QCOMPARE(got, QString("Benutzerabbruch!"));
    QCOMPARE(clicks, 1);
    QCOMPARE(Q(dir_->Read("VigilantixExe")), QString("alt"));
    QVERIFY(!window.isVisible());
    QVERIFY(main.isEnabled());
  }

  // The window mid-transfer: caption, file, megabytes; with VX_SCREENSHOT_DIR a picture.
  void progressWindowMidTransfer() {
    // The style comes from VX_SCREENSHOT_STYLE if it is set; the screenshot name includes it.
    const QString style = qEnvironmentVariable("VX_SCREENSHOT_STYLE", "Iceberg Classico");
    QVERIFY(ApplyStyle(*qApp, style));
    const std::string data = Bytes(1500000);
    https_->Put("files/Pultaris", data);
    https_->Control("chunk=20000\ndelay_ms=30\n");
    DownloadWindow& window = Window<DownloadWindow>(ctx_);
    QStringList seen;
    bool shot = false;
    QTimer poll;
    const QString dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    connect(&poll, &QTimer::timeout, this, [&] {
      if (!window.isVisible() || shot) return;
      const int v = window.bar()->value();
      // The poll waits until a third of the bar is filled, so the texts are read mid-transfer, not
      // at the start or at the end.
      if (v < window.bar()->maximum() / 3) return;
      shot = true;
      seen << window.windowTitle() << window.label()->text() << window.bar()->text();
      QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
      QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
      if (!dir.isEmpty()) {
        QTest::qWait(200);  // the window manager's frame
        // The frame is grabbed with 4 extra pixels on each side, so the window manager's border
        // shows in the picture.
        const QRect frame = window.frameGeometry().adjusted(-4, -4, 4, 4);
        const QPixmap pic =
            window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        pic.save(QStringLiteral("%1/download-%2.png").arg(dir, style));
      }
    });
    poll.start(10);
    QWidget main;
    QCOMPARE(DownloadFiles(ctx_, &main, Site(), int64_t(data.size()),
                           {Item("Pultaris", data, true)}, true),
             QString());
    QVERIFY(shot);
    QCOMPARE(seen.value(0), QString("Neue Version wird heruntergeladen..."));
    QCOMPARE(seen.value(1), QString("Download File: Pultaris"));
    // 1500000 bytes show as 1.50, so one MByte here is 1,000,000 bytes; a divisor of 1,048,576
    // would give 1.43.
    QVERIFY2(QRegularExpression("^\\d\\.\\d\\d von 1\\.50 MByte$").match(seen.value(2)).hasMatch(),
             qPrintable(seen.value(2)));
    // After success the bar is left at its maximum and the window is hidden.
    QCOMPARE(window.bar()->value(), window.bar()->maximum());
    QVERIFY(!window.isVisible());
  }
};

QTEST_MAIN(UpdateDownloadTest)
#include "update_download_test.moc"
