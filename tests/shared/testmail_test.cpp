#include "shared/testmail.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(TestMail, HostCheck) {
  for (const char* good : {"mail", " 127.0.0.1:25 ", "Host:Port2", "host:port", " Host:Port"}) {
    EXPECT_TRUE(IsGueltigerMailHost(good)) << good;
  }
  for (const char* bad : {"", "   ", "Host:Port", " \t"}) {
    EXPECT_FALSE(IsGueltigerMailHost(bad)) << bad;
  }
}

// The nine parameters in their order, the protocol as the editor selects it, every one cut
// to 255 characters (a long site name cuts the body).
TEST(TestMail, Parameters) {
  TMailServer s{"Name", "smtp.site.test:587", "konto", "pw", "SMTPTLS", "von@site.test"};
  std::array<std::string, 9> p = TestMailParameter(s, "an@site.test", "Halle 3");
  EXPECT_EQ(p, (std::array<std::string, 9>{
                   "smtp.site.test:587", "konto", "pw", "SMTPTLS", "von@site.test", "an@site.test",
                   "Testmail (Pultaris)",
                   "Dies ist eine Testnachricht vom \"Pultaris V1.04\".<br> Der Aktuelle "
                   "Standortname ist \"Halle 3\".",
                   ""}));
  for (const char* proto : {"smtp", "", "SMTPS", "SMTP"}) {
    s.MAILProtokoll = proto;
    EXPECT_EQ(TestMailParameter(s, "a", "b")[3], "SMTP") << proto;
  }
  s.MAILProtokoll = "SMTPSSL";
  EXPECT_EQ(TestMailParameter(s, "a", "b")[3], "SMTPSSL");
  s.MAILHost = std::string(300, 'h');
  p = TestMailParameter(s, "a", std::string(200, 'x'));
  EXPECT_EQ(p[0], std::string(255, 'h'));
  EXPECT_EQ(p[7], TestMailText(std::string(200, 'x')).substr(0, 255));
}

}  // namespace
}  // namespace vx
