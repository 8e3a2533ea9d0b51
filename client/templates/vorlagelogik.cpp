/*
 * Holds the wizard's logic apart from its window. It decides which service names count as mail
 * services, takes the domain out of a mail address, builds the proposed service and SMTP events,
 * and applies the common defaults. It then turns the ticked proposals and the combo box indices
 * into the events that are taken over. ParseDnsServer checks the address forms that LookupMx
 * accepts from the environment.
 */
#include "client/templates/vorlagelogik.h"

#include <arpa/inet.h>

#include <charconv>

#include "client/catalogue/sensoren.h"
#include "client/catalogue/zeitliste.h"
#include "platform/codepage.h"

namespace vx::client {

// Each name is framed by semicolons, so IstMailDienst matches whole entries only. "postfix"
// matches ";POSTFIX;" and never the front of "postfix@-".
const std::string_view kMailDienstListe =
    ";MSExchangeAB;MSExchangeADTopology;MSExchangeAntispamUpdate;MSExchangeEdgeSync;"
    "MSExchangeFBA;MSExchangeFDS;MSExchangeImap4;MSExchangeIS;MSExchangeMailboxAssistants;"
    "MSExchangeMailboxReplication;MSExchangeMailSubmission;MSExchangeMonitoring;MSExchangePop3;"
    "MSExchangeProtectedServiceHost;MSExchangeRepl;MSExchangeRPC;MSExchangeSA;MSExchangeSearch;"
    "MSExchangeServiceHost;MSExchangeThrottling;MSExchangeTransport;"
    "MSExchangeTransportLogSearch;msftesql-Exchange;wsbexchange;MSExchangeSRS;MSExchangeES;"
    "IMAP4Svc;MSExchangeIS;MSExchangeMGMT;MSExchangeMTA;MSExchangeSA;POP3Svc;RESvc;SMTPSVC;"
    // Debian's postfix does its work in the instance "postfix@-"; "postfix" itself only
    // starts it.
    "postfix;postfix@-;dovecot;exim4;sendmail;opendkim;opendmarc;rspamd;amavis;spamassassin;"
    "spamd;clamav-daemon;clamav-freshclam;cyrus-imapd;postgrey;saslauthd;courier-imap;"
    "courier-mta;";

bool IstMailDienst(std::string_view name) {
  // Upper-cased once; case is ignored on both sides. An empty name looks for ";;", which the list
  // never contains, so it gives false.
  static const std::string liste = Cp1252ToUpper(kMailDienstListe);
  return liste.find(";" + Cp1252ToUpper(name) + ";") != std::string::npos;
}

std::string MailDomain(const std::string& feld) {
  const size_t at = feld.find('@');
  return at == std::string::npos ? feld : feld.substr(at + 1);
}

TEvent DienstEvent(const std::string& name, const std::string& anzeigename,
                   const std::string& machine) {
  TEvent e;
  e.Mail_Server_Num.clear();
  e.Name = "EX-SVC \"" + anzeigename + "\" Host \"" + machine + "\"";
  e.Befehl = "CheckService";
  e.Param1 = name;
  e.Param2 = machine;
  GetStandardTexte(QString::fromLatin1(e.Befehl), e);
  return e;
}

TEvent MxEvent(const std::string& host, int preference, const std::string& domain) {
  TEvent e;
  e.Mail_Server_Num.clear();
  e.Name = "SMTP Host \"" + host + "\" Prio " + std::to_string(preference) + " Domain \"" + domain +
           "\"";
  e.Befehl = "TryTCPSocket";
  // The check always targets port 25, whatever port the reachability test used.
  e.Param1 = host + ":25";
  GetStandardTexte(QString::fromLatin1(e.Befehl), e);
  return e;
}

// UebernommeneEvents replaces the Mail_Server_Num set here on take-over.
void VorlageGrundwerte(TEventListe& events) {
  for (TEvent& e : events) {
    e.aktiv = true;
    e.Mail_Server_Num = "0";
    e.invertEvent_1 = false;
    e.Pruefzeit.clear();
    e.LogFile.clear();
    e.EMail_Send_An.clear();
  }
}

TEventListe UebernommeneEvents(const TEventListe& generated, const std::vector<bool>& ticked,
                               int mailserver, int ausfall, int wiederholung) {
  TEventListe out;
  for (size_t i = 0; i < generated.size(); ++i) {
    // A missing flag counts as unticked, so events beyond the end of ticked are dropped.
    if (i >= ticked.size() || !ticked[i]) continue;
    TEvent e = generated[i];
    // Combo index 0 is "ABGESCHALTET" and becomes "-1"; index 1, the first configured server,
    // becomes "0".
    e.Mail_Server_Num = std::to_string(mailserver - 1);
    e.Ausfallzeit = ZeitIndexToMs(ausfall);
    // Repetition index 0 gives -1. Index k uses the time of index k-1, e.g. the preset 5 gives
    // ZeitIndexToMs(4).
    e.Wiederholungszeit = wiederholung <= 0 ? -1 : ZeitIndexToMs(wiederholung - 1);
    out.push_back(std::move(e));
  }
  return out;
}

void AppendLastFirst(TEventListe& events, const TEventListe& neue) {
  // Appends in reverse order: neue {a, b, c} added to events {x} gives {x, c, b, a}.
  events.insert(events.end(), neue.rbegin(), neue.rend());
}

Status ParseDnsServer(std::string_view text, DnsServer* out) {
  const Status bad = Status::InvalidArgument("'" + std::string(text) +
                                             "' is no DNS server (IP, IP:PORT or [IPv6]:PORT)");
  DnsServer server;
  std::string_view address = text;
  std::string_view port;
  // Bracketed form: "[::1]:5353" gives address "::1" and port "5353". A missing ']', text after
  // ']' that does not start with ':', or an empty port is rejected.
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return bad;
    address = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return bad;
      port = rest.substr(1);
      if (port.empty()) return bad;
    }
  } else if (const size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return bad;
  }
  unsigned char buf[16];
  const std::string addr(address);
  if (::inet_pton(AF_INET, addr.c_str(), buf) == 1) {
    // An IPv4 address in brackets is rejected.
    if (text.starts_with('[')) return bad;
    server.ipv6 = false;
  } else if (::inet_pton(AF_INET6, addr.c_str(), buf) == 1) {
    server.ipv6 = true;
  } else {
    return bad;
  }
  // Without a port, server.port keeps DnsServer's default.
  if (!port.empty()) {
    int p = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    // from_chars must consume the whole text, so "53a", "+53", "0" and "70000" are all rejected.
    if (ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535) return bad;
    server.port = p;
  }
  // out is written only after every check has passed.
  server.address = addr;
  *out = server;
  return Status::Ok();
}

}  // namespace vx::client
