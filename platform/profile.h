// INI files under the rules our configuration has always been read and written with:
// section and key names compared without letter case, the first occurrence wins, values
// trimmed and unquoted and cut at 2047 characters, integers whole or not at all. Files are
// CP1252 text with CR LF; the profile works on those bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace vx {

// The name of a section header line, or nothing when the line is no header. Blanks may
// surround the brackets and the name ("  [ Main ]  "). The reader and every writer that
// edits the lines itself go by this one rule, so they agree on where a section begins and
// ends.
std::optional<std::string_view> ProfileSectionName(std::string_view line);

class Profile {
 public:
  static constexpr size_t kMaxValueLength = 2047;

  Profile() = default;
  static Profile FromBytes(std::string_view bytes);
  // A missing file is an empty profile; any other read error is returned.
  static Status Load(const std::string& path, Profile* out);

  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Anything but a whole decimal number counts as missing.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  // A switch: any number other than 0 is on.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Line breaks in `value` become blanks. Replaces the first entry of the key in place, or appends
  // it after the last entry of the section, or appends the section with the entry at the end of the
  // file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // The file's lines, for writers that rewrite a whole section as text.
  std::vector<std::string>& lines() { return lines_; }
  const std::vector<std::string>& lines() const { return lines_; }

  std::string ToBytes() const;  // every line ended by CR LF
  // Atomic. Entries may hold secrets: a new file gets `mode`, an existing one loses every
  // bit beyond it.
  Status Save(const std::string& path, mode_t mode = 0600) const;

 private:
  struct Range {
    size_t header;  // index of the section's header line
    size_t end;     // one past its last line
  };
  std::optional<Range> FindSection(std::string_view section) const;
  std::optional<size_t> FindKey(const Range& r, std::string_view key) const;

  std::vector<std::string> lines_;
};

}  // namespace vx
