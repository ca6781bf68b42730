/*
 * Turns the --font setting or a SAUCE font name into a font_pick that points at a row of
 * known_fonts. font_for tries the setting first; only when it names no font does the SAUCE name go
 * to font_of_sauce_name, which looks for an exact match before the EGA and VGA50 variants. The
 * static table outlives each pick made from it.
 */
#include "marlview/display/font_choice.h"

#include "platform/picture/art_fonts.h"
#include "platform/text/libc.h"

namespace marl::display {
namespace {

const known_font& font_named(std::string_view word) {
    for (const known_font& f : known_fonts)
        if (f.word == word) return f;
    return known_fonts[0];
}

// Keeps the address of `font`, so callers must pass a row of known_fonts, not a temporary.
font_pick picked(std::string asked, const known_font& font, std::string_view used, bool nearest) {
    return {std::move(asked), &font, std::string(used), nearest};
}

// An Amiga font asked for: fonts-amiga's where it can be had, else the VGA font.
font_pick amiga_pick(std::string asked, std::string_view name) {
    if (!pc::load_amiga_font()) return picked(std::move(asked), known_fonts[0], known_fonts[0].sauce, true);
    const known_font& had = known_fonts[amiga_font_index];
    // Any other Amiga name shares these glyphs: "Amiga MicroKnight" is drawn as "Amiga Topaz 2"
    // and marked nearest.
    return picked(std::move(asked), had, had.sauce, name != had.sauce);
}

// A code page number of three digits at the end of `name` after `prefix`; 0 when not so.
int code_page_after(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 3 || name.substr(0, prefix.size()) != prefix) return 0;
    int n = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The "cp" test passes over "80x25" and "80x50", which also carry 437. No row has page 0, so a
// failed code_page_after ends in nullptr.
const known_font* code_page_font(int code_page) {
    for (const known_font& f : known_fonts)
        if (f.word.size() == 5 && f.word.substr(0, 2) == "cp" && f.code_page == code_page) return &f;
    return nullptr;
}

}  // namespace

std::optional<int32_t> font_word(std::string_view name) {
    for (size_t i = 0; i < known_fonts.size(); ++i)
        if (known_fonts[i].word == name) return static_cast<int32_t>(i);
    return std::nullopt;
}

std::string font_words_list() {
    std::string out;
    for (const known_font& f : known_fonts) out += (out.empty() ? "" : ", ") + std::string(f.word);
    return out;
}

std::optional<font_pick> font_of_sauce_name(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    const std::string asked(name);
    // The "auto" row has an empty SAUCE name; without the empty test a blank name would match it.
    for (const known_font& f : known_fonts)
        if (!f.sauce.empty() && name == f.sauce)
            return f.amiga ? amiga_pick(asked, f.sauce) : picked(asked, f, f.sauce, false);
    if (name == "IBM EGA") return picked(asked, known_fonts[0], known_fonts[0].sauce, true);
    if (name == "IBM EGA43") return picked(asked, known_fonts[1], known_fonts[1].sauce, true);
    // Each prefix ends in a blank, so their order does not matter: "IBM EGA43 850" fails "IBM EGA
    // " by length, then gives cp850.
    for (std::string_view prefix : {"IBM VGA50 ", "IBM EGA ", "IBM EGA43 "}) {
        if (const known_font* f = code_page_font(code_page_after(name, prefix)))
            return picked(asked, *f, f->sauce, true);
    }
    return std::nullopt;
}

font_pick font_for(const std::optional<ansi::sauce_record>& sauce) {
    if (font_setting != auto_font && font_setting >= 0 && font_setting < auto_font) {
        const known_font& f = known_fonts[static_cast<size_t>(font_setting)];
        if (f.amiga) return amiga_pick(std::string(f.word), f.sauce);
        return picked(std::string(f.word), f, f.sauce, false);
    }
    if (!sauce || sauce->font.empty()) return {};
    if (std::optional<font_pick> p = font_of_sauce_name(sauce->font)) return *p;
    std::string_view name = sauce->font;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    // A name of blanks only counts as nothing asked, so it is not marked nearest.
    return picked(std::string(name), font_named("80x25"), known_fonts[0].sauce, !name.empty());
}

}  // namespace marl::display
