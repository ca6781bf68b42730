/*
 * Runs shell code or the whole program on a headless machine whose drive D: is a temporary
 * directory. Both runners keep one order: mount the drives, reset the program's modules, make D:
 * current, then hand over to the program or the caller's body while the given keys are fed in.
 * Files the program should find at its start must be in the tree before the run.
 */
#include "shell_fixture.h"

#include "marlview/ansi/ansi.h"
#include "marlview/browser/exits.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "marlview/shell/shell.h"
#include "platform/dos/dos.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"

namespace shell_tests {
namespace {

// Runs share one process, so what one leaves in these modules would otherwise reach the next.
void reset_program() {
    marl::browser::reset_file_list();
    marl::browser::reset_list_window();
    marl::browser::reset_status();
    marl::display::reset_display();
    marl::ansi::reset();
    marl::browser::reset_start_dir();
}

}  // namespace

void tree::add(const std::string& name, std::string_view bytes) {
    const std::filesystem::path p = dir_ / name;
    if (!name.empty() && name.back() == '/') {
        std::filesystem::create_directories(p);
        return;
    }
    std::filesystem::create_directories(p.parent_path());
    testing_support::write_file(p, bytes);
}

int run_in(const tree& d, const std::function<int()>& body, std::string_view keys) {
    pc::headless_settings o;
    o.drives.emplace_back('D', d.path().string());
    return pc::run_headless(
        keys,
        [&] {
            reset_program();
            // Drives count from 0 for A:, so 3 is D:.
            pc::setdisk(3);
            return body();
        },
        o);
}

int run_marlview(std::string_view keys, const tree& d, const run_options& options) {
    pc::headless_settings o;
    o.drives.emplace_back('D', d.path().string());
    if (!options.drive_e.empty()) o.drives.emplace_back('E', options.drive_e.string());
    return pc::run_headless(
        keys,
        [&]() -> int {
            reset_program();
            pc::setdisk(3);
            // A start directory that cannot be entered ends the run with -1, before main is
            // reached.
            if (pc::chdir(options.start.c_str()) != 0) return -1;
            marl::shell::main();
        },
        o);
}

std::string current_dir() {
    char buffer[256] = {};
    return pc::getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace shell_tests
