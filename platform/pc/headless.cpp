/*
 * Runs a program's body on a fresh emulated machine without a display, with scripted keys and the
 * virtual clock. run_headless parses the script, starts the machine and installs a table of host
 * calls; each pump or turn of a wait then ends in look, where the typist types keys or lets time
 * pass. The settings and the typist are shared by the whole file, so only one run can be in
 * progress at a time.
 */
#include "platform/pc/headless.h"

#include <cstdint>
#include <cstdio>

#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/hosting.h"
#include "platform/pc/key_script.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/text/visible_text.h"

namespace pc {

namespace {

// The run in progress: its settings and the typist of its script.
const headless_settings* settings = nullptr;
key_typist typist;

// on_look runs before the typist, so a hook that records the screen sees it before the next key
// goes in. An empty std::function throws when called, hence the test.
void look(int64_t timeout_ns, bool blocking) {
    if (settings->on_look) settings->on_look();
    typist.look(timeout_ns, blocking);
}

void headless_pump() { look(0, false); }

void headless_wait(int64_t deadline_ns, bool wake_on_input, bool blocking) {
    for (;;) {
        const int64_t now = clock::now_ns();
        if (wake_on_input && keys_waiting() > 0) return;
        if (now >= deadline_ns) return;
        // INT64_MAX means no deadline and is handed on unchanged: with the current time subtracted
        // it would pass for a finite wait, and the typist would move the clock by it.
        look(deadline_ns == INT64_MAX ? INT64_MAX : deadline_ns - now, blocking);
    }
}

void headless_bell() {
    if (settings->on_bell) settings->on_bell();
}

// Messages such as a failed open reach whoever ran the program, control bytes made visible.
void headless_error_output(std::string_view bytes) {
    const std::string safe = visible_text(bytes, true);
    std::fwrite(safe.data(), 1, safe.size(), stderr);
}

void headless_title(std::string_view detail) {
    if (settings->on_title) settings->on_title(detail);
}

const option_value* headless_option(std::string_view name) { return settings->options.find(name); }

constexpr hosting::calls headless_calls{headless_pump,         headless_wait,  headless_bell,
                                        headless_error_output, headless_title, headless_option};

}  // namespace

bool start_machine(const drive_list& drives, bool archives, bool read_only, std::string& error) {
    reset_machine();
    reset_console();
    clear_keys();
    reset_dos();
    show_archives_as_folders(archives);
    make_drives_read_only(read_only);
    for (const auto& [letter, dir] : drives) {
        if (!mount_drive(letter, dir)) {
            error = "cannot use " + dir + " as drive " + std::string(1, letter) + ": (not a directory)";
            return false;
        }
    }
    return true;
}

// Only program_exit is caught; any other exception goes on to the caller.
program_exit run_to_exit(const std::function<int()>& body) {
    try {
        return {body(), true};
    } catch (const program_exit& e) {
        return e;
    }
}

int run_headless(std::string_view key_script, const std::function<int()>& body, const headless_settings& given) {
    std::string error;
    std::vector<script_key> keys;
    // The script is parsed first, so a bad one returns before the machine is reset.
    if (!parse_key_script(key_script, keys, error) ||
        !start_machine(given.drives, given.archives, given.read_only, error)) {
        std::fprintf(stderr, "%s\n", visible_text(error).c_str());
        return exit_status::bad_usage;
    }
    clock::use_virtual();
    // Set before the table is installed, because the host calls use the pointer without a null
    // check.
    settings = &given;
    typist = key_typist(std::move(keys));
    hosting::install(headless_calls);
    // Back to no host however the body ends, an exception of its own included.
    struct uninstall_at_end {
        ~uninstall_at_end() {
            hosting::uninstall();
            settings = nullptr;
        }
    } at_end;
    return run_to_exit(body).status;
}

}  // namespace pc
