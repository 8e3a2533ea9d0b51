// vigilantixctl: the administrator's command line tool.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/crc32.h"
#include "shared/scramble.h"
#include "tools/vigilantixctl/admin_common.h"
#include "tools/vigilantixctl/check_command.h"
#include "tools/vigilantixctl/events_command.h"
#include "tools/vigilantixctl/init_command.h"
#include "tools/vigilantixctl/mailtest_command.h"
#include "tools/vigilantixctl/reg_command.h"
#include "tools/vigilantixctl/service_command.h"
#include "tools/vigilantixctl/test_command.h"
#include "tools/vigilantixctl/user_command.h"

namespace {

// The general usage only; the subcommands that receive dir print their own help, while check and
// reg fall back to this text on a wrong call.
constexpr const char* kUsage =
    "usage:\n"
    "  vigilantixctl [--dir DIR] init --user NAME --mail ADDRESS [--force [--discard]]\n"
    "  vigilantixctl [--dir DIR] user add NAME [--client] [--web] [--inactive] [--description T]\n"
    "  vigilantixctl [--dir DIR] user list|passwd NAME|del NAME|enable NAME|disable NAME\n"
    "  vigilantixctl [--dir DIR] events list\n"
    "  vigilantixctl [--dir DIR] test [--invert] KEYWORD [PARAM1 [PARAM2 [PARAM3 [PARAM4]]]]\n"
    "  vigilantixctl [--dir DIR] mailtest [--server N]\n"
    "  vigilantixctl [--dir DIR] service install|uninstall\n"
    "  vigilantixctl service start|stop|status [NAME]\n"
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
    "(default /var/lib/vigilantix/registry.db). Texts are UTF-8 on the terminal.\n"
    "DIR is the installation directory, by default the one that holds vigilantixctl. Passwords\n"
    "are read from standard input. Every subcommand takes --help; exit status 0 done, 1 the\n"
    "action failed, 2 a wrong call.\n";

// Exit status 2 marks a wrong call, matching the exit codes listed in the usage text.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// TakeDirOption fills dir from args; when it reports failure, or no word is left, the call is
// wrong.
int Run(std::vector<std::string> args) {
  std::string dir;
  if (!vx::ctl::TakeDirOption(args, &dir) || args.empty()) return Usage();
  const std::string cmd = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Each of these commands gets dir and the words after its name, and prints its own help and
  // usage errors.
  if (cmd == "init") return vx::ctl::RunInitCommand(dir, rest);
  if (cmd == "user") return vx::ctl::RunUserCommand(dir, rest);
  if (cmd == "events") return vx::ctl::RunEventsCommand(dir, rest);
  if (cmd == "test") return vx::ctl::RunTestCommand(dir, rest);
  if (cmd == "mailtest") return vx::ctl::RunMailtestCommand(dir, rest);
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // scramble, unscramble and crc32 need exactly one argument; any other count falls through to the
  // usage text at the end.
  if (cmd == "scramble" && args.size() == 2) {
    // Terminal text becomes Windows-1252 before scrambling, and unscramble turns its result back
    // into UTF-8 for printing.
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
    // The checksum is printed as an unsigned decimal number.
    std::cout << crc << '\n';
    return 0;
  }
  // check and reg get the words after the subcommand but not dir; check reports a wrong call
  // through usage_error, reg by returning 2.
  if (cmd == "check") {
    bool usage_error = false;
    int rc = vx::ctl::RunCheckCommand(std::vector<std::string>(args.begin() + 1, args.end()),
                                      &usage_error);
    return usage_error ? Usage() : rc;
  }
  // service gets dir too, which install uses for the program path.
  if (cmd == "service") {
    return vx::ctl::RunServiceCommand(dir, rest);
  }
  if (cmd == "reg") {
    int rc = vx::ctl::RunRegCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    return rc == 2 ? Usage() : rc;
  }
  return Usage();
}

}  // namespace

// Any exception escaping a command ends the program with status 1 and a message on standard error.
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
