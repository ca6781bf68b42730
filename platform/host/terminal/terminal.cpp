// The terminal host, the default display: the emulated screen drawn in the controlling terminal,
// its keys read back as BIOS key words.
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/host/terminal/term_colour.h"
#include "platform/host/terminal/term_direct_colour.h"
#include "platform/host/terminal/term_frame.h"
#include "platform/host/terminal/term_graphics.h"
#include "platform/host/terminal/term_io.h"
#include "platform/host/terminal/term_keys.h"
#include "platform/host/terminal/term_kitty.h"
#include "platform/host/terminal/term_palette.h"
#include "platform/host/terminal/term_pixels.h"
#include "platform/host/terminal/term_planner.h"
#include "platform/host/terminal/term_sixel.h"
#include "platform/host/terminal/term_stats.h"
#include "platform/host/terminal/term_title.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/picture/picture.h"

namespace pc::host {

namespace {

using namespace term;

// Blinking characters show their foreground half the time, at the VGA's rate.
constexpr int64_t blink_half_period_ns = blink_phase_ns;
// How long to wait for the terminal to answer a cursor position query.
constexpr int64_t report_wait_ns = 300'000'000;
// Largest terminal size used, each way: a bigger one gets the picture in this much of it.
constexpr int max_cells = 1000;
// How long to wait for the answers about pictures, each round; a terminal that has not answered
// the device attributes by then is taken as one that shows none.
constexpr int64_t graphics_wait_ns = 500'000'000;
// While a frame is still on its way out, how soon to try again.
constexpr int64_t retry_write_ns = 2'000'000;
// The cell size taken when pictures are forced on a terminal that does not give its own.
constexpr int fallback_cell_width = 8, fallback_cell_height = 16;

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
        depth_ = depth_inside_tmux(o.colors, choose_depth(o.colors, term_name, env("COLORTERM")), env("TMUX"));
        settings_.depth = depth_;
        asks_direct_colour_ = asks_direct_colour(o.colors, depth_, term_name);
        settings_.scroll_by_lines = linux_console;
        placement_ = o.top_left ? text_placement::top_left : text_placement::centre;
        decoder_.flavour = linux_console ? key_flavour::linux_console : key_flavour::standard;
        choice_ = o.graphics;
        if (choice_ == graphics_choice::automatic &&
            (linux_console || inside_multiplexer(term_name, env("TMUX"), env("STY"))))
            choice_ = graphics_choice::off;
        graphics_text_ = o.graphics_text;
        // Editing a shown image (a=f) is kitty's own; other terminals that take kitty's pictures
        // may not animate them, and get whole pictures.
        kitty_edits_ = term_name == "xterm-kitty" || !env("KITTY_WINDOW_ID").empty();
        wanted_scale_ = o.graphics_scale;
        stats_.file = std::string(env("MARL_TERMINAL_STATS"));
        title_ = o.title == title_choice::on ||
                 (o.title == title_choice::automatic && keeps_title({term_name, env("TMUX"), env("VTE_VERSION"),
                                                                     env("KITTY_WINDOW_ID"), env("KONSOLE_VERSION")}));
        measure();
    }

