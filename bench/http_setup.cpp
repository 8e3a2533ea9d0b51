// Lays out an installation for the status server benchmark: N CheckDirectory events (every
// tenth one on a missing directory, so some stand in alert), one web user, the status server
// on PORT, no mail server.
//   vigilantix-bench-http-setup DIR N PORT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/konfig.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR N PORT\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  const int n = std::atoi(argv[2]);
  vx::TClientKonfig k;
  k.HTTPAktiv = true;
  k.HTTPPort = static_cast<uint16_t>(std::atoi(argv[3]));
  k.MainLogFile = dir + "VigilantixMain.log";
  k.Standortname = "Benchmark";
  k.Benutzer = {vx::TBenutzer{"X", "web", "pw", "Benchmark", ";webserver;"}};
  for (int i = 0; i < n; ++i) {
    vx::TEvent e;
    e.aktiv = true;
    e.Name = "Verzeichnis " + std::to_string(i);
    e.Befehl = "CheckDirectory";
    e.Param1 = i % 10 == 0 ? dir + "fehlt" : dir;
    e.Ausfallzeit = 0;
    e.FehlerText_Lang = "%SENSORNAME% fehlt seit %AUSFALLZEIT.MIN% Minuten";
    k.Events.push_back(e);
  }
  if (!vx::ClientWriteKonfig(dir, vx::KonfigBereich::kAlles, k)) {
    std::fprintf(stderr, "cannot write the configuration into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
