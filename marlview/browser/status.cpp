/*
 * Draws and edits the status bar's view mode, mask and drive fields, and moves the focus between
 * them and the file list. The left and right movements go through move_focus, which keeps the
 * focused place in wherec and repaints the place left before the one entered. A mask is typed into
 * a local mask_edit and reaches user_defined on Enter; nothing here rescans the directory, so the
 * list follows the new mask at the next load_current_dir. Notices borrow the status row: its old
 * bytes are kept, then put back after a delay or a key.
 */
#include "marlview/browser/status.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/text/control_bytes.h"
#include "platform/text/libc.h"

namespace marl::browser {

namespace {

constexpr int bar_row = 24;
constexpr int vmode_col = 29, vmode_cells = 7;
// Twelve cells hold the longest mask type_char lets through: 8 + 1 + 3.
constexpr int mask_col = 52, mask_cells = 12;
constexpr int drive_col = 76, drive_cells = 2;

constexpr uint8_t focus_attr = 0x47;    // light grey on red
constexpr uint8_t normal_attr = 0x74;   // red on light grey
constexpr uint8_t editing_attr = 0x4F;  // bright white on red
constexpr uint8_t after_drawing = 0x0F;

// Indexed by display::view_mode.
constexpr std::array<const char*, display::view_modes> vmode_texts = {" 80x25 ", " 80x25F", "320x200"};

// The cell at `col` of the status bar row in text video memory (character byte first).
uint8_t* bar_cell(int col) { return pc::text_memory() + ((bar_row - 1) * pc::text_columns + (col - 1)) * 2; }

void recolour(int col, int cells, uint8_t attr) {
    // Changes attribute bytes alone, so the field's text survives each change of focus.
    for (int i = 0; i < cells; ++i) bar_cell(col + i)[1] = attr;
    pc::mark_screen_written();
}

bool mask_is_set() { return std::strcmp(user_defined.data(), no_mask) != 0; }

// The places of the focus cycle: the list, then the fields.
void leave_place(int16_t place) {
    switch (place) {
    case focus_list: unselect_filez(); break;
    case focus_view_mode: unselect_vmode(); break;
    case focus_mask: unselect_mask(); break;
    default: unselect_drive(); break;
    }
}

// A place that is not the list, the view mode or the mask counts as the drive, here and in
// leave_place.
void enter_place(int16_t place) {
    switch (place) {
    case focus_list: select_filez(); break;
    case focus_view_mode: select_vmode(); break;
    case focus_mask: select_mask(); break;
    default: select_drive(); break;
    }
}

void move_focus(int16_t to) {
    int16_t from = wherec;
    // Set before the repainting, so code called from there already sees the new place.
    wherec = to;
    leave_place(from);
    enter_place(to);
}

// The mask being typed: at most 8 name characters, a dot and 3 extension characters.
struct mask_edit {
    std::string text;
    bool dot = false;
    int name_count = 0;
    int ext_count = 0;
};

// Keeps the counters in step with the text: from "AB.C" the first call lowers ext_count to 0, the
// second clears dot, the third lowers name_count to 1.
void erase_last(mask_edit& m) {
    if (m.text.empty()) return;
    pc::putch(pc::ascii::bs);
    pc::putch(' ');
    pc::putch(pc::ascii::bs);
    char last = m.text.back();
    m.text.pop_back();
    // type_char admits one dot at most, so removing a dot puts the typing back in the name part.
    if (last == '.')
        m.dot = false;
    else if (m.dot)
        --m.ext_count;
    else
        --m.name_count;
}

// A refused character is neither echoed nor stored, so screen and text stay equal. After eight
// name characters a ninth is dropped, but a dot is still taken; a leading dot is refused.
void type_char(mask_edit& m, int ch) {
    if (ch == '.') {
        if (m.dot || m.name_count == 0) return;
        m.dot = true;
    } else if (!m.dot && m.name_count < 8) {
        ++m.name_count;
    } else if (m.dot && m.ext_count < 3) {
        ++m.ext_count;
    } else {
        return;
    }
    pc::putch(ch);
    m.text.push_back(static_cast<char>(ch));
}

// An empty text becomes no_mask, which load_current_dir takes as the sign to list by known types.
// The fill and the size limit keep user_defined NUL-terminated.
void store_mask(const std::string& text) {
    const std::string value = text.empty() ? std::string(no_mask) : text;
    user_defined.fill('\0');
    std::copy_n(value.begin(), std::min(value.size(), user_defined.size() - 1), user_defined.begin());
}

}  // namespace

void select_vmode() { recolour(vmode_col, vmode_cells, focus_attr); }
void unselect_vmode() { recolour(vmode_col, vmode_cells, normal_attr); }
void select_mask() { recolour(mask_col, mask_cells, focus_attr); }
void unselect_mask() { recolour(mask_col, mask_cells, normal_attr); }
void select_drive() { recolour(drive_col, drive_cells, focus_attr); }
void unselect_drive() { recolour(drive_col, drive_cells, normal_attr); }

void print_vmode() {
    pc::textattr(normal_attr);
    pc::gotoxy(vmode_col, bar_row);
    using display::view_mode;
    pc::cputs(view_mode == display::view_80x25f || view_mode == display::view_320x200
                  ? vmode_texts[static_cast<size_t>(view_mode)]
                  : vmode_texts[display::view_80x25]);
    pc::textattr(0x07);
}

void print_cur_drive() {
    uint8_t* c = bar_cell(drive_col);
    c[0] = static_cast<uint8_t>('A' + pc::getdisk());
    c[1] = normal_attr;
    c[2] = ':';
    c[3] = normal_attr;
    pc::mark_screen_written();
}

// Redraws the field from user_defined, or blank when no mask is set. The format pads and cuts to
// exactly 12 cells, so nothing of a longer old text remains.
void clear_mask() {
    pc::gotoxy(mask_col, bar_row);
    pc::textattr(wherec == focus_mask ? editing_attr : normal_attr);
    pc::cprintf("%-12.12s", mask_is_set() ? user_defined.data() : "");
    pc::textattr(after_drawing);
}

// Returns 1 when Enter stored a mask, 0 when Escape left user_defined as it was.
int16_t read_mask() {
    pc::textattr(editing_attr);
    pc::gotoxy(mask_col, bar_row);
    pc::cprintf("%12s", "");
    pc::gotoxy(mask_col, bar_row);
    mask_edit m;
    for (;;) {
        int ch = pc::toupper(pc::getch());
        switch (ch) {
        // Left unread, the scan code would be taken as typed text: Up's 72 is the letter H.
        case 0: pc::getch(); break;  // an extended key: its scan code follows
        case pc::key_char::backspace: erase_last(m); break;
        case pc::key_char::enter:
            store_mask(m.text);
            pc::textattr(after_drawing);
            // Must follow store_mask, since it draws what user_defined now holds.
            clear_mask();
            return 1;
        case pc::key_char::escape:
            clear_mask();
            pc::textattr(after_drawing);
            return 0;
        default:
            // Control characters cannot be part of a name, and echoing one (a line feed) would
            // move the cursor out of the field.
            if (ch > ' ') type_char(m, ch);
            break;
        }
    }
}

// Adding focus_places before subtracting keeps the remainder from going negative: place 0 wraps to
// the last one.
void cursor_left() { move_focus(static_cast<int16_t>((wherec + focus_places - 1) % focus_places)); }
void cursor_right() { move_focus(static_cast<int16_t>((wherec + 1) % focus_places)); }

status_row draw_status_notice(const char* text) {
    constexpr int first = 1, last = 78;  // inside the bar's end blocks
    uint8_t* bar = pc::text_memory() + status_row_index * 80 * 2;
    status_row kept{};
    std::copy(bar, bar + kept.size(), kept.begin());
    // The notice takes the colour of the bar's first inner cell, read before the loop overwrites
    // it.
    const uint8_t attr = bar[first * 2 + 1];
    const int length = std::min<int>(static_cast<int>(std::strlen(text)), last - first + 1);
    // Centres the text in 78 cells: "read-only" has 9, so it starts at 1 + 69 / 2 = 35. Longer
    // texts are cut at 78.
    const int start = first + (last - first + 1 - length) / 2;
    for (int x = first; x <= last; ++x) {
        const bool in_text = x >= start && x < start + length;
        bar[x * 2] = in_text ? static_cast<uint8_t>(text[x - start]) : ' ';
        bar[x * 2 + 1] = attr;
    }
    pc::mark_screen_written();
    return kept;
}

void restore_status_row(const status_row& kept) {
    std::copy(kept.begin(), kept.end(), pc::text_memory() + status_row_index * 80 * 2);
    pc::mark_screen_written();
}

void status_notice(const char* text) {
    const status_row kept = draw_status_notice(text);
    // A key ends the wait early but is not read here, so it still reaches the next getch.
    for (int waited_ms = 0; waited_ms < notice_ms && !pc::kbhit(); waited_ms += 50) pc::delay(50);
    restore_status_row(kept);
}

void tell_if_cut() {
    if (list_cut()) status_notice(list_cut_text().c_str());
}

void reset_status() {
    wherec = focus_list;
    store_mask("");
}

}  // namespace marl::browser
