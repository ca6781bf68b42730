// The terminal's title (--title): what the window of the terminal emulator names while a program
// shows something. Sent by default only to terminals that keep the title they had and give it
// back (xterm's title stack); nothing in it ever reaches the terminal raw.
#pragma once

#include <string>
#include <string_view>

namespace pc::host::term {

// The longest title sent, in bytes; a longer one is cut at a character's end.
constexpr size_t max_title_bytes = 200;

// OSC 2 naming `program` and, when there is one, `detail` ("marlview - ART.ANS"), ended by ST.
// Control bytes and broken UTF-8 of either show as '?'.
std::string title_sequence(std::string_view program, std::string_view detail);
// What the terminal's environment says of it: TERM, and TMUX, VTE_VERSION, KITTY_WINDOW_ID and
// KONSOLE_VERSION, set by those terminals for the programs they run.
struct title_terminal {
    std::string_view term = {}, tmux = {}, vte_version = {}, kitty_window_id = {}, konsole_version = {};
};
// Whether the terminal keeps its title on xterm's title stack and gives it back: xterm and the
// terminals that take its name (VTE's, kitty, ...) and tmux. Not the Linux console, GNU screen,
// rxvt or Konsole, which leave our title behind.
bool keeps_title(const title_terminal& t);

// xterm's title stack: keep the title the terminal had, and give it back at the end.
constexpr std::string_view push_title = "\x1b[22;2t";
constexpr std::string_view pop_title = "\x1b[23;2t";

}  // namespace pc::host::term
