// The DOS code pages: 437 from its own table, the others from the tables made at build time.
#include "platform/text/code_pages.h"

#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace pc {
namespace {

constexpr std::array<int, 14> numbers = {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869};

const code_page_table* table_of(int number) {
    for (const code_page_table& t : code_page_tables)
        if (t.number == number) return &t;
    return nullptr;
}

}  // namespace

std::span<const int> code_pages() { return numbers; }

bool known_code_page(int number) { return std::find(numbers.begin(), numbers.end(), number) != numbers.end(); }

char32_t unicode_of_code(int number, uint8_t code) {
    const code_page_table* t = code >= 0x80 ? table_of(number) : nullptr;
    if (!t || t->high[code - 0x80] == 0) return unicode_of_cp437(code);
    return t->high[code - 0x80];
}

void append_utf8_of_code(std::string& out, int number, uint8_t code) {
    if (number == 437)
        append_utf8_of_cp437(out, code);
    else
        append_utf8(out, unicode_of_code(number, code));
}

int code_of_unicode(int number, char32_t c) {
    if (number == 437 || !table_of(number)) return cp437_of_unicode(c);
    // The printable codes first: ¶ and § are both 14h-15h glyphs and letters of the upper half.
    for (int k = 0; k < 256; ++k) {
        const int code = (k + 0x20) & 0xFF;
        if (unicode_of_code(number, static_cast<uint8_t>(code)) == c) return code;
    }
    return -1;
}

}  // namespace pc
