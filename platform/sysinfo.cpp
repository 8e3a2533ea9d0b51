/*
 * Answers the local sensors' questions about drives and memory. DriveDirectory maps a drive letter
 * to a directory through the drive map file in the install directory, and DriveFreeBytes runs
 * statvfs on that directory. MemoryLoadPercent computes a load figure from two meminfo fields that
 * MeminfoField parses. Failures come back as -1 or as no value, never as a status.
 */
#include "sysinfo.h"

#include <sys/statvfs.h>

#include <charconv>

#include "codepage.h"
#include "fileio.h"
#include "fspath.h"
#include "textutil.h"

namespace vx {
namespace {

// The number in front of " kB" of the line starting with `key`; nullopt when there is none.
std::optional<uint64_t> MeminfoField(std::string_view text, std::string_view key) {
  // Only the first line starting with `key` counts; a bad number there gives nullopt without
  // searching further. from_chars stops at the blank before "kB", so the unit is never read.
  for (std::string_view line : SplitLines(text)) {
    if (!line.starts_with(key)) continue;
    std::string_view rest = TrimBlanks(line.substr(key.size()));
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc() || end == rest.data()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> DriveDirectory(const std::string& install_dir, char letter) {
  const char wanted = Cp1252Upper(letter);
  // The letter is compared only after Cp1252Upper; anything outside A-Z after that has no drive.
  if (wanted < 'A' || wanted > 'Z') return std::nullopt;
  std::string text;
  // A missing or unreadable map file is not an error, and the default for C below still applies.
  // Lines without '=', with a key longer than one character, or with an empty directory are
  // skipped.
  if (ReadWholeFile(install_dir + kDriveMapFile, &text).ok()) {
    for (std::string_view line : SplitLines(text)) {
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view key = TrimBlanks(line.substr(0, eq));
      std::string_view dir = TrimBlanks(line.substr(eq + 1));
      if (key.size() != 1 || Cp1252Upper(key[0]) != wanted || dir.empty()) continue;
      return ToSystemPath(dir);
    }
  }
  if (wanted == 'C') return std::string("/");
  return std::nullopt;
}

int64_t DriveFreeBytes(const std::string& install_dir, char letter) {
  std::optional<std::string> dir = DriveDirectory(install_dir, letter);
  if (!dir) return -1;
  struct statvfs st {};
  if (::statvfs(dir->c_str(), &st) != 0) return -1;
  // f_bavail counts free blocks an unprivileged user may use, each f_frsize bytes long; for
  // example, 1000 blocks of 4096 bytes give 4096000.
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

int MemoryLoadPercent(const std::string& meminfo_path) {
  std::string text;
  if (!ReadWholeFile(meminfo_path, &text).ok()) return -1;
  std::optional<uint64_t> total = MeminfoField(text, "MemTotal:");
  std::optional<uint64_t> available = MeminfoField(text, "MemAvailable:");
  if (!total || !available || *total == 0) return -1;
  // A file claiming more available than there is must not wrap round to a huge load.
  uint64_t used = *available >= *total ? 0 : *total - *available;
  // Example: total 8000000, available 2000000, so used 6000000 and the result is 75. The division
  // truncates, so a true 99.9 reads 99.
  return static_cast<int>(used * 100 / *total);
}

}  // namespace vx
