// The host side of the machine: options, the entry point both programs run under, and the pump that
// carries the screen out and the keys in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/backend.h"
#include "platform/host/host_options.h"
#include "platform/pc/program.h"

namespace pc::host {

// The program's description and its own options, as platform/pc/program.h gives them.
using program_info = pc::program_info;

// Reads the host's options and the program's own from argv (after argv[0]) up to the first
// argument that is not one, or "--", into `out` (the host's settings, every value in out.given).
// Returns the index of the first DOS argument, or -1 with `error` set.
int parse_options(int argc, char** argv, const program_info& info, options& out, std::string& error);

// The process entry point of both programs: host options, backend, the DOS program, host restored.
int run(int argc, char** argv, const program_info& info);

const options& current_options();
// The name of the program running under the host ("marlview"), for titles.
const std::string& program_name();
const option_value* option(std::string_view name);  // a program option, if given

// Backends. A factory that cannot open its display returns nullptr and says why in `error`.
std::unique_ptr<backend> make_headless_backend(const options& o, std::string* error = nullptr);
std::unique_ptr<backend> make_terminal_backend(const options& o, std::string& error);
std::unique_ptr<backend> make_window_backend(const options& o, const program_info& info, std::string& error);

// Install a backend for the running machine (nullptr: none, nothing shown, no input).
void set_backend(std::unique_ptr<backend> b);
backend* current_backend();

// The pump. Cheap when nothing is due: presents a changed screen at most once per frame and
// collects host input.
void pump();
// Wait until `deadline_ns` (clock::now_ns scale) or, if `wake_on_input`, until a key is waiting.
// `blocking` tells the backend that only a key can end the wait.
void wait(int64_t deadline_ns, bool wake_on_input, bool blocking);
void bell();
// The DOS program's error output: headless runs also copy it (control bytes made visible) to the
// host's standard error, so messages such as a failed open reach whoever ran the program.
void copy_error_output(std::string_view bytes);
// Tell the display what the program shows now (a file name), for its title.
void set_title(std::string_view detail);
// Present whatever is on screen now and give the host back (used by exit paths).
void finish(const exit_info& how);
// A headless run's key script is used up and the program waits on: the screen as it is now is the
// one --snapshot writes, whatever the program's way out changes after.
void keys_ran_out();

// Tests: run `body` on a fresh machine (virtual clock, headless backend fed by `key_script`,
// C: on the host root) and return its exit status: the body's result, or pc::exit's status.
int run_headless(std::string_view key_script, const std::function<int()>& body, const options& base = {});

}  // namespace pc::host
