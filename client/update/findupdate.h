// Which builds to install: the version check against the update server's version list. No
// widgets; the network and the service program's version come in as functions and values,
// so every message can be tested without either.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "client/update/updatesite.h"
#include "client/update/versionsfile.h"
#include "client/update/webfetch.h"

namespace vx::client {

// GetWebText: true when a GET of `url` (with a changing number appended) returned a
// non-empty body; `text` is empty on every failure. `result` (may be null) tells why.
bool GetWebText(const UpdateSite& site, const std::string& url, std::string* text,
                WebResult* result = nullptr);
// True when the connectivity test file reads exactly "InternetTest".
bool CheckInternet(const UpdateSite& site, WebResult* result = nullptr);

struct UpdateNet {
  std::function<bool(WebResult* result)> check_internet;
  std::function<bool(const std::string& url, std::string* text)> get_web_text;
};
// The real network for `site`.
UpdateNet NetFor(const UpdateSite& site);

struct UpdateWahl {
  TProg client;
  TProg server;
  std::string fehler;  // CP1252; empty when both were found and belong together
};

// Among the lines of the client's major version, the "Client" and the "Server" line with the
// highest version number; the earlier wins a tie, a line without a number is never taken.
// `found_*` tell whether one was found.
void PickEntries(const TVersionsfile& list, std::string_view major, TProg* client,
                 bool* found_client, TProg* server, bool* found_server);

// `server_version` is what GetServerVersion answered.
UpdateWahl FindUpdate(std::string_view client_version, std::string_view server_version,
                      const UpdateSite& site, const UpdateNet& net);

}  // namespace vx::client
