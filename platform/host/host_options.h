// The host's options: their table (how each value is read, the help, the completion) and the
// settings the host and its displays take from the values given, read once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/terminal/term_colour.h"
#include "platform/pc/options.h"

namespace pc::host {

enum class display_kind : uint8_t { terminal, window, headless };

namespace term {
// --graphics: auto asks the terminal; off is the half-block picture of cells.
enum class graphics_choice : uint8_t { automatic, kitty, sixel, off };
// --title: auto names what is shown where the terminal keeps the title it had and gives it back.
enum class title_choice : uint8_t { automatic, on, off };
}  // namespace term

// The host's options in the order --help lists them (--help and --version together, last).
option_table host_option_table();

struct options {
    display_kind display = display_kind::terminal;
    bool display_given = false;
    std::string keys_file;                                              // headless key script
    std::string keys_script;                                            // or the script itself (tests)
    std::string snapshot_file;                                          // .txt, .json or .png, written at exit
    std::vector<std::pair<char, std::string>> drives;                   // --drive=X=DIR
    std::optional<term::colour_depth> colors;                           // terminal: the depth forced (none: detect)
    bool top_left = false;                                              // terminal: 80x25 at the top left, not centred
    term::graphics_choice graphics = term::graphics_choice::automatic;  // terminal: pictures
    bool graphics_text = false;                                         // terminal: text mode as pixels too
    int graphics_scale = 0;  // terminal: whole scale of pictures (0: largest that fits)
    int scale = 0;           // window: fixed integer scale (0: best fit)
    bool aspect = false;     // window: 4:3 monitor aspect
    term::title_choice title = term::title_choice::automatic;  // terminal: name what is shown in its title
    bool archives = true;                                      // archives show as folders (--archives=off)
    bool read_only = false;                                    // --read-only: nothing on a drive is removed
    option_values given;                                       // every option given, the program's own among them
};

// Takes the settings of the host options in `given` into `out` (those not given keep the values
// `out` has), and keeps `given` there for the program's own.
void take_options(option_values given, options& out);

}  // namespace pc::host
