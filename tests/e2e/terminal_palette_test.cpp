// marlview on a terminal of the test's own that answers as urxvt, xterm or the Linux console
// would: where no 24-bit pen is read back but the palette is told, its 16 colours are made the
// VGA's and the piece is drawn in them; on the console through its own ESC ] P. On every way out
// (Escape, SIGTERM, a stop) the colours the terminal had are put back, and set again on continuing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "e2e/fake_terminal.h"
#include "platform/host/terminal/term_palette.h"

namespace {

using namespace std::chrono_literals;
using testing_support::fake_terminal;
namespace term = pc::host::term;

// urxvt's own 16 colours, as it tells them.
const std::vector<std::string> urxvt_colours = {
    "rgb:0000/0000/0000", "rgb:cdcd/0000/0000", "rgb:0000/cdcd/0000", "rgb:cdcd/cdcd/0000",
    "rgb:0000/0000/cdcd", "rgb:cdcd/0000/cdcd", "rgb:0000/cdcd/cdcd", "rgb:e5e5/e5e5/e5e5",
    "rgb:4d4d/4d4d/4d4d", "rgb:ffff/0000/0000", "rgb:0000/ffff/0000", "rgb:ffff/ffff/0000",
    "rgb:0000/0000/ffff", "rgb:ffff/0000/ffff", "rgb:0000/ffff/ffff", "rgb:ffff/ffff/ffff"};

std::string palette_answers(const std::vector<std::string>& colours) {
    std::string a;
    for (size_t i = 0; i < colours.size(); ++i) a += "\x1b]4;" + std::to_string(i) + ";" + colours[i] + "\a";
    return a;
}

term::held_palette held(const std::vector<std::string>& colours) {
    term::held_palette h;
    for (size_t i = 0; i < 16; ++i) h.colour[i] = colours[i];
    return h;
}

constexpr const char* direct_pen = "\x1bP1$r0;38;2;1;2;3m\x1b\\";
constexpr const char* attributes = "\x1b[?1;2c";

struct terminal_case {
    const char* what;
    const char* term;
    std::string answers;  // to the questions, when they are asked
    bool palette_changed;
    const char* brown;  // the SGR of the brown background
};

const std::string linux_set = term::linux_console_palette_change().set;
const std::string linux_restore = term::linux_console_palette_change().restore;
const term::palette_change urxvt_change = term::osc_palette_change(held(urxvt_colours));

// A brown and a green run, then plain text.
void write_piece(const std::filesystem::path& dir) {
    testing_support::write_file(dir / "PIC.ANS", "\x1b[43m          \x1b[42m          \x1b[0m\r\n");
}

// marlview showing the piece in `t`, with the questions answered as `c` says.
void start(fake_terminal& t, const terminal_case& c) {
    ASSERT_TRUE(t.started());
    if (!c.answers.empty()) {
        ASSERT_TRUE(t.wrote("\x1b[c")) << c.what << ": no questions";
        t.type(c.answers);
    }
    ASSERT_TRUE(t.read_until([&] { return t.output().find("          ") != std::string::npos; }, 5s))
        << c.what << ": no piece";
    ASSERT_TRUE(t.wait_until_idle(0)) << c.what;
}

fake_terminal run_marlview(const testing_support::temp_dir& dir, const char* term_name) {
    return fake_terminal({MARLVIEW_EXE, "--graphics=off", "PIC.ANS"}, dir.path(),
                         {std::string("TERM=") + term_name, "HOME=" + dir.path().string(), "PATH=/usr/bin:/bin"});
}

// Escape from the piece to the list, and from the list out.
void leave(fake_terminal& t, const std::string& what) {
    const uint64_t before = t.bytes_read();
    t.type("\x1b");
    ASSERT_TRUE(t.wait_until_idle(before)) << what << ": not back at the list";
    t.type("\x1b");
    ASSERT_EQ(t.wait_exit(), 0) << what;
}

// `restore` comes after the last `set`.
void expect_put_back(const std::string& out, const term::palette_change& c, const std::string& what) {
    const size_t last_set = out.rfind(c.set);
    ASSERT_NE(last_set, std::string::npos) << what << ": never set";
    EXPECT_NE(out.find(c.restore, last_set), std::string::npos) << what << ": not put back";
}

TEST(TerminalPalette, SetToTheVgaColoursWhereNoTwentyFourBitPenIsReadBack) {
    const std::string told = palette_answers(urxvt_colours);
    std::vector<std::string> broken = urxvt_colours;
    broken[7] = "rgb:e5e5/e5e5/e5e5\x1b[2J";  // cut at the ESC: no colour to put back
    const terminal_case cases[] = {
        {"urxvt", "rxvt-unicode-256color", told + attributes, true, "43"},
        {"urxvt with TERM=rxvt-unicode", "rxvt-unicode", told + attributes, true, "43"},
        {"xterm", "xterm", std::string(direct_pen) + told + attributes, false, "48;2;170;85;0"},
        {"a palette not told whole", "rxvt-unicode-256color", palette_answers(broken) + attributes, false, "48;5;130"},
        {"no palette told", "rxvt-unicode-256color", attributes, false, "48;5;130"},
        {"the Linux console", "linux", "", true, "43"},
    };
    for (const terminal_case& c : cases) {
        testing_support::temp_dir dir;
        write_piece(dir.path());
        fake_terminal t = run_marlview(dir, c.term);
        ASSERT_NO_FATAL_FAILURE(start(t, c));
        const bool on_console = std::string(c.term) == "linux";
        const term::palette_change& change = on_console ? term::linux_console_palette_change() : urxvt_change;
        const size_t set_at = t.output().find(change.set);
        EXPECT_EQ(set_at != std::string::npos, c.palette_changed) << c.what;
        if (!c.palette_changed) {
            EXPECT_EQ(t.output().find("\x1b]4;0;rgb:"), std::string::npos) << c.what;
        }
        // The brown cells in the colour that shows brown there (after the palette is set).
        const std::regex brown("\x1b\\[(?:[0-9;]*;)?" + std::string(c.brown) + "(?:;[0-9;]*)?m {10}");
        const std::string drawn = t.output().substr(set_at == std::string::npos ? 0 : set_at);
        EXPECT_TRUE(std::regex_search(drawn, brown)) << c.what << ": " << testing::PrintToString(drawn);
        ASSERT_NO_FATAL_FAILURE(leave(t, c.what));
        if (c.palette_changed) expect_put_back(t.output(), change, c.what);
    }
}

// SIGTERM puts the colours back; so does a stop, and continuing sets them again.
TEST(TerminalPalette, PutBackOnEveryWayOut) {
    const terminal_case cases[] = {
        {"urxvt", "rxvt-unicode-256color", palette_answers(urxvt_colours) + attributes, true, "43"},
        {"the Linux console", "linux", "", true, "43"},
    };
    for (const terminal_case& c : cases) {
        const term::palette_change& change =
            std::string(c.term) == "linux" ? term::linux_console_palette_change() : urxvt_change;
        {
            testing_support::temp_dir dir;
            write_piece(dir.path());
            fake_terminal t = run_marlview(dir, c.term);
            ASSERT_NO_FATAL_FAILURE(start(t, c));
            ::kill(t.pid(), SIGTERM);
            EXPECT_EQ(t.wait_exit(), 128 + SIGTERM) << c.what;
            expect_put_back(t.output(), change, std::string(c.what) + ", SIGTERM");
        }
        testing_support::temp_dir dir;
        write_piece(dir.path());
        fake_terminal t = run_marlview(dir, c.term);
        ASSERT_NO_FATAL_FAILURE(start(t, c));
        size_t at = t.output().size();
        ::kill(t.pid(), SIGTSTP);
        EXPECT_TRUE(t.wrote_after(at, change.restore)) << c.what << ": not put back when stopped";
        ASSERT_TRUE(t.wait_stopped()) << c.what << ": did not stop";
        at = t.output().size();
        ::kill(t.pid(), SIGCONT);
        EXPECT_TRUE(t.wrote_after(at, change.set)) << c.what << ": not set again when continued";
        ASSERT_NO_FATAL_FAILURE(leave(t, c.what));
        expect_put_back(t.output(), change, c.what);
    }
}

}  // namespace
