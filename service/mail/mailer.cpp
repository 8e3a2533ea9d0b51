#include "service/mail/mailer.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "platform/codepage.h"
#include "platform/status.h"
#include "platform/textutil.h"
#include "shared/umlaute.h"

namespace vx {
namespace {

constexpr std::string_view kEmptyListLine = "Kein Mailserver vorhanden. Liste ist leer.";
constexpr int kPauseAfterSendMs = 1000;
// Lines of the body and of folded headers stay within this, as mail readers expect.
constexpr size_t kMaxLine = 76;
// 39 bytes give 52 Base64 characters, so "Subject: " and one encoded-word fit in a line.
constexpr size_t kEncodedWordBytes = 39;

bool IsTlsProtocol(std::string_view protocol) {
  return protocol == "SMTPTLS" || protocol == "SMTPSSL";
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A header value must stay on its line: a line break in an event text would otherwise
// start a header of its own.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
  }
  return out;
}

// Padded, on one line: only encoded-words use it, and each is short.
std::string Base64(std::string_view in) {
  std::string out((in.size() + 2) / 3 * 4 + 1, '\0');  // the encoder ends with a NUL
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<int>(in.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// RFC 2047 encoded-words of a CP1252 text, each short enough for one header line and never
// splitting a UTF-8 sequence, as every word must decode on its own.
std::vector<std::string> EncodedWords(std::string_view cp1252) {
  std::string utf8 = Cp1252ToUtf8(cp1252);
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t end = std::min(pos + kEncodedWordBytes, utf8.size());
    while (end < utf8.size() && end > pos + 1 &&
           (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
      --end;
    }
    words.push_back("=?UTF-8?B?" + Base64(std::string_view(utf8).substr(pos, end - pos)) + "?=");
    pos = end;
  }
  return words;
}

// "Name: " and the items joined by `sep`; where the line would grow too long the blank at
// the end of `sep` becomes a line break and a blank (RFC 5322 folding).
std::string FoldedHeader(std::string_view name, const std::vector<std::string>& items,
                         std::string_view sep) {
  std::string out = std::string(name) + ":";
  size_t line = out.size();
  std::string_view sep_head = sep.substr(0, sep.size() - 1);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string_view lead = i == 0 ? std::string_view(" ") : sep;
    if (i > 0 && line + lead.size() + items[i].size() > kMaxLine) {
      out += sep_head;
      out += "\r\n ";
      line = 1;
    } else {
      out += lead;
      line += lead.size();
    }
    out += items[i];
    line += items[i].size();
  }
  return out + "\r\n";
}

std::vector<std::string> SplitAt(std::string_view s, char c) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == c) {
      parts.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// A subject goes out as typed when it is ASCII, folds at its blanks and holds nothing a
// reader would decode. A word too long for a line (a URL or command output in %WERT1%)
// cannot be folded, and a server refuses a header line beyond 998 bytes: such a subject is
// encoded like any other, since encoded-words may break anywhere.
std::string SubjectHeader(std::string_view subject) {
  static constexpr std::string_view kName = "Subject";
  std::vector<std::string> words = SplitAt(subject, ' ');
  bool plain = IsAscii(subject) && subject.find("=?") == std::string_view::npos;
  for (size_t i = 0; plain && i < words.size(); ++i) {
    // The first word shares its line with the name, a later one with the folding blank.
    size_t lead = i == 0 ? kName.size() + 2 : 1;
    plain = lead + words[i].size() <= kMaxLine;
  }
  return plain ? FoldedHeader(kName, words, " ") : FoldedHeader(kName, EncodedWords(subject), " ");
}

// One element of From or To: ASCII stays as written; a display name with other letters is
// encoded, the address itself is left alone.
std::string AddressForHeader(std::string_view address) {
  std::string a = OneLine(TrimSpace(address));
  if (IsAscii(a)) return a;
  size_t lt = a.rfind('<');
  if (lt == std::string::npos) return Cp1252ToUtf8(a);
  std::string_view name = TrimSpace(std::string_view(a).substr(0, lt));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = name.substr(1, name.size() - 2);
  }
  std::string out;
  for (const std::string& w : EncodedWords(name)) out += w + " ";
  return out + Cp1252ToUtf8(std::string_view(a).substr(lt));
}

std::string RfcDate(WallTime date) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm tm{};
  localtime_r(&t, &tm);
  long offset_min = tm.tm_gmtoff / 60;
  char sign = offset_min < 0 ? '-' : '+';
  offset_min = offset_min < 0 ? -offset_min : offset_min;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                sign, offset_min / 60, offset_min % 60);
  return buf;
}

