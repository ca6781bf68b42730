#include "marlview/browser/list_window.h"

#include <algorithm>

#include "marlview/ansi/sauce.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/status.h"
#include "marlview/display/art_look.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/program.h"
#include "platform/text/control_bytes.h"

namespace marl::browser {

namespace {

// Screen places of the window inside the list box (1-based columns and rows).
constexpr int first_row = 10;
constexpr int entry_col = 7;  // an entry row: 22 cells from here
// Columns 6 to 29, one cell wider than an entry row on each side and clear of the indicators in
// column 31.
constexpr int bar_col = 6;    // the highlight bar: the whole interior, 24 cells
constexpr int indicator_col = 31;
constexpr int up_row = 10, down_row = 17;

constexpr uint8_t row_attr = 0x74;       // red on light grey
constexpr uint8_t bar_attr = 0x47;       // light grey on red
constexpr uint8_t indicator_on = 0xFC;   // blinking light red on light grey
constexpr uint8_t indicator_off = 0x7C;  // light red on light grey
constexpr uint8_t after_drawing = 0x0F;
constexpr int up_triangle = 30, down_triangle = 31;

// An out-of-range type gives an empty label, which the callers' %7s pads to full width.
const char* label_of(const file_entry& e) {
    return e.type >= 0 && e.type <= last_type ? ansi_table[static_cast<size_t>(e.type)] : "";
}

const file_entry& entry(int16_t number) { return file_buffer[static_cast<size_t>(number - 1)]; }

// The bar's format over the whole interior, in `attr`, for entry f_curse on row `selected`.
void draw_bar(uint8_t attr) {
    if (f_curse == 0) return;
    const file_entry& e = entry(f_curse);
    pc::textattr(attr);
    pc::gotoxy(bar_col, first_row + selected);
    // 1 + 12 + 3 + 7 + 1 = 24 cells; the leading blank puts the name in column 7, exactly over the
    // plain row.
    pc::cprintf(" %-12.12s   %7s ", e.name.data(), label_of(e));
    pc::textattr(after_drawing);
}

void draw_indicator(int row, uint8_t attr, int ch) {
    pc::textattr(attr);
    pc::gotoxy(indicator_col, row);
    pc::putch(ch);
    pc::textattr(after_drawing);
}

}  // namespace

// Redraws only the 22 inner cells of each row, so a bar left in place would keep its two edge
// cells red; that is why callers take it off first. An empty list has f_top at 0, which skips the
// first loop and blanks every row.
void refresh_filez() {
    f_temp = f_top;
    pc::textattr(row_attr);
    blank_space = 0;
    int row = 0;
    for (; row < window_rows && f_temp >= 1 && f_temp <= f_tail; ++row, ++f_temp) {
        const file_entry& e = entry(f_temp);
        pc::gotoxy(entry_col, first_row + row);
        pc::cprintf("%-12.12s   %7s", e.name.data(), label_of(e));
    }
    for (; row < window_rows; ++row) {
        pc::gotoxy(entry_col, first_row + row);
        pc::cprintf("%-12s   %7s", " ", " ");
        // Remembered for cursor_up, which must not pull f_bot back while rows are still empty.
        blank_space = 1;
    }
    pc::textattr(after_drawing);
    check_ud();
}

namespace {

// The title names the highlighted file as viewing it would (its long name, its SAUCE piece,
// author, group and date), and nothing for a directory. Keys already typed ahead pass it by (the
// entry the highlight stops on is read); it never polls the host for keys itself.
void title_highlighted() {
    if (pc::keys_waiting() > 0) return;
    if (f_curse == 0 || file_buffer[static_cast<size_t>(f_curse - 1)].type == type_directory) return pc::set_title("");
    const char* name = file_buffer[static_cast<size_t>(f_curse - 1)].name.data();
    pc::set_title(display::title_of(name, ansi::read_sauce(name), display::long_name_of(name)));
}

}  // namespace

void select_filez() {
    draw_bar(bar_attr);
    title_highlighted();
}
void unselect_filez() { draw_bar(row_attr); }

// In an empty list all four numbers are 0, so both indicators go out.
void check_ud() {
    if (f_top != f_head)
        print_more_up();
    else
        print_no_more_up();
    if (f_bot != f_tail)
        print_more_down();
    else
        print_no_more_down();
}

void print_more_up() { draw_indicator(up_row, indicator_on, up_triangle); }
void print_no_more_up() { draw_indicator(up_row, indicator_off, ' '); }
void print_more_down() { draw_indicator(down_row, indicator_on, down_triangle); }
void print_no_more_down() { draw_indicator(down_row, indicator_off, ' '); }

int16_t can_scroll_up() { return f_top > f_head; }
int16_t can_scroll_down() { return f_bot < f_tail; }
int16_t can_cursor_up() { return f_curse > f_top; }
int16_t can_cursor_down() { return f_curse < f_bot; }

// Also drops the keys already waiting, so a held key does not leave a run of refused moves behind.
void refuse_move() {
    pc::putch(pc::ascii::bel);
    while (pc::kbhit()) pc::getch();
}

void cursor_up() {
    if (can_cursor_up()) {
        unselect_filez();
        --selected;
        --f_curse;
        select_filez();
    } else if (can_scroll_up()) {
        // The bar is on the top row here, so selected stays 0 while the entries shift down beneath
        // it.
        unselect_filez();
        --f_top;
        --f_curse;
        // While the window still shows empty rows, the last entry stays the last one shown.
        if (blank_space == 0) --f_bot;
        refresh_filez();
        select_filez();
    } else {
        refuse_move();
    }
}

void cursor_down() {
    if (can_cursor_down()) {
        unselect_filez();
        ++selected;
        ++f_curse;
        select_filez();
    } else if (can_scroll_down()) {
        unselect_filez();
        ++f_top;
        ++f_bot;
        ++f_curse;
        refresh_filez();
        select_filez();
    } else {
        refuse_move();
        tell_if_cut();  // the end of what is listed, not of the folder
    }
}

void page_up() {
    unselect_filez();
    if (can_scroll_up()) {
        // Stops at f_head, so a page up from near the start shows the first entry on top.
        for (int step = 0; step < window_rows && f_top > f_head; ++step) --f_top;
        // Paging up needs more than a window of entries, so the window is full again.
        f_bot = static_cast<int16_t>(std::min<int>(f_top + window_rows - 1, f_tail));
        f_curse = f_top;
        selected = 0;
        refresh_filez();
    } else {
        f_curse = f_top;
        selected = 0;
    }
    select_filez();
}

void page_down() {
    if (can_scroll_down()) {
        unselect_filez();
        // The new page starts right after a full old one; in an eight-row window, 20 entries page
        // as 1-8, 9-16 and 17-20.
        f_top = static_cast<int16_t>(std::min<int>(f_top + window_rows, f_tail));
        f_bot = static_cast<int16_t>(std::min<int>(f_top + window_rows - 1, f_tail));
        f_curse = f_top;
        selected = 0;
        refresh_filez();
        select_filez();
    } else {
        while (can_cursor_down()) cursor_down();
    }
}

void home() {
    unselect_filez();
    f_top = f_curse = f_head;
    f_bot = static_cast<int16_t>(std::min<int>(f_top + window_rows - 1, f_tail));
    selected = 0;
    refresh_filez();
    select_filez();
}

void end() {
    unselect_filez();
    if (can_scroll_down()) {
        // A full last page, the bar on the last entry: the last entry alone on the first row hid
        // the seven before it behind a blank window.
        f_bot = f_curse = f_tail;
        f_top = static_cast<int16_t>(std::max<int>(f_head, f_tail - 7));
        selected = static_cast<int16_t>(f_curse - f_top);
        refresh_filez();
    } else {
        while (f_curse < f_bot) {
            ++f_curse;
            ++selected;
        }
    }
    select_filez();
}

void reset_list_window() {
    blank_space = 0;
    f_temp = 0;
}

}  // namespace marl::browser
