/*
 * Keeps an INI file as its list of lines and edits those lines in place, so lines it does not
 * touch, blank ones included, are written back unchanged. Every read and write goes through
 * FindSection, which takes the first header whose name matches, and FindKey, which takes the first
 * line of that section whose text before '=' matches; both compare trimmed names without letter
 * case.
 */
#include "profile.h"

#include "codepage.h"
#include "fileio.h"
#include "textutil.h"

namespace vx {

std::optional<std::string_view> ProfileSectionName(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Only the first ']' counts and anything after it is ignored: "[Main] x" names Main, and "[]"
  // names the empty section.
  return TrimBlanks(t.substr(1, close - 1));
}

namespace {

// The text before the first '=', trimmed; a line without '=' is no entry, whatever it holds.
std::optional<std::string_view> KeyName(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(0, eq));
}

}  // namespace

Profile Profile::FromBytes(std::string_view bytes) {
  Profile p;
  for (std::string_view line : SplitLines(bytes)) p.lines_.emplace_back(line);
  return p;
}

Status Profile::Load(const std::string& path, Profile* out) {
  std::string bytes;
  Status s = ReadWholeFile(path, &bytes);
  if (s.IsNotFound()) {
    *out = Profile();
    return Status::Ok();
  }
  if (!s.ok()) return s;
  *out = FromBytes(bytes);
  return Status::Ok();
}

std::optional<Profile::Range> Profile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = ProfileSectionName(lines_[i]);
    if (!name || !Cp1252EqualsIgnoreCase(*name, TrimBlanks(section))) continue;
    // The section runs up to the next header of any name, so a later header with the same name
    // starts a section that is never found.
    size_t end = i + 1;
    while (end < lines_.size() && !ProfileSectionName(lines_[end])) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> Profile::FindKey(const Range& r, std::string_view key) const {
  for (size_t i = r.header + 1; i < r.end; ++i) {
    auto name = KeyName(lines_[i]);
    if (name && Cp1252EqualsIgnoreCase(*name, TrimBlanks(key))) return i;
  }
  return std::nullopt;
}

std::optional<std::string> Profile::Read(std::string_view section, std::string_view key) const {
  auto r = FindSection(section);
  if (!r) return std::nullopt;
  auto at = FindKey(*r, key);
  if (!at) return std::nullopt;
  const std::string& line = lines_[*at];
  std::string_view value = TrimBlanks(std::string_view(line).substr(line.find('=') + 1));
  // Quotes come off only as a matching pair of one kind; a lone quote or a mixed pair stays. The
  // cut to kMaxValueLength comes after unquoting.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > kMaxValueLength) value = value.substr(0, kMaxValueLength);
  return std::string(value);
}

std::string Profile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  auto v = Read(section, key);
  return v ? *v : std::string(def);
}

int32_t Profile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  auto v = Read(section, key);
  if (!v) return def;
  auto n = TryParseInt32(*v);
  return n ? *n : def;
}

bool Profile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Goes through ReadInteger, so text such as yes or on is no number and gives `def`.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // A line break would end the entry early and turn the rest into a line of its own.
  std::string flat(value);
  for (char& c : flat) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // The key is trimmed but the value is not, so leading blanks stay in the file until Read trims
  // them.
  std::string entry = std::string(TrimBlanks(key)) + "=" + flat;
  auto r = FindSection(section);
  if (!r) {
    lines_.push_back("[" + std::string(TrimBlanks(section)) + "]");
    lines_.push_back(std::move(entry));
    return;
  }
  if (auto at = FindKey(*r, key)) {
    lines_[*at] = std::move(entry);
    return;
  }
  // After the section's last non-blank line, so blank separators stay where they are.
  size_t pos = r->end;
  while (pos > r->header + 1 && TrimBlanks(lines_[pos - 1]).empty()) --pos;
  // Example: header at 4, entries at 5 and 6, a blank at 7, next header at 8; pos falls from 8 to
  // 7 and the entry lands before the blank.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
}

void Profile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void Profile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string Profile::ToBytes() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    // Every line, the last one too, gets CR LF; an empty profile gives no bytes.
    out += "\r\n";
  }
  return out;
}

Status Profile::Save(const std::string& path, mode_t mode) const {
  return WriteRestrictedFileAtomic(path, ToBytes(), mode);
}

}  // namespace vx
