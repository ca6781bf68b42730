// Test helpers for the terminal host end to end: a program run in a tmux pane of a tmux server of
// the test's own, keys typed with send-keys, and the pane read back with its colours.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/snapshot.h"

namespace tmux {

bool available();

// A cell of the pane as tmux keeps it. Colours are written as capture-pane gives them:
// "" for the default, "rgb(r,g,b)", "idx(n)" for the 256-colour palette, "ansi(n)" for 0-15.
struct pane_cell {
    std::string ch = " ";  // UTF-8
    std::string fg, bg;
};

struct pane {
    int width = 0, height = 0;
    std::vector<pane_cell> cells;
    const pane_cell& at(int col, int row) const { return cells[static_cast<size_t>(row * width + col)]; }
    std::string row_text(int row) const;  // the characters of a row, UTF-8
    bool contains(const std::string& text) const;
};

// Parse what `capture-pane -p -e -N` prints.
pane parse_capture(const std::string& text, int width, int height);

// The first cell where the pane differs from a headless snapshot's screen (the JSON form, with
// attributes) in its character or background colour, or "" when it shows the same.
// `colour_name` names a text colour (0-15) the way the pane reports it. The pane's first row shows
// the snapshot's row `first_row` (a pane of fewer than 25 rows shows some of them); a snapshot
// of 50 rows is compared whole.
std::string screen_difference(const pane& p, const testing_support::snapshot& screen,
                              const std::function<std::string(int)>& colour_name, int first_row = 0);

struct session_extras {
    std::vector<std::string> tmux_options;  // lines for the server's configuration
    bool record_output = false;             // keep every byte the program writes (output())
};

// `argv` started in a new width x height pane by a small shell script, which records the
// terminal's settings (stty -g) before and after it and its exit status, and then stays, so that
// the pane shows what the program left.
class session {
public:
    session(const std::vector<std::string>& argv, int width = 80, int height = 25,
            const std::vector<std::string>& env = {}, const session_extras& extras = {});
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    pane capture();
    // Capture until `ok` holds, at most `limit`; the last capture.
    std::optional<pane> wait_for(const std::function<bool(const pane&)>& ok,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));
    std::optional<pane> wait_for_text(const std::string& text,
                                      std::chrono::milliseconds limit = std::chrono::seconds(5));
    void send_keys(const std::vector<std::string>& keys);  // tmux key names: "Up", "F1", "C-c", "a"
    void send_text(const std::string& text);               // typed literally
    void send_bytes(const std::string& bytes);             // these bytes exactly (send-keys -H)
    void resize(int width, int height);
    // A pane format such as "#{alternate_on}".
    std::string query(const std::string& format);
    // The program's exit status once it has ended (128 + signal when killed).
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(5));
    int pid();
    // Bytes the program has read so far, from any descriptor (/proc's rchar); 0 once it is gone.
    uint64_t bytes_read();
    // Until the program has read more than `read_before` bytes and then blocks waiting for input
    // with no deadline: it has taken what was typed and has nothing left to draw or to wait for.
    bool wait_until_idle(uint64_t read_before, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Until the program has read `bytes` more than `read_before` and has since gone to sleep in a
    // wait twice: whatever the bytes did has been drawn, even when it waited for a frame to draw it.
    bool wait_until_taken(uint64_t read_before, uint64_t bytes,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));
    // With record_output: the bytes written to the pane so far, from the program's first.
    std::string output() const;
    std::string stty_before() const;
    std::string stty_after() const;
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    std::string tmux(const std::vector<std::string>& args);
    testing_support::temp_dir dir_;
    std::string socket_;
    int width_, height_;
};

}  // namespace tmux
