// The display path of one file: loading messages, the scrolling view and the choice of mode.
#pragma once

#include <cstdint>

namespace marl::display {

inline int16_t max_top = 0;
inline int16_t delay_time = 0;           // extra ms per scroll-in step; kept for the whole run
inline const uint8_t* ansi_buf_ptr = nullptr;  // first byte of line screen_top + 1 of ansi_buf

void display_ansi(const char* path);
void print_ansi_buf();
void fast_print_ansi();

void reset_display();

}  // namespace marl::display
