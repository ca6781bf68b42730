// libFuzzer target: arbitrary bytes as an art file, loaded through DOS by the real loader. The
// cursor, the window and the flags must stay in their ranges and the file must be closed; loaded
// again by the general path alone, the bytes must leave the same buffer and state.
#include <algorithm>
#include <array>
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

// What a load leaves, to compare the fast paths with the general one.
struct load_result {
    int16_t cur_x, cur_y, screen_top, scrollable;
    uint8_t cattr;
    bool operator==(const load_result&) const = default;
};

load_result load(const std::string& dos_name) {
    namespace a = marl::ansi;
    a::screen_top = 0;
    a::screen_length = 25;
    a::open_ansi(dos_name.c_str(), false);
    check_state();
    return {a::cur_x, a::cur_y, a::screen_top, a::scrollable, a::cattr};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace a = marl::ansi;
    static fuzz::input_file input("ansi", "INPUT.ANS");
    static std::array<uint8_t, a::buf_capacity> fast_buf;
    input.write(data, size);
    const load_result fast = load(input.dos_name);
    std::copy_n(a::ansi_buf.begin(), a::buf_bytes(), fast_buf.begin());
    a::general_path_only = true;
    const load_result general = load(input.dos_name);
    a::general_path_only = false;
    check(fast == general);
    check(std::equal(fast_buf.begin(), fast_buf.begin() + a::buf_bytes(), a::ansi_buf.begin()));
    return 0;
}
