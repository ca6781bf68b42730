// The display path of one file: loading messages, the scrolling view and the choice of mode.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/machine.h"
#include "platform/pc/options.h"

namespace marl::display {

// The viewing modes, in the order Down steps through them: the "80x25" scrolling view, the
// "80x25F" streamed view and the "320x200" graphics view.
constexpr int16_t view_80x25 = 0, view_80x25f = 1, view_320x200 = 2;
constexpr int16_t view_modes = 3;

inline int16_t view_mode = view_80x25;
// The mode the browser starts in (--mode), and whether it chooses by the piece (--mode=auto, the
// default): while the field shows "80x25", a piece whose SAUCE says ANSiMation (character data,
// file type 2) is played as in "80x25F". Choosing a mode in the field ends the choosing.
inline int16_t first_view_mode = view_80x25;
inline bool auto_mode = false;
inline int16_t max_top = 0;
inline int16_t delay_time = 0;                 // extra ms per scroll-in step; kept for the whole run
inline const uint8_t* ansi_buf_ptr = nullptr;  // first byte of line screen_top + 1 of ansi_buf

// Lines shown by the text view (the screen's rows: 25, or 50 with the 8x8 font) and by the 320x200
// view; a page step is one text screen.
inline int16_t text_view_lines() { return static_cast<int16_t>(pc::screen_rows()); }
constexpr int16_t graphics_view_lines = 100;
inline int16_t page_lines() { return text_view_lines(); }
// Left and Right move the view across a piece wider than 80 columns by this many.
constexpr int pan_columns = 8;
// delay_time moves in steps of 10 ms and stops at the last step inside its 16-bit range.
constexpr int16_t delay_step_ms = 10;
constexpr int16_t max_delay_ms = 32760;

// --mode=80x25|80x25F|320x200|auto: the browser's first mode (auto: view_modes).
inline constexpr std::array<pc::option_word, 5> mode_words{{{"80x25", view_80x25},
                                                            {"80x25F", view_80x25f},
                                                            {"80x25f", view_80x25f, false},
                                                            {"320x200", view_320x200},
                                                            {"auto", view_modes}}};
inline constexpr pc::option_row mode_option{
    .name = "mode",
    .kind = pc::option_kind::word,
    .help = "the first viewing mode (default: auto, 80x25 but an ANSiMation by its SAUCE in 80x25F)",
    .words = mode_words};

// Whether a piece is played through the console rather than loaded into the buffer: in 80x25F, or
// under --mode=auto in 80x25 when its SAUCE says ANSiMation.
bool streams(const char* path);
void display_ansi(const char* path);
void print_ansi_buf();
void fast_print_ansi();

void reset_display();

}  // namespace marl::display
