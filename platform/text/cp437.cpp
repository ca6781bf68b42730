// Code page 437, the character set of the PC's text modes, and its Unicode equivalents.
#include "platform/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/utf8.h"

namespace pc {
namespace {

// Codes 00h-1Fh as the VGA draws them (the graphic glyphs, not control characters), index = code.
// Code 0 is a blank cell on the screen, so it shows as a space.
constexpr std::array<char32_t, 32> low_glyphs = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

// Codes 80h-FFh, index = code - 80h, sixteen a row: accented letters, currency, the box and
// block characters, Greek and mathematical signs; FFh is the no-break space.
constexpr std::array<char32_t, 128> high_glyphs = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// The whole code page, index = code: the glyphs above, printable ASCII as itself, 7Fh the house.
constexpr std::array<char32_t, 256> make_cp437() {
    std::array<char32_t, 256> table{};
    for (size_t i = 0; i < 32; ++i) table[i] = low_glyphs[i];
    for (size_t i = 32; i < 127; ++i) table[i] = static_cast<char32_t>(i);
    table[127] = U'⌂';
    for (size_t i = 0; i < 128; ++i) table[128 + i] = high_glyphs[i];
    return table;
}
constexpr std::array<char32_t, 256> cp437 = make_cp437();

// The glyphs of the codes outside printable ASCII, sorted by Unicode character for the reverse
// look-up (00h and 20h-7Eh are left out: ASCII maps to itself).
using reverse_entry = std::pair<char32_t, uint8_t>;
constexpr std::array<reverse_entry, 160> make_reverse() {
    std::array<reverse_entry, 160> r{};  // 01h-1Fh and 7Fh-FFh: 31 + 129 entries
    size_t n = 0;
    for (size_t i = 1; i < 32; ++i) r[n++] = {cp437[i], static_cast<uint8_t>(i)};
    for (size_t i = 127; i < 256; ++i) r[n++] = {cp437[i], static_cast<uint8_t>(i)};
    std::sort(r.begin(), r.end());
    return r;
}
constexpr std::array<reverse_entry, 160> reverse = make_reverse();

}  // namespace

char32_t unicode_of_cp437(uint8_t code) { return cp437[code]; }

void append_utf8_of_cp437(std::string& out, uint8_t code) { append_utf8(out, cp437[code]); }

int cp437_of_unicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    const auto at = std::lower_bound(reverse.begin(), reverse.end(), reverse_entry{c, 0});
    if (at == reverse.end() || at->first != c) return -1;
    return at->second;
}

}  // namespace pc
