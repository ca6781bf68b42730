// How a file is shown beyond its cells: iCE colours or blinking, 8- or 9-dot letters, the
// console's speed in the streamed view, and the title naming the piece. These are marlview's own
// settings (--ice, --letter-spacing, --baud); a file's SAUCE record decides where they say "auto".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "marlview/ansi/sauce.h"
#include "platform/pc/machine.h"
#include "platform/pc/options.h"

namespace marl::display {

enum class ice_setting : uint8_t { automatic, on, off };
enum class spacing_setting : uint8_t { eight, nine, automatic };

inline ice_setting ice = ice_setting::automatic;
inline spacing_setting letter_spacing = spacing_setting::eight;
// Bits per second of the console during the streamed view; 0 unlimited. The program starts it at
// default_baud unless --baud says otherwise; tests that call the views directly start at 0.
inline uint32_t playback_baud = 0;
// A V.34 modem's 28,800 bit/s, the line most ANSImations of the late nineties were made to be
// watched over: a full 80x25 frame of colour art (4 to 8 KB) builds up in 1.5 to 3 s.
constexpr uint32_t default_baud = 28'800;
constexpr uint32_t max_baud = 10'000'000;

// --ice, --letter-spacing and --baud: the words stand for the settings' values.
inline constexpr std::array<pc::option_word, 3> ice_words{{
    {"auto", static_cast<int32_t>(ice_setting::automatic)},
    {"on", static_cast<int32_t>(ice_setting::on)},
    {"off", static_cast<int32_t>(ice_setting::off)},
}};
inline constexpr std::array<pc::option_word, 3> spacing_words{{
    {"8", static_cast<int32_t>(spacing_setting::eight)},
    {"9", static_cast<int32_t>(spacing_setting::nine)},
    {"auto", static_cast<int32_t>(spacing_setting::automatic)},
}};
inline constexpr std::array<std::string_view, 7> offered_bauds{"0",     "2400",  "9600",  "14400",
                                                               "28800", "57600", "115200"};
inline constexpr pc::option_row ice_option{
    .name = "ice",
    .kind = pc::option_kind::word,
    .help = "iCE colours: bright backgrounds, no blink (default: auto, by SAUCE)",
    .words = ice_words};
inline constexpr pc::option_row letter_spacing_option{.name = "letter-spacing",
                                                      .kind = pc::option_kind::word,
                                                      .help = "9-dot text in the window and pictures (default: 8)",
                                                      .words = spacing_words};
inline constexpr pc::option_row baud_option{.name = "baud",
                                            .kind = pc::option_kind::number,
                                            .help = "80x25F playback at N bit/s (default: 28800; 0: unlimited)",
                                            .low = 0,
                                            .high = max_baud,
                                            .offered = offered_bauds};

// The look a file is shown in: blinking disabled when --ice=on, or when "auto" and its SAUCE has
// the iCE flag; 9-dot cells when --letter-spacing=9, or "auto" and its SAUCE asks for them.
// With --modern a file's own ESC[?33h or ESC[?33l (`asked_ice` 1 or 0) outweighs its SAUCE under "auto".
pc::text_look look_for(const std::optional<ansi::sauce_record>& sauce, int8_t asked_ice = -1);
// After a load: under --ice=auto, iCE colours on or off as the file asked with ESC[?33h/l.
void follow_asked_ice();
// What the title says while the file is shown or highlighted: its name (and its long host name
// where that differs), then the piece, its author, group and date when the SAUCE names them
// ("ART.ANS: Title by Author (Group, 1996-08-01)"), every byte from the record made printable.
std::string title_of(std::string_view name, const std::optional<ansi::sauce_record>& sauce,
                     std::string_view long_name = {});
// The host's own name of the file `path` names where DOS shows it by another (a long or mixed-case
// name, or an archive entry's), made printable; "" when it is the 8.3 name itself.
std::string long_name_of(const char* path);

// While a file is shown: the title names it and the machine shows text in its look (int 10h
// AX=1003h, the sequencer's clocking mode) and, for a code page's font (--font, SAUCE), that code
// page's glyphs and code page, or for the 8x8 font (--font=80x50, SAUCE's "IBM VGA50") 50 rows
// (AX=1112h); all go back when the file is left (AX=1114h: 25 rows of the 8x16 font).
class showing_file {
public:
    explicit showing_file(const char* path);
    ~showing_file();
    showing_file(const showing_file&) = delete;
    showing_file& operator=(const showing_file&) = delete;

private:
    bool own_font_ = false;
};

// The console's speed for one streamed playback, back to unlimited after it.
class paced_console {
public:
    paced_console();
    ~paced_console();
    paced_console(const paced_console&) = delete;
    paced_console& operator=(const paced_console&) = delete;
};

}  // namespace marl::display
