/*
 * Runs a program in a pane of its own tmux server and reads back what the pane shows. The
 * constructor writes a shell script and a configuration into a temporary directory and starts the
 * server on a socket there. The script leaves the program's pid, exit status and terminal settings
 * in files, which the session's methods read or poll. Screens take another path: capture-pane text
 * goes through parse_capture into a pane, wait_for repeats that until a predicate holds, and
 * screen_difference compares a pane with a headless snapshot. The destructor kills the server.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/text/cp437.h"

namespace tmux {

namespace {

constexpr const char* tmux_exe = "/usr/bin/tmux";

// A single quote can't stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// No value means the file can't be opened, which the polling callers take as "not yet"; an empty
// file gives an empty string instead.
std::optional<std::string> read_if_there(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One SGR sequence's parameters applied to the colours being read.
void apply_sgr(const std::vector<int>& p, std::string& fg, std::string& bg) {
    // A sequence without parameters is a full reset. An empty string stands for the terminal's
    // default colour.
    if (p.empty()) {
        fg.clear();
        bg.clear();
        return;
    }
    for (size_t k = 0; k < p.size(); ++k) {
        int v = p[k];
        if (v == 0) {
            fg.clear();
            bg.clear();
        } else if (v >= 30 && v <= 37)
            fg = "ansi(" + std::to_string(v - 30) + ")";
        else if (v >= 90 && v <= 97)
            fg = "ansi(" + std::to_string(v - 90 + 8) + ")";
        else if (v >= 40 && v <= 47)
            bg = "ansi(" + std::to_string(v - 40) + ")";
        else if (v >= 100 && v <= 107)
            bg = "ansi(" + std::to_string(v - 100 + 8) + ")";
        else if (v == 39)
            fg.clear();
        else if (v == 49)
            bg.clear();
        else if ((v == 38 || v == 48) && k + 1 < p.size()) {
            // Extended colours take several parameters. For 38;2;0;0;170 the foreground becomes
            // rgb(0,0,170) and k moves on by 4, otherwise the two zeros would be read as resets.
            std::string& target = v == 38 ? fg : bg;
            if (p[k + 1] == 5 && k + 2 < p.size()) {
                target = "idx(" + std::to_string(p[k + 2]) + ")";
                k += 2;
            } else if (p[k + 1] == 2 && k + 4 < p.size()) {
                target = "rgb(" + std::to_string(p[k + 2]) + "," + std::to_string(p[k + 3]) + "," +
                         std::to_string(p[k + 4]) + ")";
                k += 4;
            }
        }
    }
}

// Run a command that leaves a server behind: it gets no descriptor of ours beyond /dev/null, so
// nothing waits for the server to close one.
void run_detached(const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(devnull, fd);
        ::close_range(3, ~0u, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // This waits for the tmux process started here; the server it leaves behind runs on. The exit
    // status is not passed on, so a failed start shows up later, as a wait that times out.
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
}

// Length of a character from its lead byte: 0xE2, which starts the upper half block, gives 3. The
// input has to be well-formed and i has to stand on a lead byte.
size_t utf8_length(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

}  // namespace

bool available() { return ::access(tmux_exe, X_OK) == 0; }

std::string pane::row_text(int row) const {
    std::string s;
    for (int c = 0; c < width; ++c) s += at(c, row).ch;
    return s;
}

// Rows are searched one by one, so text that wraps onto the next row is not found.
bool pane::contains(const std::string& text) const {
    for (int r = 0; r < height; ++r)
        if (row_text(r).find(text) != std::string::npos) return true;
    return false;
}

// Returns the first difference in words, or an empty string when all compared cells agree. The
// snapshot's first_row top rows are skipped: with 25 rows, first_row 1 and a pane of 24, snapshot
// rows 2 to 25 are compared with the whole pane. Foreground colours are not compared. The pane
// must be at least 80 columns wide.
std::string screen_difference(const pane& p, const testing_support::snapshot& screen,
                              const std::function<std::string(int)>& colour_name, int first_row) {
    const testing_support::text_screen cells = screen.screen();
    if (cells.rows() < 25) return "the snapshot holds no text screen";
    for (int row = 0; row < std::min(cells.rows() - first_row, p.height); ++row)
        for (int col = 0; col < 80; ++col) {
            // The snapshot counts rows and columns from 1, the pane from 0.
            const int code = cells.ch(first_row + row + 1, col + 1), attr = cells.attr(first_row + row + 1, col + 1);
            std::string glyph;
            pc::append_utf8_of_cp437(glyph, static_cast<uint8_t>(code));
            // A cell also counts as blank when its foreground equals its background: attribute
            // 0x11 is colour 1 on colour 1, so no glyph can be seen.
            bool blank = code == 0 || code == 0x20 || code == 0xFF || (attr & 0x0F) == (attr >> 4 & 0x07);
            // A blinking character may be captured in either phase, so just its background is
            // checked.
            bool blinks = (attr & 0x80) != 0;
            const pane_cell& c = p.at(col, row);
            std::string at = std::to_string(col) + "," + std::to_string(row);
            if (c.bg != colour_name(attr >> 4 & 0x07)) return at + " background " + c.bg;
            if (!blinks && !blank && c.ch != glyph) return at + " shows " + c.ch + ", not " + glyph;
            if (!blinks && blank && c.ch != " ") return at + " shows " + c.ch + ", not a blank";
        }
    return "";
}

// Turns capture-pane text into cells, one column for each character. Cells the text doesn't reach
// keep their default value.
pane parse_capture(const std::string& text, int width, int height) {
    pane p;
    p.width = width;
    p.height = height;
    p.cells.assign(static_cast<size_t>(width * height), pane_cell{});
    std::istringstream lines(text);
    std::string line;
    std::string fg, bg;  // capture-pane carries the colours on from one line to the next
    for (int row = 0; row < height && std::getline(lines, line); ++row) {
        int col = 0;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                size_t j = i + 2;
                std::vector<int> params;
                int v = 0;
                bool have = false;
                for (; j < line.size() && ((line[j] >= '0' && line[j] <= '9') || line[j] == ';'); ++j) {
                    if (line[j] == ';') {
                        params.push_back(v);
                        v = 0;
                        have = false;
                    } else {
                        v = v * 10 + (line[j] - '0');
                        have = true;
                    }
                }
                // Adds the last number, which no semicolon follows. An empty parameter counts as
                // 0, so ";31" gives 0 and 31, while a bare sequence leaves the list empty for
                // apply_sgr to treat as a reset.
                if (have || !params.empty()) params.push_back(v);
                if (j < line.size() && line[j] == 'm') apply_sgr(params, fg, bg);
                // Steps over the final byte too, so sequences other than colours vanish without
                // taking up a column.
                i = j + 1;
                continue;
            }
            size_t n = utf8_length(static_cast<unsigned char>(line[i]));
            if (col < width) p.cells[static_cast<size_t>(row * width + col)] = {line.substr(i, n), fg, bg};
            ++col;
            i += n;
        }
    }
    return p;
}

session::session(const std::vector<std::string>& argv, int width, int height, const std::vector<std::string>& env,
                 const session_extras& extras)
    : socket_((dir_.path() / "tmux.sock").string()), width_(width), height_(height) {
    // An entry of env starting with "-" unsets that variable; the others are exported as
    // NAME=value.
    std::string script = "cd " + shell_quoted(dir_.path().string()) + "\n";
    for (const std::string& e : env) {
        if (!e.empty() && e[0] == '-')
            script += "unset " + e.substr(1) + "\n";
        else
            script += "export " + shell_quoted(e) + "\n";
    }
    // A recorded program starts only once the recording runs.
    if (extras.record_output) script += "while [ ! -e go ]; do sleep 0.01; done\n";
    script += "stty -g > before\n";
    for (const std::string& a : argv) script += shell_quoted(a) + " ";
    // The program runs in the background so that its pid is known while it runs. The pid and
    // status files are renamed into place, so a poller never reads a half-written number. The
    // terminal settings are saved before the status appears, so they are complete once wait_exit
    // succeeds. The long sleep keeps the pane open for captures after the program ends.
    script += "&\necho $! > pid.tmp && mv pid.tmp pid\nwait $!\ns=$?\nstty -g > after\n";
    script += "echo $s > status.tmp && mv status.tmp status\nexec sleep 3600\n";
    testing_support::write_file(dir_.path() / "run.sh", script);
    // No status line: the pane is the whole window.
    std::string conf = "set -g status off\nset -g escape-time 0\nset -g remain-on-exit on\n";
    // The caller's lines come last, so they can override the settings above.
    for (const std::string& o : extras.tmux_options) conf += o + "\n";
    testing_support::write_file(dir_.path() / "tmux.conf", conf);
    run_detached({tmux_exe, "-S", socket_, "-f", (dir_.path() / "tmux.conf").string(), "new-session", "-d", "-s", "t",
                  "-x", std::to_string(width), "-y", std::to_string(height),
                  "sh " + shell_quoted((dir_.path() / "run.sh").string())});
    // The script is held back until the file "go" exists. Creating it before pipe-pane is set up
    // could lose the program's first output.
    if (extras.record_output) {
        tmux({"pipe-pane", "-O", "-t", "t", "cat > " + shell_quoted((dir_.path() / "output").string())});
        testing_support::write_file(dir_.path() / "go", "");
    }
}

session::~session() { run_detached({tmux_exe, "-S", socket_, "kill-server"}); }

// Returns standard output alone, so a tmux command that fails looks like one that printed nothing.
std::string session::tmux(const std::vector<std::string>& args) {
    std::vector<std::string> all = {tmux_exe, "-S", socket_};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::run_program(all, {}, 20).out;
}

// -e keeps the colour sequences and -N the trailing spaces, whose backgrounds the comparisons
// need.
pane session::capture() { return parse_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "t"}), width_, height_); }

// The predicate sees each capture once, so it may keep state between calls. The time is checked
// after the capture, so there is at least one try even with a limit of zero.
std::optional<pane> session::wait_for(const std::function<bool(const pane&)>& ok, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pane p = capture();
        if (ok(p)) return p;
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

std::optional<pane> session::wait_for_text(const std::string& text, std::chrono::milliseconds limit) {
    return wait_for([&](const pane& p) { return p.contains(text); }, limit);
}

void session::send_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

// With -l the text is typed literally: "Enter" arrives as five letters, where send_keys would
// press the key.
void session::send_text(const std::string& text) { tmux({"send-keys", "-l", "-t", "t", text}); }

void session::send_bytes(const std::string& bytes) {
    std::vector<std::string> args = {"send-keys", "-H", "-t", "t"};
    constexpr char digits[] = "0123456789abcdef";
    // Each byte becomes one argument of two hex digits: 0x1B is sent as "1b".
    for (unsigned char b : bytes) args.push_back({digits[b >> 4], digits[b & 0x0F]});
    tmux(args);
}

void session::resize(int width, int height) {
    // Later captures are parsed with this size, so it has to change together with the window.
    width_ = width;
    height_ = height;
    tmux({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string session::query(const std::string& format) { return trimmed(tmux({"display", "-p", "-t", "t", format})); }

std::optional<int> session::wait_exit(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto s = read_if_there(dir_.path() / "status")) return std::stoi(*s);
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Polls for up to about 5 seconds (250 times 20 ms), then gives -1.
int session::pid() {
    for (int i = 0; i < 250; ++i) {
        if (auto s = read_if_there(dir_.path() / "pid")) return std::stoi(*s);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// rchar counts what the program got from all its read calls, files included, not just typed input.
// The result is 0 if the counter can't be read.
uint64_t session::bytes_read() {
    std::ifstream io("/proc/" + std::to_string(pid()) + "/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") return value;
    }
    return 0;
}

namespace {

// How many times the program has gone to sleep of its own accord.
uint64_t sleeps(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stoull(line.substr(line.find(':') + 1));
    }
    return 0;
}

}  // namespace

// Waits in two stages: first until the program has read the given bytes, then until it has slept
// twice more. With read_before 5000 and 3 bytes, the count must reach 5003; if 40 sleeps are noted
// then, it returns true at 42. Take read_before before sending the input.
bool session::wait_until_taken(uint64_t read_before, uint64_t bytes, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const int program = pid();
    std::optional<uint64_t> sleeps_after_read;
    for (;;) {
        // The sleep count is noted once, at the first look that finds the bytes read, and stays
        // the mark to measure from.
        if (!sleeps_after_read && bytes_read() >= read_before + bytes) sleeps_after_read = sleeps(program);
        if (sleeps_after_read && sleeps(program) >= *sleeps_after_read + 2) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// read_before has to be taken before the input is sent; taken later, the count may never rise
// above it and the wait runs to its limit.
bool session::wait_until_idle(uint64_t read_before, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const int program = pid();
    for (;;) {
        // Read first: a wait seen before the typed bytes were taken is the one they end.
        if (bytes_read() > read_before && testing_support::waits_without_deadline(program)) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string session::output() const { return read_if_there(dir_.path() / "output").value_or(""); }

std::string session::stty_before() const { return trimmed(read_if_there(dir_.path() / "before").value_or("?")); }
// The settings are written when the program ends, so call wait_exit first; "?" means the file
// isn't there.
std::string session::stty_after() const { return trimmed(read_if_there(dir_.path() / "after").value_or("?")); }

}  // namespace tmux
