// Every service of a machine with its state, as the service picker, the template wizard and
// the service sensor see it: this machine's own manager for the names that mean this machine,
// another machine's systemd over ssh (VIGILANTIX_SSH) for every other name. One enumeration,
// so a machine shows the same services wherever it is asked about.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "servicemanager.h"
#include "status.h"

namespace vx {

struct ListedService {
  std::string name;          // the manager's internal name; systemd's unit without ".service"
  std::string display_name;  // UTF-8
  ServiceState state = ServiceState::kStopped;
  std::string path;  // UTF-8; the program the service runs, empty when the manager names none
};

// Empty, "127.0.0.1", "::1", "localhost" and this machine's own host name (letter case aside)
// name this machine, which is always asked directly and never over ssh.
bool IsLocalMachineName(const std::string& machine);

// All services of `machine` in the manager's order (sorted by name). On failure `out` is
// empty and the status says why: IOError when another machine cannot be reached (ssh exit
// 255, no answer within 20 s, systemctl failing there) or is no host name ssh may be given.
Status ListServices(const std::string& machine, std::vector<ListedService>* out);

// One line of `systemctl list-units --type=service --all --plain --no-legend` per unit:
// [mark] UNIT LOAD ACTIVE SUB DESCRIPTION. Units systemd could not find are left out; an
// active state without a number of ours fails the whole list ("Service State unknown") and
// leaves `out` empty.
Status ParseRemoteUnitList(std::string_view text, std::vector<ListedService>* out);

// `systemctl show -p Id,ExecStart UNIT...`: blocks of KEY=VALUE lines separated by an empty
// line. Fills unit (with ".service") -> program path for every block that names both.
void ParseExecStartPaths(std::string_view text, std::map<std::string, std::string>* out);

}  // namespace vx
