#include "platform/host/host.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/hosting.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/version.h"
#include "platform/picture/picture.h"
#include "platform/text/libc.h"
#include "platform/text/visible_text.h"

namespace pc::host {

namespace {

options the_options;
std::unique_ptr<backend> the_backend;
bool finished = false;
// A run whose --snapshot could not be written ends with exit_status::snapshot_failed whatever the
// program's own (none of the programs' own statuses, nor another of the host's).
bool snapshot_failed = false;
std::string the_program_name = "host";  // for messages of the host's own

// What was last handed to the backend, to present only a changed screen.
struct shown_state {
    bool valid = false;
    uint8_t mode = 0;
    uint16_t cursor_shape = 0;
    uint8_t col = 0, row = 0;
    text_look look{};
    std::array<uint8_t, text_bytes> text{};
    std::array<uint8_t, vga_bytes> vga{};
    std::array<rgb6, 256> dac{};
};
shown_state shown;
int64_t last_present_ns = INT64_MIN / 2;
int64_t next_input_poll_ns = 0;
uint32_t pump_calls = 0;
constexpr int64_t input_poll_interval_ns = 2'000'000;
// Bells closer together than this are one bell: terminals ring at most about this often, and a
// file full of BEL bytes would otherwise flood the host with thousands a second.
constexpr int64_t bell_interval_ns = 100'000'000;
int64_t last_bell_ns = INT64_MIN / 2;

// How the machine reaches this host.
constexpr hosting::calls host_calls{pump, wait, bell, copy_error_output};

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
        m.cursor_col != shown.col || m.cursor_row != shown.row || !(m.look == shown.look))
        return true;
    if (m.video_mode == mode_13h) return m.vga != shown.vga || !same_dac(m.dac, shown.dac);
    return m.text != shown.text || !same_dac(m.dac, shown.dac);
}

// Whether the machine shows something else than was presented. Video memory is compared only when
// the change counter moved, when `thorough` (a wait begins: the program may have written memory
// without marking it), or once a frame for such writes between waits; otherwise the last answer
// holds, as nothing marked has happened since.
bool screen_changed(int64_t now, bool thorough) {
    const machine_state& m = machine();
    if (!thorough && m.generation == seen.generation && now - seen.compared_ns < frame_ns) return seen.differs;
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
    if (m.video_mode == mode_13h)
        shown.vga = m.vga;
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
    if ((changed && now - last_present_ns >= frame_ns) || now >= redraw_at) {
        present_now(now);
        changed = false;
        redraw_at = the_backend ? the_backend->next_redraw_ns() : INT64_MAX;
    }
    int64_t due = changed ? last_present_ns + frame_ns : INT64_MAX;
    return std::min(due, redraw_at);
}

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
    std::fprintf(to,
                 "  --display=terminal|window|headless  where the screen is shown (default: terminal)\n"
                 "  --keys=FILE         headless: type the keys of a key script\n"
                 "  --snapshot=FILE     at exit, write the screen as .txt, .json or .png\n"
                 "  --drive=X=DIR       add drive X: showing the host directory DIR\n"
                 "  --archives=on|off   show archives (ZIP, LHA, RAR, 7z, ...) as read-only folders (default: on)\n"
                 "  --read-only         every drive read-only: nothing is ever removed or written\n"
                 "  --colors=truecolor|256|16  terminal: force a colour depth\n"
                 "  --placement=centre|top-left  terminal: where 80x25 sits in a larger one (default: centre)\n"
                 "  --graphics=auto|kitty|sixel|off  terminal: mode 13h in pixels (default: auto)\n"
                 "  --graphics-text     terminal: text mode in pixels too, with the VGA font\n"
                 "  --graphics-scale=auto|N  terminal: pictures at whole scale N (1-16) where it fits (default: auto)\n"
                 "  --scale=N           window: fixed integer scale\n"
                 "  --aspect            window: the 4:3 aspect of a VGA monitor\n"
                 "  --title             terminal: name what is shown in the terminal's title\n");
    for (const extra_option& e : info.extra) {
        std::string flag = std::string("--") + e.name + (e.takes_value ? std::string("=") + e.value_name : "");
        std::fprintf(to, "  %-18s  %s\n", flag.c_str(), e.help);
    }
    std::fprintf(to, "  --help, --version\n");
}

