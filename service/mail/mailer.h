// Mail dispatch over SMTP, plain or with TLS from the first byte. Every mail the service
// sends leaves through here; a send runs on the calling thread and reports true only when
// the server accepted the mail.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/log/servicelog.h"
#include "shared/konfig.h"

namespace vx {

struct MailOptions {
  int connect_timeout_ms = 10000;
  // A server that stops answering mid-dialogue is given up after this long.
  int idle_timeout_ms = 60000;
  // The pause after every attempt; tests put a no-op here.
  std::function<void(int ms)> pause;
};

// Host and port of a MAILHost text: "host" or "host:port"; the default port is 465 for the
// TLS protocols and 25 otherwise.
struct MailHostPort {
  std::string host;
  int port = 25;
};
MailHostPort ParseMailHost(std::string_view mail_host, std::string_view protocol);

// The addresses of a recipients text: split at "," and ";", display names allowed
// ("Name <a@b>"), blanks around them and empty parts dropped. Control characters stay, so
// that the sender can refuse such an address whole.
std::vector<std::string> SplitRecipients(std::string_view recipients);
// The bare address of "Name <a@b>" or "a@b".
std::string BareAddress(std::string_view address);

// The whole message (headers and body) as it goes on the wire: HTML, UTF-8, the subject
// RFC 2047 encoded when it is not plain ASCII or has a word too long for a header line, with
// Date and Message-ID; To names only the recipients without control characters, the ones
// the mail is sent to. No line is longer than 76 characters but an address that is. Texts
// come in CP1252.
std::string BuildMailMessage(std::string_view sender, std::string_view recipients,
                             std::string_view subject, std::string_view html_body, WallTime date,
                             std::string_view host_name);

class Mailer {
 public:
  Mailer(ServiceLog& log, TMailServerListe servers, std::string default_recipient,
         MailOptions options = {});

  // Names events in the debug line; placeholders of event mails are expanded through
  // `expand` (event index, text) before sending.
  void SetEventHooks(std::function<std::string(int)> event_name,
                     std::function<std::string(int, std::string_view)> expand);

  // `event` -1 for mails of no event; `server_num` the position in the list as text, "-1"
  // for none. The content type argument is accepted for its callers and not used: every
  // mail is HTML.
  bool SendMail(int event, std::string_view server_num, std::string_view sender,
                std::string_view recipients, std::string_view subject, std::string_view body,
                std::string_view content_type);
  bool SendMailSMTP(std::string_view server_num, std::string_view sender,
                    std::string_view recipients, std::string_view subject, std::string_view body,
                    std::string_view content_type);
  bool SendMailSMTPTLS(std::string_view server_num, std::string_view sender,
                       std::string_view recipients, std::string_view subject, std::string_view body,
                       std::string_view content_type);
  // Through a server that is not configured; replaces this mailer's list by that server.
  // Only the one-shot command process uses it.
  bool SendMailDirekt(std::string_view host, std::string_view user, std::string_view password,
                      std::string_view protocol, std::string_view sender,
                      std::string_view recipients, std::string_view subject, std::string_view body,
                      std::string_view content_type);

  size_t ServerCount() const;

 private:
  bool Transfer(bool tls, std::string_view server_num, std::string_view sender,
                std::string_view recipients, std::string_view subject, std::string_view body);
  TMailServer ServerAt(std::string_view server_num) const;

  ServiceLog& log_;
  mutable std::mutex servers_mu_;
  TMailServerListe servers_;
  std::string default_recipient_;
  MailOptions options_;
  std::function<std::string(int)> event_name_;
  std::function<std::string(int, std::string_view)> expand_;
};

}  // namespace vx
