/*
 * Carries out the ping and TCP checks. CheckPing and TryTCPSocket take the time limit from Param2
 * through TimeoutOf, run Ping or TrySocketHost, and let Report turn the number into wert1 and the
 * OK state. Ping hands any host containing ':' to TrySocketHost and otherwise sends up to two ICMP
 * echoes. TrySocketHost splits host from port and makes up to two attempts through ConnectTicks,
 * which times one connection on the default clock.
 */
#include "service/sensors/network.h"

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/icmp.h"
#include "platform/tcpclient.h"
#include "platform/textutil.h"

namespace vx {
namespace {

// Only the first 99 characters after the colon are parsed as the port.
constexpr size_t kPortTextMax = 99;

// One connection attempt; the connect time in ticks, or -1. Why it failed does not matter to
// the check, only that it did.
int ConnectTicks(std::string_view host, int port, int timeout_ms) {
  const Clock& clock = DefaultClock();
  const uint32_t start = clock.TickCount();
  SocketFd connection;
  if (!TcpConnect(host, port, timeout_ms, &connection).ok()) return -1;
  return static_cast<int>(TickDiff(clock.TickCount(), start));
}

// The ping operation; no value when there is no ICMP facility to ping with.
std::optional<int> Ping(std::string_view host, int timeout_ms, ServiceLog& log) {
  if (host.find(':') != std::string_view::npos) {
    return TrySocketHost(host, kPingTcpTimeoutMs, log);
  }
  IcmpEchoResult echo;
  int result = -1;
  // The loop stops at the first echo that brings data back; a failed setup ends the ping with no
  // value even on the second attempt.
  for (int attempt = 0; attempt < 2 && result == -1; ++attempt) {
    echo = IcmpEcho(host, timeout_ms);
    if (!echo.setup.ok()) return std::nullopt;
    // A successful reply without data counts as no reply.
    if (echo.success && echo.data_size != 0) result = echo.round_trip_ms;
  }
  // Status and size come from the last echo sent.
  log.WriteDebugLog("Ping " + std::string(host) + " = " + echo.status_text + " [result=" +
                    std::to_string(result) + ";size=" + std::to_string(echo.data_size) + "]");
  return result;
}

int TimeoutOf(const TServiceEvent& e) {
  // A Param2 of "2000" gives 2000 ms; an empty or non-numeric one gives 5000.
  return TryParseInt32(e.Param2).value_or(kDefaultNetworkTimeoutMs);
}

SensorResult Report(TServiceEvent& e, int result) {
  e.wert1.Set(std::to_string(result) + " ms");
  return result != -1;
}

}  // namespace

int TrySocketHost(std::string_view host_port, int timeout_ms, ServiceLog& log) {
  // The split is at the first colon, so everything after it, further colons included, must parse
  // as the port.
  const size_t colon = host_port.find(':');
  if (colon == std::string_view::npos) {
    log.WriteDebugLog("Fehler TrySocketHost(" + std::string(host_port) +
                      ") es wurde kein Port angegeben.");
    return -1;
  }
  const std::optional<int32_t> port =
      TryParseInt32(host_port.substr(colon + 1).substr(0, kPortTextMax));
  if (!port) {
    log.WriteDebugLog("Fehler TrySocketHost(" + std::string(host_port) +
                      ") es wurde ein ung\xFCltiger Port angegeben.");
    return -1;
  }
  const std::string_view host = host_port.substr(0, colon);
  int result = ConnectTicks(host, *port, timeout_ms);
  // The second attempt runs only when the first one failed.
  if (result == -1) result = ConnectTicks(host, *port, timeout_ms);
  log.WriteDebugLog("TrySocket " + std::string(host_port) + " = " + std::to_string(result) + "ms");
  return result;
}

int PingHost(std::string_view host, int timeout_ms, ServiceLog& log) {
  return Ping(host, timeout_ms, log).value_or(-1);
}

SensorResult CheckPing(TServiceEvent& e, const SensorContext& ctx) {
  try {
    const std::optional<int> result = Ping(e.Param1, TimeoutOf(e), ctx.log);
    // Without ICMP the check is abandoned with no result, where PingHost would give -1.
    if (!result) return std::nullopt;
    return Report(e, *result);
  } catch (...) {
    return std::nullopt;
  }
}

SensorResult TryTCPSocket(TServiceEvent& e, const SensorContext& ctx) {
  try {
    return Report(e, TrySocketHost(e.Param1, TimeoutOf(e), ctx.log));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
