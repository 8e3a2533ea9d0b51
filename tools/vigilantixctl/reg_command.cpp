/*
 * Implements the reg verbs against the registry store. Each verb checks its word count, the key
 * path and, for set, the value before opening the store, so a wrong call never opens it. Text
 * crosses between the terminal's UTF-8 and the store's Windows-1252 at every boundary: names,
 * paths and string values are converted on the way in and back on the way out. kTypeNames is the
 * one table behind both type-name directions. The codes 0, 1 and 2 go back to main, which prints
 * the usage text after 2.
 */
#include "tools/vigilantixctl/reg_command.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/registry.h"

namespace vx::ctl {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongCall = 2;

struct TypeName {
  RegType type;
  const char* name;
};

constexpr TypeName kTypeNames[] = {
    {RegType::kSz, "sz"},         {RegType::kExpandSz, "expand_sz"}, {RegType::kDWord, "dword"},
    {RegType::kBinary, "binary"}, {RegType::kMultiSz, "multi_sz"},
};

// Linear search of kTypeNames; a type missing from the table prints as "?" in list output.
const char* TypeNameOf(RegType type) {
  for (const TypeName& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return "?";
}

// Names match exactly and case-sensitively, so "SZ" is unknown.
std::optional<RegType> ParseTypeName(std::string_view name) {
  for (const TypeName& t : kTypeNames) {
    if (name == t.name) return t.type;
  }
  return std::nullopt;
}

// Every mistake in the call ends here, so main follows it with the usage text.
int WrongCall(const std::string& why) {
  std::cerr << "vigilantixctl: reg: " << why << '\n';
  return kWrongCall;
}

// Missing keys and bad names are told in the store's CP1252 words; anything else (file and
// database trouble) already speaks the terminal's language.
int Failed(const Status& s) {
  bool cp1252 = s.IsNotFound() || s.code() == Status::Code::kInvalidArgument;
  std::cerr << "vigilantixctl: reg: " << (cp1252 ? Cp1252ToUtf8(s.ToString()) : s.ToString())
            << '\n';
  return kFailed;
}

// Decimal, 0..4294967295, or -2147483648..-1 standing for its two's complement.
std::optional<uint32_t> ParseDWord(std::string_view s) {
  // For example, "-1" gives 4294967295 and "-2147483648" gives 2147483648, while "-" alone, "+5"
  // and "4294967296" are rejected.
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after every digit, so v never goes more than one digit past the 32-bit range and
    // cannot overflow 64 bits.
    if (v > UINT32_MAX) return std::nullopt;
  }
  if (!negative) return static_cast<uint32_t>(v);
  if (v > 0x80000000u) return std::nullopt;
  // Negating in 64 bits and narrowing gives the two's complement: v = 5 becomes 4294967291.
  return static_cast<uint32_t>(-static_cast<int64_t>(v));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits per byte, in either case: "0aFF" gives the bytes 0x0A and 0xFF; an odd length or any
// non-hex character yields nothing.
std::optional<std::string> ParseHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]);
    int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

