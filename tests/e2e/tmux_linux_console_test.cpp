// The terminal host on the Linux console (TERM=linux) end to end, in a tmux pane: 16 colours,
// scrolling by deleting and inserting lines, the console's own key sequences, and a screen left
// clean at exit. With tmux's alternate screen turned off the pane behaves as the console does,
// where the program's last frame stays unless it is cleared.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/headless.h"
#include "support/process.h"
#include "support/requirement.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
using tmux::pane;
using tmux::session;
namespace fs = std::filesystem;

const std::vector<std::string> linux_console = {"-COLORTERM", "TERM=linux"};
const std::string no_alternate_screen = "set -g alternate-screen off";
const std::string title = "pc_demo: colour test";

class TmuxLinuxConsole : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    }
};

// A text colour (0-15) as the pane names it in 16 colours: the VGA numbers blue 1 and red 4,
// the ANSI ones red 1 and blue 4.
std::string ansi_name(int colour) {
    constexpr std::array<int, 8> ansi_of_vga = {0, 4, 2, 6, 1, 5, 3, 7};  // index: VGA colour 0-7
    return "ansi(" + std::to_string(ansi_of_vga[static_cast<size_t>(colour & 7)] + (colour & 8)) + ")";
}

// CSI with a count and one of these final bytes.
bool has_csi(const std::string& bytes, const std::string& finals) {
    return std::regex_search(bytes, std::regex("\x1b\\[[0-9]*[" + finals + "]"));
}

bool shows_key(const pane& p, const std::string& word) { return p.row_text(24).substr(0, 8) == "KEY " + word; }

bool blank_from(const pane& p, int first_row) {
    for (int row = first_row; row < p.height; ++row)
        if (p.row_text(row).find_first_not_of(' ') != std::string::npos) return false;
    return true;
}

// The terminal after the program: settings as before, normal screen, cursor shown, whole-screen
// scroll region, autowrap and the numeric keypad back.
void expect_restored(session& s, const std::string& what) {
    EXPECT_EQ(s.stty_after(), s.stty_before()) << what;
    EXPECT_EQ(s.query("#{alternate_on} #{cursor_flag} #{wrap_flag} #{keypad_flag}"), "0 1 1 0") << what;
    EXPECT_EQ(s.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 24") << what;
}

TEST_F(TmuxLinuxConsole, DemoIsDrawnInSixteenColoursAndScrollsByDeletingALine) {
    session s({PC_DEMO_EXE}, 80, 25, linux_console, {{no_alternate_screen}, true});
    auto before = s.wait_for_text(title);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->row_text(0).substr(0, 21), " " + title);
    EXPECT_EQ(before->at(1, 0).fg, "ansi(15)");
    EXPECT_EQ(before->at(1, 0).bg, "ansi(4)");
    EXPECT_EQ(before->at(79, 0).bg, "ansi(4)");
    EXPECT_EQ(before->at(5, 2).fg, "ansi(4)");  // attribute 01h: blue on black
    EXPECT_EQ(before->at(0, 18).fg, "ansi(10)");

    size_t drawn = s.output().size();
    s.send_keys({"s"});
    auto after = s.wait_for([](const pane& p) { return shows_key(p, "1F73"); });
    ASSERT_TRUE(after);
    for (int row = 0; row < 22; ++row) {
        if (row + 1 == 16) continue;  // the blinking row may be in either phase
        EXPECT_EQ(after->row_text(row), before->row_text(row + 1)) << "row " << row;
        EXPECT_EQ(after->at(4, row).fg, before->at(4, row + 1).fg) << "row " << row;
        EXPECT_EQ(after->at(4, row).bg, before->at(4, row + 1).bg) << "row " << row;
    }
    std::string scroll = s.output().substr(drawn);
    EXPECT_TRUE(has_csi(scroll, "M")) << "the screen moves up by a deleted line";
    EXPECT_FALSE(has_csi(s.output(), "ST")) << "the console has no scroll up or down";
}

