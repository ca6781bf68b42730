// The DOS code pages and Unicode: 437 (cp437.h) and the others a VGA's font could be loaded with,
// and 819 (ISO 8859-1), the character set of the Amiga's fonts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pc {

// Codes 80h-FFh of one code page as Unicode; 0 where the code page assigns no character.
struct code_page_table {
    int number = 0;
    std::array<char32_t, 128> high{};
};
// Every code page but 437, made at build time from glibc's iconv by tools/make_code_pages.py.
extern const std::array<code_page_table, 14> code_page_tables;

// The code pages the program knows: 437 first, then the tables', in increasing order.
std::span<const int> code_pages();
bool known_code_page(int number);
// The character code `code` shows in code page `number`: codes 00h-7Fh and codes a code page
// leaves unassigned as in code page 437 (the PC's own glyphs); an unknown code page is 437.
char32_t unicode_of_code(int number, uint8_t code);
// Its UTF-8, appended to `out`.
void append_utf8_of_code(std::string& out, int number, uint8_t code);
// The code showing `c` in code page `number`, or -1 when it has none.
int code_of_unicode(int number, char32_t c);

}  // namespace pc
