#include "konfig.h"

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/fspath.h"
#include "platform/profile.h"
#include "scramble.h"

namespace vx {
namespace {

// The list ends at the first server without a host; servers behind a gap are never read.
TMailServerListe ReadMailServers(const Profile& p, bool with_name) {
  TMailServerListe list;
  for (int n = 0;; ++n) {
    const std::string num = std::to_string(n);
    TMailServer s;
    s.MAILHost = p.ReadString("MailServer", "MAILHost_" + num, "");
    if (s.MAILHost.empty()) break;
    if (with_name) s.Name = p.ReadString("MailServer", "Name_" + num, "");
    s.MAILUser = p.ReadString("MailServer", "MAILUser_" + num, "");
    s.MAILPass = UnscrambleText(p.ReadString("MailServer", "MAILPass_" + num, ScrambleText("")));
    s.MAILProtokoll = p.ReadString("MailServer", "MAILProtokoll_" + num, "");
    s.MailVonStandard = p.ReadString("MailServer", "MailVonStandard_" + num, "");
    list.push_back(std::move(s));
  }
  return list;
}

bool IsMailServerHeader(std::string_view line) {
  std::optional<std::string_view> name = ProfileSectionName(line);
  return name && Cp1252EqualsIgnoreCase(*name, "MailServer");
}

// The section's number of keys changes with the list, so it is rewritten as lines and
// appended at the end. Every "[MailServer]" section goes, not only the first: one left
// behind would become the first at this save and hide the list just written at the next.
// Headers are recognised exactly as the reader recognises them, so a hand-edited header
// with blanks around it is replaced, and an indented header of the next section ends this
// one instead of being deleted with it.
void RewriteMailServerSection(std::vector<std::string>& lines, const TMailServerListe& list) {
  for (size_t i = 0; i < lines.size();) {
    if (!IsMailServerHeader(lines[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < lines.size() && !ProfileSectionName(lines[end])) ++end;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // One blank line before the section; the one a previous save left stays in use, so
  // repeated saves do not pile them up.
  if (lines.empty() || !lines.back().empty()) lines.emplace_back();
  lines.emplace_back("[MailServer]");
  for (size_t n = 0; n < list.size(); ++n) {
    const std::string num = std::to_string(n);
    const TMailServer& s = list[n];
    lines.push_back("Name_" + num + "=" + s.Name);
    lines.push_back("MAILHost_" + num + "=" + s.MAILHost);
    lines.push_back("MAILUser_" + num + "=" + s.MAILUser);
    lines.push_back("MAILPass_" + num + "=" + ScrambleText(s.MAILPass));
    lines.push_back("MAILProtokoll_" + num + "=" + s.MAILProtokoll);
    lines.push_back("MailVonStandard_" + num + "=" + s.MailVonStandard);
    lines.emplace_back();
  }
}

void WriteMainSettings(Profile& p, const TClientKonfig& k) {
  p.WriteBool("SYSLOG", "aktiv", k.SyslogAktiv);
  p.WriteString("SYSLOG", "LogDir", k.SyslogLogDir);
  p.WriteBool("HTTP", "aktiv", k.HTTPAktiv);
  p.WriteString("HTTP", "HTTPUrl", k.HTTPUrl);
  p.WriteInteger("HTTP", "HTTPPort", k.HTTPPort);
  p.WriteString("Main", "MainLogFile", k.MainLogFile);
  p.WriteString("Main", "MailNachStandard", k.MailNachStandard);
  p.WriteBool("Main", "DebugLog", k.DebugLog);
  p.WriteString("Main", "Standortname", k.Standortname);
  p.WriteInteger("Main", "Intervall_Minuten", k.Intervall_Minuten);
}

// `dir` is the file system's name of the directory; the defaults are configuration texts.
void ReadMainSettings(const Profile& p, const std::string& dir, TClientKonfig& k) {
  const std::string config_dir = FromSystemPath(dir);
  k.SyslogAktiv = p.ReadBool("SYSLOG", "aktiv", false);
  k.SyslogLogDir = p.ReadString("SYSLOG", "LogDir", config_dir + "Syslogs/");
  // The port is a 16-bit number: a stored value wraps, and the top of the range, which
  // the client never offers, falls back to the default.
  k.HTTPPort = static_cast<uint16_t>(p.ReadInteger("HTTP", "HTTPPort", 9999));
  if (k.HTTPPort > 65500) k.HTTPPort = 9999;
  k.HTTPAktiv = p.ReadBool("HTTP", "aktiv", false) && k.HTTPPort != 0;
  k.HTTPUrl = p.ReadString("HTTP", "HTTPUrl", DefaultHTTPUrl());
  k.MainLogFile = p.ReadString("Main", "MainLogFile", config_dir + "VigilantixMain.log");
  k.DebugLog = p.ReadBool("Main", "DebugLog", false);
  k.MailNachStandard = p.ReadString("Main", "MailNachStandard", "");
  k.Standortname = p.ReadString("Main", "Standortname", "Standort 1");
  k.Intervall_Minuten = p.ReadInteger("Main", "Intervall_Minuten", 1);
}

// Every key the service reads; a file with none of them configures nothing.
bool HoldsAnyServiceSetting(const Profile& p) {
  static constexpr std::string_view kKeys[][2] = {
      {"Main", "MailNachStandard"},
      {"Main", "MainLogFile"},
      {"Main", "DebugLog"},
      {"Main", "SendTestMailAtStart"},
      {"Main", "Standortname"},
      {"Main", "Intervall_Minuten"},
      {"SYSLOG", "LogDir"},
      {"SYSLOG", "aktiv"},
      {"HTTP", "aktiv"},
      {"HTTP", "HTTPPort"},
      {"HTTP", "HTTPUrl"},
      {"MailServer", "MAILHost_0"},
  };
  for (const auto& key : kKeys) {
    if (p.Read(key[0], key[1]).has_value()) return true;
  }
  return false;
}

bool Selected(KonfigBereich bereich, KonfigBereich part) {
  return bereich == KonfigBereich::kAlles || bereich == part;
}

}  // namespace

Status LoadKonfig(const std::string& path, TKonfig& k) {
  if (!FileExists(path)) return Status::NotFound(path);
  Profile p;
  Status read = Profile::Load(path, &p);

  k.MailServer = ReadMailServers(p, false);
  k.MailNachStandard = p.ReadString("Main", "MailNachStandard", kBuiltInRecipient);
  k.MainLogFile = p.ReadString("Main", "MainLogFile", "");
  k.DebugLog = p.ReadBool("Main", "DebugLog", false);
  k.SendTestMailAtStart = p.ReadBool("Main", "SendTestMailAtStart", false);
  k.Standortname = p.ReadString("Main", "Standortname", "Standort 1");
  k.Intervall_Minuten = p.ReadInteger("Main", "Intervall_Minuten", 1);
  k.SyslogLogDir = p.ReadString("SYSLOG", "LogDir", "");
  k.SyslogAktiv = p.ReadBool("SYSLOG", "aktiv", false);
  k.HTTPAktiv = p.ReadBool("HTTP", "aktiv", false);
  k.HTTPPort = static_cast<uint16_t>(p.ReadInteger("HTTP", "HTTPPort", 0));
  k.HTTPUrl = p.ReadString("HTTP", "HTTPUrl", "");

  LoadBenutzer(DirectoryOf(path) + std::string(kBenutzerFile), k.Benutzer);
  if (read.ok() && !HoldsAnyServiceSetting(p)) {
    return Status::InvalidArgument(path + " holds no setting");
  }
  return read;
}

std::string DefaultHTTPUrl() {
  return "<a href=\"http://vigilantix-server:9999/getstatus.html\">Status live anschauen</a>";
}

void ClientReadKonfig(const std::string& dir, KonfigBereich bereich, TClientKonfig& k) {
  if (Selected(bereich, KonfigBereich::kEinstellungen) ||
      Selected(bereich, KonfigBereich::kMailServer)) {
    Profile p;
    // An unreadable file reads like an empty one: the client shows its defaults.
    (void)Profile::Load(dir + std::string(kKonfigFile), &p);
    if (Selected(bereich, KonfigBereich::kEinstellungen)) ReadMainSettings(p, dir, k);
    if (Selected(bereich, KonfigBereich::kMailServer)) k.MailServer = ReadMailServers(p, true);
  }
  if (Selected(bereich, KonfigBereich::kEvents)) {
    ReadEventList(dir + std::string(kEventsFile), k.Events);
  }
  if (Selected(bereich, KonfigBereich::kBenutzer)) {
    LoadBenutzer(dir + std::string(kBenutzerFile), k.Benutzer);
  }
}

bool ClientWriteKonfig(const std::string& dir, KonfigBereich bereich, const TClientKonfig& k) {
  bool ok = true;
  const bool servers = Selected(bereich, KonfigBereich::kMailServer);
  const bool settings = Selected(bereich, KonfigBereich::kEinstellungen);
  const std::string konfig_path = dir + std::string(kKonfigFile);
  Profile p;
  if (servers || settings) {
    Status s = Profile::Load(konfig_path, &p);
    // Writing over a file that could not be read would lose every other key in it.
    if (!s.ok()) return false;
  }
  if (servers) RewriteMailServerSection(p.lines(), k.MailServer);
  if (Selected(bereich, KonfigBereich::kEvents)) {
    ok = WriteEventList(dir + std::string(kEventsFile), k.Events) && ok;
  }
  if (Selected(bereich, KonfigBereich::kBenutzer)) {
    ok = SaveBenutzer(dir + std::string(kBenutzerFile), k.Benutzer) && ok;
  }
  if (settings) WriteMainSettings(p, k);
  if (servers || settings) ok = p.Save(konfig_path).ok() && ok;
  return ok;
}

std::string ClientReadKonfigValue(const std::string& dir, std::string_view section,
                                  std::string_view key, std::string_view def) {
  Profile p;
  (void)Profile::Load(dir + std::string(kKonfigFile), &p);
  return p.ReadString(section, key, def);
}

bool ClientWriteKonfigValue(const std::string& dir, std::string_view section, std::string_view key,
                            std::string_view value) {
  const std::string path = dir + std::string(kKonfigFile);
  Profile p;
  if (!Profile::Load(path, &p).ok()) return false;
  p.WriteString(section, key, value);
  return p.Save(path).ok();
}

}  // namespace vx
