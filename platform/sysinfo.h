// What the local sensors ask of the machine: free space behind a drive letter, and how much of
// the memory is in use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vx {

inline constexpr char kDriveMapFile[] = "Laufwerke.cfg";

// The directory that stands for drive `letter` (without letter case), from Laufwerke.cfg in
// `install_dir` (ending with '/'): lines like "D=/srv/data", CP1252, CR LF or LF, the first line
// for a letter wins. C is "/" unless the file says otherwise. No value: no such drive. The
// path comes back in UTF-8, the form file names have here.
std::optional<std::string> DriveDirectory(const std::string& install_dir, char letter);

// Bytes an unprivileged user may still write on the drive (statvfs f_bavail * f_frsize);
// -1 when there is no such drive or it cannot be examined.
int64_t DriveFreeBytes(const std::string& install_dir, char letter);

// (MemTotal - MemAvailable) * 100 / MemTotal, 0 to 100; -1 when the file cannot be read or
// lacks either line.
int MemoryLoadPercent(const std::string& meminfo_path = "/proc/meminfo");

}  // namespace vx
