// Appending whole lines to a file whose name comes from outside, below a directory that
// others may be able to write to.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "status.h"

namespace vx {

struct AppendTarget {
  std::string dir;   // created with its parents when missing
  std::string name;  // one entry of `dir`: no "/", not "." or ".."
  // A file that does not exist yet is created with exactly these bits, whatever the umask,
  // and given this group when the system knows it (empty: the process's group).
  mode_t new_file_mode = 0640;
  std::string new_file_group;
};

// Appends `lines`, which end with a line feed, to dir/name with one write. A symbolic link
// or anything else that is not a regular file under that name is refused, so nobody who can
// write the directory can make the caller append elsewhere. The file never keeps part of a
// line: what a full disk cut off is taken back to the last whole line, and a file found
// ending in the middle of a line (cut by a crash) gets a line end before the new lines.
Status AppendWholeLines(const AppendTarget& target, std::string_view lines);

}  // namespace vx
