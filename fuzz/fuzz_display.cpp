// libFuzzer target: an art file shown by the display path in one of the three viewing modes
// ("80x25", "80x25F" streamed through the console's ANSI driver, "320x200"), driven by a short key
// script. The input is: a mode byte, a key count, that many key bytes, then the file. A view must
// end within a bounded number of key polls once the script has run out, leave text mode, and
// close its file.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "fuzz_machine.h"
#include "marlview/ansi/ansi.h"
#include "marlview/display/display.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace {

using fuzz::check;
namespace key = pc::key;

// Low 4 bits of a key byte: every key the views react to, and one they ignore.
constexpr std::array<uint16_t, 16> script_keys = {{
    key::enter,
    key::escape,
    key::space,
    0x0D2B /* + */,
    0x0C2D /* - */,
    key::up,
    key::down,
    key::page_up,
    key::page_down,
    key::home,
    key::end,
    key::left,
    key::grey_plus,
    key::grey_minus,
    0x2D78 /* x */,
    key::f1,
}};
// High 4 bits: how long after the previous key it is typed, in steps of this.
constexpr int64_t hold_step_ns = 40'000'000;
// Keys typed after the script has run out, Escape and Enter by turns: every view ends on one of
// them within a few keys, so this many means the view is stuck.
constexpr int keys_after_script = 20'000;

class script_backend final : public pc::host::backend {
public:
    explicit script_backend(std::span<const uint8_t> script) : script_(script) {}

    void present(const pc::machine_state&, int64_t) override {}
    void bell() override {}
    void close(const pc::machine_state&, const pc::host::exit_info&) override {}
    // Types the next key when it is due, or when the program can do nothing until one comes;
    // otherwise lets the virtual clock run to the wait's end or the key's time.
    void poll_input(int64_t timeout_ns, bool blocking) override {
        const int64_t now = pc::clock::now_ns();
        const bool in_script = next_ < script_.size();
        const int64_t due = in_script ? typed_at_ + (script_[next_] >> 4) * hold_step_ns : now;
        if (pc::keys_waiting() == 0 && (blocking || now >= due)) {
            type_key(in_script, std::max(now, due));
            return;
        }
        if (timeout_ns == std::numeric_limits<int64_t>::max()) return;
        pc::clock::advance_ns(pc::keys_waiting() > 0 ? timeout_ns : std::min(timeout_ns, due - now));
    }

private:
    void type_key(bool in_script, int64_t at_ns) {
        typed_at_ = at_ns;
        if (in_script) {
            pc::push_key(script_keys[script_[next_++] & 15]);
            return;
        }
        check(++keys_after_ < keys_after_script);
        pc::push_key(keys_after_ % 2 ? key::escape : key::enter);
    }

    std::span<const uint8_t> script_;
    size_t next_ = 0;
    int64_t typed_at_ = 0;
    int keys_after_ = 0;
};

void reset_view(uint8_t mode) {
    pc::reset_machine();
    pc::reset_console();
    pc::clear_keys();
    // No ansi::reset(): the load clears the buffer and the interpreter's state itself.
    marl::display::reset_display();
    marl::display::view_mode = static_cast<int16_t>(mode % marl::display::view_modes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::input_file input("display", "INPUT.ANS");
    if (size < 2) return 0;
    const size_t keys = std::min<size_t>(data[1] % 16, size - 2);
    input.write(data + 2 + keys, size - 2 - keys);
    reset_view(data[0]);
    pc::host::set_backend(std::make_unique<script_backend>(std::span<const uint8_t>(data + 2, keys)));
    try {
        marl::display::display_ansi(input.dos_name.c_str());
    } catch (const pc::program_exit&) {
        std::abort();  // the file is there: no view may end the program
    }
    pc::host::set_backend(nullptr);
    const pc::machine_state& m = pc::machine();
    check(m.video_mode == pc::mode_text);
    check(m.cursor_col < 80 && m.cursor_row < 25);
    check(pc::open_handle_count() == 0);
    check(marl::ansi::esc_pressed == 0 || marl::ansi::esc_pressed == 1);
    check(marl::display::delay_time >= 0 && marl::display::delay_time <= marl::display::max_delay_ms);
    return 0;
}
