// The screen an FLC's picture is shown on: mode 13h for pictures up to 320 x 200, else the
// smallest mode of the VESA BIOS that holds it, found through its mode list; the picture centred,
// its changed rows copied to video memory through the 64 KB window.
#pragma once

#include <cstdint>
#include <string>

#include "tamblo/flc_decode.h"

namespace tamblo {

struct picture_screen {
    uint16_t mode = 0;          // 13h or a VESA mode
    int width = 0, height = 0;  // the mode's
    int left = 0, top = 0;      // where the picture's top-left pixel goes
    uint32_t bytes_per_line = 0;
    uint32_t step_bytes = 0;    // how far one step of the window's position moves it
    uint32_t window_bytes = 0;  // how much of video memory the window shows
    int32_t window_at = -1;     // the window's position now, in steps; -1 while not known
};

inline picture_screen flc_screen{};

// The mode for a `width` x `height` picture, set (mode 13h is set already), and where the picture
// goes in it. 0; status::invalid with `detail` saying why when no mode of the VESA BIOS holds the
// picture; status::resolution when the adapter has no VESA BIOS or refuses the mode.
int16_t open_picture_screen(int width, int height, std::string& detail);
// Rows `first` to `last` of the picture onto the screen; the screen is marked written.
void show_rows(const flc_picture& p, int first, int last);

}  // namespace tamblo
