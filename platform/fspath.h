// Paths cross between two encodings: the configuration files, the logs and the mails hold
// CP1252, while the file system and the shell take UTF-8 names. Every path crosses here and
// nowhere else, so an "Ö" typed into Konfig.cfg names the very directory an administrator
// sees in a terminal, and a directory read from the system shows as that name in a log.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// A path or command line from the configuration, as the file system and the shell want it.
std::string ToSystemPath(std::string_view cp1252);
// A name from the file system, for a log line, a mail or a configuration file. A name that
// is no UTF-8, or holds a character CP1252 cannot show, gets '?' there: such a name cannot
// be written in those files at all.
std::string FromSystemPath(std::string_view utf8);

}  // namespace vx
