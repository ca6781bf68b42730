#include "marlview/browser/actions.h"

#include <algorithm>

#include "marlview/browser/exits.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/screens.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "platform/dos.h"

namespace marl::browser {

namespace {

file_entry& current_entry() { return file_buffer[static_cast<size_t>(f_curse - 1)]; }

void rescan() {
    nuke_q();
    selected = 0;
    q_count = 0;
    load_current_dir();
}

void enter_directory() {
    unselect_filez();
    if (pc::chdir(current_entry().name.data()) != 0) fatal_error();
    rescan();
    refresh_filez();
    select_filez();
}

void view_file() {
    show_ansi();
    load_main();
    refresh_filez();
    wherec = 0;
    print_vmode();
    print_cur_drive();
    clear_mask();
    select_filez();
}

}  // namespace

void enter_handler() {
    if (f_curse == 0) return;
    int16_t type = current_entry().type;
    if (type < 0 || type > last_type) fatal_error();
    if (type == type_directory)
        enter_directory();
    else
        view_file();
}

void show_ansi() { display::display_ansi(current_entry().name.data()); }

void delete_file() {
    if (f_curse == 0) return;
    int16_t old = f_curse;
    if (current_entry().type == type_directory) return;
    // No confirmation and no report: a file that stays (read-only, refused) is listed again.
    pc::unlink(current_entry().name.data());
    unselect_filez();
    rescan();
    if (f_tail != 0) {
        int16_t target = std::min(old, f_tail);
        for (int16_t n = 1; n < target; ++n) cursor_down();
    }
    refresh_filez();
    select_filez();
}

}  // namespace marl::browser
