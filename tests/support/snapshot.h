// The one reader of the snapshots a headless run writes at its end (--snapshot=FILE): the text
// form (FILE.txt, the characters in UTF-8) and the JSON form (FILE.json: cells, cursor, look, or
// mode 13h's pixels and DAC).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen.h"

namespace testing_support {

struct snapshot_cursor {
    int row = 0, col = 0;  // 1-based
    int shape = 0;         // the BIOS cursor shape word
    bool visible = false;
};

struct snapshot {
    int mode = 0;                // 3 for text, 0x13 for 320x200 graphics
    std::vector<uint8_t> cells;  // text mode: `rows` rows of 80 cells, character then attribute
    int rows = 25;               // 25, or 50 with the 8x8 font
    // The JSON form only: what the text form does not keep.
    snapshot_cursor cursor;
    bool blink = true;                    // blink enabled (no iCE colours)
    int char_width = 8;                   // 8- or 9-dot cells
    int char_height = 16;                 // 16, or 8 on a screen of 50 rows
    std::vector<uint8_t> pixels;          // mode 13h: 320 x 200 palette indices
    std::vector<std::array<int, 3>> dac;  // mode 13h: 256 colours, 6-bit r, g, b

    // The cells; from the text form every attribute is 0 and code 0 reads back as a space.
    text_screen screen() const { return text_screen{cells}; }
};

// A snapshot from its bytes, in the form `extension` (".txt" or ".json") names; nothing, with
// the reason in `error`, when they are not one.
std::optional<snapshot> parse_snapshot(std::string_view bytes, std::string_view extension,
                                       std::string* error = nullptr);
// The snapshot file `file`, its form by its extension.
std::optional<snapshot> read_snapshot(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace testing_support
