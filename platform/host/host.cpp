#include "platform/host/host.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/headless.h"
#include "platform/pc/hosting.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/version.h"
#include "platform/picture/picture.h"
#include "platform/text/visible_text.h"

namespace pc::host {

namespace {

options the_options;
std::unique_ptr<backend> the_backend;
bool finished = false;
// A run whose --snapshot could not be written ends with exit_status::snapshot_failed whatever the
// program's own (none of the programs' own statuses, nor another of the host's).
bool snapshot_failed = false;
// The machine as it was when a headless run's key script ran out (keys_ran_out).
std::optional<machine_state> screen_when_keys_ran_out;
std::string the_program_name = "host";  // for messages of the host's own

// What was last handed to the backend, to present only a changed screen.
struct shown_state {
    bool valid = false;
    uint16_t mode = 0;
    uint16_t cursor_shape = 0;
    uint8_t col = 0, row = 0;
    text_look look{};
    uint8_t bios_rows = 0;
    std::array<uint8_t, text_memory_bytes> text{};
    std::array<uint8_t, vga_bytes> vga{};
    std::vector<uint8_t> svga;  // the picture of a VESA mode
    std::array<rgb6, 256> dac{};
};
shown_state shown;
// Far enough in the past that the first frame is due at once, yet halved so that `now -
// last_present_ns` cannot overflow: about 4.6 * 10^18 is added to `now`, and the limit is about
// 9.2 * 10^18.
int64_t last_present_ns = INT64_MIN / 2;
int64_t next_input_poll_ns = 0;
uint32_t pump_calls = 0;
constexpr int64_t input_poll_interval_ns = 2'000'000;
// Bells closer together than this are one bell: terminals ring at most about this often, and a
// file full of BEL bytes would otherwise flood the host with thousands a second.
constexpr int64_t bell_interval_ns = 100'000'000;
int64_t last_bell_ns = INT64_MIN / 2;

// How the machine reaches this host.
constexpr hosting::calls host_calls{pump, wait, bell, copy_error_output, set_title, option};

// What the last look at the machine found: the change counter then, whether the screen differed
// from what was shown, and when the memory was last compared.
struct seen_state {
    uint32_t generation = 0;
    bool differs = true;
    int64_t compared_ns = INT64_MIN / 2;
};
seen_state seen;

bool differs_from_shown() {
    const machine_state& m = machine();
    if (!shown.valid || m.video_mode != shown.mode || m.cursor_shape != shown.cursor_shape ||
        m.cursor_col != shown.col || m.cursor_row != shown.row || !(m.look == shown.look) ||
        m.bios_rows != shown.bios_rows)
        return true;
    if (m.video_mode == mode_13h) return m.vga != shown.vga || !same_dac(m.dac, shown.dac);
    if (const std::optional<graphics_screen> g = graphics_of(m))
        return !std::equal(g->pixels.begin(), g->pixels.end(), shown.svga.begin(), shown.svga.end()) ||
               !same_dac(m.dac, shown.dac);
    return m.text != shown.text || !same_dac(m.dac, shown.dac);
}

// Whether the machine shows something else than was presented. Video memory is compared only when
// the change counter moved, when `thorough` (a wait begins: the program may have written memory
// without marking it), or once a frame for such writes between waits; otherwise the last answer
// holds, as nothing marked has happened since.
bool screen_changed(int64_t now, bool thorough) {
    const machine_state& m = machine();
    if (!thorough && m.generation == seen.generation && now - seen.compared_ns < frame_ns) return seen.differs;
    // A change found here stays noted as `differs` while it waits for its frame; present_now
    // clears it.
    seen = {m.generation, differs_from_shown(), now};
    return seen.differs;
}

void present_now(int64_t now) {
    const machine_state& m = machine();
    shown.valid = true;
    shown.mode = m.video_mode;
    shown.cursor_shape = m.cursor_shape;
    shown.col = m.cursor_col;
    shown.row = m.cursor_row;
    shown.look = m.look;
    shown.bios_rows = m.bios_rows;
    if (m.video_mode == mode_13h)
        shown.vga = m.vga;
    else if (const std::optional<graphics_screen> g = graphics_of(m))
        shown.svga.assign(g->pixels.begin(), g->pixels.end());
    else
        shown.text = m.text;
    shown.dac = m.dac;
    seen = {m.generation, false, now};
    last_present_ns = now;
    if (the_backend) the_backend->present(m, now);
}

// Present if the screen changed and a frame has passed, or if the backend asked for a redraw.
// Returns the time at which presenting next becomes due (max when nothing is pending).
int64_t present_if_due(int64_t now, bool thorough = false) {
    int64_t redraw_at = the_backend ? the_backend->next_redraw_ns() : INT64_MAX;
    bool changed = screen_changed(now, thorough);
    // A redraw the backend asked for is not held to the frame rate; a changed screen is.
    if ((changed && now - last_present_ns >= frame_ns) || now >= redraw_at) {
        present_now(now);
        changed = false;
        // Asked again because presenting may have moved the time; the old one has perhaps passed
        // and would make wait poll with a timeout of zero.
        redraw_at = the_backend ? the_backend->next_redraw_ns() : INT64_MAX;
    }
    // A change seen before its frame is up is not lost: the caller is told to come back at
    // last_present_ns + frame_ns.
    int64_t due = changed ? last_present_ns + frame_ns : INT64_MAX;
    return std::min(due, redraw_at);
}

// Called with every platform reset and again when a backend is installed, since a new backend has
// shown nothing yet. The stored times must go as well: the clock may have been switched between
// virtual and real in the meantime, and times of one mean nothing on the other.
void reset_pump() {
    shown.valid = false;  // what it held is never read again before the next present overwrites it
    seen = seen_state{};
    last_present_ns = INT64_MIN / 2;
    next_input_poll_ns = 0;
    pump_calls = 0;
    last_bell_ns = INT64_MIN / 2;
}

void print_usage(const program_info& info, FILE* to) {
    std::fprintf(to, "usage: %s [host options] [--] %s\n\nhost options:\n", info.name, info.synopsis);
    const std::array<option_table, 2> tables{host_option_table(), info.extra};
    std::fputs(options_help(tables).c_str(), to);
}

// A fresh machine with the options' drives, and the pump's memory of what was shown forgotten.
bool start_platform(const options& o, std::string& error) {
    reset_pump();
    finished = false;
    snapshot_failed = false;
    return start_machine(o.drives, o.archives, o.read_only, error);
}

}  // namespace

int parse_options(int argc, char** argv, const program_info& info, options& out, std::string& error) {
    const std::array<option_table, 2> tables{host_option_table(), info.extra};
    option_values given;
    const int first = read_options(argc, argv, tables, given, error);
    if (first >= 0) take_options(std::move(given), out);
    return first;
}

const options& current_options() { return the_options; }
const std::string& program_name() { return the_program_name; }

const option_value* option(std::string_view name) { return the_options.given.find(name); }

// The calls are installed even for a null backend, since wait must still pass the time then. A
// backend replaced here is destroyed without close, which only finish calls.
void set_backend(std::unique_ptr<backend> b) {
    hosting::install(host_calls);
    the_backend = std::move(b);
    reset_pump();
}

backend* current_backend() { return the_backend.get(); }

void pump() {
    if (!the_backend) return;
    // The virtual clock stands still while the program merely polls, so the interval test below
    // could hold back the keys for ever; here each call polls.
    if (clock::is_virtual()) {
        the_backend->poll_input(0, false);
        present_if_due(clock::now_ns());
        return;
    }
    // Polls come in tight loops (a loader looks at the keyboard every 100 bytes): reading the
    // clock at every eighth is often enough, and every wait polls the host anyway.
    if ((++pump_calls & 7) != 0) return;
    // Presenting shares this throttle: between waits, a changed screen is looked for only on calls
    // that also poll the input.
    int64_t now = clock::now_ns();
    if (now < next_input_poll_ns) return;
    next_input_poll_ns = now + input_poll_interval_ns;
    the_backend->poll_input(0, false);
    present_if_due(now);
}

void wait(int64_t deadline_ns, bool wake_on_input, bool blocking) {
    // The program runs no further until the wait ends: one thorough look at its screen is enough.
    for (bool first = true;; first = false) {
        int64_t now = clock::now_ns();
        if (wake_on_input && keys_waiting() > 0) return;
        if (now >= deadline_ns) return;
        if (!the_backend) {
            if (deadline_ns == INT64_MAX) {
                // Nothing can ever type a key: end as a key script that ran out does.
                throw program_exit{exit_status::keys_used_up};
            }
            if (clock::is_virtual())
                clock::advance_ns(deadline_ns - now);
            else
                ::usleep(static_cast<useconds_t>(std::min<int64_t>((deadline_ns - now) / 1000, 1'000'000)));
            continue;
        }
        int64_t due = present_if_due(now, first);
        int64_t until = std::min(deadline_ns, due);
        int64_t timeout = until == INT64_MAX ? INT64_MAX : std::max<int64_t>(0, until - now);
        the_backend->poll_input(timeout, blocking);
    }
}

// A suppressed bell does not restart the interval: of bells at 0, 60 and 120 ms the first and the
// third ring.
void bell() {
    if (!the_backend) return;
    int64_t now = clock::now_ns();
    if (now - last_bell_ns < bell_interval_ns) return;
    last_bell_ns = now;
    the_backend->bell();
}

void set_title(std::string_view detail) {
    if (the_backend) the_backend->set_title(std::string(detail));
}

// Goes quiet after finish, which drops the backend.
void copy_error_output(std::string_view bytes) {
    if (the_options.display != display_kind::headless || !the_backend) return;
    const std::string safe = visible_text(bytes, true);
    std::fwrite(safe.data(), 1, safe.size(), stderr);
}

void keys_ran_out() {
    if (!the_options.snapshot_file.empty()) screen_when_keys_ran_out = machine();
}

void finish(const exit_info& how) {
    if (finished) return;
    finished = true;
    if (the_backend) present_now(clock::now_ns());
    if (!the_options.snapshot_file.empty()) {
        std::string error;
        // The screen the program was waiting at when the script ran out, not the one the
        // program's clean-up left on the way out (a piece's colours given back, say).
        const machine_state& shown = screen_when_keys_ran_out ? *screen_when_keys_ran_out : machine();
        snapshot_failed = !write_snapshot(the_options.snapshot_file, shown, error);
        screen_when_keys_ran_out.reset();
        if (snapshot_failed) std::fprintf(stderr, "%s: snapshot: %s\n", the_program_name.c_str(), error.c_str());
    }
    if (the_backend) the_backend->close(machine(), how);
    the_backend.reset();
}

namespace {

// Runs the body and gives the host back; the status of the run.
int run_to_finish(const std::function<int()>& body) {
    const program_exit end = run_to_exit(body);
    finish({end.status, end.by_itself});
    return snapshot_failed ? exit_status::snapshot_failed : end.status;
}

// Whether an option given asks for no display unless --display says otherwise (--render).
bool headless_implied(const options& o, const program_info& info) {
    for (const option_row& row : info.extra)
        if (row.implies_headless && o.given.find(row.name)) return true;
    return false;
}

}  // namespace

int run(int argc, char** argv, const program_info& info) {
    clock::name_local_time_zone();
    options o;
    std::string error;
    int first = parse_options(argc, argv, info, o, error);
    if (first < 0) {
        std::fprintf(stderr, "%s: %s\n", info.name, visible_text(error).c_str());
        print_usage(info, stderr);
        return exit_status::bad_usage;
    }
    if (o.given.find("help")) {
        print_usage(info, stdout);
        return exit_status::success;
    }
    if (o.given.find("version")) {
        std::printf("%s %s\n", info.name, version);
        return exit_status::success;
    }
    if (!o.display_given && headless_implied(o, info)) o.display = display_kind::headless;
    the_options = o;
    the_program_name = info.name;
    if (!start_platform(o, error)) {
        std::fprintf(stderr, "%s: %s\n", info.name, visible_text(error).c_str());
        return exit_status::bad_usage;
    }
    std::unique_ptr<backend> b;
    switch (o.display) {
    case display_kind::headless: b = make_headless_backend(o, &error); break;
    case display_kind::terminal: b = make_terminal_backend(o, error); break;
    case display_kind::window: b = make_window_backend(o, info, error); break;
    }
    if (!b) {
        std::fprintf(stderr, "%s: %s\n", info.name, visible_text(error).c_str());
        return exit_status::bad_usage;
    }
    if (o.display == display_kind::headless)
        clock::use_virtual();
    else
        clock::use_real();
    set_backend(std::move(b));

    std::vector<std::string> args{info.name};
    for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> dos_argv;
    for (auto& a : args) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);
    try {
        return run_to_finish([&] { return info.entry(static_cast<int>(args.size()), dos_argv.data()); });
    } catch (const std::exception& e) {
        finish({exit_status::internal_error, false});
        std::fprintf(stderr, "%s: internal error: %s\n", info.name, e.what());
        return exit_status::internal_error;
    }
}

int run_headless(std::string_view key_script, const std::function<int()>& body, const options& base) {
    options o = base;
    o.display = display_kind::headless;
    o.display_given = true;
    o.keys_script = std::string(key_script);
    the_options = o;
    std::string error;
    if (!start_platform(o, error)) return exit_status::bad_usage;
    clock::use_virtual();
    set_backend(make_headless_backend(o));
    return run_to_finish(body);
}

}  // namespace pc::host
