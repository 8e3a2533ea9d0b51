#include "client/update/versionsfile.h"

#include "platform/textutil.h"

namespace vx::client {
namespace {

// Takes the text up to the next `sep` off the front of `rest`. Without a `sep` the part is
// empty and `rest` stays as it is, so the following parts see the same rest again; this is
// how the lists have always been read, and published lists rely on nothing else.
std::string TakePart(std::string_view& rest, char sep) {
  const size_t at = rest.find(sep);
  if (at == std::string_view::npos) return {};
  std::string part(rest.substr(0, at));
  rest.remove_prefix(at + 1);
  return part;
}

// Blanks and every control byte at both ends.
std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

int32_t NumberOr(std::string_view s, int32_t fallback) {
  const std::optional<int32_t> n = TryParseInt32(s);
  return n ? *n : fallback;
}

std::vector<TUpdateFile> ParseFileList(std::string_view list, std::string_view files_url) {
  std::vector<TUpdateFile> files;
  size_t start = 0;
  for (size_t comma = list.find(',', start); comma != std::string_view::npos;
       comma = list.find(',', start)) {
    std::string_view entry = list.substr(start, comma - start);
    start = comma + 1;
    TUpdateFile f;
    f.url = std::string(files_url) + TakePart(entry, '=');
    f.lokalName = TakePart(entry, '=');
    f.Hash = TakePart(entry, '=');
    f.Size = NumberOr(entry, -1);
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace

bool IsVersionsfile(std::string_view text) {
  return text.starts_with(kVersionsfileKopf);
}

std::string MajorVersion(std::string_view version) {
  const size_t dot = version.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(version.substr(0, dot + 1));
}

TProg ParseProgLine(std::string_view line, std::string_view files_url) {
  TProg p;
  p.Name = TakePart(line, ';');
  p.Version = TakePart(line, ';');
  const std::string files = TakePart(line, ';');
  p.Info = TakePart(line, ';');
  p.KVersion = MajorVersion(p.Version);
  const size_t dot = p.Version.find('.');
  p.VersionInteger =
      NumberOr(dot == std::string::npos ? std::string_view(p.Version)
                                        : std::string_view(p.Version).substr(dot + 1),
               -1);
  p.Files = ParseFileList(files, files_url);
  return p;
}

TVersionsfile ParseVersionsfile(std::string_view text, std::string_view files_url) {
  TVersionsfile v;
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) return v;
  v.Versionesinfo = std::string(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = TrimLine(lines[i]);
    if (line.empty() || line.starts_with("//")) continue;
    v.Progs.push_back(ParseProgLine(line, files_url));
  }
  return v;
}

}  // namespace vx::client
