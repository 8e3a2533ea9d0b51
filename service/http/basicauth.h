// The user name and password of an HTTP Basic authorisation header.
#pragma once

#include <string>
#include <string_view>

namespace vx {

struct BasicCredentials {
  std::string user;      // CP1252
  std::string password;  // CP1252
};

// Both empty when the header is missing, names another scheme or does not decode. The
// name ends at the first ":", so a password may hold ":" but a name cannot. Browsers send
// UTF-8 or Latin-1; UTF-8 is turned into CP1252 so names match the users file.
BasicCredentials ParseBasicAuthorization(std::string_view header_value);

}  // namespace vx