TEST_F(TmuxLinuxConsole, ConsoleKeySequencesArriveAsTheirKeyWords) {
    session s({PC_DEMO_EXE}, 80, 25, linux_console);
    ASSERT_TRUE(s.wait_for_text(title));
    struct key_case {
        const char* what;
        std::string bytes;
        const char* want;
    };
    // What the console sends with its default keymap, the keypad in application mode.
    const key_case cases[] = {
        {"F1", "\x1b[[A", "3B00"},
        {"F2", "\x1b[[B", "3C00"},
        {"F3", "\x1b[[C", "3D00"},
        {"F4", "\x1b[[D", "3E00"},
        {"F5", "\x1b[[E", "3F00"},
        {"F6", "\x1b[17~", "4000"},
        {"F10", "\x1b[21~", "4400"},
        {"F11", "\x1b[23~", "8500"},
        {"F12", "\x1b[24~", "8600"},
        {"Home", "\x1b[1~", "4700"},
        {"End", "\x1b[4~", "4F00"},
        {"Insert", "\x1b[2~", "5200"},
        {"Delete", "\x1b[3~", "5300"},
        {"Page Up", "\x1b[5~", "4900"},
        {"Page Down", "\x1b[6~", "5100"},
        {"Up", "\x1b[A", "4800"},
        {"Down", "\x1b[B", "5000"},
        {"Right", "\x1b[C", "4D00"},
        {"Left", "\x1b[D", "4B00"},
        {"keypad *", "\x1bOR", "372A"},
        {"keypad -", "\x1bOS", "4A2D"},
        {"keypad +", "\x1bOl", "4E2B"},
        {"keypad Enter", "\x1bOM", "1C0D"},
        {"keypad .", "\x1bOn", "532E"},
        {"keypad 0", "\x1bOp", "5230"},
        {"keypad 9", "\x1bOy", "4939"},
        {"Backspace", "\x7f", "0E08"},
        {"Alt-a",
         "\x1b"
         "a",
         "1E00"},
        {"Tab", "\t", "0F09"},
    };
    for (const key_case& c : cases) {
        s.send_bytes(c.bytes);
        auto p = s.wait_for([&](const pane& shown) { return shows_key(shown, c.want); }, 3s);
        EXPECT_TRUE(p) << c.what << " should be " << c.want << ", shows " << s.capture().row_text(24).substr(0, 8);
    }
}

TEST_F(TmuxLinuxConsole, NumLockGivesNoKey) {
    session s({PC_DEMO_EXE}, 80, 25, linux_console);
    ASSERT_TRUE(s.wait_for_text(title));
    s.send_keys({"b"});
    ASSERT_TRUE(s.wait_for([](const pane& p) { return shows_key(p, "3062"); }));
    // Elsewhere ESC O P is F1; on the console it is the keypad's NumLock, which gives no key.
    const uint64_t read_before = s.bytes_read();
    s.send_bytes("\x1bOP");
    ASSERT_TRUE(s.wait_until_taken(read_before, 3)) << "the program never took ESC O P";
    EXPECT_TRUE(shows_key(s.capture(), "3062")) << "shows " << s.capture().row_text(24).substr(0, 8);
    s.send_bytes("\x1bOR");  // the keypad's next key still arrives
    EXPECT_TRUE(s.wait_for([](const pane& p) { return shows_key(p, "372A"); }));
}

TEST_F(TmuxLinuxConsole, EveryWayOutLeavesTheScreenClean) {
    struct end_case {
        const char* what;
        bool alternate_screen;
        int signal;       // 0: a key ends the program
        const char* key;  // the key, when no signal
        int status;
        const char* shell_says = "";  // what the session's shell reports of the end, on row 0
    };
    const end_case cases[] = {
        {"Escape, no alternate screen", false, 0, "Escape", 0},
        {"Escape", true, 0, "Escape", 0},
        {"Ctrl-C, no alternate screen", false, 0, "C-c", 130},
        {"Ctrl-C", true, 0, "C-c", 130},
        {"SIGTERM, no alternate screen", false, SIGTERM, nullptr, 128 + SIGTERM},
        {"SIGSEGV, no alternate screen", false, SIGSEGV, nullptr, 128 + SIGSEGV, "Segmentation fault"},
    };
    for (const end_case& c : cases) {
        tmux::session_extras extras;
        if (!c.alternate_screen) extras.tmux_options = {no_alternate_screen};
        session s({PC_DEMO_EXE}, 80, 25, linux_console, extras);
        ASSERT_TRUE(s.wait_for_text(title)) << c.what;
        if (c.signal)
            ::kill(s.pid(), c.signal);
        else
            s.send_keys({c.key});
        ASSERT_EQ(s.wait_exit(), c.status) << c.what;
        expect_restored(s, c.what);
        pane p = s.capture();
        if (c.status == 0) {
            // Only the program's last screen: "Goodbye" with the cursor under it.
            EXPECT_EQ(p.row_text(0).substr(0, 8), "Goodbye ") << c.what;
            EXPECT_TRUE(blank_from(p, 1)) << c.what << ": row 1 shows " << p.row_text(1);
            EXPECT_EQ(s.query("#{cursor_x},#{cursor_y}"), "0,1") << c.what;
        } else {
            // Nothing of the program's frame, the cursor at the top for the shell.
            std::string said = c.shell_says;
            EXPECT_EQ(p.row_text(0), said + std::string(80 - said.size(), ' ')) << c.what;
            EXPECT_TRUE(blank_from(p, 1)) << c.what << ": row 1 shows " << p.row_text(1);
            if (said.empty()) {
                EXPECT_EQ(s.query("#{cursor_x},#{cursor_y}"), "0,0") << c.what;
            }
        }
    }
}

