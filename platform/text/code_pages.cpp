// The DOS code pages: 437 from its own table, the others from the tables made at build time.
#include "platform/text/code_pages.h"

#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace pc {
namespace {

constexpr std::array<int, 15> numbers = {437, 737, 775, 819, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869};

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
    const code_page_table* t = number == 437 ? nullptr : table_of(number);
    if (!t) return cp437_of_unicode(c);
    // Its own characters first: a code it leaves unassigned shows code page 437's there, which it
    // may have at a code of its own too.
    for (int code = 0x80; code < 0x100; ++code)
        if (t->high[static_cast<size_t>(code - 0x80)] == c) return code;
    const int low = cp437_of_unicode(c);
    if (low >= 0 && low < 0x80) return low;
    for (int code = 0x80; code < 0x100; ++code)
        if (t->high[static_cast<size_t>(code - 0x80)] == 0 && unicode_of_cp437(static_cast<uint8_t>(code)) == c)
            return code;
    return -1;
}

}  // namespace pc
