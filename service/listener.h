// A listener the service switches on at start when configured (status server, syslog).
#pragma once

#include "platform/status.h"

namespace vx {

class ServiceListener {
 public:
  virtual ~ServiceListener() = default;
  // Binds and starts serving; a failure leaves nothing running.
  virtual Status Start() = 0;
  // Ends serving; safe to call when never started or called before.
  virtual void Stop() = 0;
};

}  // namespace vx
