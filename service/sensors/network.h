// The sensors that look outward from the service machine: an ICMP echo to a host and a TCP
// connection to a host and port. Both report a time in ms or -1 and try once more before
// they give up, so a failing check takes up to twice its time limit.
#pragma once

#include <string_view>

#include "service/log/servicelog.h"
#include "service/sensors/sensors.h"
#include "shared/events.h"

namespace vx {

// The time limit when Param2 is not a whole number.
inline constexpr int kDefaultNetworkTimeoutMs = 5000;
// A ping to host:port is a TCP test with this limit, whatever the event says.
inline constexpr int kPingTcpTimeoutMs = 10000;

// Connect time in ms to "host:port", or -1: no ":" or no numeric port (with a debug line, at
// once), or no connection in two attempts of `timeout_ms` each.
int TrySocketHost(std::string_view host_port, int timeout_ms, ServiceLog& log);

// Travel time in ms of an echo of 56 bytes (TTL 64) to `host`, or -1 after two attempts
// without a reply carrying data. A host with ":" is a TrySocketHost with kPingTcpTimeoutMs.
// Also -1, without a debug line, when no ICMP socket can be opened; CheckPing then abandons
// the check instead.
int PingHost(std::string_view host, int timeout_ms, ServiceLog& log);

// Both set wert1 to the result and " ms"; OK when the result is not -1.
SensorResult CheckPing(TServiceEvent& e, const SensorContext& ctx);
SensorResult TryTCPSocket(TServiceEvent& e, const SensorContext& ctx);

}  // namespace vx
