// The whole SAUCE record of the piece being viewed, over the piece, on Tab or I in the 80x25
// view: title, author, group, date, size, font, flags and the comment lines.
#pragma once

#include <optional>

#include "marlview/ansi/sauce.h"

namespace marl::display {

// Draws the panel for `sauce` (or says the file has none) into text video memory.
void draw_sauce_panel(const std::optional<ansi::sauce_record>& sauce);
// The panel for the file `path` until a key is typed (the key is taken), then the screen as it was.
void show_sauce_panel(const char* path);
// The keys that open it.
constexpr bool opens_sauce_panel(int key) { return key == '\t' || key == 'i' || key == 'I'; }

}  // namespace marl::display
