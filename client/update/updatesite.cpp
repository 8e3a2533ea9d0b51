/*
 * Reads URL and CAFile from [Update], trimmed; a nonempty URL replaces the default base, gets a
 * trailing '/' when it lacks one, and marks the site configured.
 */
#include "client/update/updatesite.h"

#include "platform/textutil.h"
#include "shared/konfig.h"

namespace vx::client {

UpdateSite ReadUpdateSite(const std::string& dir) {
  UpdateSite site;
  const std::string url(TrimBlanks(ClientReadKonfigValue(dir, "Update", "URL", "")));
  if (!url.empty()) {
    site.base = url;
    if (site.base.back() != '/') site.base += '/';
    site.configured = true;
  }
  site.ca_file = std::string(TrimBlanks(ClientReadKonfigValue(dir, "Update", "CAFile", "")));
  return site;
}

}  // namespace vx::client
