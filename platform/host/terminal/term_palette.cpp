/*
 * Builds the escape strings that give a terminal's 16 colours the VGA's values and later undo
 * that. For OSC 4 the order is palette_question, then each answer through take_palette_answer into
 * a held_palette, then osc_palette_change once complete() holds. The Linux console path asks
 * nothing, so it needs no held_palette. Both paths take their colours from vga_colour_of_ansi.
 */
#include "platform/host/terminal/term_palette.h"

#include "platform/pc/colour_numbers.h"
#include "platform/pc/machine.h"

namespace pc::host::term {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void append_hex_byte(std::string& out, uint8_t v) {
    out += hex_digits[v >> 4];
    out += hex_digits[v & 0xF];
}

// One to four hex digits, then `end` (or the end of the text when `end` is 0).
bool hex_channel(std::string_view& s, char end) {
    size_t n = 0;
    while (n < s.size() && n < 5 && is_hex(s[n])) ++n;
    // The scan stops at five digits, so a longer run is refused without being read to its end. A
    // refusal leaves `s` as it was.
    if (n == 0 || n > 4) return false;
    if (end == 0 ? n != s.size() : n >= s.size() || s[n] != end) return false;
    s.remove_prefix(end == 0 ? n : n + 1);
    return true;
}

}  // namespace

rgb8 vga_colour_of_ansi(int ansi) {
    // Only the low three bits are looked up; bit 3, the bright half, is carried over: entry 9
    // reads pc_colour[1] and gets its 8 back.
    const rgb6& c = standard_colours[static_cast<size_t>(pc_colour[static_cast<size_t>(ansi & 7)] | (ansi & 8))];
    return {dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)};
}

std::string palette_question() {
    std::string q = "\x1b]4";
    for (int i = 0; i < 16; ++i) q += ";" + std::to_string(i) + ";?";
    return q + "\a";
}

std::optional<palette_answer> read_palette_answer(std::string_view body) {
    const size_t semi = body.find(';');
    // With no semicolon find gives npos, which is above 2 and so refused as well.
    if (semi == 0 || semi > 2) return std::nullopt;
    int entry = 0;
    for (char c : body.substr(0, semi)) {
        if (c < '0' || c > '9') return std::nullopt;
        entry = entry * 10 + (c - '0');
    }
    // Two digits can reach 99, so the range is checked; a leading zero, as in "03", is refused.
    if (entry > 15 || (semi == 2 && body[0] == '0')) return std::nullopt;
    std::string_view colour = body.substr(semi + 1);
    if (!colour.starts_with("rgb:")) return std::nullopt;
    std::string_view rest = colour.substr(4);
    if (!hex_channel(rest, '/') || !hex_channel(rest, '/') || !hex_channel(rest, 0)) return std::nullopt;
    return palette_answer{entry, std::string(colour)};
}

bool held_palette::complete() const {
    for (const std::string& c : colour)
        if (c.empty()) return false;
    return true;
}

void take_palette_answer(held_palette& held, std::string_view body) {
    if (const std::optional<palette_answer> a = read_palette_answer(body))
        held.colour[static_cast<size_t>(a->entry)] = a->colour;
}

// Call only when held.complete(): an unanswered entry would put an empty colour in `restore`.
palette_change osc_palette_change(const held_palette& held) {
    palette_change c{"\x1b]4", "\x1b]4"};
    for (int i = 0; i < 16; ++i) {
        const rgb8 v = vga_colour_of_ansi(i);
        c.set += ";" + std::to_string(i) + ";rgb:";
        append_hex_byte(c.set, v.r);
        c.set += '/';
        append_hex_byte(c.set, v.g);
        c.set += '/';
        append_hex_byte(c.set, v.b);
        c.restore += ";" + std::to_string(i) + ";" + held.colour[static_cast<size_t>(i)];
    }
    c.set += '\a';
    c.restore += '\a';
    return c;
}

palette_change linux_console_palette_change() {
    palette_change c{"", "\x1b]R\x1b\\"};
    for (int i = 0; i < 16; ++i) {
        const rgb8 v = vga_colour_of_ansi(i);
        c.set += "\x1b]P";
        // The entry is a single hex digit, so entry 10 goes out as "a".
        c.set += hex_digits[i];
        append_hex_byte(c.set, v.r);
        append_hex_byte(c.set, v.g);
        append_hex_byte(c.set, v.b);
        c.set += "\x1b\\";
    }
    return c;
}

}  // namespace pc::host::term
