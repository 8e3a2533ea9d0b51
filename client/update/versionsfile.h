// The version list the update server publishes: which builds of the client and the service
// program exist, and the files each consists of. Plain C++ on CP1252 bytes, so the fuzzer
// reaches it without Qt; everything in it comes from the network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::client {

inline constexpr std::string_view kVersionsfileKopf = "Versionsfile Vigilantix";

struct TUpdateFile {
  std::string url;        // the update folder's address + the remote file name
  std::string lokalName;  // a file name in the installation directory, or "exe"
  std::string Hash;       // CRC-32 as unsigned decimal text
  int32_t Size = -1;      // bytes; -1 when not a whole number
};

struct TProg {
  std::string Name;             // "Client" or "Server"
  std::string Version;          // "V1.05"
  std::string KVersion;         // up to and including the first ".": "V1."
  int32_t VersionInteger = -1;  // the number after the first "."; -1 when not a whole number
  std::string Info;
  std::vector<TUpdateFile> Files;
};

struct TVersionsfile {
  std::string Versionesinfo;  // the first line
  std::vector<TProg> Progs;
};

// True when the text begins with kVersionsfileKopf.
bool IsVersionsfile(std::string_view text);

// Reads every program line after the first line. `files_url` is put in front of each remote
// file name. Never fails: what does not fit the format yields empty fields or no entry.
TVersionsfile ParseVersionsfile(std::string_view text, std::string_view files_url);

// One program line on its own (exposed for the tests).
TProg ParseProgLine(std::string_view line, std::string_view files_url);

// The major version of a version text: up to and including the first "." ("V1." of "V1.04"),
// empty without a ".".
std::string MajorVersion(std::string_view version);

}  // namespace vx::client