bool value_of(const std::string& arg, const char* name, std::string& value) {
    std::string prefix = std::string("--") + name + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

void reset_platform() {
    reset_machine();
    reset_console();
    clear_keys();
    reset_dos();
    reset_pump();
    finished = false;
    snapshot_failed = false;
}

// Mounts the drives the options name, with the options' archive and read-only settings.
bool mount_drives(const options& o, std::string& error) {
    show_archives_as_folders(o.archives);
    make_drives_read_only(o.read_only);
    for (const auto& [letter, dir] : o.drives) {
        if (!mount_drive(letter, dir)) {
            error = "cannot use " + dir + " as drive " + std::string(1, letter) + ": (not a directory)";
            return false;
        }
    }
    return true;
}

}  // namespace

int parse_options(int argc, char** argv, const program_info& info, options& out, std::string& error) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        std::string v;
        if (a == "--") return i + 1;
        if (a.rfind("--", 0) != 0) break;
        if (value_of(a, "display", v)) {
            if (v == "terminal")
                out.display = display_kind::terminal;
            else if (v == "window")
                out.display = display_kind::window;
            else if (v == "headless")
                out.display = display_kind::headless;
            else {
                error = "unknown display '" + v + "' (terminal, window or headless)";
                return -1;
            }
            out.display_given = true;
        } else if (value_of(a, "keys", v)) {
            out.keys_file = v;
        } else if (value_of(a, "snapshot", v)) {
            out.snapshot_file = v;
        } else if (value_of(a, "drive", v)) {
            if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
                error = "--drive takes X=DIR, a drive letter and a host directory";
                return -1;
            }
            out.drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))), v.substr(2));
        } else if (value_of(a, "colors", v) || value_of(a, "colours", v)) {
            if (v != "truecolor" && v != "256" && v != "16") {
                error = "--colors takes truecolor, 256 or 16";
                return -1;
            }
            out.colors = v;
        } else if (value_of(a, "placement", v)) {
            if (v != "centre" && v != "center" && v != "top-left") {
                error = "--placement takes centre or top-left";
                return -1;
            }
            out.top_left = v == "top-left";
        } else if (value_of(a, "graphics", v)) {
            if (v != "auto" && v != "kitty" && v != "sixel" && v != "off") {
                error = "--graphics takes auto, kitty, sixel or off";
                return -1;
            }
            out.graphics = v;
        } else if (a == "--graphics-text") {
            out.graphics_text = true;
        } else if (value_of(a, "graphics-scale", v)) {
            out.graphics_scale = 0;
            if (v != "auto" && (!pc::scan_int(v.c_str(), &out.graphics_scale) || out.graphics_scale < 1 ||
                                out.graphics_scale > 16 || v.find_first_not_of("0123456789") != std::string::npos)) {
                error = "--graphics-scale takes auto or a whole number from 1 to 16";
                return -1;
            }
        } else if (value_of(a, "scale", v)) {
            out.scale = 0;
            pc::scan_int(v.c_str(), &out.scale);
            if (out.scale < 1 || out.scale > 16) {
                error = "--scale takes a whole number from 1 to 16";
                return -1;
            }
        } else if (a == "--aspect") {
            out.aspect = true;
        } else if (a == "--title") {
            out.title = true;
        } else if (value_of(a, "archives", v)) {
            if (v != "on" && v != "off") {
                error = "--archives takes on or off";
                return -1;
            }
            out.archives = v == "on";
        } else if (a == "--read-only") {
            out.read_only = true;
        } else if (a == "--help" || a == "--version") {
            out.extra[a.substr(2)] = "";
        } else {
            bool known = false;
            for (const extra_option& e : info.extra) {
                if (e.takes_value && value_of(a, e.name, v)) {
                    out.extra[e.name] = v;
                    known = true;
                } else if (!e.takes_value && a == std::string("--") + e.name) {
                    out.extra[e.name] = "";
                    known = true;
                }
                if (known) break;
            }
            if (!known) {
                error = "unknown option " + a;
                return -1;
            }
        }
    }
    return i;
}

