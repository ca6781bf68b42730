// The terminal host, the default display: the emulated screen drawn in the controlling terminal,
// its keys read back as BIOS key words.
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/host/terminal/term_colour.h"
#include "platform/host/terminal/term_frame.h"
#include "platform/host/terminal/term_io.h"
#include "platform/host/terminal/term_keys.h"
#include "platform/host/terminal/term_planner.h"
#include "platform/host/terminal/term_title.h"
#include "platform/keyboard.h"

namespace pc::host {

namespace {

using namespace term;

// Blinking characters show their foreground half the time, at the VGA's rate.
constexpr int64_t blink_half_period_ns = blink_phase_ns;
// How long to wait for the terminal to answer a cursor position query.
constexpr int64_t report_wait_ns = 300'000'000;
// Largest terminal size used, each way: a bigger one gets the picture in this much of it.
constexpr int max_cells = 1000;

std::string_view env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string_view(v) : std::string_view();
}

// The Linux console: no alternate screen, no CSI S and T, keys of its own.
bool is_linux_console() { return env("TERM") == "linux"; }

class terminal_backend final : public backend {
public:
    explicit terminal_backend(const options& o) {
        std::string_view term_name = env("TERM");
        bool linux_console = is_linux_console();
        depth_ = choose_depth(o.colors, term_name, env("COLORTERM"));
        settings_.depth = depth_;
        settings_.scroll_by_lines = linux_console;
        placement_ = o.top_left ? text_placement::top_left : text_placement::centre;
        decoder_.flavour = linux_console ? key_flavour::linux_console : key_flavour::standard;
        title_ = o.title;
        measure();
    }

    void present(const machine_state& m, int64_t now_ns) override {
        if (gone_) return;
        bool blink_visible = (now_ns / blink_half_period_ns) % 2 == 0;
        build_frame(m, columns_, rows_, depth_, blink_visible, frame_, placement_);
        if (redraw_all_) view_.known = false;
        redraw_all_ = false;
        std::string out;
        plan_update(view_, frame_, settings_, out);
        if (!out.empty() && !write_tty(out)) gone_ = true;
        next_blink_ns_ = frame_.has_blink ? (now_ns / blink_half_period_ns + 1) * blink_half_period_ns
                                          : std::numeric_limits<int64_t>::max();
    }

    void poll_input(int64_t timeout_ns, bool) override {
        take_news();
        if (read_input() || timeout_ns <= 0 || redraw_all_ || exit_status_ != 0) {
            take_timeouts();
            end_if_asked();
            return;
        }
        constexpr int64_t forever = std::numeric_limits<int64_t>::max();
        int64_t now = clock::now_ns();
        int64_t until = std::min(decode_deadline(decoder_), timeout_ns >= forever - now ? forever : now + timeout_ns);
        int64_t wait_ns = until == forever ? forever : std::max<int64_t>(0, until - now);
        if (wait_tty(wait_ns) == wake::hangup) hang_up();
        take_news();
        read_input();
        take_timeouts();
        end_if_asked();
    }

    int64_t next_redraw_ns() const override { return redraw_all_ ? 0 : next_blink_ns_; }

    void bell() override {
        if (!gone_ && !write_tty("\a")) gone_ = true;
    }

    // Only with --title: a terminal's title is the user's, and nothing is sent there unasked.
    void set_title(const std::string& detail) override {
        if (!title_ || gone_) return;
        std::string out = title_pushed_ ? "" : std::string(push_title);
        title_pushed_ = true;
        if (!write_tty(out + title_sequence(pc::host::program_name(), detail))) gone_ = true;
    }

    void close(const machine_state& m, const exit_info& how) override {
        if (title_pushed_ && !gone_) write_tty(std::string(pop_title));
        give_back_terminal();
        if (how.by_itself && !gone_) {
            // On the Linux console, with no alternate screen, giving the terminal back cleared
            // our last frame away first.
            write_tty(closing_screen(m, depth_));
        }
        close_tty();
    }

