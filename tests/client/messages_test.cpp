// The message wrapper answers from a script in tests, and the text conversion at the edge
// keeps every CP1252 byte.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "client/common/ansi.h"
#include "client/ui/messages.h"

using vx::client::FromAnsi;
using vx::client::MessageKind;
using vx::client::Messages;
using vx::client::ToAnsi;

// Registers MessageKind with Qt's meta-type system so that QTest::addColumn and QFETCH can carry
// it and QCOMPARE can compare QList<MessageKind>.
Q_DECLARE_METATYPE(MessageKind)

class MessagesTest : public QObject {
  Q_OBJECT
 private slots:
  void scriptedAnswersAreTakenInOrder() {
    // Between BeginScript and EndScript each call below records its text and kind, and takes its
    // answer from the queues filled here instead of waiting for a user.
    Messages::BeginScript();
    Messages::ScriptAnswer(true);
    // Folder picks are queued apart from yes/no answers: the second AskJaNein below finds no
    // answer left even though this pick is still waiting.
    Messages::ScriptPick(QStringLiteral("/srv/logs"));
    QVERIFY(Messages::AskJaNein(nullptr, QStringLiteral("Erste?")));
    QVERIFY(!Messages::AskJaNein(nullptr, QStringLiteral("Zweite?")));  // none left: Nein
    Messages::Show(nullptr, QStringLiteral("Hinweis"));
    Messages::Show(nullptr, QStringLiteral("Kaputt"), MessageKind::kError);
    QCOMPARE(Messages::PickFolder(nullptr, QStringLiteral("Ordner auswählen"), {}),
             QStringLiteral("/srv/logs"));
    // With the one scripted pick used up, PickFolder gives an empty QString.
    QCOMPARE(Messages::PickFolder(nullptr, QStringLiteral("Noch einer"), {}), QString());
    QCOMPARE(Messages::Shown(), QStringList({"Erste?", "Zweite?", "Hinweis", "Kaputt",
                                             "Ordner auswählen", "Noch einer"}));
    using K = MessageKind;
    // The kinds run parallel to Shown(): questions are recorded as kInformation, Show without a
    // kind and both folder dialogs as kPlain.
    QCOMPARE(Messages::ShownKinds(), QList<K>({K::kInformation, K::kInformation, K::kPlain,
                                               K::kError, K::kPlain, K::kPlain}));
    Messages::EndScript();
    // EndScript clears the record, so the next test starts with an empty Shown().
    QVERIFY(Messages::Shown().isEmpty());
  }

  // A real box: the symbol of its kind, and room for a caption longer than its text.
  void realBoxShowsSymbolAndWholeTitle_data() {
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<int>("icon");
    QTest::newRow("plain") << MessageKind::kPlain << int(QMessageBox::NoIcon);
    QTest::newRow("information") << MessageKind::kInformation << int(QMessageBox::Information);
    QTest::newRow("error") << MessageKind::kError << int(QMessageBox::Critical);
  }
  void realBoxShowsSymbolAndWholeTitle() {
    QFETCH(MessageKind, kind);
    QFETCH(int, icon);
    const QString old_name = QCoreApplication::applicationName();
    // A long application name, so that the caption the check below measures is far wider than the
    // text OK.
    QCoreApplication::setApplicationName(QStringLiteral("Pultaris Konfiguration und Information"));
    int shown_icon = -1;
    int width = 0;
    int title_width = 0;
    // A zero-delay timer fires only once Show has entered the box's event loop, so the box is then
    // the active modal widget; accepting it lets Show return instead of blocking the test.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Without a modal box the values stay -1 and 0, and the comparisons below fail.
      if (box == nullptr) return;
      shown_icon = int(box->icon());
      width = box->width();
      QFont bold = box->font();
      bold.setBold(true);
      // The caption is measured in bold, the wider of the two weights.
      title_width = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
      box->accept();
    });
    Messages::Show(nullptr, QStringLiteral("OK"), kind);
    // Restored before the checks, since a failing QCOMPARE returns at once and would leave the
    // long name for later tests.
    QCoreApplication::setApplicationName(old_name);
    QCOMPARE(shown_icon, icon);
    // E.g. a caption of 300 px needs a box of at least 400 px.
    QVERIFY2(width >= title_width + 100,
             qPrintable(QStringLiteral("%1 px for a title of %2 px").arg(width).arg(title_width)));
  }

  void ansiRoundTripsEveryByte() {
    std::string all;
    // Every byte value from 1 to 255 in ascending order, 255 chars in all.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    QCOMPARE(ToAnsi(FromAnsi(all)), all);
    // In CP1252 byte 0x80 is the euro sign, which Latin-1 lacks, so this tells the two encodings
    // apart.
    QCOMPARE(FromAnsi("gr\xFCn \x80"), QStringLiteral("grün €"));
    // A character outside CP1252 becomes a single question mark.
    QCOMPARE(ToAnsi(QStringLiteral("日")), std::string("?"));
  }
};

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
