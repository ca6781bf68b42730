#include "platform/host/terminal/term_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/dos/dos.h"

namespace pc::host::term {

namespace {

// Process-wide: one terminal, and signal handlers that must reach it without any lock.
int fd = -1;
termios saved{};
bool saved_valid = false;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t clear_at_leave = 0;
int wake_read = -1, wake_write = -1;
volatile sig_atomic_t got_resize = 0, got_continue = 0, got_end = 0;
bool handlers_installed = false;
// Written before the leave sequence: what takes a picture off the screen (kitty's image delete).
std::array<char, 64> leave_prefix{};
volatile sig_atomic_t leave_prefix_size = 0;
bool exit_hook_registered = false;
// The palette of the terminal while it is taken, and what puts the user's back.
std::array<char, 512> palette_set{}, palette_restore{};
volatile sig_atomic_t palette_set_size = 0, palette_restore_size = 0;

// Alternate screen (saving the cursor), whole-screen scroll region, no autowrap (a cell in the
// last column must not move the cursor on), cursor hidden, default colours, application keypad
// (so that the keypad's + and - tell themselves apart from the main keyboard's).
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[r\x1b[?7l\x1b[?25l\x1b[m\x1b=";
// Undo each of them, leaving the alternate screen last so that the cursor comes back.
constexpr char leave_sequence[] = "\x1b>\x1b[r\x1b[m\x1b[?7h\x1b[?25h\x1b[?1049l";
// A terminal without an alternate screen (the Linux console) still shows the last frame: it is
// cleared first, the cursor going home. Where there is an alternate screen, that is what is
// cleared, and the normal screen comes back as it was.
constexpr char leave_clearing_sequence[] = "\x1b>\x1b[r\x1b[m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr std::array<int, 4> end_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 5> fatal_signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// The other signals whose default action ends the process (XCPU and XFSZ come from ulimit -t
// and -f): the terminal is given back and the signal then ends the process as it would have.
// The real-time signals, which end it too, are added at install time (their range is not constant).
constexpr std::array<int, 13> other_ending_signals = {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ,  SIGVTALRM,
                                                      SIGPROF, SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr size_t handled_count = NSIG;
std::array<int, handled_count> handled_signal{};
std::array<struct sigaction, handled_count> previous_action{};
size_t handled_used = 0;

// Async-signal-safe: write(2) and tcsetattr(3) only.
void write_all_raw(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {  // non-blocking while pictures are shown
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, 1000) <= 0) return;
            continue;
        }
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void write_leave_sequence() {
    write_all_raw(leave_prefix.data(), static_cast<size_t>(leave_prefix_size));
    if (clear_at_leave)
        write_all_raw(leave_clearing_sequence, sizeof leave_clearing_sequence - 1);
    else
        write_all_raw(leave_sequence, sizeof leave_sequence - 1);
    write_all_raw(palette_restore.data(), static_cast<size_t>(palette_restore_size));
}

void restore_from_handler() {
    if (!taken || fd < 0) return;
    write_leave_sequence();
    ::tcsetattr(fd, TCSANOW, &saved);
    taken = 0;
}

void poke_wake() {
    int saved_errno = errno;
    char c = 0;
    if (wake_write >= 0 && ::write(wake_write, &c, 1) < 0) { /* the pipe is full: already woken */
    }
    errno = saved_errno;
}

void on_resize(int) {
    got_resize = 1;
    poke_wake();
}

void on_continue(int) {
    got_continue = 1;
    poke_wake();
}

// The program ends at its next look for input; a second signal ends it at once.
void on_end(int sig) {
    if (got_end) {
        restore_from_handler();
        ::_exit(exit_status::by_signal(sig));
    }
    got_end = sig;
    poke_wake();
}

// Installed with SA_RESETHAND and SA_NODEFER: raise() then takes the default action.
void on_fatal(int sig) {
    restore_from_handler();
    ::raise(sig);
}

void on_stop(int) {
    restore_from_handler();
    ::raise(SIGSTOP);  // continued later through on_continue
}

void install(int sig, void (*handler)(int), int flags) {
    if (handled_used >= handled_count) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    handled_signal[handled_used] = sig;
    ::sigaction(sig, &sa, &previous_action[handled_used]);
    ++handled_used;
}

// A signal the process was started with ignored (nohup, a shell's trap '' PIPE) stays ignored.
void install_unless_ignored(int sig) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return;
    install(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
}

void install_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    handled_used = 0;
    for (int sig : end_signals) install(sig, on_end, SA_RESTART);
    for (int sig : fatal_signals) install(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
    for (int sig : other_ending_signals) install_unless_ignored(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_unless_ignored(sig);
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    install(SIGTSTP, on_stop, SA_RESTART);
}

void remove_handlers() {
    if (!handlers_installed) return;
    for (size_t i = 0; i < handled_used; ++i) ::sigaction(handled_signal[i], &previous_action[i], nullptr);
    handlers_installed = false;
    handled_used = 0;
}

void at_process_exit() { give_back_terminal(); }

bool make_wake_pipe() {
    if (wake_read >= 0) return true;
    int p[2];
    if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    wake_read = p[0];
    wake_write = p[1];
    return true;
}

void drain_wake_pipe() {
    char buf[64];
    while (::read(wake_read, buf, sizeof buf) > 0) {}
}

}  // namespace

bool open_tty(std::string& error) {
    if (fd >= 0) return true;
    int f = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (f < 0 || !::isatty(f)) {
        if (f >= 0) ::close(f);
        error = "no terminal to draw on: run it in a terminal, or use --display=headless or --display=window";
        return false;
    }
    fd = f;
    if (!make_wake_pipe()) {
        close_tty();
        error = "cannot set up the terminal: no pipe for signals";
        return false;
    }
    return true;
}

void clear_screen_at_leave(bool on) { clear_at_leave = on ? 1 : 0; }

void set_leave_prefix(std::string_view bytes) {
    leave_prefix_size = 0;
    size_t n = std::min(bytes.size(), leave_prefix.size());
    std::copy_n(bytes.data(), n, leave_prefix.data());
    leave_prefix_size = static_cast<sig_atomic_t>(n);
}

bool set_palette(std::string_view set, std::string_view restore) {
    if (set.size() > palette_set.size() || restore.size() > palette_restore.size()) return false;
    palette_restore_size = 0;
    palette_set_size = 0;
    std::copy(set.begin(), set.end(), palette_set.begin());
    std::copy(restore.begin(), restore.end(), palette_restore.begin());
    palette_set_size = static_cast<sig_atomic_t>(set.size());
    palette_restore_size = static_cast<sig_atomic_t>(restore.size());
    if (taken) write_tty(set);
    return true;
}

void set_nonblocking_writes(bool on) {
    if (fd < 0) return;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return;
    ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

long write_some_tty(std::string_view bytes) {
    for (;;) {
        ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w >= 0) return static_cast<long>(w);
        if (errno == EINTR) continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

bool take_terminal(std::string& error) {
    if (fd < 0) {
        error = "the terminal is not open";
        return false;
    }
    if (!saved_valid) {
        if (::tcgetattr(fd, &saved) != 0) {
            error = "cannot read the terminal's settings";
            return false;
        }
        saved_valid = true;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;  // reads return what is there at once; poll() does the waiting
    raw.c_cc[VTIME] = 0;
    install_handlers();
    if (!exit_hook_registered) {
        exit_hook_registered = true;
        std::atexit(at_process_exit);
    }
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        error = "cannot put the terminal in raw mode";
        return false;
    }
    taken = 1;
    write_tty(enter_sequence);
    write_tty(std::string_view(palette_set.data(), static_cast<size_t>(palette_set_size)));
    return true;
}

void give_back_terminal() {
    if (taken && fd >= 0) {
        write_leave_sequence();
        ::tcsetattr(fd, TCSADRAIN, &saved);
        taken = 0;
    }
    remove_handlers();
}

void close_tty() {
    give_back_terminal();
    set_nonblocking_writes(false);
    if (fd >= 0) ::close(fd);
    fd = -1;
    saved_valid = false;
    palette_set_size = 0;
    palette_restore_size = 0;
    got_resize = 0;
    got_continue = 0;
    got_end = 0;
}

bool write_tty(std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
            continue;
        }
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

long read_tty(uint8_t* buffer, size_t size) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

bool tty_size(int& columns, int& rows) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

bool tty_pixels(int& width, int& height) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0) return false;
    width = ws.ws_xpixel;
    height = ws.ws_ypixel;
    return true;
}

wake wait_tty(int64_t timeout_ns) {
    std::array<pollfd, 2> p = {{{fd, POLLIN, 0}, {wake_read, POLLIN, 0}}};
    timespec ts{};
    timespec* limit = nullptr;
    if (timeout_ns != INT64_MAX) {
        int64_t t = std::max<int64_t>(timeout_ns, 0);
        ts.tv_sec = static_cast<time_t>(t / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(t % 1'000'000'000);
        limit = &ts;
    }
    int r = ::ppoll(p.data(), p.size(), limit, nullptr);
    if (r < 0) return errno == EINTR ? wake::signal : wake::hangup;
    if (r == 0) return wake::timeout;
    if (p[1].revents != 0) {
        drain_wake_pipe();
        return wake::signal;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return wake::hangup;
    return wake::input;
}

signal_news take_signal_news() {
    signal_news n;
    n.resized = got_resize != 0;
    n.continued = got_continue != 0;
    n.end_signal = got_end;
    got_resize = 0;
    got_continue = 0;
    return n;
}

}  // namespace pc::host::term
