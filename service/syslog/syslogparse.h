// One received syslog datagram (BSD form) turned into what the service stores: the line in its
// standard text form and the day file it belongs to. No socket and no clock in here, so tests
// and the fuzzer feed it bytes and a moment of their choosing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vx {

// Only this much of a datagram is looked at, and a stored line is never longer.
inline constexpr size_t kSyslogMaxBytes = 1024;
// User level, notice: the priority of a message that brings no valid one.
inline constexpr int kSyslogDefaultPriority = 13;
// A host name is cut to this many bytes in the file name, so that the name stays within what
// a file system takes; the line keeps it whole.
inline constexpr size_t kSyslogMaxHostInFileName = 200;

struct SyslogEntry {
  std::string file_name;  // relative to the syslog directory, e.g. "192_168_1_20 05_03_2024.log"
  std::string line;       // without the time of writing, which the log writer puts in front
};

// `sender_ip` in dotted form stands in for the host name when the message has no valid time
// stamp. `received` is the moment of reception: it stands in for a missing time stamp and
// gives the current year and the day of the file. Nothing when the datagram holds only blanks
// and line breaks.
std::optional<SyslogEntry> SyslogLine(std::string_view datagram, std::string_view sender_ip,
                                      WallTime received);

// The encoded message as a file stores it: carriage returns and line feeds taken out, every
// other control byte but TAB (NUL, BEL, ESC, DEL ...) written as "#" and three octal digits
// ("#033"), so that no sender can drive the terminal of an administrator who looks at the
// file; "#" itself stays as it is. At most `limit` bytes: an escape that would cross the limit
// is left out whole, with everything after it.
std::string SyslogStoredText(std::string_view encoded, size_t limit);

// host + " " + German date of `day`, every "." made "_", then ".log". Any byte of the host
// that could lead out of the directory or is a control code becomes "_" as well.
std::string SyslogFileName(std::string_view host, WallTime day);

}  // namespace vx
