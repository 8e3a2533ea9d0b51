/*
 * Answers request lines for a simulated relay service, with board values taken from a key=value
 * state. HandleRequestLine unscrambles and parses a batch of commands and passes each one to
 * Execute. Execute checks the password and then hands the command to BoardCommand for protocol
 * "VM110" or to ServiceCommand for "*". The answer is written into the same command object, and
 * the batch is then serialized and scrambled again. SimState keeps every line of the state file in
 * its original order, so Get, Set and Serialize all work on one line list, and the last line
 * holding a key decides its value.
 */
#include "tools/relaishub-sim/relaishub_sim.h"

#include <ctime>
#include <optional>

#include "platform/textutil.h"
#include "shared/usbio.h"

namespace vx::sim {
namespace {

// Used as the protocol name and as the prefix of every board key, e.g. "VM110.2.D".
constexpr std::string_view kVm110 = "VM110";

// Names echoed into an error text are cut short, so an answer never outgrows the request and
// always stays within the record limits.
std::string Quoted(std::string_view name) {
  return "[" + std::string(name.substr(0, 64)) + "]";
}

// Only a single character from '0' to '3' passes, so "", "4" and "01" are all rejected.
bool IsCardDigit(std::string_view card) {
  return card.size() == 1 && card[0] >= '0' && card[0] <= '3';
}

// The fallback "" makes a missing key count as not connected rather than as Get's default "0".
bool Connected(const SimState& state, std::string_view device) {
  return state.Get(std::string(device) + ".connected", "") == "1";
}

// Clears Data so that a failed command never returns part of its output or the request's own data.
void Fail(TUSBIOBefehl& b, int code, std::string text) {
  b.ResultCode = code;
  b.ResultCodeText = std::move(text);
  b.Data.clear();
}

// Ends with a line break, as a list of lines written out does; the client cuts it off.
std::string ServiceInfos() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Sixteen bytes are enough for "dd.mm.yyyy" (10 characters) and "hh:mm:ss" (8) plus the
  // terminator.
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%d.%m.%Y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return std::string("AppName=relaishub-sim\r\nAppVersion=1.0\r\nDate=") + date +
         "\r\nTime=" + time + "\r\n";
}

// The checks run in order: card digit, then connection, then command. For example, CardAdr "2"
// becomes "VM110.2", and the key "VM110.2.connected" must be "1".
void BoardCommand(TUSBIOBefehl& b, SimState& state) {
  if (!IsCardDigit(b.CardAdr)) {
    Fail(b, kCodeBoardNotConnected, "Unbekannte Karte " + Quoted(b.CardAdr));
    return;
  }
  const std::string device = std::string(kVm110) + "." + b.CardAdr;
  if (!Connected(state, device)) {
    Fail(b, kCodeBoardNotConnected, "Karte " + device + " nicht verbunden");
    return;
  }
  if (b.Befehl == "GetAllInputs") {
    b.Data.clear();
    // Appends five texts in a fixed order. A key that is not in the state is sent as Get's default
    // "0".
    for (const char* field : {".D", ".A1", ".A2", ".C1", ".C2"}) {
      AppendUsbIoText(b.Data, state.Get(device + field));
    }
  } else if (b.Befehl == "ClearCounterInput1" || b.Befehl == "ClearCounterInput2") {
    // The last character of the command picks the counter, so "ClearCounterInput2" writes "0" to
    // ".C2". Set also marks the state as changed.
    state.Set(device + (b.Befehl.back() == '1' ? ".C1" : ".C2"), "0");
    b.Data.clear();
  } else {
    Fail(b, kCodeUnknownCommand, "Unbekannter Befehl " + Quoted(b.Befehl));
    return;
  }
  // On success, this clears any result text the request brought with it.
  b.ResultCode = 0;
  b.ResultCodeText.clear();
}

void ServiceCommand(TUSBIOBefehl& b, SimState& state) {
  if (b.Befehl == "GetServiceInfos") {
    b.Data = ServiceInfos();
  } else if (b.Befehl == "GetConnectedDevices") {
    b.Data.clear();
    // Cards are listed in ascending order and joined by CRLF, with none after the last. With
    // boards 0 and 2 connected the result is "Karte0=VM110.0\r\nKarte2=VM110.2".
    for (char card = '0'; card <= '3'; ++card) {
      const std::string device = std::string(kVm110) + "." + card;
      if (!Connected(state, device)) continue;
      if (!b.Data.empty()) b.Data += "\r\n";
      b.Data += "Karte" + std::string(1, card) + "=" + device;
    }
  } else if (b.Befehl == "GetRegiDeviceValue") {
    // The request's Data holds the device and then the value name, read one after the other as pos
    // moves forward.
    size_t pos = 0;
    const std::optional<std::string_view> device = ReadUsbIoText(b.Data, pos);
    const std::optional<std::string_view> name = ReadUsbIoText(b.Data, pos);
    // The device must be exactly "VM110." plus one card digit (7 characters). Its connection state
    // is not checked here.
    const bool known_device = device && device->size() == kVm110.size() + 2 &&
                              device->starts_with(kVm110) && (*device)[kVm110.size()] == '.' &&
                              IsCardDigit(device->substr(kVm110.size() + 1));
    if (!known_device || !name || (*name != "DO" && *name != "A1O" && *name != "A2O")) {
      Fail(b, kCodeBadArguments, "Ung\xFCltige Parameter f\xFCr GetRegiDeviceValue");
      return;
    }
    b.Data = state.Get(std::string(*device) + "." + std::string(*name));
  } else {
    Fail(b, kCodeUnknownCommand, "Unbekannter Befehl " + Quoted(b.Befehl));
    return;
  }
  b.ResultCode = 0;
  b.ResultCodeText.clear();
}

void Execute(TUSBIOBefehl& b, std::string_view password, SimState& state) {
  // The comparison is made before Kennwort is cleared, because clearing it first would make every
  // password fail.
  const bool password_ok = b.Kennwort == password;
  b.Kennwort.clear();  // the answer carries no secret back
  if (!password_ok) {
    Fail(b, -2, "Falsches Kennwort");
  } else if (b.Protokoll == kVm110) {
    BoardCommand(b, state);
  } else if (b.Protokoll == "*") {
    ServiceCommand(b, state);
  } else {
    Fail(b, kCodeUnknownCommand, "Unbekanntes Protokoll " + Quoted(b.Protokoll));
  }
}

}  // namespace

