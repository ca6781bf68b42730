// display_ansi: load, then stream, or scroll in and let the user scroll a screen (25 or 50 lines) or
// 100 lines at a time, and pan a piece wider than 80 columns.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <string>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"
#include "marlview/ansi/sauce.h"
#include "marlview/display/animated.h"
#include "marlview/display/art_look.h"
#include "marlview/display/display.h"
#include "marlview/display/graphics.h"
#include "marlview/display/piece_look.h"
#include "marlview/display/sauce_panel.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/program.h"

namespace marl::display {
namespace {

int16_t faster(int16_t ms) { return ms > delay_step_ms ? static_cast<int16_t>(ms - delay_step_ms) : int16_t{0}; }

int16_t slower(int16_t ms) {
    return ms <= max_delay_ms - delay_step_ms ? static_cast<int16_t>(ms + delay_step_ms) : max_delay_ms;
}

// One key during the scroll-in; true when it stops the scroll-in.
bool scroll_in_key() {
    const int key = pc::getch();
    switch (key) {
    case 0: pc::getch(); return false;  // an extended key: its scan code is read and ignored
    case pc::key_char::enter:
    case pc::key_char::escape:
    case pc::key_char::space: return true;
    case '+': delay_time = faster(delay_time); return false;
    case '-': delay_time = slower(delay_time); return false;
    default: return false;
    }
}

// The file passes by from the top to max_top, one line per step.
void scroll_in() {
    using ansi::screen_top;
    screen_top = 0;
    while (screen_top <= max_top) {
        print_ansi_buf();
        pc::delay(static_cast<unsigned>(delay_time + 10));
        if (pc::kbhit() && scroll_in_key()) break;
        ++screen_top;
    }
    if (screen_top > max_top) screen_top = max_top;
}

// The new position for an arrow or page key, or the same one when the key does nothing.
int16_t scrolled(int scan, int16_t top) {
    switch (scan) {
    case pc::scan::up: return top > 0 ? static_cast<int16_t>(top - 1) : top;
    case pc::scan::page_up: return top > page_lines() ? static_cast<int16_t>(top - page_lines()) : int16_t{0};
    case pc::scan::down: return top < max_top ? static_cast<int16_t>(top + 1) : top;
    case pc::scan::page_down: return top < max_top - page_lines() ? static_cast<int16_t>(top + page_lines()) : max_top;
    default: return top;
    }
}

// A piece wider than 80 columns seen through the view's 80: where the view stands in it, and what
// the title says while it is viewed.
struct pan_view {
    int first_column = 0;  // 0: the piece's first column
    std::string title;     // the file's own title
    bool bright_backgrounds = false;
};
pan_view pan;

// The title with the columns shown, for a wide piece alone.
void title_pan() {
    const int width = ansi::shown_width();
    if (width <= 80) return;
    const std::string where = "columns " + std::to_string(pan.first_column + 1) + "-" +
                              std::to_string(pan.first_column + 80) + " of " + std::to_string(width);
    pc::set_title(pan.title.empty() ? where : pan.title + " [" + where + "]");
}

void start_pan(const char* path, bool bright_backgrounds) {
    pan = {0, title_of(path, ansi::read_sauce(path), long_name_of(path)), bright_backgrounds};
    title_pan();
}

// The first column shown after Left or Right: 8 columns on, as far as the piece's last 80; the same
// for other keys and for a piece of 80 columns or fewer.
int panned(int scan, int first) {
    const int last_first = ansi::shown_width() - 80;
    if (last_first <= 0) return first;
    if (scan == pc::scan::left) return std::max(first - pan_columns, 0);
    if (scan == pc::scan::right) return std::min(first + pan_columns, last_first);
    return first;
}

// The columns from pan.first_column into the buffer, made pixels again in the 320x200 view.
void show_panned() {
    ansi::show_columns(ansi::loaded_piece, pan.first_column);
    if (view_mode == view_320x200) {
        convert_2_320(pan.bright_backgrounds);
        if (ansi::loaded_piece.format != ansi::art_format::ansi) load_piece_look(ansi::loaded_piece);
    }
    title_pan();
    print_ansi_buf();
}

// An extended key's scan code: scrolled up and down, panned left and right.
void move_view(int scan) {
    if (const int first = panned(scan, pan.first_column); first != pan.first_column) {
        pan.first_column = first;
        return show_panned();
    }
    const int16_t top = scrolled(scan, ansi::screen_top);
    if (top == ansi::screen_top) return;
    ansi::screen_top = top;
    print_ansi_buf();
}

void manual_scroll(const char* path) {
    for (;;) {
        const int key = pc::getch();
        if (key == pc::key_char::enter || key == pc::key_char::escape) return;
        // The piece's SAUCE record over it, in text mode (the 320x200 view has no text to show it in).
        if (opens_sauce_panel(key) && view_mode != view_320x200) show_sauce_panel(path);
        if (key == 0) move_view(pc::getch());
    }
}

}  // namespace

void fast_print_ansi() {
    const size_t bytes = static_cast<size_t>(text_view_lines()) * ansi::line_bytes;
    assert(ansi_buf_ptr >= ansi::ansi_buf.data() &&
           ansi_buf_ptr + bytes <= ansi::ansi_buf.data() + ansi::ansi_buf.size());
    std::memcpy(pc::text_memory(), ansi_buf_ptr, bytes);
    pc::mark_screen_written();
}

void print_ansi_buf() {
    ansi_buf_ptr = ansi::ansi_buf.data() + ansi::screen_top * ansi::line_bytes;
    if (view_mode == view_320x200) {
        print_320_ansi();
    } else {
        fast_print_ansi();
    }
}

namespace {

// A piece of the scene's other formats, loaded whole: there is nothing to stream, so every
// viewing mode but 320x200 scrolls it in text mode with its own font and colours.
void display_piece(const char* path, ansi::art_format format) {
    if (!ansi::load_piece(path, format)) ansi::open_ansi(path, false);  // says it cannot be opened
    const showing_piece look(ansi::loaded_piece);
    pc::printf("done!\nTweaking pallette...");
    // The last page shows the piece's last rows, as many as the screen has (its own font puts it
    // at 25).
    const int filled = std::min(ansi::loaded_piece.height, int{ansi::buf_lines});
    max_top = static_cast<int16_t>(std::max(filled - text_view_lines(), 0));
    const bool ice = !pc::machine().look.blink_enabled;
    if (view_mode == view_320x200) {
        const int16_t extra = graphics_view_lines - text_view_lines();
        max_top = max_top >= extra ? static_cast<int16_t>(max_top - extra) : int16_t{0};
        pc::set_video_mode(pc::mode_13h);
        convert_2_320(ice);
        load_piece_look(ansi::loaded_piece);  // its colours over the text colours of the mode's DAC
    }
    start_pan(path, ice);
    scroll_in();
    manual_scroll(path);
    if (view_mode == view_320x200) {
        pc::set_video_mode(pc::mode_text);
        pc::set_cursor_shape(pc::cursor_hidden);
    }
}

}  // namespace

bool streams(const char* path) {
    if (view_mode == view_80x25f) return true;
    if (!auto_mode || view_mode != view_80x25) return false;
    const std::optional<ansi::sauce_record> sauce = ansi::read_sauce(path);
    constexpr uint8_t ansimation = 2;  // file type of character data
    return sauce && sauce->data_type == static_cast<uint8_t>(ansi::sauce_data_type::character) &&
           sauce->file_type == ansimation;
}

void display_ansi(const char* path) {
    // The title names the file (and its SAUCE piece and author) and the machine shows it in its
    // look, iCE colours or 9-dot cells, while it is shown.
    const showing_file shown(path);
    ansi::screen_top = 0;
    // The window the file's positions are relative to is the screen it is shown on.
    ansi::screen_length = text_view_lines();
    pc::textattr(7);
    pc::clrscr();
    pc::printf("Please wait.\nLoading ANSI (press ESCAPE to abort)...");
    if (const ansi::art_format format = ansi::format_of_file(path); format != ansi::art_format::ansi)
        return display_piece(path, format);
    const bool streamed = streams(path);
    ansi::open_ansi(path, streamed);
    if (ansi::esc_pressed) return;
    follow_asked_ice();
    pc::printf("done!\nTweaking pallette...");
    max_top = ansi::screen_top;
    // A file with a sequence the interpreter does not know is always streamed, in any mode.
    if (!ansi::scrollable || streamed) {
        show_animated_ansi(path);
        return;
    }
    // The mode switch enables blinking again: the look is taken before it.
    const bool bright_backgrounds = !pc::machine().look.blink_enabled;
    if (view_mode == view_320x200) {
        const int16_t extra = graphics_view_lines - text_view_lines();
        max_top = max_top >= extra ? static_cast<int16_t>(max_top - extra) : int16_t{0};
        pc::set_video_mode(pc::mode_13h);
        convert_2_320(bright_backgrounds);
    }
    start_pan(path, bright_backgrounds);
    scroll_in();
    manual_scroll(path);
    if (view_mode == view_320x200) {
        pc::set_video_mode(pc::mode_text);
        pc::set_cursor_shape(pc::cursor_hidden);
    }
}

void reset_display() {
    view_mode = view_80x25;
    first_view_mode = view_80x25;
    auto_mode = false;
    max_top = 0;
    delay_time = 0;
    ansi_buf_ptr = nullptr;
}

}  // namespace marl::display
