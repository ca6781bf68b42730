// The few things the machine and its programs ask of whatever host shows them: pump the display
// and input, wait, ring the bell, copy error output, name what is shown, tell the options given.
// The host layer installs its table when it starts; until one is installed (unit tests of the
// core) nothing is shown, waits only pass time and no option is given.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/options.h"

namespace pc::hosting {

struct calls {
    // Cheap when nothing is due: presents a changed screen at most once per frame, collects input.
    void (*pump)();
    // Until `deadline_ns` (clock::now_ns scale) or, if `wake_on_input`, until a key is waiting.
    // `blocking` tells the host that only a key can end the wait.
    void (*wait)(int64_t deadline_ns, bool wake_on_input, bool blocking);
    void (*bell)();
    // The DOS program's error output, after the console has shown it.
    void (*error_output)(std::string_view bytes);
    // What the program shows now (a file name), for the display's title; "" for nothing.
    void (*title)(std::string_view detail);
    // A program option that was given, its value read; nullptr when it was not.
    const option_value* (*option)(std::string_view name);
};

// The host's table (kept by reference, so it must outlive its use); every member must be set.
void install(const calls& host);
// Back to no host.
void uninstall();

void pump();
void wait(int64_t deadline_ns, bool wake_on_input, bool blocking);
void bell();
void error_output(std::string_view bytes);
void title(std::string_view detail);
const option_value* option(std::string_view name);

}  // namespace pc::hosting
