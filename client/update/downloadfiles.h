// Fetching an update's files into ".tmp" files beside their targets, checked against their
// CRC-32, with the progress window in front and the main window disabled meanwhile.
#pragma once

#include <QString>
#include <vector>

#include "client/context/context.h"
#include "client/update/updateplan.h"
#include "client/update/updatesite.h"

class QWidget;

namespace vx::client {

// How long a transfer may go without data before it is given up; tests shorten it.
struct DownloadLimits {
  int stall_timeout_s = 30;
};

// The error text, empty on success: "Programmierfehler #1" for an empty list,
// "Benutzerabbruch!" after "Abbruch", "CRC-Fehler beim Download!" when a file's checksum
// differs, "Fehler Exception \"...\"" when a transfer fails. A ".tmp" file is written only
// by us (any old one is removed first, never followed through a link), is readable by its
// owner only until its checksum is right, then 0755 for programs, 0644 for the rest. Nothing
// is ever renamed here.
QString DownloadFiles(ClientContext& ctx, QWidget* main_window, const UpdateSite& site,
                      int64_t total, const std::vector<DownloadItem>& files, bool show_window,
                      const DownloadLimits& limits = {});

}  // namespace vx::client