std::string MessageId(WallTime date, std::string_view host_name) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string host;
  for (char c : host_name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-') {
      host += c;
    }
  }
  if (host.empty()) host = "localhost";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(random()));
  long long epoch =
      std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
  return "<" + std::string(buf) + "." + std::to_string(epoch) + "@" + host + ">";
}

// Quoted-printable with CR LF line ends and soft breaks, so no line exceeds 76 characters.
std::string QuotedPrintable(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::string_view line : SplitLines(utf8)) {
    size_t column = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      bool last = i + 1 == line.size();
      char token[4] = {static_cast<char>(c), 0, 0, 0};
      size_t len = 1;
      bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
      if (!literal) {
        token[0] = '=';
        token[1] = kHex[c >> 4];
        token[2] = kHex[c & 15];
        len = 3;
      }
      if (column + len > kMaxLine - 1) {
        out += "=\r\n";
        column = 0;
      }
      out.append(token, len);
      column += len;
    }
    out += "\r\n";
  }
  return out;
}

std::string LocalHostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

CURLcode InitCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

struct Upload {
  std::string data;
  size_t offset = 0;
};

// Why a transaction failed, in words an administrator can act on. A server that closes the
// connection reaches us as a read failure that curl words with an errno left over from an
// earlier call ("response reading failed (errno: 115)"): that number says nothing, so the
// text says what happened and how far the message had got. A failed connect gets the
// system's reason (refused, unreachable), which curl keeps apart.
std::string FailureText(CURL* c, CURLcode rc, const char* error, const Upload& upload) {
  std::string text(TrimSpace(error[0] != '\0' ? error : curl_easy_strerror(rc)));
  if (rc == CURLE_RECV_ERROR && text.find("(errno: ") != std::string::npos) {
    text = "Connection closed by the server";
    if (upload.offset == upload.data.size()) {
      text += " before it confirmed the message";
    } else if (upload.offset > 0) {
      text += " while the message was being sent";
    }
  }
  long os_errno = 0;
  if (curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0) {
    const std::string system = Status::FromErrno("", static_cast<int>(os_errno)).message();
    if (text.find(system.substr(2)) == std::string::npos) text += system;
  }
  return text.empty() ? std::string("SMTP error") : text;
}

size_t ReadUpload(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto* upload = static_cast<Upload*>(userdata);
  size_t n = std::min(size * nitems, upload->data.size() - upload->offset);
  std::copy_n(upload->data.data() + upload->offset, n, buffer);
  upload->offset += n;
  return n;
}

struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// One SMTP transaction; an empty result means the server took the mail, anything else is
// the reason it did not.
std::string CurlSend(bool tls, const MailHostPort& hp, const TMailServer& server,
                     std::string_view sender, const std::vector<std::string>& recipients,
                     std::string message, const MailOptions& options) {
  CURLcode init = InitCurlOnce();
  if (init != CURLE_OK) return curl_easy_strerror(init);
  if (recipients.empty()) return "No recipient address";

  // Everything the handle points to is declared before it, so it outlives the handle.
  char error[CURL_ERROR_SIZE] = {};
  std::string url =
      std::string(tls ? "smtps://" : "smtp://") + hp.host + ":" + std::to_string(hp.port);
  std::string from = "<" + Cp1252ToUtf8(BareAddress(sender)) + ">";
  std::string user = Cp1252ToUtf8(server.MAILUser);
  std::string password = Cp1252ToUtf8(server.MAILPass);
  std::unique_ptr<curl_slist, SlistDeleter> rcpt;
  for (const std::string& r : recipients) {
    std::string to = "<" + Cp1252ToUtf8(BareAddress(r)) + ">";
    curl_slist* grown = curl_slist_append(rcpt.get(), to.c_str());
    if (grown == nullptr) return "Out of memory";
    rcpt.release();
    rcpt.reset(grown);
  }
  Upload upload{std::move(message), 0};
  long idle_s = std::max(1L, (static_cast<long>(options.idle_timeout_ms) + 999) / 1000);

  std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
  if (!curl) return "Cannot create an SMTP session";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout_ms));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, idle_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, idle_s);
  // A backstop for a server that trickles its answers just fast enough to dodge the above.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(options.connect_timeout_ms) + 2L * options.idle_timeout_ms);
  if (tls) {
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Site mail servers are often internal with self-signed certificates; installations
    // that send today must go on sending, so the peer is not verified.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!server.MAILUser.empty()) {
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));

  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return {};
  return FailureText(c, rc, error, upload);
}

}  // namespace

