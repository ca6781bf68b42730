/*
 * Writes the bytes to a temporary TEST.ANS, loads it by its DOS path inside a headless run, and
 * copies the loader's globals and the machine's state into the result. The reset comes first, so
 * that no test depends on the load before it.
 */
#include "load_fixture.h"

#include "marlview/ansi/ansi.h"
#include "platform/dos/dos.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/picture/picture.h"
#include "support/process.h"

namespace ansi_tests {

loaded load_bytes(std::string_view bytes, std::string_view keys, bool clear_only) {
    testing_support::temp_dir dir;
    const auto file = dir / "TEST.ANS";
    testing_support::write_file(file, bytes);
    loaded out;
    auto capture = [&out] {
        namespace a = marl::ansi;
        out.buf.assign(a::ansi_buf.begin(), a::ansi_buf.begin() + a::buf_bytes());
        out.cur_x = a::cur_x;
        out.cur_y = a::cur_y;
        out.screen_top = a::screen_top;
        out.scrollable = a::scrollable;
        out.esc_pressed = a::esc_pressed;
        out.cattr = a::cattr;
        out.open_handles = pc::open_handle_count();
        out.keys_left = pc::keys_waiting();
        out.screen = pc::text_snapshot(pc::machine());
    };
    out.status = pc::run_headless(keys, [&] {
        marl::ansi::reset();
        const std::string path = pc::dos_path_of(file);
        marl::ansi::open_ansi(path.c_str(), clear_only);
        capture();
        return 0;
    });
    // If the loader ends the program, open_ansi does not return and the capture after it is
    // skipped, so the state is taken here.
    if (out.status != 0) capture();
    return out;
}

}  // namespace ansi_tests
