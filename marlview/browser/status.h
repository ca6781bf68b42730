// The status bar fields: focus, viewing mode (display::view_mode), file mask and drive.
#pragma once

#include <array>
#include <cstdint>

namespace marl::browser {

constexpr const char* no_mask = "12345678.123";

// Focus: 0 file list, 1 viewing-mode field, 2 file-mask field, 3 drive field.
inline int16_t wherec = 0;
// The file mask, an 8.3 pattern of at most 12 characters; no_mask means none is set.
inline std::array<char, 13> user_defined = {'1', '2', '3', '4', '5', '6', '7', '8', '.', '1', '2', '3', '\0'};

void select_vmode();
void unselect_vmode();
void select_mask();
void unselect_mask();
void select_drive();
void unselect_drive();
void print_vmode();
void print_cur_drive();
void clear_mask();
int16_t read_mask();
void cursor_left();
void cursor_right();

// Start values of the fields (tests).
void reset_status();

}  // namespace marl::browser
