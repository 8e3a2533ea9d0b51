// The request handling of relaishub-sim, a stand-in relay service for up to four VM110 boards
// whose inputs come from a small key=value text file. Kept apart from the server loop so a
// fuzz target can drive it without sockets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::sim {

// Codes the simulated relay service answers besides 0 and the wrong-password code -2. Chosen
// to stay clear of the codes a client sets locally (-5, -7 ... -10).
inline constexpr int kCodeBoardNotConnected = -3;
inline constexpr int kCodeUnknownCommand = -4;
inline constexpr int kCodeBadArguments = -6;

inline constexpr const char* kStateFormat =
    "The state file holds one KEY=VALUE per line; '#' starts a comment line. It is read again\n"
    "for every request, so a test may change it between requests. Keys, for N = 0 ... 3:\n"
    "  VM110.N.connected  1 when board N answers; anything else or missing: not connected\n"
    "  VM110.N.D          digital input mask, bit 0 = input 1 ... bit 4 = input 5\n"
    "  VM110.N.A1, .A2    analogue inputs\n"
    "  VM110.N.C1, .C2    counters; ClearCounterInput1/2 writes 0 back into the file\n"
    "  VM110.N.DO, .A1O, .A2O  the values GetRegiDeviceValue reports\n"
    "Values are sent as written (a missing one as 0), so a non-number can be served too.\n";

// The key=value lines of the state file; other lines are kept as they are.
class SimState {
 public:
  static SimState Parse(std::string_view text);
  std::string Serialize() const;

  std::string Get(std::string_view key, std::string_view fallback = "0") const;
  void Set(std::string_view key, std::string_view value);
  bool changed() const { return changed_; }

 private:
  struct Line {
    std::string raw;  // for lines without a key
    std::string key;
    std::string value;
  };
  std::vector<Line> lines_;
  bool changed_ = false;
};

// One request line without its line end in, the answer line without its line end out. An
// empty answer means the line was no readable request: the server then drops the connection.
// `password` is CP1252. Never throws.
std::string HandleRequestLine(std::string_view line, std::string_view password, SimState& state);

}  // namespace vx::sim
