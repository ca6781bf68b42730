// libFuzzer target: arbitrary bytes as an art file, loaded through DOS by the real loader. The
// cursor, the window and the flags must stay in their ranges and the file must be closed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "marlview/ansi/ansi.h"
#include "marlview/browser/status.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/host/host.h"

namespace {

// A directory of its own holds the one input file, so that opening it reads a small directory.
struct machine_setup {
    std::filesystem::path dir, file;
    std::string dos_name;

    machine_setup() {
        pc::host::set_backend(nullptr);
        pc::clock::use_virtual();
        pc::reset_dos();
        dir = std::filesystem::temp_directory_path() / ("fuzz-ansi-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = dir / "INPUT.ANS";
        { std::ofstream touch(file); }
        dos_name = pc::dos_path_of(file);
        if (dos_name.empty()) std::abort();
    }
    ~machine_setup() { std::filesystem::remove_all(dir); }
};

void check(bool ok) {
    if (!ok) std::abort();
}

void check_state() {
    namespace a = marl::ansi;
    check(a::cur_x >= 1 && a::cur_x <= a::last_cur_x && (a::cur_x & 1) == 1);
    check(a::cur_y >= 1 && a::cur_y <= a::buf_lines);
    check(a::screen_top >= 0 && a::screen_top <= a::max_screen_top);
    check(a::screen_length == 25);
    check(a::scrollable == 0 || a::scrollable == 1);
    check(a::esc_pressed == 0);
    check(pc::open_handle_count() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static machine_setup machine;
    {
        std::ofstream out(machine.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    marl::browser::view_mode = 0;
    marl::ansi::screen_top = 0;
    marl::ansi::screen_length = 25;
    marl::ansi::open_ansi(machine.dos_name.c_str());
    check_state();
    return 0;
}