// The screen a headless run of `keys` ends with (its text form too, run again for it).
testing_support::snapshot headless_screen(const fs::path& dir, const std::string& keys, int status,
                                          testing_support::snapshot* text = nullptr) {
    testing_support::snapshot json;
    for (const char* kind : {"screen.json", "screen.txt"}) {
        const auto r = testing_support::headless(MARLVIEW_EXE).keys(keys).snapshot(kind).in(dir).run();
        EXPECT_EQ(r.status, status) << keys << ": " << r.err;
        EXPECT_EQ(r.snapshot_error, "") << keys;
        if (kind == std::string("screen.json")) json = r.shot;
        if (kind == std::string("screen.txt") && text) *text = r.shot;
    }
    return json;
}

std::string without_trailing_blanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST_F(TmuxLinuxConsole, ViewerScrollsByLinesAndShowsTheRightRows) {
    fs::path samples = testing_support::source_dir() / "samples";
    if (!fs::exists(samples / "SKYLINE.ANS")) return testing_support::missing("the bundled samples are missing");
    testing_support::temp_dir gallery;  // a copy: the browser can delete files
    fs::copy(samples, gallery.path(), fs::copy_options::recursive);
    // SKYLINE.ANS, eighth in the list, is longer than the screen.
    const std::string choose = "<Down> <Down> <Down> <Down> <Down> <Down> <Down> <Enter>";
    const std::string up = choose + " <wait 5000> <Up> <Up> <Up>";
    const std::string down = up + " <Down>";
    const testing_support::snapshot scrolled_in = headless_screen(gallery.path(), choose, 124);
    const testing_support::snapshot moved_up = headless_screen(gallery.path(), up, 124);
    const testing_support::snapshot moved_down = headless_screen(gallery.path(), down, 124);
    testing_support::snapshot goodbye;
    headless_screen(gallery.path(), down + " <Esc> <Esc>", 0, &goodbye);
    ASSERT_NE(tmux::screen_difference(pane{80, 25, std::vector<tmux::pane_cell>(80 * 25)}, scrolled_in, ansi_name), "")
        << "the art is blank";

    session s({"/bin/sh", "-c", "cd '" + gallery.path().string() + "' && exec " MARLVIEW_EXE}, 80, 25, linux_console,
              {{no_alternate_screen}, true});
    ASSERT_TRUE(s.wait_for_text("MARL View"));
    for (int i = 0; i < 7; ++i) s.send_keys({"Down"});
    ASSERT_TRUE(s.wait_for_text("SKYLINE.ANS"));
    size_t at = s.output().size();
    const uint64_t read_before = s.bytes_read();
    s.send_keys({"Enter"});
    auto same_as = [&](const testing_support::snapshot& screen) {
        return s.wait_for([&](const pane& p) { return tmux::screen_difference(p, screen, ansi_name).empty(); }, 10s);
    };
    ASSERT_TRUE(same_as(scrolled_in)) << "scrolled in: "
                                      << tmux::screen_difference(s.capture(), scrolled_in, ansi_name);
    EXPECT_TRUE(has_csi(s.output().substr(at), "M")) << "the scroll-in deletes lines";
    // A key during the scroll-in's last step would end the scroll-in instead of moving the view:
    // wait until it is over and the viewer waits for a key.
    ASSERT_TRUE(s.wait_until_idle(read_before)) << "the viewer never came to wait for a key";

    at = s.output().size();
    s.send_keys({"Up"});
    s.send_keys({"Up"});
    s.send_keys({"Up"});
    ASSERT_TRUE(same_as(moved_up)) << "moved up: " << tmux::screen_difference(s.capture(), moved_up, ansi_name);
    EXPECT_TRUE(has_csi(s.output().substr(at), "L")) << "moving up inserts lines";

    at = s.output().size();
    s.send_keys({"Down"});
    ASSERT_TRUE(same_as(moved_down)) << "moved down: " << tmux::screen_difference(s.capture(), moved_down, ansi_name);
    EXPECT_TRUE(has_csi(s.output().substr(at), "M")) << "moving down deletes a line";
    EXPECT_FALSE(has_csi(s.output(), "ST")) << "the console has no scroll up or down";

    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("MARL View"));
    s.send_keys({"Escape"});
    ASSERT_EQ(s.wait_exit(), 0);
    expect_restored(s, "marlview");
    // What stays is the goodbye screen alone, row for row as the headless run ends.
    pane p = s.capture();
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(without_trailing_blanks(p.row_text(row)),
                  without_trailing_blanks(testing_support::utf8_of_cp437(goodbye.screen().row(row + 1))))
            << "row " << row;
}

}  // namespace
