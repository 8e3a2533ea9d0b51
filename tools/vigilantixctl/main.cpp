// vigilantixctl: the administrator's command line tool.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/crc32.h"
#include "shared/scramble.h"
#include "tools/vigilantixctl/check_command.h"
#include "tools/vigilantixctl/reg_command.h"
#include "tools/vigilantixctl/service_command.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  vigilantixctl scramble TEXT\n"
    "  vigilantixctl unscramble HEX\n"
    "  vigilantixctl crc32 FILE\n"
    "  vigilantixctl reg set KEY NAME VALUE [--type sz|expand_sz|dword|binary|multi_sz]\n"
    "  vigilantixctl reg get KEY NAME\n"
    "  vigilantixctl reg list KEY\n"
    "  vigilantixctl reg delete KEY [NAME]\n"
    "  vigilantixctl check [--invert] KEYWORD [PARAM1 [PARAM2 [PARAM3 [PARAM4]]]]\n"
    "\n"
    "reg list prints one line per value, NAME<TAB>TYPE<TAB>VALUE (multi_sz strings joined by\n"
    "\\0), then one [SUBKEY] line per subkey. multi_sz VALUEs are given one string per line.\n"
    "check runs one sensor once and prints TRUE (no outage, exit 0) or FALSE (exit 1), then\n"
    "wert1= and fehlerruecktext= with ?XX escapes; Laufwerke.cfg is read beside this program.\n"
    "KEY is a full path such as HKEY_LOCAL_MACHINE\\Software\\Ostralis\\Vigilantix, with\n"
    "'\\' or '/' between the parts. The registry store is the file VIGILANTIX_REGISTRY names\n"
    "(default /var/lib/vigilantix/registry.db). Texts are UTF-8 on the terminal.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string& cmd = args[0];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "scramble" && args.size() == 2) {
    std::cout << vx::ScrambleText(vx::Utf8ToCp1252(args[1])) << '\n';
    return 0;
  }
  if (cmd == "unscramble" && args.size() == 2) {
    std::cout << vx::Cp1252ToUtf8(vx::UnscrambleText(args[1])) << '\n';
    return 0;
  }
  if (cmd == "crc32" && args.size() == 2) {
    uint32_t crc = 0;
    vx::Status s = vx::FileCRC32(args[1], &crc);
    if (!s.ok()) {
      std::cerr << "vigilantixctl: " << s.ToString() << '\n';
      return 1;
    }
    std::cout << crc << '\n';
    return 0;
  }
  if (cmd == "check") {
    bool usage_error = false;
    int rc = vx::ctl::RunCheckCommand(std::vector<std::string>(args.begin() + 1, args.end()),
                                      &usage_error);
    return usage_error ? Usage() : rc;
  }
  if (cmd == "service") {
    return vx::ctl::RunServiceCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (cmd == "reg") {
    int rc = vx::ctl::RunRegCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    return rc == 2 ? Usage() : rc;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "vigilantixctl: " << e.what() << '\n';
    return 1;
  } catch (...) {
    std::cerr << "vigilantixctl: unexpected failure\n";
    return 1;
  }
}