MailHostPort ParseMailHost(std::string_view mail_host, std::string_view protocol) {
  MailHostPort result;
  result.port = IsTlsProtocol(protocol) ? 465 : 25;
  size_t colon = mail_host.find(':');
  result.host = std::string(TrimBlanks(mail_host.substr(0, colon)));
  if (colon != std::string_view::npos) {
    std::optional<int32_t> port = TryParseInt32(mail_host.substr(colon + 1, 999));
    if (port && *port >= 1 && *port <= 65535) result.port = *port;
  }
  return result;
}

std::vector<std::string> SplitRecipients(std::string_view recipients) {
  std::vector<std::string> out;
  bool quoted = false;
  bool angle = false;
  size_t start = 0;
  for (size_t i = 0; i <= recipients.size(); ++i) {
    char c = i < recipients.size() ? recipients[i] : ',';
    if (c == '"' && !angle) quoted = !quoted;
    if (c == '<' && !quoted) angle = true;
    if (c == '>' && !quoted) angle = false;
    // A separator inside a quoted display name or an address in brackets is no separator.
    bool at_end = i == recipients.size();
    if (at_end || ((c == ',' || c == ';') && !quoted && !angle)) {
      // Only blanks are trimmed: a line break around an address is refused with it.
      std::string_view part = TrimBlanks(recipients.substr(start, i - start));
      if (!part.empty()) out.emplace_back(part);
      start = i + 1;
    }
  }
  return out;
}

std::string BareAddress(std::string_view address) {
  std::string_view a = TrimSpace(address);
  size_t lt = a.rfind('<');
  if (lt == std::string_view::npos) return std::string(a);
  std::string_view rest = a.substr(lt + 1);
  size_t gt = rest.find('>');
  return std::string(TrimSpace(rest.substr(0, gt)));
}

std::string BuildMailMessage(std::string_view sender, std::string_view recipients,
                             std::string_view subject, std::string_view html_body, WallTime date,
                             std::string_view host_name) {
  std::string m;
  m += "Date: " + RfcDate(date) + "\r\n";
  m += FoldedHeader("From", {AddressForHeader(sender)}, " ");
  std::vector<std::string> to;
  for (const std::string& r : SplitRecipients(recipients)) {
    if (!HasControlChars(r)) to.push_back(AddressForHeader(r));
  }
  m += FoldedHeader("To", to, ", ");
  m += SubjectHeader(OneLine(subject));
  m += "Message-ID: " + MessageId(date, host_name) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/html; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: quoted-printable\r\n";
  m += "\r\n";
  m += QuotedPrintable(Cp1252ToUtf8(html_body));
  return m;
}

Mailer::Mailer(ServiceLog& log, TMailServerListe servers, std::string default_recipient,
               MailOptions options)
    : log_(log),
      servers_(std::move(servers)),
      default_recipient_(std::move(default_recipient)),
      options_(std::move(options)) {}

void Mailer::SetEventHooks(std::function<std::string(int)> event_name,
                           std::function<std::string(int, std::string_view)> expand) {
  event_name_ = std::move(event_name);
  expand_ = std::move(expand);
}

size_t Mailer::ServerCount() const {
  std::lock_guard<std::mutex> lock(servers_mu_);
  return servers_.size();
}

TMailServer Mailer::ServerAt(std::string_view server_num) const {
  std::lock_guard<std::mutex> lock(servers_mu_);
  if (servers_.empty()) return {};
  std::optional<int32_t> index = TryParseInt32(server_num);
  if (!index || *index < 0 || static_cast<size_t>(*index) >= servers_.size()) index = 0;
  return servers_[static_cast<size_t>(*index)];
}