// Always uppercase, so "0aFF" read by ParseHex prints back as "0AFF".
std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// VALUE from the terminal as a typed value, or nothing with the reason when it does not fit.
std::optional<RegValue> ParseValue(RegType type, const std::string& utf8, std::string* why) {
  switch (type) {
    case RegType::kSz:
      return RegValue::String(Utf8ToCp1252(utf8));
    case RegType::kExpandSz:
      return RegValue::ExpandString(Utf8ToCp1252(utf8));
    case RegType::kDWord:
      if (auto n = ParseDWord(utf8)) return RegValue::DWord(*n);
      *why = "not a 32-bit number: " + utf8;
      return std::nullopt;
    case RegType::kBinary:
      if (auto bytes = ParseHex(utf8)) return RegValue::Binary(std::move(*bytes));
      *why = "not an even number of hex digits: " + utf8;
      return std::nullopt;
    case RegType::kMultiSz: {
      // One string per line; an empty VALUE is the empty list.
      std::vector<std::string> list;
      std::string ansi = Utf8ToCp1252(utf8);
      size_t start = 0;
      // The empty check keeps an empty VALUE from becoming a list with one empty string; a
      // trailing newline still adds one, so "a\n" gives the two strings "a" and "".
      while (!ansi.empty()) {
        size_t nl = ansi.find('\n', start);
        list.push_back(ansi.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      return RegValue::MultiString(std::move(list));
    }
  }
  *why = "unknown type";
  return std::nullopt;
}

// `multi_separator` joins the strings of a multi-string.
std::string FormatValue(const RegValue& v, std::string_view multi_separator) {
  // Strings and expand-strings come back as UTF-8, dwords in unsigned decimal, binaries in
  // uppercase hex.
  switch (v.type) {
    case RegType::kSz:
    case RegType::kExpandSz:
      return Cp1252ToUtf8(v.text);
    case RegType::kDWord:
      return std::to_string(v.dword);
    case RegType::kBinary:
      return ToHex(v.bytes);
    case RegType::kMultiSz: {
      std::string out;
      for (size_t i = 0; i < v.multi.size(); ++i) {
        if (i > 0) out += multi_separator;
        out += Cp1252ToUtf8(v.multi[i]);
      }
      return out;
    }
  }
  return std::string();
}

struct Key {
  RegHive hive;
  std::string path;  // CP1252
};

// The parser's reason is dropped; callers report only that the text is not a key path.
bool ParseKey(const std::string& utf8, Key* key) {
  return ParseRegFullPath(Utf8ToCp1252(utf8), &key->hive, &key->path).ok();
}

// Opened anew for each verb at RegistryStore::DefaultPath(); failing to open is an action failure
// (1), not a wrong call.
int OpenStore(std::unique_ptr<RegistryStore>* store) {
  Status s = RegistryStore::Open(RegistryStore::DefaultPath(), store);
  if (!s.ok()) {
    std::cerr << "vigilantixctl: reg: cannot open the registry store: " << s.ToString() << '\n';
    return kFailed;
  }
  return kDone;
}

// set KEY NAME VALUE [--type T]; the option only after the three words, so that any VALUE,
// even "--type", can be set.
int Set(const std::vector<std::string>& args) {
  // args[0] is the verb, so 4 words are set KEY NAME VALUE and 6 add --type T; these returns print
  // nothing and leave the message to main's usage text.
  if (args.size() != 4 && args.size() != 6) return kWrongCall;
  // Without --type the value is stored as a plain string.
  RegType type = RegType::kSz;
  if (args.size() == 6) {
    if (args[4] != "--type") return kWrongCall;
    std::optional<RegType> t = ParseTypeName(args[5]);
    if (!t) return WrongCall("unknown type " + args[5]);
    type = *t;
  }
  Key key;
  if (!ParseKey(args[1], &key)) return WrongCall("not a key path: " + args[1]);
  std::string why;
  std::optional<RegValue> value = ParseValue(type, args[3], &why);
  if (!value) return WrongCall(why);

  std::unique_ptr<RegistryStore> store;
  if (int rc = OpenStore(&store); rc != kDone) return rc;
  // The value name is converted to Windows-1252 like the path.
  Status s = store->WriteValue(key.hive, key.path, Utf8ToCp1252(args[2]), *value);
  return s.ok() ? kDone : Failed(s);
}

// get KEY NAME; a multi-string prints one line per string.
int Get(const std::vector<std::string>& args) {
  if (args.size() != 3) return kWrongCall;
  Key key;
  if (!ParseKey(args[1], &key)) return WrongCall("not a key path: " + args[1]);

  std::unique_ptr<RegistryStore> store;
  if (int rc = OpenStore(&store); rc != kDone) return rc;
  RegValue value;
  Status s = store->ReadValue(key.hive, key.path, Utf8ToCp1252(args[2]), &value);
  if (!s.ok()) return Failed(s);
  // One line per string, so an empty list prints nothing and the output has the
  // one-string-per-line form that set reads.
  if (value.type == RegType::kMultiSz) {
    for (const std::string& line : value.multi) std::cout << Cp1252ToUtf8(line) << '\n';
  } else {
    std::cout << FormatValue(value, "") << '\n';
  }
  return kDone;
}

// list KEY: "NAME<TAB>TYPE<TAB>VALUE" per value (multi-strings joined by the two characters
// \0), then "[SUBKEY]" per direct subkey, each group in name order.
int List(const std::vector<std::string>& args) {
  if (args.size() != 2) return kWrongCall;
  Key key;
  if (!ParseKey(args[1], &key)) return WrongCall("not a key path: " + args[1]);

  std::unique_ptr<RegistryStore> store;
  if (int rc = OpenStore(&store); rc != kDone) return rc;
  std::vector<std::pair<std::string, RegValue>> values;
  // Both lists are fetched before any output, so a failure in either prints nothing to standard
  // output.
  Status s = store->ListValues(key.hive, key.path, &values);
  if (!s.ok()) return Failed(s);
  std::vector<std::string> subkeys;
  s = store->ListSubKeys(key.hive, key.path, &subkeys);
  if (!s.ok()) return Failed(s);
  for (const auto& [name, value] : values) {
    std::cout << Cp1252ToUtf8(name) << '\t' << TypeNameOf(value.type) << '\t'
              << FormatValue(value, "\\0") << '\n';
  }
  for (const std::string& sub : subkeys) std::cout << '[' << Cp1252ToUtf8(sub) << "]\n";
  return kDone;
}

// delete KEY [NAME]: without NAME the key goes with all its values and subkeys.
int Delete(const std::vector<std::string>& args) {
  if (args.size() != 2 && args.size() != 3) return kWrongCall;
  Key key;
  if (!ParseKey(args[1], &key)) return WrongCall("not a key path: " + args[1]);

  std::unique_ptr<RegistryStore> store;
  if (int rc = OpenStore(&store); rc != kDone) return rc;
  Status s = args.size() == 3 ? store->DeleteValue(key.hive, key.path, Utf8ToCp1252(args[2]))
                              : store->DeleteKey(key.hive, key.path);
  return s.ok() ? kDone : Failed(s);
}

}  // namespace

int RunRegCommand(const std::vector<std::string>& args) {
  // Each verb function receives the whole vector, verb included, and checks its own word count.
  if (args.empty()) return kWrongCall;
  const std::string& verb = args[0];
  if (verb == "set") return Set(args);
  if (verb == "get") return Get(args);
  if (verb == "list") return List(args);
  if (verb == "delete") return Delete(args);
  return kWrongCall;
}

}  // namespace vx::ctl
