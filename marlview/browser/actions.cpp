#include "marlview/browser/actions.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "marlview/browser/exits.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/screens.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"

namespace marl::browser {

namespace {

// Needs f_curse to be at least 1; in an empty list it is 0 and the index would fall outside the
// buffer.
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
    tell_if_cut();
}

// The browser screen again after a file was shown.
void view_file_shown() {
    load_main();
    refresh_filez();
    wherec = focus_list;
    print_vmode();
    print_cur_drive();
    clear_mask();
    select_filez();
}

void view_file() {
    show_ansi();
    view_file_shown();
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

void view_at_start(const char* name) {
    const auto listed = std::find_if(file_buffer.begin(), file_buffer.begin() + std::max<int16_t>(f_tail, 0),
                                     [&](const file_entry& e) { return std::strcmp(e.name.data(), name) == 0; });
    if (listed == file_buffer.begin() + std::max<int16_t>(f_tail, 0)) {
        display::display_ansi(name);
        view_file_shown();
        return;
    }
    // Element 11 is entry 12. Each step moves f_curse by one, scrolling when needed, so the window
    // numbers stay consistent.
    const auto target = static_cast<int16_t>(listed - file_buffer.begin() + 1);
    while (f_curse < target) cursor_down();
    view_file();
}

void delete_file() {
    if (f_curse == 0) return;
    int16_t old = f_curse;
    if (current_entry().type == type_directory) return;
    const char* name = current_entry().name.data();
    // The folder the list shows is gone (its pack replaced, the folder removed or moved away): the
    // name now means whatever its parent holds. Nothing is deleted; the list shows where we are.
    std::array<char, 80> here{};
    if (!pc::getcwd(here.data(), static_cast<int>(here.size())) ||
        std::strcmp(here.data(), listed_folder.data()) != 0) {
        unselect_filez();
        rescan();
        refresh_filez();
        select_filez();
        tell_if_cut();
        return;
    }
    if (pc::is_read_only_file(name)) return status_notice(read_only_notice);
    // No confirmation; a file that stays for another reason (refused by the host) is listed again.
    if (delete_mode == delete_way::remove) {
        pc::unlink(name);
    } else if (pc::move_to_trash(name) != 0) {
        status_notice(trash_failed_notice);
    }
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
