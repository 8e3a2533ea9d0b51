/*
 * Renders the events in two forms. The status text is a header followed by one [start]…[ende]
 * block of key=value lines per event, and the page is an HTML table with one row and two LED
 * images per event. The header reads the clock on every call, while the blocks and the page depend
 * only on the events, so callers can build the two parts separately. Event lists are read only
 * inside StatusSource::ReadEvents callbacks.
 */
#include "service/http/statustext.h"

#include "platform/textutil.h"
#include "service/log/servicelog.h"
#include "shared/handoff.h"
#include "shared/umlaute.h"

namespace vx {
namespace {

constexpr std::string_view kCrLf = "\r\n";

const char* TrueFalse(bool b) {
  return b ? "TRUE" : "FALSE";
}

void Line(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("=").append(value).append(kCrLf);
}

void AppendEventBlock(std::string& out, const TServiceEvent& e) {
  out.append("[start]").append(kCrLf);
  Line(out, "name", e.Name);
  Line(out, "mail_server_num", e.Mail_Server_Num);
  Line(out, "fehlertext_lang", e.FehlerText_Lang);
  Line(out, "wiederguttext_lang", e.WiederGutText_Lang);
  Line(out, "fehlertext_kurz", e.FehlerText_Kurz);
  Line(out, "wiederguttext_kurz", e.WiederGutText_Kurz);
  Line(out, "wiederholungtext_kurz", e.WiederholungText_Kurz);
  Line(out, "wiederholungtext_lang", e.WiederholungText_Lang);
  Line(out, "befehl", e.Befehl);
  Line(out, "param1", e.Param1);
  Line(out, "param2", e.Param2);
  Line(out, "param3", e.Param3);
  Line(out, "param4", e.Param4);
  Line(out, "fehlerruecktext", e.fehlerruecktext.Get());
  Line(out, "wert1", e.wert1.Get());
  Line(out, "pruefzeit", e.Pruefzeit);
  // The outage time is stored signed but shown as its unsigned 32-bit pattern.
  Line(out, "ausfallzeit_bis_fehlerms", std::to_string(static_cast<uint32_t>(e.Ausfallzeit)));
  Line(out, "wiederholungszeit", std::to_string(e.Wiederholungszeit));
  Line(out, "email_send_an", e.EMail_Send_An);
  Line(out, "email_send_von", e.EMail_Send_Von);
  // Atomic run-time fields are loaded one at a time, so a block may mix values from before and
  // after a concurrent evaluation.
  Line(out, "lastinordnungtime", std::to_string(e.LastInOrdnungTime.load()));
  Line(out, "mail_sended_time", std::to_string(e.Mail_sended_Time.load()));
  Line(out, "mail_sended", TrueFalse(e.Mail_sended.load()));
  Line(out, "invertevent", TrueFalse(e.invertEvent_1));
  Line(out, "lastausfallaktiv", std::to_string(e.lastausfallaktiv.load()));
  Line(out, "dayscheck", e.dayscheck.Get());
  Line(out, "logfile", e.LogFile);
  // No CRLF follows "[ende]", so the next block begins on the same line and the last block ends
  // the text without a line break.
  out.append("[ende]");
}

std::string LedCell(uint32_t colour, std::string_view alt) {
  // The colour goes into the URL in decimal, the form LedColourQuery parses back.
  return "<td align=\"center\"><img src=\"/getledimage.bmp?" + std::to_string(colour) +
         "\" alt=\"" + std::string(alt) + "\"></td>";
}

}  // namespace

std::string BuildStatusHeader(const StatusSource& source, const Clock& clock) {
  std::string out;
  out.append(kProductName).append(" ").append(kVersion).append(kCrLf);
  out.append("kennung=\"").append(kStatusTextTag).append("\"").append(kCrLf);
  out.append("gettickcount=").append(std::to_string(clock.TickCount())).append(kCrLf);
  out.append("zeit=").append(LogTimeStamp(clock.Now())).append(kCrLf);
  out.append("standortname=").append(source.Standortname()).append(kCrLf);
  out.append("threadcount=").append(std::to_string(source.ThreadCount())).append(kCrLf);
  return out;
}

std::string BuildStatusBlocks(const StatusSource& source) {
  std::string out;
  source.ReadEvents([&out](const TServiceEventListe& events) {
    // About 700 bytes per event is only a reserve estimate; the string grows past it as needed.
    out.reserve(events.size() * 700);
    for (const auto& e : events) AppendEventBlock(out, *e);
  });
  return out;
}

std::string BuildStatusText(const StatusSource& source, const Clock& clock) {
  return BuildStatusHeader(source, clock) + BuildStatusBlocks(source);
}

std::string BuildStatusPage(const StatusSource& source) {
  const LedColours leds = source.Leds();
  std::string page;
  page.append(kProductName).append(" (").append(kVersion).append(")<br><br>");
  page += "<table border=1 align=\"center\" width=\"640px\">";
  page += "<colgroup><col width=\"80%\"><col width=\"10%\"><col width=\"10%\"></colgroup>";
  page += "<th> Sensor </th><th> gut </th><th> schlecht </th>\r\n";
  source.ReadEvents([&](const TServiceEventListe& events) {
    for (const auto& e : events) {
      // An event whose mail has been sent shows the good cell unlit and the bad cell in the bad
      // colour; otherwise the good cell is lit and the bad cell unlit.
      const bool alert = e->Mail_sended.load();
      page += "<tr>\r\n<td>" + e->Name + "</td>";
      page += LedCell(alert ? leds.unlit : leds.good, "gr\xFCn");
      page += LedCell(alert ? leds.bad : leds.unlit, "rot");
      page += "</tr>\r\n";
    }
  });
  page += "</table>\r\n<br>\r\n";
  // An empty event name gives an empty cell, which ReplaceAll fills with &nbsp; before
  // UmlauteToHTML runs over the whole page.
  return UmlauteToHTML(ReplaceAll(page, "<td></td>", "<td>&nbsp;</td>"));
}

}  // namespace vx
