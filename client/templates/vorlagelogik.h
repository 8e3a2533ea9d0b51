// What the mail server template wizard decides without widgets: which services count as mail
// services, the events it proposes for services and mail exchangers, what is taken over with
// the common settings, how the taken events join the events list, and which DNS server is
// asked.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "shared/events.h"

namespace vx::client {

// The service names that make a machine a mail server, each enclosed in ';'. The older and
// newer names of the Windows mail server come first (some twice, which changes nothing), then
// the services a Linux mail server runs, as the service manager layer names them.
extern const std::string_view kMailDienstListe;

// Whether `name` (the manager's internal name) is in the list, letter case aside. The name is
// compared with its enclosing ';', so a name that only begins like a listed one is not.
bool IstMailDienst(std::string_view name);

// The mail domain of the domain field: what follows the first '@', else the whole field.
std::string MailDomain(const std::string& feld);

// The proposals, texts in CP1252: one service check on `machine`, one TCP check on port 25 of
// a mail exchanger. Their six mail texts are the catalogue's defaults of the keyword.
TEvent DienstEvent(const std::string& name, const std::string& anzeigename,
                   const std::string& machine);
TEvent MxEvent(const std::string& host, int preference, const std::string& domain);

// What every proposal carries once a run is over: on, mail server "0", not inverted, and no
// check times, log file or own recipients.
void VorlageGrundwerte(TEventListe& events);

// The taken events: every ticked proposal (`ticked` parallel to `generated`, missing entries
// unticked) in list order, with the common settings. `mailserver` is the position in the list
// "ABGESCHALTET" + servers, `ausfall` in the time list, `wiederholung` in "[keine]" + times.
TEventListe UebernommeneEvents(const TEventListe& generated, const std::vector<bool>& ticked,
                               int mailserver, int ausfall, int wiederholung);

// Appends `neue` to `events` last first: the first new position gets the last taken event.
void AppendLastFirst(TEventListe& events, const TEventListe& neue);

// A DNS server named by "IP", "IP:PORT", "[IPv6]" or "[IPv6]:PORT" (a bare IPv6 address
// takes port 53).
struct DnsServer {
  std::string address;  // without brackets
  int port = 53;
  bool ipv6 = false;
  bool operator==(const DnsServer&) const = default;
};
Status ParseDnsServer(std::string_view text, DnsServer* out);

}  // namespace vx::client
