// Where the update server is: one base address with the four resources under it, and the
// authorities its certificate may come from. Read from the section [Update] of Konfig.cfg
// (a registry key would not survive the uninstall of an older version).
#pragma once

#include <string>

namespace vx::client {

// Our own update site; an installation with its own mirror sets [Update] URL.
inline constexpr char kDefaultUpdateBase[] = "https://update.ostralis.example/vigilantix/";

struct UpdateSite {
  std::string base = kDefaultUpdateBase;  // ends with '/'
  // A PEM file of authorities trusted besides the system's ([Update] CAFile); empty: none.
  std::string ca_file;
  // Plain http is taken only from an address an administrator wrote into Konfig.cfg.
  bool configured = false;

  std::string TestUrl() const { return base + "internettest.txt"; }
  std::string VersionsUrl() const { return base + "versionsfile.txt"; }
  std::string HistoryUrl() const { return base + "historie.html"; }
  std::string FilesUrl() const { return base + "files/"; }
};

// `dir`: the installation directory with its trailing '/'. A missing or empty URL keeps the
// default; a URL without a final '/' gets one.
UpdateSite ReadUpdateSite(const std::string& dir);

}  // namespace vx::client
