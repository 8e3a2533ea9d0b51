// A real SMTP server for tests: tools/smtp-catcher on a free loopback port with its own mail
// directory, optionally requiring a login, optionally behind stunnel so that clients speak
// TLS from the first byte. Both processes end with the object.
#pragma once

#include <string>
#include <vector>

#include "support/tempdir.h"

namespace vx::test {

// A loopback port nobody listened on a moment ago.
int FreeTcpPort();

struct SmtpPeerOptions {
  std::string user;  // empty: no login offered or needed
  std::string password;
  bool tls = false;  // stunnel with a fresh self-signed certificate in front
};

struct StoredMail {
  std::string raw;        // the message as the server received it
  std::string mail_from;  // envelope
  std::vector<std::string> rcpt_tos;
};

// The message as an independent reader decodes it: header values and body as UTF-8.
struct DecodedMail {
  std::string subject, from, to, date_iso, message_id, content_type, body;
};

class SmtpPeer {
 public:
  // Throws std::runtime_error when a process does not come up.
  explicit SmtpPeer(SmtpPeerOptions options = {});
  ~SmtpPeer();
  SmtpPeer(const SmtpPeer&) = delete;
  SmtpPeer& operator=(const SmtpPeer&) = delete;

  // Where a client connects: stunnel's port with TLS, the catcher's otherwise.
  int port() const { return options_.tls ? tls_port_ : smtp_port_; }
  // Every mail accepted so far, in the order of arrival.
  std::vector<StoredMail> Mails() const;

 private:
  void StartCatcher();
  void StartStunnel();

  SmtpPeerOptions options_;
  TempDir dir_;
  int smtp_port_ = 0;
  int tls_port_ = 0;
  int catcher_pid_ = -1;
  int stunnel_pid_ = -1;
};

// Decodes with Python's e-mail package; throws when it cannot read the message or its Date.
DecodedMail DecodeMail(const std::string& raw);

}  // namespace vx::test
