// Whole-file reading and atomic whole-file replacement.
#pragma once

#include <sys/types.h>

#include <string>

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

// The directory part of a path including its final '/', or "" when there is none.
std::string DirectoryOf(const std::string& path);

}  // namespace vx
