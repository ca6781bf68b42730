// The controlling terminal: opening it, raw mode and the alternate screen, giving it back on
// every way out (signals included), reading and writing it, its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::host::term {

// Open /dev/tty (the programs' own standard input and output may be redirected).
bool open_tty(std::string& error);
// Raw mode, the alternate screen, the cursor hidden, no autowrap; signal handlers that give the
// terminal back. Safe to call again (after the process was stopped and continued).
bool take_terminal(std::string& error);
// Everything as it was before take_terminal: termios, cursor, colours, normal screen, signal
// handlers. Safe to call more than once, and from exit paths.
void give_back_terminal();
// Whether giving the terminal back (signals included) clears the screen first: for a terminal
// with no alternate screen, where the program's last frame would stay under the shell's prompt.
void clear_screen_at_leave(bool on);
void close_tty();
// Bytes written before the leave sequence on every way out (kitty's delete of the picture); at
// most 64 bytes, empty for none.
void set_leave_prefix(std::string_view bytes);
// The terminal's colours changed while the program runs (term_palette.h): `set` is written now and
// each time the terminal is taken again, `restore` after the leave sequence on every way out. False,
// changing nothing, when either is longer than 512 bytes.
bool set_palette(std::string_view set, std::string_view restore);
// While pictures are shown, writes must never block: a terminal that is behind gets the newest
// frame once it has taken the last one.
void set_nonblocking_writes(bool on);
// Write what the terminal takes now: the count written (0 when it would block), -1 when gone.
long write_some_tty(std::string_view bytes);

// Write all of `bytes`; false once the terminal is gone (hung up).
bool write_tty(std::string_view bytes);
// Bytes waiting to be read (never blocks): the count read, 0 for none, -1 when the terminal is gone.
long read_tty(uint8_t* buffer, size_t size);
// The terminal's size in cells, false when it does not say.
bool tty_size(int& columns, int& rows);
// The text area in pixels, false when the terminal does not say.
bool tty_pixels(int& width, int& height);

enum class wake { input, signal, timeout, hangup };
// Wait for input or a signal, at most `timeout_ns` (INT64_MAX: as long as it takes).
wake wait_tty(int64_t timeout_ns);

// What the signal handlers noticed since the last call.
struct signal_news {
    bool resized = false;    // SIGWINCH
    bool continued = false;  // SIGCONT: the terminal must be taken again and redrawn
    int end_signal = 0;      // SIGTERM, SIGHUP, SIGINT or SIGQUIT asked the program to end
};
signal_news take_signal_news();

}  // namespace pc::host::term
