/*
 * Describes the host's own command-line options as a constant table and turns the values read from
 * them into typed settings. Each word an option accepts is paired with an integer, usually an
 * enumerator's value, and take_options casts that integer back to the same enumeration.
 * parse_options in host.cpp reads argv against this table together with the program's own, and
 * calls take_options only when the reading succeeded. Table and settings are tied by option name
 * alone, so a renamed row must be renamed in take_options as well.
 */
#include "platform/host/host_options.h"

#include <array>
#include <string_view>

namespace pc::host {

namespace {

// Accepts any of the setting enumerations, so words of different options share one integer field;
// the cast back in take_options must name the enumeration used here.
constexpr int32_t value_of(auto setting) { return static_cast<int32_t>(setting); }

constexpr std::array<option_word, 3> display_words{{
    {"terminal", value_of(display_kind::terminal)},
    {"window", value_of(display_kind::window)},
    {"headless", value_of(display_kind::headless)},
}};
constexpr std::array<option_word, 2> on_off{{{"on", 1}, {"off", 0}}};
constexpr std::array<option_word, 3> colour_words{{
    {"truecolor", value_of(term::colour_depth::truecolor)},
    {"256", value_of(term::colour_depth::palette256)},
    {"16", value_of(term::colour_depth::ansi16)},
}};
constexpr int32_t top_left = 1;
// Both spellings of centre carry 0, so take_options cannot tell them apart; only top-left compares
// equal to the constant above.
constexpr std::array<option_word, 3> placement_words{{{"centre", 0}, {"center", 0, false}, {"top-left", top_left}}};
constexpr std::array<option_word, 4> graphics_words{{
    {"auto", value_of(term::graphics_choice::automatic)},
    {"kitty", value_of(term::graphics_choice::kitty)},
    {"sixel", value_of(term::graphics_choice::sixel)},
    {"off", value_of(term::graphics_choice::off)},
}};
// The 0 lies below the row's low of 1, so "auto" cannot be confused with a scale typed as a
// number.
constexpr std::array<option_word, 1> largest_scale{{{"auto", 0}}};
constexpr std::array<option_word, 3> title_words{{{"auto", static_cast<int32_t>(term::title_choice::automatic)},
                                                  {"on", static_cast<int32_t>(term::title_choice::on)},
                                                  {"off", static_cast<int32_t>(term::title_choice::off)}}};
// Shorter than the range of the row that uses it: 7 to 16 are within its limits though not listed
// here.
constexpr std::array<std::string_view, 6> offered_graphics_scales{"1", "2", "3", "4", "5", "6"};
constexpr std::array<std::string_view, 8> offered_scales{"1", "2", "3", "4", "5", "6", "7", "8"};

// The array size must follow the rows: too small a number does not compile, but too large a one
// silently adds rows with empty names.
constexpr std::array<option_row, 16> table{{
    {.name = "display",
     .kind = option_kind::word,
     .help = "where the screen is shown (default: terminal)",
     .words = display_words,
     .noun = "display"},
    {.name = "keys",
     .kind = option_kind::text,
     .help = "headless: type the keys of a key script",
     .value_name = "FILE",
     .completes = option_completion::files},
    {.name = "snapshot",
     .kind = option_kind::text,
     .help = "at exit, write the screen as .txt, .json or .png",
     .value_name = "FILE",
     .completes = option_completion::files},
    {.name = "drive",
     .kind = option_kind::drive,
     .help = "add drive X: showing the host directory DIR",
     .value_name = "X=DIR",
     .completes = option_completion::folders},
    {.name = "archives",
     .kind = option_kind::word,
     .help = "show archives (ZIP, LHA, RAR, 7z, ...) as read-only folders (default: on)",
     .words = on_off},
    {.name = "read-only",
     .kind = option_kind::flag,
     .help = "every drive read-only: nothing is ever removed or written"},
    {.name = "colors",
     .kind = option_kind::word,
     .help = "terminal: force a colour depth",
     .words = colour_words,
     .alias = "colours"},
    {.name = "placement",
     .kind = option_kind::word,
     .help = "terminal: where 80x25 sits in a larger one (default: centre)",
     .words = placement_words},
    {.name = "graphics",
     .kind = option_kind::word,
     .help = "terminal: mode 13h in pixels (default: auto)",
     .words = graphics_words},
    {.name = "graphics-text",
     .kind = option_kind::flag,
     .help = "terminal: text mode in pixels too, with the VGA font"},
    {.name = "graphics-scale",
     .kind = option_kind::number,
     .help = "terminal: pictures at whole scale N (1-16) where it fits (default: auto)",
     .words = largest_scale,
     .low = 1,
     .high = 16,
     .offered = offered_graphics_scales},
    {.name = "scale",
     .kind = option_kind::number,
     .help = "window: fixed integer scale",
     .low = 1,
     .high = 16,
     .offered = offered_scales},
    {.name = "aspect", .kind = option_kind::flag, .help = "window: the 4:3 aspect of a VGA monitor"},
    {.name = "title",
     .kind = option_kind::word,
     .help = "terminal: name what is shown in the terminal's title (default: auto, where the terminal gives"
             " its own back at the end; off: leave it)",
     .words = title_words,
     .bare = "on"},
    {.name = "help", .kind = option_kind::flag, .help = ""},
    {.name = "version", .kind = option_kind::flag, .help = ""},
}};

}  // namespace

option_table host_option_table() { return table; }

// An option that was not given leaves its field in `out` as it was, so the caller's defaults
// survive.
void take_options(option_values given, options& out) {
    if (const option_value* v = given.find("display")) {
        out.display = static_cast<display_kind>(v->number);
        // Lets run() tell an explicit display from the default: an option that implies headless
        // changes the display only while this is false.
        out.display_given = true;
    }
    if (const option_value* v = given.find("keys")) out.keys_file = v->text;
    if (const option_value* v = given.find("snapshot")) out.snapshot_file = v->text;
    // A drive can be given more than once, so all its values are gathered; number holds the drive
    // letter and text the host directory.
    for (const option_value* v : given.every("drive")) out.drives.emplace_back(static_cast<char>(v->number), v->text);
    if (const option_value* v = given.find("archives")) out.archives = v->number != 0;
    // For a flag, being present is the whole value; nothing is read from it, and it can only
    // switch the setting on.
    if (given.find("read-only")) out.read_only = true;
    if (const option_value* v = given.find("colors")) out.colors = static_cast<term::colour_depth>(v->number);
    if (const option_value* v = given.find("placement")) out.top_left = v->number == top_left;
    if (const option_value* v = given.find("graphics")) out.graphics = static_cast<term::graphics_choice>(v->number);
    if (given.find("graphics-text")) out.graphics_text = true;
    // "auto" arrives here as 0, a typed scale as itself.
    if (const option_value* v = given.find("graphics-scale")) out.graphics_scale = v->number;
    if (const option_value* v = given.find("scale")) out.scale = v->number;
    if (given.find("aspect")) out.aspect = true;
    if (const option_value* v = given.find("title")) out.title = static_cast<term::title_choice>(v->number);
    // Must stay last: the lookups above read from `given`, which the move gives away. Help and
    // version have no field of their own; run() finds them in out.given, as option() does the
    // program's own options.
    out.given = std::move(given);
}

}  // namespace pc::host
