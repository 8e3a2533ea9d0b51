/*
 * Prepares the test mail the service program sends: IsGueltigerMailHost screens the host,
 * TestMailText builds the body, and TestMailParameter packs both into the nine "SendMail"
 * parameters.
 */
#include "shared/testmail.h"

#include "platform/textutil.h"

namespace vx {

bool IsGueltigerMailHost(std::string_view host) {
  // Only the emptiness check trims. The comparison with the placeholder uses the untrimmed text,
  // so " Host:Port" passes.
  return !TrimBlanks(host).empty() && host != "Host:Port";
}

std::string TestMailText(std::string_view standortname) {
  return "Dies ist eine Testnachricht vom \"Pultaris V1.04\".<br> Der Aktuelle Standortname ist "
         "\"" +
         std::string(standortname) + "\".";
}

std::array<std::string, 9> TestMailParameter(const TMailServer& server, std::string_view empfaenger,
                                             std::string_view standortname) {
  // Any other protocol text, including an empty or lower-case one, is sent as "SMTP".
  const std::string protokoll =
      server.MAILProtokoll == "SMTPTLS" || server.MAILProtokoll == "SMTPSSL" ? server.MAILProtokoll
                                                                             : std::string("SMTP");
  std::array<std::string, 9> p = {server.MAILHost,
                                  server.MAILUser,
                                  server.MAILPass,
                                  protokoll,
                                  server.MailVonStandard,
                                  std::string(empfaenger),
                                  std::string(kTestMailBetreff),
                                  TestMailText(standortname),
                                  ""};
  // resize cuts bytes, so a longer value keeps only its first 255 bytes.
  for (std::string& s : p) {
    if (s.size() > kTestMailParameterMax) s.resize(kTestMailParameterMax);
  }
  return p;
}

}  // namespace vx
