// The local sensors: each runs one check for one event on the event's worker thread,
// writes the event's value and error texts where its contract says so, and returns the
// OK flag (true: nothing wrong). No value means the check was abandoned for this cycle:
// no evaluation, no state change.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/servicemanager.h"
#include "service/log/servicelog.h"
#include "shared/events.h"

namespace vx {

struct SensorContext {
  ServiceLog& log;
  std::string own_dir;        // installation directory, ending with '/': Laufwerke.cfg
  std::string registry_path;  // the registry store CheckRegistry reads
  // Where CheckService asks about a service of this machine; empty: OpenLocalServiceManager().
  std::function<std::unique_ptr<ServiceManager>()> local_service_manager = {};
};

using SensorResult = std::optional<bool>;

SensorResult CheckDriveSpace(TServiceEvent& e, const SensorContext& ctx);
SensorResult CheckDirectory(TServiceEvent& e, const SensorContext& ctx);
SensorResult CheckRegistry(TServiceEvent& e, const SensorContext& ctx);
SensorResult CheckService(TServiceEvent& e, const SensorContext& ctx);
SensorResult CheckPercentRAMUsage(TServiceEvent& e, const SensorContext& ctx);
SensorResult CheckCommand(TServiceEvent& e, const SensorContext& ctx);

// File-name-style mask on CP1252 text, without letter case: "*" any run (line breaks
// included), "?" one character, "[a-z]" and "[!...]" sets; the mask covers the whole text.
// No mask is an error: a "[" without its "]" stands for itself. Time grows with text length
// times mask length at worst, whatever the mask.
bool MatchesMask(std::string_view text, std::string_view mask);

}  // namespace vx
