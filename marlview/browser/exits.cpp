#include "marlview/browser/exits.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "marlview/browser/screens.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "platform/text/libc.h"

namespace marl::browser {

namespace {

// Largest DOS path the start directory is looked for with; a drive's paths are far shorter.
constexpr int longest_start_dir = 1 << 16;

void restore_start_dir() {
    pc::setdisk(pc::toupper(init_dir[0]) - 'A');
    pc::chdir(init_dir_long.empty() ? init_dir.data() : init_dir_long.c_str());
}

}  // namespace

void record_start_dir() {
    init_dir.fill('\0');
    init_dir_long.clear();
    if (pc::getcwd(init_dir.data(), static_cast<int>(init_dir.size()))) return;
    // Too long for init_dir: keep the drive's root there and the whole path beside it, so both
    // exits still bring the user back to where the program was started.
    const char root[] = {static_cast<char>('A' + pc::getdisk()), ':', '\\', '\0'};
    std::copy(std::begin(root), std::end(root), init_dir.begin());
    for (int size = 256; size <= longest_start_dir; size *= 2) {
        std::vector<char> path(static_cast<size_t>(size));
        if (pc::getcwd(path.data(), size)) {
            init_dir_long = path.data();
            return;
        }
    }
}

void done() {
    restore_start_dir();
    load_byebye();
    pc::set_cursor_shape(pc::cursor_normal);
    pc::gotoxy(1, 24);
    pc::exit(pc::exit_status::success);
}

void fatal_error() {
    restore_start_dir();
    pc::set_cursor_shape(pc::cursor_normal);
    pc::clrscr();
    pc::eprintf("Fatal Error!\n");
    // A failure: a run that ended this way must not look like a success to whoever started it.
    pc::exit(pc::exit_status::failure);
}

void reset_start_dir() {
    init_dir.fill('\0');
    init_dir_long.clear();
}

}  // namespace marl::browser
