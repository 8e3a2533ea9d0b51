/*
 * Sends a test mail through one configured mail server by handing the job to the service program
 * with ExecuteCMD, and turns its answer into an exit code. It reads the settings and the mail
 * servers from the directory. Before any hand-off it checks, in order, the default recipient, the
 * server position and the server's host.
 */
#include "tools/vigilantixctl/mailtest_command.h"

#include <iostream>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/textutil.h"
#include "shared/handoff.h"
#include "shared/handoff_client.h"
#include "shared/testmail.h"
#include "tools/vigilantixctl/admin_common.h"

namespace vx::ctl {
namespace {

constexpr const char* kHelp =
    "usage:\n"
    "  vigilantixctl [--dir DIR] mailtest [--server N]\n"
    "\n"
    "Sends the mail server editor's test mail through mail server N (its 0-based position in\n"
    "Konfig.cfg of DIR, default 0) to the default recipient, by DIR/VigilantixExe in its\n"
    "/executecmd mode, as the client's \"Testen\" does. Prints Erfolgreich (exit 0) or\n"
    "Fehler beim versenden! (exit 1); the service's main log has the details.\n";

}  // namespace

int RunMailtestCommand(const std::string& dir, const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << kHelp;
    return kExitOk;
  }
  int32_t server = 0;
  // Only the exact form --server N is accepted; any other words, or a negative or non-numeric N,
  // are a wrong call.
  if (args.size() == 2 && args[0] == "--server") {
    const std::optional<int32_t> n = TryParseInt32(args[1]);
    if (!n || *n < 0) {
      std::cerr << kHelp;
      return kExitUsage;
    }
    server = *n;
  } else if (!args.empty()) {
    std::cerr << kHelp;
    return kExitUsage;
  }
  if (!DirectoryExists(dir)) {
    Complain("no installation directory " + Utf8ToCp1252(dir));
    return kExitFailed;
  }
  TClientKonfig k;
  ClientReadKonfig(dir, KonfigBereich::kEinstellungen, k);
  ClientReadKonfig(dir, KonfigBereich::kMailServer, k);
  // Blanks around the default recipient are cut, so a recipient of only blanks counts as missing.
  const std::string empfaenger(TrimBlanks(k.MailNachStandard));
  if (empfaenger.empty()) {
    Complain(kTestMailOhneEmpfaenger);
    return kExitFailed;
  }
  // server is non-negative here, so the cast keeps its value; with two servers configured,
  // --server 2 is refused.
  if (static_cast<size_t>(server) >= k.MailServer.size()) {
    Complain("Konfig.cfg has no mail server at position " + std::to_string(server));
    return kExitFailed;
  }
  const TMailServer& s = k.MailServer[static_cast<size_t>(server)];
  if (!IsGueltigerMailHost(s.MAILHost)) {
    Complain(kTestMailOhneHost);
    return kExitFailed;
  }
  HandoffOptions options;
  options.program_dir = dir;
  const std::string answer =
      ExecuteCMD(kSendMailKeyword, TestMailParameter(s, empfaenger, k.Standortname),
                 kTestMailTimeoutMs, options);
  // Any answer other than kAnswerTrue is shown inside parentheses after the error text.
  if (answer == kAnswerTrue) {
    Print(std::string(kTestMailErfolg) + "\n");
    return kExitOk;
  }
  Complain(std::string(kTestMailFehler) + " (" + answer + ")");
  return kExitFailed;
}

}  // namespace vx::ctl