    // A terminal that does not tell its size through the kernel is asked where the cursor
    // lands when sent to the far corner.
    void ask_size() {
        if (size_known_) return;
        decoder_.awaiting_report = true;
        write_tty(
            "\x1b"
            "7\x1b[9999;9999H\x1b[6n\x1b"
            "8");
        // The machine's clock is not running yet: wait by the host's.
        auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(report_wait_ns);
        while (decoder_.awaiting_report && exit_status_ == 0) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || wait_tty(left.count()) == wake::hangup) break;
            read_input();
        }
        decoder_.awaiting_report = false;
    }

private:
    void measure() {
        int c = 0, r = 0;
        size_known_ = tty_size(c, r);
        if (size_known_) {
            columns_ = std::min(c, max_cells);
            rows_ = std::min(r, max_cells);
        }
    }

    void take_report(const cursor_report& r) {
        if (size_known_ || r.row < 1 || r.col < 1) return;
        columns_ = std::min(r.col, max_cells);
        rows_ = std::min(r.row, max_cells);
    }

    // Signals noticed since the last look: the program ends, or the screen is drawn anew.
    void take_news() {
        signal_news n = take_signal_news();
        if (n.end_signal != 0) throw program_exit{128 + n.end_signal, false};
        if (n.continued) {
            std::string error;
            take_terminal(error);
            view_ = terminal_view{};
            measure();
            redraw_all_ = true;
        }
        if (n.resized) {
            measure();
            redraw_all_ = true;
        }
    }

    // The terminal went away: nothing more can be shown or typed.
    void hang_up() {
        gone_ = true;
        if (exit_status_ == 0) exit_status_ = 128 + SIGHUP;
    }

    // Ctrl-C or a hang-up seen while reading ends the program once the keys before it are in.
    void end_if_asked() {
        if (exit_status_ != 0) throw program_exit{exit_status_, false};
    }

    // Everything the terminal has sent so far, decoded; true when a key arrived.
    bool read_input() {
        bool any = false;
        std::array<uint8_t, 4096> buf{};
        for (;;) {
            long n = read_tty(buf.data(), buf.size());
            if (n < 0) hang_up();
            if (n <= 0 || exit_status_ != 0) break;
            decoded_input in;
            decode_bytes(decoder_, std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)), clock::now_ns(), in);
            any = deliver(in) || any;
        }
        return any;
    }

    void take_timeouts() {
        decoded_input in;
        decode_timeout(decoder_, clock::now_ns(), in);
        deliver(in);
    }

    bool deliver(const decoded_input& in) {
        for (const cursor_report& r : in.reports) take_report(r);
        for (uint16_t k : in.keys) {
            if (exit_status_ != 0) break;
            if (k == ctrl_c)
                exit_status_ = 130;
            else
                push_key(k);
        }
        return !in.keys.empty();
    }

    key_decoder decoder_;
    terminal_view view_;
    plan_settings settings_;
    frame frame_;
    colour_depth depth_ = colour_depth::ansi16;
    text_placement placement_ = text_placement::centre;
    int columns_ = text_columns, rows_ = text_rows;
    bool size_known_ = false;
    bool redraw_all_ = true;
    bool gone_ = false;
    bool title_ = false, title_pushed_ = false;
    int exit_status_ = 0;  // the program is to end with this status (Ctrl-C, hang-up)
    int64_t next_blink_ns_ = std::numeric_limits<int64_t>::max();
};

}  // namespace

std::unique_ptr<backend> make_terminal_backend(const options& o, std::string& error) {
    if (!open_tty(error)) return nullptr;
    clear_screen_at_leave(is_linux_console());
    if (!take_terminal(error)) {
        close_tty();
        return nullptr;
    }
    auto b = std::make_unique<terminal_backend>(o);
    b->ask_size();
    return b;
}

}  // namespace pc::host
