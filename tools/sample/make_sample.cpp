// vigilantix-make-sample DIR SMTP_PORT [HTTP_PORT]: writes a sample installation's
// configuration into DIR: Konfig.cfg with the main log in DIR, one mail server on
// 127.0.0.1:SMTP_PORT, the status server on HTTP_PORT (off without it) and the syslog
// receiver filing into DIR/Syslogs/, a users file with one sample user, and Events.cfg with
// a few checks of this machine, one of which fails on purpose so that an alert mail arrives
// soon after the start.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/fspath.h"
#include "platform/textutil.h"
#include "shared/konfig.h"

namespace {

vx::TEvent Check(const std::string& name, const std::string& befehl, const std::string& p1,
                 const std::string& p2 = "") {
  vx::TEvent e;
  e.aktiv = true;
  e.Name = name;
  e.Befehl = befehl;
  e.Param1 = p1;
  e.Param2 = p2;
  e.Ausfallzeit = 60000;
  e.Wiederholungszeit = -1;
  e.Mail_Server_Num = "0";
  e.FehlerText_Kurz = "%STANDORTNAME%: %SENSORNAME% gest\xF6rt";
  e.FehlerText_Lang =
      "Die Pr\xFC"
      "fung %SENSORNAME% (%BEFEHL% %PARAM1%) meldet seit "
      "%AUSFALLZEIT.MIN% Minuten einen Fehler.;Wert: %WERT1%;%STATUSURL%";
  e.WiederholungText_Kurz = "%STANDORTNAME%: %SENSORNAME% weiterhin gest\xF6rt";
  e.WiederholungText_Lang = e.FehlerText_Lang;
  e.WiederGutText_Kurz = "%STANDORTNAME%: %SENSORNAME% wieder in Ordnung";
  e.WiederGutText_Lang =
      "Die Pr\xFC"
      "fung %SENSORNAME% ist nach %AUSFALLZEIT.MIN% Minuten "
      "wieder in Ordnung.;Wert: %WERT1%";
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: vigilantix-make-sample DIR SMTP_PORT [HTTP_PORT]\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  if (dir.empty() || dir.back() != '/') dir += '/';
  auto port = vx::TryParseInt32(argv[2]);
  if (!port || *port < 1 || *port > 65535) {
    std::fputs("vigilantix-make-sample: SMTP_PORT must be a port number\n", stderr);
    return 2;
  }
  std::optional<int32_t> http_port;
  if (argc == 4) {
    http_port = vx::TryParseInt32(argv[3]);
    if (!http_port || *http_port < 1 || *http_port > 65500) {
      std::fputs("vigilantix-make-sample: HTTP_PORT must be a port number up to 65500\n", stderr);
      return 2;
    }
  }

  vx::TClientKonfig k;
  k.SyslogAktiv = true;
  // The directory comes from the file system; the configuration holds CP1252.
  const std::string config_dir = vx::FromSystemPath(dir);
  k.SyslogLogDir = config_dir + "Syslogs/";
  k.HTTPAktiv = http_port.has_value();
  k.HTTPPort = static_cast<uint16_t>(http_port.value_or(9999));
  k.HTTPUrl = http_port ? "<a href=\"http://127.0.0.1:" + std::to_string(*http_port) +
                              "/getstatus.html\">Status live anschauen</a>"
                        : vx::DefaultHTTPUrl();
  k.MainLogFile = config_dir + "VigilantixMain.log";
  k.DebugLog = true;
  k.MailNachStandard = "admin@localhost";
  k.Standortname = "Beispiel-Standort";
  k.Intervall_Minuten = 1;
  k.MailServer = {vx::TMailServer{"", "127.0.0.1:" + std::to_string(*port), "", "", "SMTP",
                                  "vigilantix@localhost"}};
  k.MailServer[0].Name = "Mail-F\xE4nger";
  k.Benutzer = {
      vx::TBenutzer{"X", "admin", "vigilantix", "Beispielbenutzer", ";pultaris;;webserver;"}};
  vx::TEvent demo = Check("Absichtlich fehlendes Verzeichnis", "CheckDirectory",
                          "/nicht/vorhanden/vigilantix-demo");
  demo.Ausfallzeit = 120000;  // the alert mail comes about two minutes after the start
  demo.Wiederholungszeit = 600000;
  k.Events = {
      Check("Freier Platz auf /", "CheckDriveSpace", "C", "100"),
      Check("Temp-Verzeichnis", "CheckDirectory", "/tmp"),
      Check("Speicherauslastung", "CheckPercentRAMUsage", "95%"),
      Check("Systemlast", "CheckCommand", "uptime", "*load average*"),
      Check("Ping localhost", "CheckPing", "127.0.0.1", "1000"),
      Check("Mail-F\xE4nger erreichbar", "TryTCPSocket", "127.0.0.1:" + std::to_string(*port),
            "1000"),
      Check("Dienstversion in der Registry", "CheckRegistry",
            "HKEY_LOCAL_MACHINE\\Software\\Ostralis\\Vigilantix\\ServerVersion", "V0.00"),
      demo,
  };
  if (!vx::ClientWriteKonfig(dir, vx::KonfigBereich::kAlles, k)) {
    std::fprintf(stderr, "vigilantix-make-sample: cannot write the configuration into %s\n",
                 dir.c_str());
    return 1;
  }
  return 0;
}
