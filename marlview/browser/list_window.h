// The list window: eight rows of the file list inside the main screen's list box, the highlight
// bar and the two scroll indicators, and the movements of the highlight through the list.
#pragma once

#include <cstdint>

namespace marl::browser {

constexpr int16_t window_rows = 8;

inline int16_t blank_space = 0;  // 1 when the last redraw left at least one empty row
inline int16_t f_temp = 0;       // entry being drawn during a redraw

void refresh_filez();
void select_filez();
void unselect_filez();
void check_ud();
void print_more_up();
void print_no_more_up();
void print_more_down();
void print_no_more_down();

int16_t can_scroll_up();
int16_t can_scroll_down();
int16_t can_cursor_up();
int16_t can_cursor_down();

void cursor_up();
void cursor_down();
void page_up();
void page_down();
void home();
void end();

// The bell of a refused movement: rings, then throws away every key typed ahead.
void refuse_move();

// Start values of the window state (tests).
void reset_list_window();

}  // namespace marl::browser
