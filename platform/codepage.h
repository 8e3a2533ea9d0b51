// Windows-1252, the 8-bit code page of every stored file, scrambled text and wire record.
// The service works on CP1252 byte strings throughout; these convert at the edges.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The five bytes CP1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control code points of the same value, both ways, so every byte survives a round trip.
char32_t Cp1252ToCodePoint(unsigned char byte);
// A code point CP1252 cannot show becomes '?'.
char CodePointToCp1252(char32_t cp);

std::u16string Cp1252ToUtf16(std::string_view ansi);
std::string Utf16ToCp1252(std::u16string_view wide);  // unpaired surrogates become '?'
std::string Cp1252ToUtf8(std::string_view ansi);
std::string Utf8ToCp1252(std::string_view utf8);  // malformed sequences become '?'

// Letter case in CP1252: a-z, the Latin-1 letters and the three letter pairs of 0x8A-0x9F.
// Letters without a counterpart (ß, µ) stay as they are.
char Cp1252Upper(char c);
char Cp1252Lower(char c);
std::string Cp1252ToUpper(std::string_view s);
bool Cp1252EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vx
