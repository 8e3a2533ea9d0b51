// The main configuration file Konfig.cfg: the service's loader and the client's reader and
// writer. The client is the only writer; the service reads it once at start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "benutzer.h"
#include "events.h"
#include "platform/status.h"

namespace vx {

struct TMailServer {
  std::string Name;           // the service leaves it empty
  std::string MAILHost;       // host or address, optionally ":" and a port
  std::string MAILUser;       // empty: no login
  std::string MAILPass;       // plain in memory, scrambled in the file
  std::string MAILProtokoll;  // "SMTP", "SMTPTLS" or "SMTPSSL"
  std::string MailVonStandard;

  bool operator==(const TMailServer&) const = default;
};

using TMailServerListe = std::vector<TMailServer>;

// Recipient of every mail without one of its own when the file names none.
inline constexpr std::string_view kBuiltInRecipient = "vigilantix@localhost";

// The service's settings. All zero when there is no Konfig.cfg.
struct TKonfig {
  TMailServerListe MailServer;
  std::string MailNachStandard;
  std::string MainLogFile;
  bool DebugLog = false;
  bool SendTestMailAtStart = false;
  std::string Standortname;
  int32_t Intervall_Minuten = 0;  // 0 or less counts as 1
  std::string SyslogLogDir;
  bool SyslogAktiv = false;
  bool HTTPAktiv = false;
  uint16_t HTTPPort = 0;
  std::string HTTPUrl;
  TBenutzerListe Benutzer;
};

// Fills `konfig` and, from Benutzer.cfg beside it, the users. A missing file leaves
// everything untouched and gives NotFound; an unreadable one gives the error and the
// defaults of every key; one that holds none of the service's keys gives the defaults too,
// and InvalidArgument, since an administrator will want to hear of it.
Status LoadKonfig(const std::string& path, TKonfig& konfig);

// --- Client ------------------------------------------------------------------------------

enum class KonfigBereich { kEinstellungen, kMailServer, kEvents, kBenutzer, kAlles };

// The client's in-memory settings, which its window shows and edits.
struct TClientKonfig {
  bool SyslogAktiv = false;
  std::string SyslogLogDir;
  bool HTTPAktiv = false;
  uint16_t HTTPPort = 9999;
  std::string HTTPUrl;
  std::string MainLogFile;
  bool DebugLog = false;
  std::string MailNachStandard;
  std::string Standortname = "Standort 1";
  int32_t Intervall_Minuten = 1;
  TMailServerListe MailServer;
  TEventListe Events;
  TBenutzerListe Benutzer;
};

inline constexpr std::string_view kKonfigFile = "Konfig.cfg";
inline constexpr std::string_view kEventsFile = "Events.cfg";
inline constexpr std::string_view kBenutzerFile = "Benutzer.cfg";

// The client's default status link when the file has none.
std::string DefaultHTTPUrl();

// `dir` is the client's directory as the file system names it (UTF-8), ending with '/'.
// Missing keys give the client's defaults, paths among them in CP1252 like every value.
void ClientReadKonfig(const std::string& dir, KonfigBereich bereich, TClientKonfig& konfig);
// Writes mail servers, events, users, main settings (those `bereich` selects), in this
// order. Every file is replaced atomically; false when any write failed.
bool ClientWriteKonfig(const std::string& dir, KonfigBereich bereich, const TClientKonfig& konfig);

// One key at a time, for the values the client keeps outside its settings record.
std::string ClientReadKonfigValue(const std::string& dir, std::string_view section,
                                  std::string_view key, std::string_view def);
bool ClientWriteKonfigValue(const std::string& dir, std::string_view section, std::string_view key,
                            std::string_view value);

}  // namespace vx
