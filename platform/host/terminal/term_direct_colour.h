// Whether a terminal whose name does not say so takes 24-bit colour: a pen of a colour no
// palette holds is set and read back (DECRQSS for SGR). xterm does with TERM=xterm and no
// COLORTERM, where the 16 colours would show brown as olive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/terminal/term_colour.h"

namespace pc::host::term {

// The primary device attributes question, which every terminal answers: asked last, its answer
// tells that every earlier question has had its answer.
constexpr std::string_view device_attributes_question = "\x1b[c";

// The pen set to 24-bit (1,2,3), its setting asked for, and the pen put back to the default.
std::string direct_colour_question();

// Whether a status string's setting (what follows "$r") holds that pen: "0;38;2;1;2;3m",
// "38:2::1:2:3m" and "38:2:0:1:2:3m" do; a terminal that keeps only a palette colour answers
// another one ("38;5;16m") or none.
bool shows_direct_colour(std::string_view setting);

// The depth inside tmux (`tmux` its TMUX variable): 24-bit where nothing was forced, as tmux
// keeps 24-bit colours in its cells and gives the terminal outside the nearest it shows; it
// answers no status string, and its TERM says 256 colours only.
colour_depth depth_inside_tmux(std::optional<colour_depth> forced, colour_depth chosen, std::string_view tmux);

// Whether to ask: no depth forced, the environment not already giving 24-bit colour, and not the
// Linux console (whose 16 colours are the VGA ones, and which takes no status strings).
bool asks_direct_colour(std::optional<colour_depth> forced, colour_depth chosen, std::string_view term);

}  // namespace pc::host::term
