// The parts of a request head the status server reads itself: the request target split
// into its decoded path and its query, and whether the client takes gzip.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// "%XX" with two hex digits becomes that byte; a "%" without them stays as it is. "+" is
// not a blank here: that rule belongs to form bodies, not to paths.
std::string PercentDecode(std::string_view text);

struct RequestTarget {
  std::string path;   // decoded
  std::string query;  // raw, after the first "?"; empty when there is none
};
RequestTarget SplitRequestTarget(std::string_view raw_target);

// True when an Accept-Encoding value lists "gzip" (or "x-gzip") or "*" with a quality
// above zero.
bool AcceptsGzip(std::string_view accept_encoding);

}  // namespace vx
