// The services of another machine for the picker: its systemd asked over ssh, the same way
// and with the same ssh program (VIGILANTIX_SSH) as the service sensor asks for one state.
// Kept free of Qt so the parsers of the remote answers can be fuzzed on their own.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace vx::client {

struct RemoteService {
  std::string name;         // the unit without ".service"
  std::string description;  // UTF-8, as systemd holds it
  int state = 0;            // 1 stopped ... 7 paused
  std::string path;         // the program ExecStart runs; empty when systemd names none
};

// One line of `systemctl list-units --type=service --all --plain --no-legend` per unit:
// [mark] UNIT LOAD ACTIVE SUB DESCRIPTION. Units systemd could not find are left out; an
// active state without a number of ours fails the whole list ("Service State unknown") and
// leaves `out` empty.
Status ParseRemoteUnitList(std::string_view text, std::vector<RemoteService>* out);

// `systemctl show -p Id,ExecStart UNIT...`: blocks of KEY=VALUE lines separated by an empty
// line. Fills unit (with ".service") -> program path for every block that names both.
void ParseExecStartPaths(std::string_view text, std::map<std::string, std::string>* out);

// Both queries on `host`; IOError when the host cannot be reached (ssh exit 255, no answer
// within 20 s, systemctl failing there) or is no host name ssh may be given.
Status ListRemoteServices(const std::string& host, std::vector<RemoteService>* out);

}  // namespace vx::client
