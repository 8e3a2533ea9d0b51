// The mail exchangers of a domain, asked of a DNS server with a time limit. The system's
// configured resolver answers unless VIGILANTIX_DNS_SERVER names another ("IP", "IP:PORT",
// "[IPv6]:PORT"), which is how the tests put a DNS server of their own in its place.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace vx::client {

struct MxRecord {
  int preference = 0;
  std::string host;
  bool operator==(const MxRecord&) const = default;
};

// The MX records of `domain` in answer order, recursion asked for. Fails with the resolver's
// reason (a domain that does not exist, no answer within `timeout_ms`, an answer that cannot
// be read, a bad VIGILANTIX_DNS_SERVER); `out` is then empty. Never waits much beyond
// `timeout_ms`.
Status LookupMx(const std::string& domain, int timeout_ms, std::vector<MxRecord>* out);

}  // namespace vx::client
