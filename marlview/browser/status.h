// The status bar fields: focus, viewing mode (display::view_mode), file mask and drive.
#pragma once

#include <array>
#include <cstdint>

namespace marl::browser {

constexpr const char* no_mask = "12345678.123";

// What has the focus, in the order Right moves it: the file list, the viewing-mode field, the
// file-mask field and the drive field.
constexpr int16_t focus_list = 0, focus_view_mode = 1, focus_mask = 2, focus_drive = 3;
constexpr int16_t focus_places = 4;

inline int16_t wherec = focus_list;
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

// `text` centred on the status bar for a moment (until a key is typed, which stays to be read, or
// notice_ms), then the bar as it was.
void status_notice(const char* text);
constexpr int notice_ms = 1500;
// After a scan, or at the end of the list: that the list holds only the first entries of the
// folder or pack, when it does (file_list.h).
void tell_if_cut();
// Its two halves: the bar's row (the 25th, cells and attributes) as it was before the notice.
constexpr int status_row_index = 23;
using status_row = std::array<uint8_t, 160>;
status_row draw_status_notice(const char* text);
void restore_status_row(const status_row& kept);

// Start values of the fields (tests).
void reset_status();

}  // namespace marl::browser
