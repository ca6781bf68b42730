// Loading bytes through the real loader: a file on disk, opened by its DOS path on a fresh machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen.h"

namespace ansi_tests {

struct loaded {
    std::vector<uint8_t> buf;  // the buf_lines lines of ansi_buf after the load
    int16_t cur_x = 0, cur_y = 0, screen_top = 0, scrollable = 0, esc_pressed = 0;
    uint8_t cattr = 0;
    int open_handles = -1;  // streams still open after the load
    int keys_left = -1;     // keys still in the BIOS buffer
    std::string screen;     // the emulated text screen, UTF-8 lines
    int status = 0;         // of the headless run (1 when the loader ended the program)

    // The buffer's lines (1-buf_lines) as cells of 80 columns.
    testing_support::text_screen lines() const { return testing_support::text_screen{buf}; }
    int column() const { return (cur_x + 1) / 2; }
};

// Loads `bytes` with open_ansi (only clearing the buffer with `clear_only`), keys typed from `keys`.
loaded load_bytes(std::string_view bytes, std::string_view keys = "", bool clear_only = false);

}  // namespace ansi_tests
