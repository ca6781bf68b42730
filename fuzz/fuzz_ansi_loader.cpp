// libFuzzer target: arbitrary bytes as an art file, loaded through DOS by the real loader. The
// cursor, the window and the flags must stay in their ranges and the file must be closed.
#include <cstdint>
#include <cstdlib>

#include "fuzz_machine.h"
#include "marlview/ansi/ansi.h"
#include "platform/dos.h"

namespace {

using fuzz::check;

void check_state() {
    namespace a = marl::ansi;
    check(a::cur_x >= 1 && a::cur_x <= a::last_cur_x && (a::cur_x & 1) == 1);
    check(a::cur_y >= 1 && a::cur_y <= a::buf_lines);
    check(a::screen_top >= 0 && a::screen_top <= a::max_screen_top());
    check(a::screen_length == 25);
    check(a::scrollable == 0 || a::scrollable == 1);
    check(a::esc_pressed == 0);
    check(pc::open_handle_count() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::input_file input("ansi", "INPUT.ANS");
    input.write(data, size);
    marl::ansi::screen_top = 0;
    marl::ansi::screen_length = 25;
    marl::ansi::open_ansi(input.dos_name.c_str(), false);
    check_state();
    return 0;
}