const options& current_options() { return the_options; }
const std::string& program_name() { return the_program_name; }

std::optional<std::string> option(std::string_view name) {
    auto it = the_options.extra.find(std::string(name));
    if (it == the_options.extra.end()) return std::nullopt;
    return it->second;
}

void set_backend(std::unique_ptr<backend> b) {
    hosting::install(host_calls);
    the_backend = std::move(b);
    reset_pump();
}

backend* current_backend() { return the_backend.get(); }

void pump() {
    if (!the_backend) return;
    if (clock::is_virtual()) {
        the_backend->poll_input(0, false);
        present_if_due(clock::now_ns());
        return;
    }
    // Polls come in tight loops (a loader looks at the keyboard every 100 bytes): reading the
    // clock at every eighth is often enough, and every wait polls the host anyway.
    if ((++pump_calls & 7) != 0) return;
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

void bell() {
    if (!the_backend) return;
    int64_t now = clock::now_ns();
    if (now - last_bell_ns < bell_interval_ns) return;
    last_bell_ns = now;
    the_backend->bell();
}

void set_title(const std::string& detail) {
    if (the_backend) the_backend->set_title(detail);
}

void copy_error_output(std::string_view bytes) {
    if (the_options.display != display_kind::headless || !the_backend) return;
    const std::string safe = visible_text(bytes, true);
    std::fwrite(safe.data(), 1, safe.size(), stderr);
}

void finish(const exit_info& how) {
    if (finished) return;
    finished = true;
    if (the_backend) present_now(clock::now_ns());
    if (!the_options.snapshot_file.empty()) {
        std::string error;
        snapshot_failed = !write_snapshot(the_options.snapshot_file, machine(), error);
        if (snapshot_failed) std::fprintf(stderr, "%s: snapshot: %s\n", the_program_name.c_str(), error.c_str());
    }
    if (the_backend) the_backend->close(machine(), how);
    the_backend.reset();
}

namespace {

int run_program(int dos_argc, std::vector<char*>& dos_argv, int (*entry)(int, char**)) {
    exit_info how;
    try {
        how.status = entry(dos_argc, dos_argv.data());
    } catch (const program_exit& e) {
        how.status = e.status;
        how.by_itself = e.by_itself;
    }
    finish(how);
    return snapshot_failed ? exit_status::snapshot_failed : how.status;
}

}  // namespace

int run(int argc, char** argv, const program_info& info) {
    options o;
    std::string error;
    int first = parse_options(argc, argv, info, o, error);
    if (first < 0) {
        std::fprintf(stderr, "%s: %s\n", info.name, visible_text(error).c_str());
        print_usage(info, stderr);
        return exit_status::bad_usage;
    }
    if (o.extra.count("help")) {
        print_usage(info, stdout);
        return exit_status::success;
    }
    if (o.extra.count("version")) {
        std::printf("%s %s\n", info.name, version);
        return exit_status::success;
    }
    if (!o.display_given) {
        for (const extra_option& e : info.extra)
            if (e.implies_headless && o.extra.count(e.name)) o.display = display_kind::headless;
    }
    the_options = o;
    the_program_name = info.name;
    reset_platform();
    if (!mount_drives(o, error)) {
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
        return run_program(static_cast<int>(args.size()), dos_argv, info.entry);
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
    reset_platform();
    std::string error;
    if (!mount_drives(o, error)) return exit_status::bad_usage;
    clock::use_virtual();
    set_backend(make_headless_backend(o));
    exit_info how;
    try {
        how.status = body();
    } catch (const program_exit& e) {
        how.status = e.status;
        how.by_itself = e.by_itself;
    }
    finish(how);
    return snapshot_failed ? exit_status::snapshot_failed : how.status;
}

}  // namespace pc::host
