// The display path of one file: loading messages, the scrolling view and the choice of mode.
#pragma once

#include <cstdint>

namespace marl::display {

// The viewing modes, in the order Down steps through them: the "80x25" scrolling view, the
// "80x25F" streamed view and the "320x200" graphics view.
constexpr int16_t view_80x25 = 0, view_80x25f = 1, view_320x200 = 2;
constexpr int16_t view_modes = 3;

inline int16_t view_mode = view_80x25;
inline int16_t max_top = 0;
inline int16_t delay_time = 0;                 // extra ms per scroll-in step; kept for the whole run
inline const uint8_t* ansi_buf_ptr = nullptr;  // first byte of line screen_top + 1 of ansi_buf

// Lines shown by the text view and by the 320x200 view; a page step is one text screen.
constexpr int16_t text_view_lines = 25;
constexpr int16_t graphics_view_lines = 100;
constexpr int16_t page_lines = 25;
// delay_time moves in steps of 10 ms and stops at the last step inside its 16-bit range.
constexpr int16_t delay_step_ms = 10;
constexpr int16_t max_delay_ms = 32760;

void display_ansi(const char* path);
void print_ansi_buf();
void fast_print_ansi();

void reset_display();

}  // namespace marl::display
