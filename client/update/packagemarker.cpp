/*
 * Tests for the package marker by plain concatenation with base_dir, so the trailing '/' is
 * required; only a regular file counts, while a directory of that name or a failing stat gives
 * false.
 */
#include "client/update/packagemarker.h"

#include <sys/stat.h>

namespace vx::client {

bool InstalledByPackage(const std::string& base_dir) {
  struct stat st {};
  return ::stat((base_dir + kPackageMarkerFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace vx::client
