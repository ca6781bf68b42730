#include "browser_fixture.h"

#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"

namespace browser_tests {
namespace {

const uint8_t* cell(int row, int col) { return pc::text_memory() + ((row - 1) * 80 + (col - 1)) * 2; }

}  // namespace

int run(std::string_view keys, const std::filesystem::path& drive_d, const std::function<int()>& body) {
    bells = 0;
    pc::headless_settings base;
    if (!drive_d.empty()) base.drives.emplace_back('D', drive_d.string());
    base.on_bell = [] { ++bells; };
    return pc::run_headless(
        keys,
        [&] {
            reset_browser();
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

uint8_t ch(int row, int col) { return cell(row, col)[0]; }
uint8_t attr(int row, int col) { return cell(row, col)[1]; }

std::string text_at(int row, int col, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(ch(row, col + i));
    return s;
}

}  // namespace browser_tests
