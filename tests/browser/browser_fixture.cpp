/*
 * Runs a test body on a headless machine in a fixed order: the bell count is cleared, the
 * browser's state is reset, D: is made current if a directory was given, and then the body runs.
 */
#include "browser_fixture.h"

#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"

namespace browser_tests {
int run(std::string_view keys, const std::filesystem::path& drive_d, const std::function<int()>& body) {
    bells = 0;
    pc::headless_settings base;
    if (!drive_d.empty()) base.drives.emplace_back('D', drive_d.string());
    base.on_bell = [] { ++bells; };
    return pc::run_headless(
        keys,
        [&] {
            reset_browser();
            // Drives count from 0 for A:, so 3 is D:.
            if (!drive_d.empty()) pc::setdisk(3);
            return body();
        },
        base);
}

void reset_browser() {
    marl::browser::reset_file_list();
    marl::browser::reset_list_window();
    marl::browser::reset_status();
    marl::display::reset_display();
}

}  // namespace browser_tests
