// The syslog receiver's reading of one datagram. Input: four bytes choosing the moment of
// reception within some years (leap years among them), then the datagram. Checked: the line
// keeps its limits and its standard form without control bytes, reading a stored line again
// gives the same line, and the file name stays one plain entry of the syslog directory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "service/syslog/syslogparse.h"

namespace {

bool OnlyBlanksAndLineBreaks(std::string_view m) {
  return m.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool Digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<" + priority below 192 without leading zeros + ">" + "Mmm dd hh:mm:ss ".
bool StandardHead(std::string_view line) {
  size_t close = line.find('>');
  if (line.empty() || line[0] != '<' || close == std::string_view::npos || close > 4) return false;
  std::string_view pri = line.substr(1, close - 1);
  if (!Digits(pri) || (pri.size() > 1 && pri[0] == '0') ||
      std::atoi(std::string(pri).c_str()) >= 192)
    return false;
  std::string_view stamp = line.substr(close + 1, 16);
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (stamp.size() < 16) return false;
  size_t month = kMonths.find(stamp.substr(0, 3));
  if (month == std::string_view::npos || month % 3 != 0) return false;
  return stamp[3] == ' ' && (stamp[4] == ' ' || (stamp[4] >= '1' && stamp[4] <= '3')) &&
         Digits(stamp.substr(5, 1)) && stamp[6] == ' ' && Digits(stamp.substr(7, 2)) &&
         stamp[9] == ':' && Digits(stamp.substr(10, 2)) && stamp[12] == ':' &&
         Digits(stamp.substr(13, 2)) && stamp[15] == ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t seed = 0;
  std::memcpy(&seed, data, 4);
  // 2023-01-01 plus up to about six years.
  const vx::WallTime received = std::chrono::system_clock::from_time_t(1672531200) +
                                std::chrono::seconds(seed % (6u * 366u * 86400u));
  std::string_view datagram(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string ip = "192.0.2.1";

  std::optional<vx::SyslogEntry> e = vx::SyslogLine(datagram, ip, received);
  if (e.has_value() == OnlyBlanksAndLineBreaks(datagram.substr(0, vx::kSyslogMaxBytes))) {
    std::abort();
  }
  if (!e) return 0;
  if (e->line.size() > vx::kSyslogMaxBytes || e->line.find_first_of("\r\n") != std::string::npos ||
      !StandardHead(e->line)) {
    std::abort();
  }
  // Line breaks are taken out after the encoding; a host made of them alone leaves an empty
  // field that a second reading fills with the address.
  // A host that runs into the cut has no blank after it; where an escape left out at the cut
  // made room, a second reading adds that blank, and nothing else.
  if (datagram.substr(0, vx::kSyslogMaxBytes).find_first_of("\r\n") == std::string_view::npos) {
    std::optional<vx::SyslogEntry> again = vx::SyslogLine(e->line, ip, received);
    const bool host_to_the_cut = e->line.find(' ', e->line.find('>') + 17) == std::string::npos;
    if (!again || (again->line != e->line && !(host_to_the_cut && again->line == e->line + " "))) {
      std::abort();
    }
  }
  // Control bytes but TAB are stored escaped.
  for (unsigned char c : e->line) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) std::abort();
  }

  const std::string& name = e->file_name;
  const std::string suffix = ".log";
  if (name.size() > 255 || name.size() < suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    std::abort();
  }
  for (size_t k = 0; k + suffix.size() < name.size(); ++k) {
    auto c = static_cast<unsigned char>(name[k]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '.') std::abort();
  }
  return 0;
}
