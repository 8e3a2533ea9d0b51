/*
 * Checks a condition on a remote relay board reached through SendBefehl. CheckRelaisHubBefehl
 * splits the remote address into host, port and scrambled password, reads all five inputs with one
 * GetAllInputs exchange in getAllWerteFrom_RelaisHub, then parses the condition text at fixed
 * positions. The check is OK while the condition does not hold; when it holds on a counter, that
 * counter is cleared on the board. Every failure leaves a text in fehlerruecktext.
 */
#include "service/sensors/relaishub.h"

#include <optional>
#include <string_view>

#include "platform/codepage.h"
#include "platform/textutil.h"
#include "shared/scramble.h"
#include "shared/usbio.h"

namespace vx {
namespace {

const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}

// Text positions cut past the end give what is there, as a short condition must still reach
// the validation with its own texts.
std::string Cut(std::string_view s, size_t first, size_t count = std::string_view::npos) {
  // Cut("abc", 5) gives "" and Cut("abc", 1, 9) gives "bc".
  if (first >= s.size()) return {};
  return std::string(s.substr(first, count));
}

TUSBIOBefehl BoardCommand(const std::string& password, const std::string& device,
                          std::string befehl) {
  TUSBIOBefehl b;
  b.Kennwort = password;
  b.Protokoll = "VM110";
  // CardAdr is the seventh character of the device text, empty when the device is shorter.
  b.CardAdr = Cut(device, 6, 1);
  b.Befehl = std::move(befehl);
  // Only a ResultCode of kUsbIoOk after the exchange counts as success.
  b.ResultCode = kUsbIoNotExecuted;
  return b;
}

// One exchange with the debug line every board command leaves behind.
TUSBIOBefehl Exchange(const std::string& host, int port, TUSBIOBefehl b, std::string& fehler,
                      ServiceLog& log, int limit_ms) {
  // The command name is kept before the exchange so the debug line names what was sent.
  const std::string befehl = b.Befehl;
  SendBefehl(b, host, port, fehler, limit_ms, WireSide::kService);
  log.WriteDebugLog("SendBefehl(" + befehl + "," + host + "," + std::to_string(port) + ")=\"" +
                    fehler + "\" [ResultCode=" + std::to_string(b.ResultCode) + "/" +
                    b.ResultCodeText + "]");
  return b;
}

std::string EnterArgs(const std::string& host, int port, const std::string& password,
                      const std::string& device) {
  // The length (one byte per character in CP1252), never the password itself.
  return "\"" + host + "\",\"" + std::to_string(port) + "\",\"" + std::to_string(password.size()) +
         "\",\"" + device + "\"";
}

struct RemoteAdresse {
  std::string host;
  int port = kRelaisHubDefaultPort;
  std::string password;
};

// Splits at '@' first, so a colon in the scrambled password is not taken for the port separator;
// "host:2000@..." gives port 2000, and a missing or non-numeric port keeps the default.
RemoteAdresse SplitRemote(std::string_view remote) {
  RemoteAdresse r;
  std::string_view scrambled;
  const size_t at = remote.find('@');
  if (at != std::string_view::npos) {
    scrambled = remote.substr(at + 1);
    remote = remote.substr(0, at);
  }
  const size_t colon = remote.find(':');
  if (colon != std::string_view::npos) {
    r.port = TryParseInt32(remote.substr(colon + 1)).value_or(kRelaisHubDefaultPort);
    remote = remote.substr(0, colon);
  }
  r.host = std::string(remote);
  if (!scrambled.empty()) r.password = UnscrambleText(scrambled);
  return r;
}

bool IsOperator(std::string_view op) {
  return op == "==" || op == "<>" || op == ">>" || op == "<<";
}

// An unknown port name gives no value, which the caller reports as a wrong port.
std::optional<int32_t> PortValue(std::string_view port, const RelaisHubWerte& w) {
  if (port == "A1") return w.analog1;
  if (port == "A2") return w.analog2;
  if (port == "C1") return w.counter1;
  if (port == "C2") return w.counter2;
  if (port.size() == 2 && port[0] == 'D' && port[1] >= '1' && port[1] <= '5') {
    // D1 to D5 are bits 0 to 4 of digital; D3 with digital 5 (binary 101) gives (5 >> 2) & 1 = 1.
    return (w.digital >> (port[1] - '1')) & 1;
  }
  return std::nullopt;
}

bool ConditionHolds(std::string_view op, int32_t current, int32_t wert) {
  if (op == "==") return current == wert;
  if (op == "<>") return current != wert;
  if (op == ">>") return current > wert;
  // Any operator other than the first three is taken as "<<", so callers check with IsOperator
  // first.
  return current < wert;
}

}  // namespace

