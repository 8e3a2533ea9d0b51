// How many refused requests reach the main log. A client without a login can send
// thousands a second; each answered request keeps its line, but refusals are written only
// up to a few per second, and the number left out follows once a second.
#pragma once

#include <cstdint>
#include <mutex>

namespace vx {

class RefusalLog {
 public:
  static constexpr uint32_t kLinesPerSecond = 5;

  struct Decision {
    bool write = false;     // log this refusal
    uint64_t left_out = 0;  // refusals of an earlier second not logged: report them first
  };

  // For a refused request at `tick` (milliseconds).
  Decision Refused(uint32_t tick);
  // For any other moment (an answered request, the server's stop): the number left out in
  // seconds that have ended, or with `final` all of them.
  uint64_t TakeLeftOut(uint32_t tick, bool final = false);

 private:
  uint64_t TakeIfSecondEnded(uint32_t tick);

  std::mutex lock_;
  bool started_ = false;
  uint32_t second_start_ = 0;
  uint32_t written_ = 0;
  uint64_t left_out_ = 0;
};

}  // namespace vx
