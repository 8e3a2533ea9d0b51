// One request line out, one answer line back, over a fresh TCP connection each time.
#include <algorithm>
#include <exception>
#include <string>

#include "platform/tcpclient.h"
#include "usbio.h"

namespace vx {
namespace {

// Well above any answer a board gives; a peer that streams without a line end is cut off
// here instead of filling the worker's memory.
constexpr size_t kMaxAnswerLine = 8u * 1024u * 1024u;

void MarkAll(TUSBIOBefehlListe& liste, int32_t code, const char* text) {
  for (TUSBIOBefehl& b : liste) {
    b.ResultCode = code;
    b.ResultCodeText = text;
  }
}

}  // namespace

void SendBefehl(TUSBIOBefehlListe& liste, const std::string& host, int port, std::string& fehler,
                int limit_ms, WireSide side) {
  SocketFd sock;  // closed on every way out
  try {
    fehler = "Fehler unbekannt";
    limit_ms = std::max(limit_ms, 1);
    Status s = TcpConnect(host, port, limit_ms, &sock);
    if (!s.ok()) {
      fehler = "Fehler beim SendeConnect [" + s.message() + "]";
      MarkAll(liste, kUsbIoConnectFailed, "Fehler beim SendeConect");
      return;
    }
    const std::string request = ScrambleWire(SerializeUsbIoBatch(liste), side);
    s = SendAll(sock.get(), request + "\r\n", limit_ms);
    if (!s.ok()) {
      fehler = "Fehler beim Senden der Daten [" + s.message() + "]";
      MarkAll(liste, kUsbIoSendFailed, "Fehler beim Senden der Daten");
      return;
    }
    std::string answer;
    s = ReadLineCR(sock.get(), limit_ms, &answer, kMaxAnswerLine);
    if (!s.ok()) {
      fehler = "Fehler beim Empfang der Daten [" + s.message() + "]";
      MarkAll(liste, kUsbIoReceiveFailed, "Fehler beim Empfang der Daten");
      return;
    }
    sock.Reset();
    std::optional<TUSBIOBefehlListe> parsed = ParseUsbIoBatch(UnscrambleWire(answer));
    if (!parsed) {
      liste.clear();
      fehler = "Fehler in Antwort";
      return;
    }
    liste = std::move(*parsed);
    fehler.clear();
  } catch (const std::exception& ex) {
    try {
      MarkAll(liste, kUsbIoException, "Exception in SendBefehl");
      fehler = ex.what();
    } catch (...) {
    }
  } catch (...) {
    try {
      MarkAll(liste, kUsbIoException, "Exception in SendBefehl");
    } catch (...) {
    }
  }
}

void SendBefehl(TUSBIOBefehl& befehl, const std::string& host, int port, std::string& fehler,
                int limit_ms, WireSide side) {
  try {
    TUSBIOBefehlListe liste{befehl};
    SendBefehl(liste, host, port, fehler, limit_ms, side);
    if (liste.size() == 1) {
      befehl = std::move(liste[0]);
    } else {
      befehl.ResultCode = kUsbIoAnswerCount;
      befehl.ResultCodeText = "Fehler in SendBefehl";
    }
  } catch (...) {
    // Only a failed copy can land here; the record then reports the exchange as failed.
    befehl.ResultCode = kUsbIoException;
    try {
      befehl.ResultCodeText = "Exception in SendBefehl";
    } catch (...) {
    }
  }
}

}  // namespace vx
