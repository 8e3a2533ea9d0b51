// What an update downloads and how the swap script puts it in place. No widgets: the files'
// checksums come in as a function, the script is returned as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/update/versionsfile.h"

namespace vx::client {

inline constexpr char kUpdateScript[] = "UpdateBatch.bat";
// How often the script tries to move an installed file aside, a second apart, before it
// gives up, puts back what it had swapped and starts the old programs again.
inline constexpr int kSwapTries = 30;

struct DownloadItem {
  std::string url;
  std::string target;  // full path of the installed file
  std::string hash;    // expected CRC-32, unsigned decimal
  int32_t size = -1;
  bool program = false;  // gets the run bit
};

struct UpdatePlan {
  std::vector<DownloadItem> items;
  int64_t total = 0;  // sum of the known sizes
  bool restart_service = false;
};

struct UpdateTargets {
  std::string base_dir;         // ends with '/'
  std::string own_program;      // the running client's file
  std::string service_program;  // base_dir + "VigilantixExe"
};

// The file a record names; throws std::runtime_error for a local name that is not a plain
// file name of the installation directory (the list comes from the network).
std::string TargetOf(const TUpdateFile& file, bool client_entry, const UpdateTargets& t);

// Walks the client's files, then the server's; a file whose checksum (`crc_text` of the
// target: unsigned decimal, "0" for a missing file) equals its hash is skipped, and so is a
// server file that the client's list fetches already to the same path. `is_program` tells
// whether an installed file is a program (has a run bit).
UpdatePlan PlanUpdate(const TProg& client, const TProg& server, const UpdateTargets& t,
                      const std::function<std::string(const std::string&)>& crc_text,
                      const std::function<bool(const std::string&)>& is_program);

// The swap script (POSIX sh): stops the service when `plan.restart_service`, moves each
// target to ".bak" (retrying kSwapTries times), the ".tmp" into place with its mode, and
// starts the client with "/update_m" or "/update_o". `ctl` is the admin tool that stops the
// service.
std::string UpdateScript(const UpdatePlan& plan, const UpdateTargets& t, const std::string& ctl);

// `s` quoted for sh in single quotes.
std::string ShellQuote(const std::string& s);

}  // namespace vx::client
