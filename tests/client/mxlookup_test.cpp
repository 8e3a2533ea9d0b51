// The mail exchangers of a domain from a real DNS server on loopback (dnsmasq), and the
// answers only a server of the test's own gives: out of order, truncated, malformed, none.
#include <QtTest>

#include "client/templates/mxlookup.h"
#include "dns_fixture.h"
#include "support/scoped_env.h"

using namespace vx::client;

namespace {

// Joins records in vector order as "preference host" pairs, e.g. {10, "a"}, {20, "b"} gives "10 a,
// 20 b"; an empty vector gives an empty string.
QString Describe(const std::vector<MxRecord>& mx) {
  QStringList parts;
  for (const MxRecord& r : mx) parts << QString::number(r.preference) + " " + r.host.c_str();
  return parts.join(", ");
}

}  // namespace

class MxLookupTest : public QObject {
  Q_OBJECT
 private slots:
  void dnsmasqAnswers() {
    // Each entry reads domain, mail host, preference, the order of dnsmasq's mx-host setting.
    vx::test::Dnsmasq dns({"example.test,mx1.example.test,10", "example.test,mx2.example.test,20",
                           "solo.test,mail.solo.test,5"});
    // Waits until the server answers for example.test, so the lookups below do not race its start.
    QVERIFY(dns.WaitReady("example.test"));
    std::vector<MxRecord> mx;
    QVERIFY(LookupMx("example.test", 5000, &mx).ok());
    // dnsmasq may list records in any order; sorting by preference keeps the comparison stable.
    std::sort(mx.begin(), mx.end(),
              [](const MxRecord& a, const MxRecord& b) { return a.preference < b.preference; });
    QCOMPARE(Describe(mx), QStringLiteral("10 mx1.example.test, 20 mx2.example.test"));
    // The vector is reused: the result shows that LookupMx replaces its contents rather than
    // appending.
    QVERIFY(LookupMx("solo.test", 5000, &mx).ok());
    QCOMPARE(Describe(mx), QStringLiteral("5 mail.solo.test"));

    // A domain that does not exist is an error with the resolver's reason, not an empty list.
    mx = {MxRecord{1, "stale"}};
    vx::Status s = LookupMx("nowhere.test", 5000, &mx);
    QVERIFY(!s.ok());
    QVERIFY2(QString::fromStdString(s.message()).contains("not found"), s.message().c_str());
    QVERIFY(mx.empty());
  }

  void answerOrderIsKept() {
    // FakeDns answers every question through this function; MxAnswer builds the reply to the
    // question q it gets.
    vx::test::FakeDns dns([](const std::string& q) {
      return vx::test::MxAnswer(q, {{20, "b.example.test"}, {10, "a.example.test"}});
    });
    std::vector<MxRecord> mx;
    QVERIFY(LookupMx("example.test", 5000, &mx).ok());
    // Preference 20 stays before 10: LookupMx does not sort.
    QCOMPARE(Describe(mx), QStringLiteral("20 b.example.test, 10 a.example.test"));
  }

  void badAnswersAreErrorsWithinTheLimit() {
    struct Case {
      const char* name;
      const char* reason;
      std::function<std::string(const std::string&)> reply;
    };
    // Each case pairs a reply with a text its error message must contain.
    const Case cases[] = {
        {"silent", "Timeout", [](const std::string&) { return std::string(); }},
        // Truncated: the resolver asks again over TCP, where nobody listens.
        {"truncated", "Could not contact",
         [](const std::string& q) {
           // The same records as a normal reply; only the flags value passed as third argument
           // differs.
           return vx::test::MxAnswer(q, {{10, "a.test"}}, 0x8380);
         }},
        {"malformed", "Misformatted",
         [](const std::string& q) {
           std::string a = vx::test::MxAnswer(q, {{10, "a.example.test"}});
           // Cutting off the last 6 bytes leaves the final record incomplete, so the reply cannot
           // be parsed.
           return a.substr(0, a.size() - 6);
         }},
        {"server failure", "Could not contact",
         [](const std::string& q) { return vx::test::MxAnswer(q, {}, 0x8182); }},
    };
    for (const Case& c : cases) {
      vx::test::FakeDns dns(c.reply);
      std::vector<MxRecord> mx;
      QElapsedTimer t;
      t.start();
      // A limit of 1500 ms, well under the 10000 ms checked below, so the silent case ends as a
      // timeout.
      vx::Status s = LookupMx("example.test", 1500, &mx);
      QVERIFY2(!s.ok(), c.name);
      QVERIFY2(QString::fromStdString(s.message()).contains(c.reason), s.message().c_str());
      QVERIFY2(mx.empty(), c.name);
      QVERIFY2(t.elapsed() < 10000, c.name);  // against a hang only
      // At least one question must have reached the fake server, so each error comes from its
      // reply and not from a failure before sending.
      QVERIFY2(dns.questions() >= 1, c.name);
    }
  }

  void badServerSetting() {
    // ScopedEnv sets the variable for this scope only; the error message must quote the rejected
    // setting back.
    vx::test::ScopedEnv env("VIGILANTIX_DNS_SERVER", "dns.example:53");
    std::vector<MxRecord> mx;
    vx::Status s = LookupMx("example.test", 1000, &mx);
    QVERIFY(!s.ok());
    QVERIFY(QString::fromStdString(s.message()).contains("dns.example:53"));
  }
};

QTEST_GUILESS_MAIN(MxLookupTest)
#include "mxlookup_test.moc"
