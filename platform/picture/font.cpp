// The VGA font: an 8x16 PSF console font put in CP437 order (the file is read in font_file.cpp).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace pc {
namespace {

constexpr size_t glyph_bytes = 16;  // 8 pixels wide (one byte a row), 16 rows

// Where the glyphs and the Unicode table of a PSF file lie.
struct psf_layout {
    size_t glyph_count = 0;
    size_t data_offset = 0;
    bool has_table = false;
    bool wide_table = false;  // version 1: 16-bit code points; version 2: UTF-8
};

uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The header of a PSF file; "" or why the font cannot be used.
std::string read_layout(std::span<const uint8_t> b, psf_layout& out) {
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        // Version 1: mode bit 0 means 512 glyphs, bits 1 and 2 a Unicode table; always 8 wide.
        if (b[3] != glyph_bytes) return "its glyphs are not 8x16";
        out = {(b[2] & 0x01) ? 512u : 256u, 4, (b[2] & 0x06) != 0, true};
    } else if (b.size() >= 32 && b[0] == 0x72 && b[1] == 0xB5 && b[2] == 0x4A && b[3] == 0x86) {
        const uint32_t header_size = u32_at(b, 8), flags = u32_at(b, 12), count = u32_at(b, 16);
        const uint32_t char_size = u32_at(b, 20), height = u32_at(b, 24), width = u32_at(b, 28);
        if (char_size != glyph_bytes || height != 16 || width != 8) return "its glyphs are not 8x16";
        if (header_size < 32) return "its header is damaged";
        out = {count, header_size, (flags & 0x01) != 0, false};
    } else {
        return "it is not a PSF font";
    }
    if (out.glyph_count < 256) return "it has fewer than 256 glyphs";
    const uint64_t end = static_cast<uint64_t>(out.data_offset) + uint64_t{out.glyph_count} * glyph_bytes;
    if (end > b.size()) return "it is cut short";
    return "";
}

// One UTF-8 character from `b` at `at` (advanced past it); U+FFFD, one byte taken, for a malformed one.
char32_t next_utf8(std::span<const uint8_t> b, size_t& at) {
    const utf8_char c = decode_utf8(b.subspan(at));
    at += std::max<size_t>(c.length, 1);
    return c.length != 0 ? c.code : 0xFFFD;
}

// One item of a Unicode table: a character, the end of a glyph's entry or the sequence mark.
enum class table_item { character, glyph_end, sequence_mark, table_end };

table_item next_item(std::span<const uint8_t> t, size_t& at, bool wide, char32_t& c) {
    if (wide) {  // 16-bit little-endian code points; FFFFh ends a glyph, FFFEh marks sequences
        if (at + 1 >= t.size()) return table_item::table_end;
        c = static_cast<char32_t>(t[at] | t[at + 1] << 8);
        at += 2;
        return c == 0xFFFF ? table_item::glyph_end : c == 0xFFFE ? table_item::sequence_mark : table_item::character;
    }
    // UTF-8; FFh ends a glyph, FEh marks sequences
    if (at >= t.size()) return table_item::table_end;
    const uint8_t b = t[at];
    if (b == 0xFF || b == 0xFE) {
        ++at;
        return b == 0xFF ? table_item::glyph_end : table_item::sequence_mark;
    }
    c = next_utf8(t, at);
    return table_item::character;
}

// The CP437 codes by the character each shows, sorted by character (code 0 and 20h share the
// space; every other character belongs to one code), and where each character's codes start
// in that order, for every character up to the last one CP437 has.
using code_of_character = std::pair<char32_t, uint8_t>;
struct code_index {
    std::array<code_of_character, 256> sorted{};
    std::vector<int16_t> first;  // by character; -1 for one no code shows
};
const code_index& codes_by_character() {
    static const code_index index = [] {
        code_index x;
        for (size_t code = 0; code < 256; ++code)
            x.sorted[code] = {unicode_of_cp437(static_cast<uint8_t>(code)), static_cast<uint8_t>(code)};
        std::sort(x.sorted.begin(), x.sorted.end());
        x.first.assign(x.sorted.back().first + 1, -1);
        for (size_t i = x.sorted.size(); i-- > 0;) x.first[x.sorted[i].first] = static_cast<int16_t>(i);
        return x;
    }();
    return index;
}

// What the Unicode table says of the glyphs that can draw one CP437 code.
struct glyph_choice {
    bool own = false;         // the glyph at the code's own index shows the code's character
    size_t first = SIZE_MAX;  // the first glyph that does
};
using glyph_choices = std::array<glyph_choice, 256>;

void note_character(char32_t c, size_t glyph, glyph_choices& choices) {
    const code_index& index = codes_by_character();
    if (c >= index.first.size() || index.first[c] < 0) return;
    for (auto i = static_cast<size_t>(index.first[c]); i < index.sorted.size() && index.sorted[i].first == c; ++i) {
        const uint8_t code = index.sorted[i].second;
        glyph_choice& choice = choices[code];
        if (glyph == code) choice.own = true;
        if (choice.first == SIZE_MAX) choice.first = glyph;
    }
}

// The single characters the Unicode table gives each glyph, noted for the codes that show them,
// in one pass over the table. Multi-character sequences (after the sequence mark) are passed over.
glyph_choices read_table(std::span<const uint8_t> t, const psf_layout& l) {
    glyph_choices choices{};
    size_t at = 0, glyph = 0;
    bool in_sequences = false;
    char32_t c = 0;
    while (glyph < l.glyph_count) {
        const table_item item = next_item(t, at, l.wide_table, c);
        if (item == table_item::table_end) break;
        if (item == table_item::glyph_end) {
            ++glyph;
            in_sequences = false;
        } else if (item == table_item::sequence_mark) {
            in_sequences = true;
        } else if (!in_sequences) {
            note_character(c, glyph, choices);
        }
    }
    return choices;
}

// Which glyph of the file draws each CP437 code: the glyph at the code's own index when the table
// says it shows that code's character, else the first glyph that does. "" or why not.
std::string order_by_table(const glyph_choices& choices, std::array<size_t, 256>& glyph_of_code) {
    for (size_t code = 0; code < 256; ++code) {
        const glyph_choice& choice = choices[code];
        const size_t found = choice.own ? code : choice.first;
        if (found == SIZE_MAX) {
            char why[80];
            std::snprintf(why, sizeof why, "it has no glyph for CP437 code %02zXh (U+%04X)", code,
                          static_cast<unsigned>(unicode_of_cp437(static_cast<uint8_t>(code))));
            return why;
        }
        glyph_of_code[code] = found;
    }
    return "";
}

}  // namespace

std::optional<vga_font> parse_psf_font(std::span<const uint8_t> bytes, std::string& error) {
    psf_layout layout;
    std::string why = read_layout(bytes, layout);
    std::array<size_t, 256> glyph_of_code{};
    for (size_t code = 0; code < 256; ++code) glyph_of_code[code] = code;
    if (why.empty() && layout.has_table) {
        const size_t table_at = layout.data_offset + layout.glyph_count * glyph_bytes;
        why = order_by_table(read_table(bytes.subspan(table_at), layout), glyph_of_code);
    }
    if (!why.empty()) {
        error = why;
        return std::nullopt;
    }
    vga_font font{};
    for (size_t code = 0; code < 256; ++code) {
        const size_t from = layout.data_offset + glyph_of_code[code] * glyph_bytes;
        std::memcpy(font.data() + code * glyph_bytes, bytes.data() + from, glyph_bytes);
    }
    return font;
}

}  // namespace pc
