// The font a piece is drawn in: the 8x16 VGA font, the 8x8 font of 50-line text, a DOS code page's
// glyphs, or the Amiga's; chosen by --font, or under "auto" by the name SAUCE gives (its 22-byte
// font name field). Where no font for a name can be had, the nearest that can is used, and what
// was asked and what was used are both told.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "marlview/ansi/sauce.h"
#include "platform/pc/options.h"

namespace marl::display {

// One font the program knows: the --font word, the SAUCE name, and what draws it here.
struct known_font {
    std::string_view word;   // --font=WORD
    std::string_view sauce;  // SAUCE's name of it
    int code_page = 437;
    int height = 16;     // 16 (25 rows on the screen) or 8 (50 rows)
    bool amiga = false;  // an Amiga font: none of Debian's is a bitmap, so the VGA font stands in
};
inline constexpr std::array<known_font, 25> known_fonts{{
    {"80x25", "IBM VGA", 437, 16, false},
    {"80x50", "IBM VGA50", 437, 8, false},
    {"cp437", "IBM VGA 437", 437, 16, false},
    {"cp737", "IBM VGA 737", 737, 16, false},
    {"cp775", "IBM VGA 775", 775, 16, false},
    {"cp850", "IBM VGA 850", 850, 16, false},
    {"cp852", "IBM VGA 852", 852, 16, false},
    {"cp855", "IBM VGA 855", 855, 16, false},
    {"cp857", "IBM VGA 857", 857, 16, false},
    {"cp860", "IBM VGA 860", 860, 16, false},
    {"cp861", "IBM VGA 861", 861, 16, false},
    {"cp862", "IBM VGA 862", 862, 16, false},
    {"cp863", "IBM VGA 863", 863, 16, false},
    {"cp865", "IBM VGA 865", 865, 16, false},
    {"cp866", "IBM VGA 866", 866, 16, false},
    {"cp869", "IBM VGA 869", 869, 16, false},
    {"topaz1", "Amiga Topaz 1", 819, 16, true},
    {"topaz1+", "Amiga Topaz 1+", 819, 16, true},
    {"topaz2", "Amiga Topaz 2", 819, 16, true},
    {"topaz2+", "Amiga Topaz 2+", 819, 16, true},
    {"p0t-noodle", "Amiga P0T-NOoDLE", 819, 16, true},
    {"microknight", "Amiga MicroKnight", 819, 16, true},
    {"microknight+", "Amiga MicroKnight+", 819, 16, true},
    {"mosoul", "Amiga mO'sOul", 819, 16, true},
    {"auto", "", 437, 16, false},  // --font's default: the file's SAUCE, else 80x25
}};
constexpr int32_t auto_font = 24;
constexpr size_t amiga_font_index = 18;  // "Amiga Topaz 2": the one Debian's fonts-amiga is

// --font=NAME: "auto" or one of the words of known_fonts (too many for a word option's list).
inline constexpr pc::option_row font_option{
    .name = "font",
    .kind = pc::option_kind::text,
    .help =
        "the font art is drawn in: 80x25, 80x50, cp437 ... cp869 (DOS code pages: 437 737 775 850 852 855 857 "
        "860 861 862 863 865 866 869), topaz1, topaz1+, topaz2, topaz2+, p0t-noodle, microknight, microknight+, "
        "mosoul (default: auto, by SAUCE's font name)",
    .value_name = "NAME"};
// The index in known_fonts of --font's NAME; nullopt for a name it does not hold.
std::optional<int32_t> font_word(std::string_view name);
// "80x25, 80x50, ..., auto": the names --font takes, for its refusal.
std::string font_words_list();
inline int32_t font_setting = auto_font;

// The font a piece is drawn in and how it came to be chosen.
struct font_pick {
    std::string
        asked;  // --font's word, or SAUCE's name as its CP437 bytes (trailing blanks cut); "" when nothing asked
    const known_font* font = &known_fonts[0];  // what draws it
    std::string used;      // the name of the font drawn: the SAUCE name of `font`, or of the nearest one
    bool nearest = false;  // asked for a font that cannot be had here
};

// The font of a name SAUCE gives: known names, case as written (trailing blanks and NULs
// ignored); "IBM VGA50 NNN" is code page NNN at 16 lines (no 8x8 code-page font is had);
// "IBM EGA" names take the VGA font of the same rows' count nearest them; the Amiga names take
// fonts-amiga's font ("Amiga Topaz 2"), or the VGA font where it is not installed. nullopt for a
// name no font is had for (an unknown one, blanks only), which the VGA font then draws.
std::optional<font_pick> font_of_sauce_name(std::string_view name);
// The font of the piece whose record is `sauce` under --font.
font_pick font_for(const std::optional<ansi::sauce_record>& sauce);

}  // namespace marl::display