bool Mailer::SendMail(int event, std::string_view server_num, std::string_view sender,
                      std::string_view recipients, std::string_view subject, std::string_view body,
                      std::string_view content_type) {
  try {
    try {
      std::string name = event >= 0 && event_name_ ? event_name_(event) : std::string();
      log_.WriteDebugLog("SendMail Server = \"" + std::string(server_num) + "\" [" + name + "]");
    } catch (...) {
    }
    if (server_num == "-1") return false;
    if (ServerCount() == 0) {
      log_.WriteLog(kEmptyListLine);
      return false;
    }
    TMailServer server = ServerAt(server_num);
    std::string expanded_subject(subject);
    std::string expanded_body(body);
    if (event >= 0 && expand_) {
      expanded_subject = expand_(event, subject);
      expanded_body = expand_(event, body);
    }
    std::string from = TrimBlanks(sender).empty() ? server.MailVonStandard : std::string(sender);
    std::string to = TrimBlanks(recipients).empty() ? default_recipient_ : std::string(recipients);
    if (server.MAILProtokoll == "SMTP") {
      return SendMailSMTP(server_num, from, to, expanded_subject, expanded_body, content_type);
    }
    if (IsTlsProtocol(server.MAILProtokoll)) {
      return SendMailSMTPTLS(server_num, from, to, expanded_subject, expanded_body, content_type);
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool Mailer::SendMailSMTP(std::string_view server_num, std::string_view sender,
                          std::string_view recipients, std::string_view subject,
                          std::string_view body, std::string_view /*content_type*/) {
  return Transfer(false, server_num, sender, recipients, subject, body);
}

bool Mailer::SendMailSMTPTLS(std::string_view server_num, std::string_view sender,
                             std::string_view recipients, std::string_view subject,
                             std::string_view body, std::string_view /*content_type*/) {
  return Transfer(true, server_num, sender, recipients, subject, body);
}

bool Mailer::SendMailDirekt(std::string_view host, std::string_view user, std::string_view password,
                            std::string_view protocol, std::string_view sender,
                            std::string_view recipients, std::string_view subject,
                            std::string_view body, std::string_view content_type) {
  try {
    std::string type = content_type.empty() ? "text/plain" : std::string(content_type);
    TMailServer server;
    server.MAILHost = host;
    server.MAILUser = user;
    server.MAILPass = password;
    server.MAILProtokoll = protocol;
    {
      std::lock_guard<std::mutex> lock(servers_mu_);
      servers_ = {server};
    }
    if (protocol == "SMTP") return SendMailSMTP("0", sender, recipients, subject, body, type);
    if (IsTlsProtocol(protocol)) {
      return SendMailSMTPTLS("0", sender, recipients, subject, body, type);
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool Mailer::Transfer(bool tls, std::string_view server_num, std::string_view sender,
                      std::string_view recipients, std::string_view subject,
                      std::string_view body) {
  bool sent = false;
  try {
    TMailServer server = ServerAt(server_num);
    MailHostPort hp = ParseMailHost(server.MAILHost, server.MAILProtokoll);
    // Addresses are quoted masked: a line break in one would split the log line.
    std::string details = " Betreff:\"" + std::string(subject) + "\" An:\"" +
                          MaskControlChars(recipients) + "\" Von:\"" + MaskControlChars(sender) +
                          "\" Host:\"" + hp.host + ":" + std::to_string(hp.port) + "\".";
    std::string word = tls ? "SMTPTLS" : "SMTP";
    std::string error;
    try {
      // A control character in an address would reach the SMTP dialogue and could add
      // recipients or end the envelope early; such an address is refused before any
      // connection, and the mail goes to the others.
      std::vector<std::string> to;
      for (std::string& r : SplitRecipients(recipients)) {
        if (HasControlChars(r)) {
          log_.WriteLog("Mail recipient refused, control characters in \"" + MaskControlChars(r) +
                        "\"");
        } else {
          to.push_back(std::move(r));
        }
      }
      if (HasControlChars(sender)) {
        log_.WriteLog("Mail sender refused, control characters in \"" + MaskControlChars(sender) +
                      "\"");
        error = "No usable sender address";
      } else if (to.empty()) {
        error = "No usable recipient address";
      } else {
        std::string message = BuildMailMessage(sender, recipients, subject, UmlauteToHTML(body),
                                               std::chrono::system_clock::now(), LocalHostName());
        error = CurlSend(tls, hp, server, sender, to, std::move(message), options_);
      }
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown error";
    }
    sent = error.empty();
    if (sent) {
      log_.WriteLog("Mail sended " + word + details);
    } else {
      log_.WriteLog("Error Mail sending " + word + " [" + error + "]" + details);
    }
  } catch (...) {
    sent = false;
  }
  try {
    if (options_.pause) {
      options_.pause(kPauseAfterSendMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterSendMs));
    }
  } catch (...) {
  }
  return sent;
}

}  // namespace vx
