// The pictures the programs write as files: the machine's screen (tamblo's frames) and text cells
// in the VGA font (marlview's --render). Below every host, so a program links them with the core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/pc/machine.h"

namespace pc {

// The machine's screen as a PNG file, as a snapshot draws it. false when it cannot be written.
bool write_screen_png(const std::filesystem::path& file);
// Text cells (character, attribute pairs, 80 a row; `rows` of them) drawn in the VGA font and the
// default colours, as a PNG file; `look` says whether bit 7 blinks (drawn in its visible phase) or
// gives bright backgrounds, and whether cells are 8 or 9 dots wide. false with `error` set ("no VGA
// font: ...", "cannot write ...").
bool write_text_png(const std::filesystem::path& file, std::span<const uint8_t> cells, int rows, std::string& error,
                    const text_look& look = {});

}  // namespace pc
