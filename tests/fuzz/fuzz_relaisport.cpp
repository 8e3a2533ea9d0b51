// What the relay service answers, as the port dialog and the board view read it: never a
// crash, a selection that always names entries of the four lists, and a port text that reads
// back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/relaishub/relaisport.h"

namespace {

// Splits the input at line feeds into the fields of answer records, four fields a record.
vx::TUSBIOBefehlListe Records(std::string_view text) {
  vx::TUSBIOBefehlListe list;
  std::string fields[4];
  int at = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    fields[at++] = std::string(text.substr(start, end - start));
    if (at == 4) {
      vx::TUSBIOBefehl b;
      b.Protokoll = "VM110";
      b.CardAdr = "0";
      b.Befehl = fields[0];
      b.Data = fields[1];
      b.ResultCode = fields[2].empty() ? 1 : static_cast<unsigned char>(fields[2][0]) % 3;
      b.ResultCodeText = fields[3];
      list.push_back(b);
      at = 0;
    }
    start = end + 1;
  }
  return list;
}

bool InList(int i, const QStringList& list) {
  return i >= 0 && i < list.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int port = data[0] % 20 - 2;  // also positions outside the list
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const vx::TUSBIOBefehlListe answer = Records(text);
  const std::string fehler = size % 2 ? std::string() : std::string("Timeout");

  (void)vx::client::InfoAuswerten(answer, fehler);
  (void)vx::client::BoardAuswerten(answer, fehler);
  (void)vx::client::WertMeldung(answer.empty() ? vx::TUSBIOBefehl{} : answer.front(), fehler, port);

  const QString typed = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  const vx::client::PortAuswahl a = vx::client::AuswahlAus(typed);
  if (!InList(a.geraet, vx::client::GeraetEintraege()) ||
      !InList(a.port, vx::client::PortEintraege()) ||
      !InList(a.bedingung, vx::client::BedingungEintraege()) ||
      !InList(a.wert, vx::client::WertEintraege())) {
    std::abort();
  }
  const QString rebuilt = vx::client::PortText(a);
  if (!(vx::client::AuswahlAus(rebuilt) == a)) std::abort();

  const vx::client::RelaisRemote remote = vx::client::RemoteAus(typed);
  (void)vx::client::ZielAus(remote.host_text);
  (void)vx::client::RemoteText(remote.host_text, remote.kennwort);
  return 0;
}