    void present(const machine_state& m, int64_t now_ns) override {
        if (gone_) return;
        ++stats_.presented;
        if (!flush_pending()) {
            // The terminal is behind: this frame is skipped, the newest is drawn once it catches up.
            ++stats_.skipped;
            stale_ = true;
            next_try_ns_ = now_ns + retry_write_ns;
            return;
        }
        stale_ = false;
        next_try_ns_ = std::numeric_limits<int64_t>::max();
        if (wants_pixels(m) && present_pixels(m, now_ns)) return;
        if (image_shown_) hide_picture();
        bool blink_visible = (now_ns / blink_half_period_ns) % 2 == 0;
        build_frame(m, columns_, rows_, depth_, blink_visible, frame_, placement_);
        if (redraw_all_) view_.known = false;
        redraw_all_ = false;
        std::string out;
        plan_update(view_, frame_, settings_, out);
        stats_.bytes += out.size();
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

    int64_t next_redraw_ns() const override { return redraw_all_ ? 0 : std::min(next_blink_ns_, next_try_ns_); }

    void bell() override {
        if (gone_) return;
        if (pending_.empty()) {
            if (!write_tty("\a")) gone_ = true;
        } else {
            pending_ += '\a';  // after the frame on its way, never inside it
        }
    }

    // A terminal's title is the user's: sent only where it is given back at the end, or asked for.
    void set_title(const std::string& detail) override {
        if (!title_ || gone_) return;
        std::string out = title_pushed_ ? "" : std::string(push_title);
        title_pushed_ = true;
        if (!write_tty(out + title_sequence(pc::host::program_name(), detail))) gone_ = true;
    }

    void close(const machine_state& m, const exit_info& how) override {
        if (!gone_ && pending_.size() > pending_at_ && !write_tty(std::string_view(pending_).substr(pending_at_)))
            gone_ = true;
        pending_.clear();
        pending_at_ = 0;
        stats_.closed_ns = clock::now_ns();
        write_stats(stats_);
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
        expect_answers(decoder_, last_answer::cursor_report, clock::now_ns());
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

    // Ask the terminal which pictures it shows (unless --graphics settled it or a multiplexer is
    // in between), and get ready to send them.
    void detect_graphics() {
        // Whether the terminal takes 24-bit colour is asked with the first questions about pictures,
        // and what its palette holds, to be set to the VGA's where it does not.
        const std::string colour = asks_direct_colour_ ? direct_colour_question() + palette_question() : std::string();
        if (choice_ == graphics_choice::off) {
            if (!colour.empty()) ask_and_wait(colour + std::string(device_attributes_question));
            take_direct_colour();
            return;
        }
        ask_and_wait(colour + first_questions());
        take_direct_colour();
        if (probe_.sixel && !probe_.kitty_ok && choice_ != graphics_choice::kitty) ask_and_wait(sixel_questions());
        mode_ = choose_graphics(choice_, probe_);
        measure_pixels();
        if (mode_ == graphics_mode::cells) return;
        if (screen_.cell_width == 0 && choice_ == graphics_choice::automatic) {
            mode_ = graphics_mode::cells;  // nowhere to put a picture without the cell size
            return;
        }
        // A frame cut off by a signal is ended (ST) before the terminal is given back.
        set_leave_prefix(mode_ == graphics_mode::kitty ? "\x1b\\" + kitty_delete() : std::string("\x1b\\"));
        set_nonblocking_writes(true);
    }

    // The Linux console's 16 colours are its system's: they are made the VGA's.
    void set_linux_console_palette() {
        const palette_change c = linux_console_palette_change();
        set_palette(c.set, c.restore);
    }

private:
    void take_direct_colour() {
        if (direct_colour_seen_) {
            depth_ = colour_depth::truecolor;
        } else if (asks_direct_colour_ && held_palette_.complete()) {
            // No 24-bit colour, but a palette told and so to be put back: its 16 made the VGA's.
            const palette_change c = osc_palette_change(held_palette_);
            if (!set_palette(c.set, c.restore)) return;
            palette_changed_ = true;
            if (depth_ == colour_depth::palette256) depth_ = colour_depth::palette256_vga;
        }
        settings_.depth = depth_;
    }

    void ask_and_wait(const std::string& questions) {
        probe_.attributes_seen = false;
        // Answers that come after the wait are still answers, never keys, whenever they come.
        expect_answers(decoder_, last_answer::device_attributes, clock::now_ns());
        write_tty(questions);
        // The machine's clock is not running yet: wait by the host's.
        auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(graphics_wait_ns);
        while (!probe_.attributes_seen && exit_status_ == 0) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || wait_tty(left.count()) == wake::hangup) break;
            read_input();
        }
    }

    // The cell in pixels: from the kernel's window size, else from the terminal's answer.
    void measure_pixels() {
        screen_.columns = columns_;
        screen_.rows = rows_;
        int w = 0, h = 0;
        if (tty_pixels(w, h) && columns_ > 0 && rows_ > 0 && w / columns_ > 0 && h / rows_ > 0) {
            screen_.cell_width = w / columns_;
            screen_.cell_height = h / rows_;
        } else if (probe_.cell_width > 0) {
            screen_.cell_width = probe_.cell_width;
            screen_.cell_height = probe_.cell_height;
        } else if (choice_ != graphics_choice::automatic) {
            screen_.cell_width = fallback_cell_width;
            screen_.cell_height = fallback_cell_height;
        }
    }

    bool wants_pixels(const machine_state& m) const {
        return mode_ != graphics_mode::cells && (is_graphics_mode(m) || graphics_text_);
    }

    // The screen as one picture; false when it does not fit (or text mode lacks the font): then
    // it is drawn in cells.
    bool present_pixels(const machine_state& m, int64_t now_ns) {
        const vga_font* font = is_graphics_mode(m) ? nullptr : load_vga_font();
        if (!is_graphics_mode(m) && !font) return false;
        const bool blink_on = (now_ns / blink_half_period_ns) % 2 == 0;
        const bool cursor_on = (now_ns / cursor_blink_phase_ns) % 2 == 0;
        rgb_image picture = font ? picture_text(m, *font, blink_on, cursor_on) : picture_13h(m);
        const pixel_placement at = place_pixels(screen_, picture.width, picture.height, mode_, probe_.max_width,
                                                probe_.max_height, wanted_scale_);
        if (at.scale == 0) return false;
        next_blink_ns_ = font ? next_text_toggle(m, now_ns) : std::numeric_limits<int64_t>::max();
        const bool fresh = !image_shown_ || redraw_all_ || !(at == shown_at_);
        if (!fresh && picture.rgb == shown_picture_.rgb) return true;
        std::string out;
        if (fresh) black_background(out);
        if (mode_ == graphics_mode::kitty) {
            // Only what changed on the image shown, unless that is most of it.
            const std::string change =
                fresh || !kitty_edits_ ? std::string() : encode_kitty_change(shown_picture_, picture, at);
            out += change.empty() ? encode_kitty(picture, at) : change;
        } else {
            out += "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "H";
            out += encode_sixel(index_colours(picture, probe_.colour_registers), at.scale);
        }
        image_shown_ = true;
        shown_at_ = at;
        shown_picture_ = std::move(picture);
        send(out, now_ns);
        return true;
    }

