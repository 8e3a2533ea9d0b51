/*
 * Decides which client and server builds to offer. FindUpdate first needs a known service version,
 * then a passing connectivity test through `net.check_internet`. It then fetches and checks the
 * version list through `net.get_web_text`, takes the newest "Client" and "Server" lines of the
 * client's major version, and requires their versions to be equal. NetFor supplies the real
 * functions, which wrap GetWebText and CheckInternet with the site's CA file, its HTTP allowance
 * and a 1 MiB body limit.
 */
#include "client/update/findupdate.h"

namespace vx::client {

namespace {
// A version list or a history page is a few kilobytes; anything far larger is not one.
constexpr int64_t kTextLimit = 1 << 20;

WebOptions TextOptions(const UpdateSite& site) {
  WebOptions o;
  o.ca_file = site.ca_file;
  o.allow_http = site.configured;
  o.max_bytes = kTextLimit;
  return o;
}
}  // namespace

bool GetWebText(const UpdateSite& site, const std::string& url, std::string* text,
                WebResult* result) {
  // An empty body counts as a failure, and the text is cleared on any failure, so callers never
  // see part of a body.
  WebResult r = WebGet(CacheBusted(url), TextOptions(site), text);
  if (r.ok && text->empty()) {
    r.ok = false;
    r.reason = "leere Antwort";
  }
  if (!r.ok) text->clear();
  if (result != nullptr) *result = r;
  return r.ok;
}

bool CheckInternet(const UpdateSite& site, WebResult* result) {
  std::string text;
  WebResult r;
  const bool got = GetWebText(site, site.TestUrl(), &text, &r);
  // An exact comparison, so a trailing newline or blank also fails.
  if (got && text != "InternetTest") {
    r.ok = false;
    r.reason = "unerwarteter Inhalt der Testdatei";
  }
  if (result != nullptr) *result = r;
  return r.ok;
}

UpdateNet NetFor(const UpdateSite& site) {
  UpdateNet net;
  // The lambdas copy `site`, so the returned functions stay usable after the caller's site is
  // gone.
  net.check_internet = [site](WebResult* r) { return CheckInternet(site, r); };
  net.get_web_text = [site](const std::string& url, std::string* text) {
    return GetWebText(site, url, text);
  };
  return net;
}

void PickEntries(const TVersionsfile& list, std::string_view major, TProg* client,
                 bool* found_client, TProg* server, bool* found_server) {
  *found_client = false;
  *found_server = false;
  for (const TProg& p : list.Progs) {
    // Lines of another major version, and lines whose number is -1, are skipped.
    if (p.KVersion != major || p.VersionInteger == -1) continue;
    TProg* best = p.Name == "Client" ? client : p.Name == "Server" ? server : nullptr;
    bool* found = p.Name == "Client" ? found_client : found_server;
    // Names other than "Client" and "Server" are skipped here, before `found` is used.
    if (best == nullptr) continue;
    // The strict '>' keeps the earlier line on a tie.
    if (!*found || p.VersionInteger > best->VersionInteger) {
      *best = p;
      *found = true;
    }
  }
}

UpdateWahl FindUpdate(std::string_view client_version, std::string_view server_version,
                      const UpdateSite& site, const UpdateNet& net) {
  UpdateWahl w;
  const std::string major = MajorVersion(client_version);
  // "n.e." is treated as an unknown service version, like an empty answer.
  if (server_version.empty() || server_version == "n.e.") {
    w.fehler = "Version des Vigilantix-Dienstes konnte nicht ermittelt werden.";
    return w;
  }
  WebResult check;
  // A certificate error is reported first, then a refused address with its own reason, and only
  // then the generic missing connection.
  if (!net.check_internet(&check)) {
    // A refused certificate is no missing connection: say what is wrong.
    if (check.certificate) {
      w.fehler = "Das Zertifikat des Update-Servers wurde nicht anerkannt:\r\n" + check.reason;
    } else if (check.address_refused) {
      w.fehler = check.reason;
    } else {
      w.fehler = "Keine Internetverbindung m\xF6glich.";
    }
    return w;
  }
  std::string text;
  if (!net.get_web_text(site.VersionsUrl(), &text) || text.empty()) {
    w.fehler = "Versionsdatei konnte nicht gefunden werden!";
    return w;
  }
  if (!IsVersionsfile(text)) {
    w.fehler = "falsche Versionsdatei!";
    return w;
  }
  const TVersionsfile list = ParseVersionsfile(text, site.FilesUrl());
  bool have_client = false;
  bool have_server = false;
  PickEntries(list, major, &w.client, &have_client, &w.server, &have_server);
  // A missing line wins over a version mismatch. When neither applies, `fehler` stays empty and
  // `w` holds both lines.
  if (!have_client || !have_server) {
    w.fehler = "Keine komplette Version gefunden!";
  } else if (w.client.Version != w.server.Version) {
    w.fehler = "Keine passende Version gefunden!";
  }
  return w;
}

}  // namespace vx::client
