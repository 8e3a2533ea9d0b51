// The HTTP status server: the status page, the status text for the phone app and the LED
// pictures, each behind a Basic login of a user with the web right.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "service/http/statushandler.h"
#include "service/http/statussource.h"
#include "service/listener.h"
#include "service/log/servicelog.h"

namespace vx {

// Serves StatusHandler on all local IPv4 addresses at `port`.
std::unique_ptr<ServiceListener> MakeStatusServer(const StatusSource& source, ServiceLog& log,
                                                  const Clock& clock, uint16_t port);

}  // namespace vx
