// The message wrapper answers from a script in tests, and the text conversion at the edge
// keeps every CP1252 byte.
#include <QtTest>

#include "client/common/ansi.h"
#include "client/ui/messages.h"

using vx::client::FromAnsi;
using vx::client::MessageKind;
using vx::client::Messages;
using vx::client::ToAnsi;

class MessagesTest : public QObject {
  Q_OBJECT
 private slots:
  void scriptedAnswersAreTakenInOrder() {
    Messages::BeginScript();
    Messages::ScriptAnswer(true);
    Messages::ScriptPick(QStringLiteral("/srv/logs"));
    QVERIFY(Messages::AskJaNein(nullptr, QStringLiteral("Erste?")));
    QVERIFY(!Messages::AskJaNein(nullptr, QStringLiteral("Zweite?")));  // none left: Nein
    Messages::Show(nullptr, QStringLiteral("Hinweis"));
    Messages::Show(nullptr, QStringLiteral("Kaputt"), MessageKind::kError);
    QCOMPARE(Messages::PickFolder(nullptr, QStringLiteral("Ordner auswählen"), {}),
             QStringLiteral("/srv/logs"));
    QCOMPARE(Messages::PickFolder(nullptr, QStringLiteral("Noch einer"), {}), QString());
    QCOMPARE(Messages::Shown(), QStringList({"Erste?", "Zweite?", "Hinweis", "Kaputt",
                                             "Ordner auswählen", "Noch einer"}));
    using K = MessageKind;
    QCOMPARE(Messages::ShownKinds(), QList<K>({K::kInformation, K::kInformation, K::kPlain,
                                               K::kError, K::kPlain, K::kPlain}));
    Messages::EndScript();
    QVERIFY(Messages::Shown().isEmpty());
  }

  void ansiRoundTripsEveryByte() {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    QCOMPARE(ToAnsi(FromAnsi(all)), all);
    QCOMPARE(FromAnsi("gr\xFCn \x80"), QStringLiteral("grün €"));
    QCOMPARE(ToAnsi(QStringLiteral("日")), std::string("?"));
  }
};

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
