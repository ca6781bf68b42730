// The small interface every host display implements: terminal, window, headless.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "platform/pc/machine.h"

namespace pc::host {

struct exit_info {
    int status = 0;
    bool by_itself = true;  // false when ended from outside: Ctrl-C, a signal, the window closed
};

class backend {
public:
    virtual ~backend() = default;
    // Show the screen. The pump calls it when something changed (at most once per frame) and
    // when next_redraw_ns() has come.
    virtual void present(const machine_state& m, int64_t now_ns) = 0;
    // Move host input into the key buffer (pc::push_key), waiting at most `timeout_ns` for some
    // (0: just look; max: until input). `blocking` is set when the program can do nothing until a
    // key comes; the timeout is then the host's own (a frame or a blink due), or max. May throw
    // pc::program_exit (Ctrl-C, window closed, key script used up).
    virtual void poll_input(int64_t timeout_ns, bool blocking) = 0;
    // When the backend wants present() again although nothing changed (blink), or max().
    virtual int64_t next_redraw_ns() const { return std::numeric_limits<int64_t>::max(); }
    virtual void bell() = 0;
    // What the program is showing now (a file name), for a window title; "" for nothing.
    virtual void set_title(const std::string& /*detail*/) {}
    // Give the host back. Called once, after the last present().
    virtual void close(const machine_state& m, const exit_info& how) = 0;
};

}  // namespace pc::host
