// An installation from the Debian package carries a marker file beside the programs. There the
// package manager owns the program files, so the online update must not rewrite them: it
// names the route the updates take instead.
#pragma once

#include <string>

namespace vx::client {

// Installed by the package into its installation directory; no installation by hand has it.
inline constexpr char kPackageMarkerFile[] = "Paketinstallation";

// What "Online auf Updates prüfen" says in such an installation (UTF-8).
inline constexpr char kPackageUpdateText[] =
    "Diese Installation stammt aus dem Debian-Paket \"vigilantix\".\r\n"
    "Updates kommen über die Paketverwaltung (apt), nicht über das Online-Update.";

// `base_dir` ends with a '/'. True when the marker exists there (a file of any content).
bool InstalledByPackage(const std::string& base_dir);

}  // namespace vx::client