// Blank lines, '#' lines, lines without '=' and lines with an empty key are kept raw. For " a =
// b=c " the key is "a" and the value is "b=c", since only the first '=' splits.
SimState SimState::Parse(std::string_view text) {
  SimState s;
  for (std::string_view line : SplitLines(text)) {
    const std::string_view trimmed = TrimBlanks(line);
    const size_t eq = trimmed.find('=');
    if (trimmed.empty() || trimmed[0] == '#' || eq == std::string_view::npos ||
        TrimBlanks(trimmed.substr(0, eq)).empty()) {
      s.lines_.push_back({std::string(line), {}, {}});
      continue;
    }
    s.lines_.push_back({{},
                        std::string(TrimBlanks(trimmed.substr(0, eq))),
                        std::string(TrimBlanks(trimmed.substr(eq + 1)))});
  }
  return s;
}

std::string SimState::Serialize() const {
  std::string out;
  // Key lines are written back as key=value without their original spacing. Raw lines are written
  // unchanged, and every line, including the last, ends with "\n".
  for (const Line& l : lines_) out += (l.key.empty() ? l.raw : l.key + "=" + l.value) + "\n";
  return out;
}

std::string SimState::Get(std::string_view key, std::string_view fallback) const {
  // The last line wins, as a test may append a new value below an old one.
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (!it->key.empty() && it->key == key) return it->value;
  }
  return std::string(fallback);
}

// Changes the last matching line, the same one Get reads, and leaves earlier duplicates alone. A
// new key is appended at the end. changed_ is set even when the value is the same.
void SimState::Set(std::string_view key, std::string_view value) {
  changed_ = true;
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (!it->key.empty() && it->key == key) {
      it->value = std::string(value);
      return;
    }
  }
  lines_.push_back({{}, std::string(key), std::string(value)});
}

std::string HandleRequestLine(std::string_view line, std::string_view password, SimState& state) {
  try {
    std::optional<TUSBIOBefehlListe> liste = ParseUsbIoBatch(UnscrambleWire(line));
    if (!liste) return {};
    for (TUSBIOBefehl& b : *liste) {
      Execute(b, password, state);
      // The size of each answered command is checked on its own, after Execute has filled in its
      // result.
      if (SerializeUsbIoBefehl(b).size() > static_cast<size_t>(kUsbIoMaxLength)) {
        // Only names near the limit echoed back can get here; the client never reads them.
        b.Protokoll.clear();
        b.CardAdr.clear();
        b.Befehl.clear();
        Fail(b, kCodeBadArguments, "Antwort zu lang");
      }
    }
    return ScrambleWire(SerializeUsbIoBatch(*liste), WireSide::kService);
  } catch (...) {
    return {};
  }
}

}  // namespace vx::sim
