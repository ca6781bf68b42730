// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The character a PC shows for CP437 code `code`; 0 shows as a space, 01h-1Fh and 7Fh as their
// glyphs (☺ to ▼, ⌂).
char32_t unicode_of_cp437(uint8_t code);
// UTF-8 of that character, appended to `out`.
void append_utf8_of_cp437(std::string& out, uint8_t code);
// The CP437 code showing Unicode character `c`, or -1 when CP437 has none.
int cp437_of_unicode(char32_t c);

}  // namespace pc
