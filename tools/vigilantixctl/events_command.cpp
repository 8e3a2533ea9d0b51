/*
 * Reads the events section of the configuration in the given directory and prints one
 * tab-separated line per event, in the layout the help text describes. The words after "events"
 * must be exactly "list", and the directory must exist; --help prints the help to standard output
 * instead.
 */
#include "tools/vigilantixctl/events_command.h"

#include <iostream>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "shared/konfig.h"
#include "tools/vigilantixctl/admin_common.h"

namespace vx::ctl {
namespace {

constexpr const char* kHelp =
    "usage:\n"
    "  vigilantixctl [--dir DIR] events list\n"
    "\n"
    "Prints the events of Events.cfg in DIR, one line each as the client's list shows them:\n"
    "POSITION<TAB>ACTIVE<TAB>NAME<TAB>SENSOR, with the 1-based position, X for an active\n"
    "event (a blank otherwise) and the sensor as KEYWORD(PARAM1,PARAM2,PARAM3,PARAM4).\n";

}  // namespace

int RunEventsCommand(const std::string& dir, const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << kHelp;
    return kExitOk;
  }
  if (args.size() != 1 || args[0] != "list") {
    std::cerr << kHelp;
    return kExitUsage;
  }
  if (!DirectoryExists(dir)) {
    Complain("no installation directory " + Utf8ToCp1252(dir));
    return kExitFailed;
  }
  TClientKonfig k;
  ClientReadKonfig(dir, KonfigBereich::kEvents, k);
  std::string out;
  // Positions count from 1, so the third entry of k.Events prints as 3.
  for (size_t i = 0; i < k.Events.size(); ++i) {
    const TEvent& e = k.Events[i];
    // A name may hold any byte but these; a line break in it would start a false line.
    std::string name = e.Name;
    for (char& c : name) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    out += std::to_string(i + 1) + "\t" + (e.aktiv ? "X" : " ") + "\t" + name + "\t" +
           SensorText(e) + "\n";
  }
  // All lines are gathered first and written with one Print call, so an empty event list prints
  // nothing.
  Print(out);
  return kExitOk;
}

}  // namespace vx::ctl