bool getAllWerteFrom_RelaisHub(const std::string& host, int port, const std::string& password,
                               const std::string& device, LockedText& fehlerruecktext,
                               RelaisHubWerte& werte, ServiceLog& log, int limit_ms) {
  log.WriteDebugLog("Enter getAllWerteFrom_RelaisHub(" + EnterArgs(host, port, password, device) +
                    ")");
  // Cleared first, so a text from an earlier run does not survive a successful read.
  fehlerruecktext.Set("");
  std::string fehler;
  const TUSBIOBefehl b =
      Exchange(host, port, BoardCommand(password, device, "GetAllInputs"), fehler, log, limit_ms);
  if (!fehler.empty()) {
    fehlerruecktext.Set(fehler);
    return false;
  }
  // The exchange went through but the board refused; the text carries its reason and code in
  // brackets.
  if (b.ResultCode != kUsbIoOk) {
    fehlerruecktext.Set(b.ResultCodeText + " [" + std::to_string(b.ResultCode) + "]");
    return false;
  }
  size_t pos = 0;
  bool readable = true;  // after one unreadable field the rest count as missing
  for (int32_t* field :
       {&werte.digital, &werte.analog1, &werte.analog2, &werte.counter1, &werte.counter2}) {
    std::optional<std::string_view> text;
    // ReadUsbIoText moves pos past each field it reads.
    if (readable) text = ReadUsbIoText(b.Data, pos);
    readable = text.has_value();
    *field = text ? TryParseInt32(*text).value_or(-1) : -1;
  }
  // Still true when some fields are -1; the condition check then compares against -1.
  return true;
}

bool ClearUSBCounter(const std::string& host, int port, const std::string& password, int counter,
                     const std::string& device, ServiceLog& log, int limit_ms) {
  log.WriteDebugLog("Enter ClearUSBCounter(" + EnterArgs(host, port, password, device) + ",\"" +
                    std::to_string(counter) + "\")");
  std::string fehler;
  const TUSBIOBefehl b = Exchange(
      host, port,
      BoardCommand(password, device, counter == 1 ? "ClearCounterInput1" : "ClearCounterInput2"),
      fehler, log, limit_ms);
  // The caller ignores this result.
  return fehler.empty() && b.ResultCode == kUsbIoOk;
}

bool CheckRelaisHubBefehl(const std::string& remote_adresse, const std::string& bedingung,
                          const std::string& error_control, LockedText& fehlerruecktext,
                          LockedText& wert1, ServiceLog& log, int limit_ms) {
  bool result = false;
  try {
    fehlerruecktext.Set("");
    wert1.Set("");
    // "ja" and "Ja" count as yes; anything else, empty included, makes an unreachable board OK.
    const bool error_on_unreachable = Cp1252ToUpper(error_control) == "JA";
    log.WriteDebugLog("Start CheckRelaisHubBefehl(RemoteAdresse=\"" + remote_adresse +
                      "\" Bedingung=\"" + bedingung + "\" ErrorControl=\"" + error_control + "\"");
    const RemoteAdresse remote = SplitRemote(remote_adresse);
    // For "abcdef1 C1>>100" the pieces are device "abcdef1", port "C1", operator ">>" and value
    // "100"; position 7 is skipped.
    const std::string device = Cut(bedingung, 0, 7);

    RelaisHubWerte werte;
    const bool read = getAllWerteFrom_RelaisHub(remote.host, remote.port, remote.password, device,
                                                fehlerruecktext, werte, log, limit_ms);
    log.WriteDebugLog(std::string("getAllWerteFrom_RelaisHub=") + TrueFalse(read) +
                      " EOnC=" + TrueFalse(error_on_unreachable));
    if (!read) {
      // The reason from the failed read stays in fehlerruecktext either way.
      result = !error_on_unreachable;
    } else {
      log.WriteDebugLog("Bedingung=" + bedingung + " Start");
      const std::string port = Cut(bedingung, 8, 2);
      const std::string op = Cut(bedingung, 10, 2);
      const std::string wert_text = Cut(bedingung, 12);
      const std::optional<int32_t> wert = TryParseInt32(wert_text);
      const std::optional<int32_t> current = PortValue(port, werte);
      // The operator is checked before the value and the value before the port, so a condition
      // with several faults names only the first; result stays false.
      if (!IsOperator(op)) {
        fehlerruecktext.Set("Falscher Operator [" + op + "]");
      } else if (!wert) {
        fehlerruecktext.Set("Falscher Wert [" + wert_text + "]");
      } else if (!current) {
        fehlerruecktext.Set("Falscher Port [" + port + "]");
      } else {
        const bool holds = ConditionHolds(op, *current, *wert);
        // A holding condition is the alarm, so the check fails when it holds.
        result = !holds;
        // Whether the clear succeeds does not change the result.
        if (holds && (port == "C1" || port == "C2")) {
          (void)ClearUSBCounter(remote.host, remote.port, remote.password, port == "C1" ? 1 : 2,
                                device, log, limit_ms);
        }
        if (holds) {
          // Setting a text here keeps the fallback below from replacing it.
          fehlerruecktext.Set("Bedingung stimmt. (aktueller Wert=" + std::to_string(*current) +
                              ")");
        }
        log.WriteDebugLog("Bedingung=\"" + bedingung + "\" IPort=" + port + " IOperator=" + op +
                          " IWert=" + std::to_string(*wert) +
                          " IWert2=" + std::to_string(*current) + " Result=" + TrueFalse(result));
      }
    }
  } catch (...) {
    // A throw fails the check; the fallback below then supplies the text.
    result = false;
  }
  try {
    // Makes sure every failure carries some text.
    if (!result && fehlerruecktext.Get().empty()) fehlerruecktext.Set("unbekannter Fehler");
  } catch (...) {
  }
  return result;
}

SensorResult CheckRelaisHub(TServiceEvent& e, const SensorContext& ctx) {
  // No limit is passed, so the declaration's default applies; the bool result always gives a
  // SensorResult with a value.
  return CheckRelaisHubBefehl(e.Param1, e.Param2, e.Param3, e.fehlerruecktext, e.wert1, ctx.log);
}

}  // namespace vx
