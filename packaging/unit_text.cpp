// Writes the package's systemd unit: the text `VigilantixExe /install` writes, for the
// program in the package's installation directory. Run at build time only.
#include <cstdio>
#include <exception>

#include "platform/servicemanager.h"
#include "service/lifecycle/commandline.h"

int main(int argc, char** argv) {
  try {
    if (argc != 2) {
      std::fputs("usage: vigilantix-unit-text INSTALLATION_DIR\n", stderr);
      return 2;
    }
    std::fputs(vx::SystemdUnitText(vx::VigilantixServiceConfig(argv[1])).c_str(), stdout);
    return std::ferror(stdout) != 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vigilantix-unit-text: %s\n", e.what());
    return 1;
  }
}
