// A run of the machine shown nowhere: the virtual clock, keys typed from a key script, drives
// mounted. The programs' tests run them in it through the core alone; the host's own runs share
// its start and its end (start_machine, run_to_exit).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/options.h"

namespace pc {

// Drives as --drive gives them: a letter and a host directory.
using drive_list = std::vector<std::pair<char, std::string>>;

struct headless_settings {
    drive_list drives;
    bool archives = true;    // archives shown as folders (--archives)
    bool read_only = false;  // nothing on a drive removed (--read-only)
    option_values options;   // the program's own options, as if given on its command line
    // Called at each look for input (every pump, every turn of a wait), where a display would be
    // shown the screen; and at each bell. For a test that records the screen or counts bells.
    std::function<void()> on_look;
    std::function<void()> on_bell;
    // Called with each title the program sets (what a display's title bar would show).
    std::function<void(std::string_view)> on_title;
};

// Runs `body` on a fresh machine with keys from `key_script` (the language of --keys) and returns
// its status: the body's result, pc::exit's status, exit_status::keys_used_up once a key is waited
// for that the script will never type, or exit_status::bad_usage for a bad script or drive.
int run_headless(std::string_view key_script, const std::function<int()>& body, const headless_settings& settings = {});

// A fresh machine: video, console, keys and DOS as at power-on, then the drives mounted with the
// archive and read-only settings. false with `error` set when a directory cannot be a drive.
bool start_machine(const drive_list& drives, bool archives, bool read_only, std::string& error);
// Runs a program's body to its end or to its pc::exit: the status, and whether it ended by itself.
program_exit run_to_exit(const std::function<int()>& body);

}  // namespace pc
