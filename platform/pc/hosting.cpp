#include "platform/pc/hosting.h"

#include <unistd.h>

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"

namespace pc::hosting {

namespace {

void no_pump() {}

// Time passes with nobody watching: the virtual clock jumps, the real one is slept through.
void unwatched_wait(int64_t deadline_ns, bool wake_on_input, bool /*blocking*/) {
    for (;;) {
        int64_t now = clock::now_ns();
        if (wake_on_input && keys_waiting() > 0) return;
        if (now >= deadline_ns) return;
        // Nothing can ever type a key: end as a key script that ran out does.
        if (deadline_ns == INT64_MAX) throw program_exit{exit_status::keys_used_up};
        if (clock::is_virtual())
            clock::advance_ns(deadline_ns - now);
        else
            ::usleep(static_cast<useconds_t>(std::min<int64_t>((deadline_ns - now) / 1000, 1'000'000)));
    }
}

void no_bell() {}
void no_error_output(std::string_view) {}
void no_title(std::string_view) {}
const option_value* no_option(std::string_view) { return nullptr; }

constexpr calls no_host{no_pump, unwatched_wait, no_bell, no_error_output, no_title, no_option};
const calls* installed = &no_host;

}  // namespace

void install(const calls& host) { installed = &host; }
void uninstall() { installed = &no_host; }

void pump() { installed->pump(); }
void wait(int64_t deadline_ns, bool wake_on_input, bool blocking) {
    installed->wait(deadline_ns, wake_on_input, blocking);
}
void bell() { installed->bell(); }
void error_output(std::string_view bytes) { installed->error_output(bytes); }
void title(std::string_view detail) { installed->title(detail); }
const option_value* option(std::string_view name) { return installed->option(name); }

}  // namespace pc::hosting
