// The command sensor's wildcard mask, on CP1252 bytes. Nothing from the C library fits: its
// matchers follow the locale (this one must not) and stop "*" at "/" or at line ends, while
// command output is many lines full of paths and addresses.
//
// Rules beyond the obvious ones, chosen so that no mask is an error:
//  - a set runs from "[" to the first "]" after it (after a leading "!"), so "[]" is an empty
//    set that matches nothing and "[!]" matches any one byte;
//  - "a-z" inside a set is a range of byte values; a range with its ends reversed is empty;
//    a "-" at either end of a set stands for itself;
//  - a "[" without a closing "]" stands for itself, and so does everything after it;
//  - letters match without case, in sets as well as alone (CP1252 folding).
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/codepage.h"
#include "service/sensors/sensors.h"

namespace vx {
namespace {

using ByteSet = std::bitset<256>;

struct Folding {
  std::array<unsigned char, 256> upper;
  std::array<unsigned char, 256> lower;
};

const Folding& Folds() {
  static const Folding folds = [] {
    Folding f{};
    for (int b = 0; b < 256; ++b) {
      f.upper[b] = static_cast<unsigned char>(Cp1252Upper(static_cast<char>(b)));
      f.lower[b] = static_cast<unsigned char>(Cp1252Lower(static_cast<char>(b)));
    }
    return f;
  }();
  return folds;
}

enum class Kind : uint8_t { kStar, kAnyByte, kByte, kSet };

struct Token {
  Kind kind;
  unsigned char byte = 0;  // kByte: upper-case form
  uint32_t set = 0;        // kSet: index into the mask's sets
};

struct CompiledMask {
  std::vector<Token> tokens;
  std::vector<ByteSet> sets;
};

// The bytes a set expression (between the brackets, without the "!") names, folded.
ByteSet SetOf(std::string_view items, bool negated) {
  ByteSet raw;
  for (size_t k = 0; k < items.size();) {
    const auto lo = static_cast<unsigned char>(items[k]);
    if (k + 2 < items.size() && items[k + 1] == '-') {
      const auto hi = static_cast<unsigned char>(items[k + 2]);
      for (unsigned b = lo; b <= hi; ++b) raw.set(b);
      k += 3;
    } else {
      raw.set(lo);
      ++k;
    }
  }
  const Folding& f = Folds();
  ByteSet folded;
  for (unsigned b = 0; b < 256; ++b) {
    const bool in = raw.test(b) || raw.test(f.upper[b]) || raw.test(f.lower[b]);
    folded.set(b, in != negated);
  }
  return folded;
}

CompiledMask Compile(std::string_view mask) {
  CompiledMask out;
  const Folding& f = Folds();
  for (size_t i = 0; i < mask.size();) {
    const char c = mask[i];
    if (c == '*') {
      // A run of stars is one star; it keeps the matcher's work proportional to the text.
      if (out.tokens.empty() || out.tokens.back().kind != Kind::kStar) {
        out.tokens.push_back({Kind::kStar});
      }
      ++i;
      continue;
    }
    if (c == '?') {
      out.tokens.push_back({Kind::kAnyByte});
      ++i;
      continue;
    }
    if (c == '[') {
      size_t start = i + 1;
      const bool negated = start < mask.size() && mask[start] == '!';
      if (negated) ++start;
      const size_t close = mask.find(']', start);
      if (close != std::string_view::npos) {
        out.sets.push_back(SetOf(mask.substr(start, close - start), negated));
        out.tokens.push_back({Kind::kSet, 0, static_cast<uint32_t>(out.sets.size() - 1)});
        i = close + 1;
        continue;
      }
    }
    out.tokens.push_back({Kind::kByte, f.upper[static_cast<unsigned char>(c)]});
    ++i;
  }
  return out;
}

}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) {
  const CompiledMask m = Compile(mask);
  const Folding& f = Folds();
  const std::vector<Token>& tokens = m.tokens;
  auto matches_one = [&](const Token& t, unsigned char b) {
    switch (t.kind) {
      case Kind::kAnyByte:
        return true;
      case Kind::kByte:
        return f.upper[b] == t.byte;
      case Kind::kSet:
        return m.sets[t.set].test(b);
      case Kind::kStar:
        break;
    }
    return false;
  };

  // Every other token takes exactly one byte, so only the last star ever needs to take more:
  // when the tokens after it fail, it swallows one byte more and they start again. Going back
  // to an earlier star could not find anything the last one misses, so the work stays within
  // text length times mask length, never exponential.
  size_t t = 0;
  size_t p = 0;
  size_t star_p = SIZE_MAX;
  size_t star_t = 0;
  while (t < text.size()) {
    if (p < tokens.size() && tokens[p].kind == Kind::kStar) {
      star_p = ++p;
      star_t = t;
    } else if (p < tokens.size() && matches_one(tokens[p], static_cast<unsigned char>(text[t]))) {
      ++p;
      ++t;
    } else if (star_p != SIZE_MAX) {
      p = star_p;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < tokens.size() && tokens[p].kind == Kind::kStar) ++p;
  return p == tokens.size();
}

}  // namespace vx
