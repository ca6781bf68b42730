// The pictures the programs write as files: the machine's screen (tamblo's frames) and text cells
// in the VGA font (marlview's --render), as PNG bytes that the program writes itself through a
// folder it holds (platform/dos/output_folder.h). Below every host, so a program links them with
// the core.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/picture/picture.h"

namespace pc {

// The machine's screen as PNG bytes, as a snapshot draws it; empty when it cannot be drawn.
std::vector<uint8_t> screen_png();
// Text cells (character, attribute pairs, `columns` a row; `rows` of them) drawn in the VGA font and the
// default colours, as PNG bytes; `look` says whether bit 7 blinks (drawn in its visible phase) or
// gives bright backgrounds, and whether cells are 8 or 9 dots wide. Empty with `error` set ("no
// VGA font: ...", "cannot compress the picture"). `shape` scales it and stretches its rows
// (platform/picture/picture.h).
// With `font` the cells are drawn in its glyphs, each cell as tall as they are.
struct art_font;
// text_png's picture before it is encoded (shaped_text_picture's).
// nullopt with `error` set when there is no font to draw with.
std::optional<shaped_text> draw_text(std::span<const uint8_t> cells, int rows, std::string& error,
                                     const text_look& look = {}, const picture_shape& shape = {},
                                     const art_font* font = nullptr, int columns = text_columns);
std::vector<uint8_t> text_png(std::span<const uint8_t> cells, int rows, std::string& error, const text_look& look = {},
                              const picture_shape& shape = {}, const art_font* font = nullptr,
                              int columns = text_columns);

}  // namespace pc
