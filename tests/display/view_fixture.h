// Running the display path headless while recording what the screen showed, and when.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"
#include "support/screen.h"

namespace display_tests {

// The screen as the program left it at one moment (taken whenever the program polls the host).
struct snapshot {
    int64_t at_ns = 0;
    uint16_t mode = 0;  // 03h, 13h or a VESA mode number
    uint16_t cursor_shape = 0;
    std::array<uint8_t, pc::text_memory_bytes> text{};
    int rows = pc::text_rows;  // the rows the screen showed
    std::vector<uint8_t> vga;  // mode 13h only
    std::array<pc::rgb6, 256> dac{};
    pc::char_generator font{};  // the glyphs and maps text mode draws from
    pc::text_look look{};

    testing_support::text_screen screen() const {
        return testing_support::text_screen{std::span(text).first(static_cast<size_t>(rows) * 160)};
    }
};

struct view_run {
    int status = 0;
    std::vector<snapshot> shots;      // one per change of the screen, in order; the last is the end
    std::vector<std::string> titles;  // every title the program set, in order
};

// Runs `body` on a fresh headless machine with keys from `keys`, passing it the DOS path of
// `host_file`. Snapshots are recorded each time the screen differs from the last one.
view_run run_view(std::string_view keys, const std::string& host_file,
                  const std::function<void(const char* dos_path)>& body);

// A text file of `lines` lines, "Line 001" to "Line NNN", each ended by a line feed.
std::string numbered_lines(int lines);
// The number on row 1 of a text-mode snapshot of numbered_lines (0 when there is none).
int top_number(const snapshot& s);

// The positions a text view passed through: (time of first showing, buffer lines above row 1).
struct position {
    int64_t at_ns;
    int top;
};
std::vector<position> positions(const view_run& run);

}  // namespace display_tests