    // The terminal cleared to black around the picture, through the planner so that it knows what
    // the cells hold.
    void black_background(std::string& out) {
        redraw_all_ = false;
        view_.known = false;
        reset_frame(frame_, columns_, rows_);
        term_colour black = colour_for({0, 0, 0}, depth_);
        for (cell& c : frame_.cells) c = make_cell(U' ', black, black);
        plan_update(view_, frame_, settings_, out);
    }

    // Text in pixels is drawn again at each blink and cursor toggle.
    int64_t next_text_toggle(const machine_state& m, int64_t now_ns) const {
        int64_t period = cursor_lines(m) ? cursor_blink_phase_ns : blink_half_period_ns;
        return (now_ns / period + 1) * period;
    }

    // Back to cells: the picture goes, and the cells are all drawn anew.
    void hide_picture() {
        image_shown_ = false;
        shown_picture_ = rgb_image{};
        view_.known = false;
        if (mode_ == graphics_mode::kitty && !write_tty(kitty_delete())) gone_ = true;
    }

    void send(const std::string& out, int64_t now_ns) {
        stats_.bytes += out.size();
        ++stats_.pictures;
        if (stats_.first_picture_ns < 0) stats_.first_picture_ns = now_ns;
        stats_.last_picture_ns = now_ns;
        pending_ = out;
        pending_at_ = 0;
        if (!flush_pending()) next_try_ns_ = now_ns + retry_write_ns;
    }

    // Write what the terminal takes of the frame on its way; true when none of it is left.
    bool flush_pending() {
        while (pending_at_ < pending_.size()) {
            long n = write_some_tty(std::string_view(pending_).substr(pending_at_));
            if (n < 0) {
                gone_ = true;
                break;
            }
            if (n == 0) return false;
            pending_at_ += static_cast<size_t>(n);
        }
        pending_.clear();
        pending_at_ = 0;
        return true;
    }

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
        if (n.end_signal != 0) throw program_exit{exit_status::by_signal(n.end_signal), false};
        if (n.continued) {
            std::string error;
            take_terminal(error);
            view_ = terminal_view{};
            measure();
            redraw_all_ = true;
        }
        if (n.resized) {
            measure();
            if (mode_ != graphics_mode::cells) measure_pixels();
            redraw_all_ = true;
        }
    }

    // The terminal went away: nothing more can be shown or typed.
    void hang_up() {
        gone_ = true;
        if (exit_status_ == 0) exit_status_ = exit_status::by_signal(SIGHUP);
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
        for (const terminal_reply& r : in.replies) {
            take_reply(probe_, r);
            // Only while the question is out: a status string later changes nothing drawn.
            if (r.kind == reply_kind::status_string && asks_direct_colour_ && shows_direct_colour(r.text))
                direct_colour_seen_ = true;
            if (r.kind == reply_kind::palette_colour && r.ok && asks_direct_colour_ && !palette_changed_)
                take_palette_answer(held_palette_, r.text);
        }
        for (uint16_t k : in.keys) {
            if (exit_status_ != 0) break;
            if (k == ctrl_c)
                exit_status_ = exit_status::by_signal(SIGINT);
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
    bool asks_direct_colour_ = false;  // the depth is to be asked of the terminal
    bool direct_colour_seen_ = false;  // it gave back a 24-bit pen
    held_palette held_palette_;        // its 16 colours as it told them
    bool palette_changed_ = false;     // they were made the VGA's: later answers change nothing
    text_placement placement_ = text_placement::centre;
    int columns_ = text_columns, rows_ = text_rows;
    bool size_known_ = false;
    bool redraw_all_ = true;
    bool gone_ = false;
    bool title_ = false, title_pushed_ = false;
    int exit_status_ = 0;  // the program is to end with this status (Ctrl-C, hang-up)
    int64_t next_blink_ns_ = std::numeric_limits<int64_t>::max();

    graphics_choice choice_ = graphics_choice::off;
    graphics_mode mode_ = graphics_mode::cells;
    graphics_probe probe_;
    pixel_screen screen_;
    bool graphics_text_ = false;
    int wanted_scale_ = 0;      // --graphics-scale, 0: the largest that fits
    bool kitty_edits_ = false;  // kitty itself: a changed picture sends only its changed bands
    bool image_shown_ = false;
    pixel_placement shown_at_;
    rgb_image shown_picture_;
    std::string pending_;  // the frame on its way to the terminal, written from pending_at_
    size_t pending_at_ = 0;
    bool stale_ = false;  // a frame was skipped while the terminal was behind
    int64_t next_try_ns_ = std::numeric_limits<int64_t>::max();
    terminal_stats stats_;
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
    b->detect_graphics();
    if (is_linux_console()) b->set_linux_console_palette();
    return b;
}

}  // namespace pc::host
