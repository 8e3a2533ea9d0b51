// Whole-file reading and atomic whole-file replacement.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "status.h"

namespace vx {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

Status ReadWholeFile(const std::string& path, std::string* out);

// Writes to a temp file in the same directory, flushes it to disk and renames it over
// `path`, so a reader sees the old file or the new one, never a half-written one; on any
// failure the old file stays whole. An existing file keeps its permission bits; a new one
// gets `new_file_mode`.
Status WriteFileAtomic(const std::string& path, const std::string& bytes,
                       mode_t new_file_mode = 0644);
// The same for files that hold secrets: a new file gets `mode`, and an existing one keeps
// only those of its bits that `mode` has, so a copy once left readable to all is closed at
// its next save while one made read-only stays so.
Status WriteRestrictedFileAtomic(const std::string& path, const std::string& bytes,
                                 mode_t mode = 0600);

// Appends `bytes` with one open, writing until all are out; a missing file is created with
// `new_file_mode` (less the umask), an existing one keeps its mode.
Status AppendToFile(const std::string& path, std::string_view bytes, mode_t new_file_mode);

// The directory part of a path including its final '/', or "" when there is none.
std::string DirectoryOf(const std::string& path);

}  // namespace vx
