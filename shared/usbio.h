// The command exchange with a RelaisHub service: records, batches, the scrambled line and one
// request/answer round trip over TCP. Texts are CP1252 byte strings. Nothing here throws
// towards its caller: failures come back as empty results or as result codes and texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct TUSBIOBefehl {
  std::string Kennwort;   // plain; only read by the relay service
  std::string Protokoll;  // "VM110" for a board, "*" for the relay service itself
  std::string CardAdr;    // "0" ... "3"; empty for "*"
  std::string Befehl;
  std::string Data;
  int32_t ResultCode = 1;
  std::string ResultCodeText;

  bool operator==(const TUSBIOBefehl&) const = default;
};

using TUSBIOBefehlListe = std::vector<TUSBIOBefehl>;

inline constexpr int kRelaisHubDefaultPort = 1112;
inline constexpr int32_t kUsbIoMaxLength = 1024000;  // of every length-prefixed text

inline constexpr int32_t kUsbIoNotExecuted = 1;
inline constexpr int32_t kUsbIoOk = 0;
inline constexpr int32_t kUsbIoWrongPassword = -2;
inline constexpr int32_t kUsbIoException = -5;
inline constexpr int32_t kUsbIoConnectFailed = -7;
inline constexpr int32_t kUsbIoSendFailed = -8;
inline constexpr int32_t kUsbIoReceiveFailed = -9;
inline constexpr int32_t kUsbIoAnswerCount = -10;

// --- Records and batches --------------------------------------------------------------------

void AppendUsbIoInt32(std::string& out, int32_t value);
// A 32-bit little-endian length, then the bytes.
void AppendUsbIoText(std::string& out, std::string_view text);
// Takes one length-prefixed text at `pos` and moves past it. No value (and `pos` unchanged)
// when fewer than 4 bytes remain, the length is outside 0 ... kUsbIoMaxLength, or fewer bytes
// than that length follow.
std::optional<std::string_view> ReadUsbIoText(std::string_view bytes, size_t& pos);

std::string SerializeUsbIoBefehl(const TUSBIOBefehl& befehl);
// The record must use up `bytes` exactly.
std::optional<TUSBIOBefehl> ParseUsbIoBefehl(std::string_view bytes);

// "A", then every record wrapped once more as a length-prefixed text.
std::string SerializeUsbIoBatch(const TUSBIOBefehlListe& liste);
std::optional<TUSBIOBefehlListe> ParseUsbIoBatch(std::string_view bytes);

// --- The scrambled line ---------------------------------------------------------------------

// Who scrambles decides the random first character: the watcher service (and a relay service
// answering) draws a byte value, the configuration client any code unit from 0 to 65024.
enum class WireSide { kService, kClient };

// Upper-case hexadecimal, four digits per 16-bit code unit.
std::string ScrambleWire(std::string_view plain, WireSide side);
// The empty text for anything that is not a scrambled line with a matching checksum.
std::string UnscrambleWire(std::string_view line);

// The same on code units, for texts that are already wide.
std::string ScrambleWireUnits(std::u16string_view plain, WireSide side);
std::u16string UnscrambleWireUnits(std::string_view line);

// --- One exchange ---------------------------------------------------------------------------

// Connects with `limit_ms` as connect limit, sends the list as one line, waits up to
// `limit_ms` more for the answer and replaces the list with the answer's records. `fehler`
// is empty on success; otherwise it holds the reason and the records carry a local code.
// A limit below 1 ms counts as 1 ms. `side` is the program that sends, which decides how the
// request line is scrambled.
void SendBefehl(TUSBIOBefehlListe& liste, const std::string& host, int port, std::string& fehler,
                int limit_ms, WireSide side);
// One record; an answer with any other number of records gives kUsbIoAnswerCount.
void SendBefehl(TUSBIOBefehl& befehl, const std::string& host, int port, std::string& fehler,
                int limit_ms, WireSide side);

}  // namespace vx
