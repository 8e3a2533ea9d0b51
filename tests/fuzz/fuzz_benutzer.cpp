// The users file loader on arbitrary bytes, and on files built from valid scrambled lines
// around the fuzzer's bytes so the records themselves get split.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/benutzer.h"
#include "shared/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vx::TBenutzerListe list;
  vx::ParseBenutzer(bytes, list);
  (void)vx::IsAnmeldungKorrekt(list, "admin", "geheim", vx::kRechtWebserver);
  (void)vx::HasActiveClientUser(list);

  static const std::string marker = vx::ScrambleText("0");
  std::string file = marker + "\r\n" + vx::ScrambleText(bytes) + "\r\n";
  vx::TBenutzerListe built;
  vx::ParseBenutzer(file, built);
  if (!bytes.empty() && built.size() != 1) __builtin_trap();
  return 0;
}
