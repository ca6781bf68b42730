// The terminal host end to end: the demo program in an 80x25 tmux pane, its screen read back with
// its colours, keys typed, the terminal checked after every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "support/requirement.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
using tmux::pane;
using tmux::session;

// Runs the demo program in real tmux panes and checks what a user would see: characters, colours,
// key handling, and the terminal's state after each kind of ending. Each test opens its own
// `session`, so nothing carries over between tests. The usual path is `started` to wait for the
// title, keys or a signal sent in, then a wait on the pane until the expected text or colours
// appear, since drawing is asynchronous to the test. Tests that end the program call `wait_exit`
// before `expect_restored`, which compares settings recorded after the program has gone.
class TmuxTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    }
};

// 20 characters, drawn from column 1 of the top row; with the blank before it, that is the 21
// compared by the tests.
const std::string title = "pc_demo: colour test";

// Gives the capture in which the title was found, so a test can compare against it directly; it
// must be checked before use, as the wait can run out after its default five seconds.
std::optional<pane> started(session& s) { return s.wait_for_text(title); }

// The terminal after the program: settings as before, normal screen, cursor shown.
void expect_restored(session& s) {
    // The script records the second value only once the program has ended, so call this after
    // `wait_exit`.
    EXPECT_EQ(s.stty_after(), s.stty_before());
    EXPECT_EQ(s.query("#{alternate_on}"), "0");
    EXPECT_EQ(s.query("#{cursor_flag}"), "1");
    // Rows 0 to 24 are the full height of a 25-row pane, so this helper fits only sessions of the
    // default height.
    EXPECT_EQ(s.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
    EXPECT_EQ(s.query("#{wrap_flag}"), "1");
    EXPECT_EQ(s.query("#{keypad_flag}"), "0");
}

TEST_F(TmuxTerminal, DrawsTheScreenInItsColoursAtEachDepth) {
    struct depth_case {
        const char* what;
        std::vector<std::string> args, env;
        std::string white, blue, bright_green;
    };
    // The last case sets COLORTERM=truecolor as well, so it passes only if the option wins over
    // the environment. In the 256-colour palette, blue (0,0,170) becomes cube entry 16 + 3 = 19,
    // whose blue level is 175; bright green (85,255,85) becomes 16 + 36 + 5 * 6 + 1 = 83, which is
    // (95,255,95).
    const depth_case cases[] = {
        {"truecolor by option", {"--colors=truecolor"}, {}, "rgb(255,255,255)", "rgb(0,0,170)", "rgb(85,255,85)"},
        {"truecolor from COLORTERM", {}, {"COLORTERM=truecolor"}, "rgb(255,255,255)", "rgb(0,0,170)", "rgb(85,255,85)"},
        {"256 from TERM", {}, {"-COLORTERM", "TERM=screen-256color"}, "idx(231)", "idx(19)", "idx(83)"},
        {"16 from TERM", {}, {"-COLORTERM", "TERM=screen"}, "ansi(15)", "ansi(4)", "ansi(10)"},
        {"16 by option", {"--colors=16"}, {"COLORTERM=truecolor"}, "ansi(15)", "ansi(4)", "ansi(10)"},
    };
    for (const depth_case& c : cases) {
        std::vector<std::string> argv = {PC_DEMO_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        session s(argv, 80, 25, c.env);
        auto p = started(s);
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->row_text(0).substr(0, 21), " " + title) << c.what;
        EXPECT_EQ(p->at(1, 0).fg, c.white) << c.what;
        EXPECT_EQ(p->at(1, 0).bg, c.blue) << c.what;
        // The last column, so the title's blue has to reach the full width.
        EXPECT_EQ(p->at(79, 0).bg, c.blue) << c.what;
        EXPECT_EQ(p->row_text(18).substr(0, 17), "ANSI driver plain") << c.what;
        EXPECT_EQ(p->at(0, 18).fg, c.bright_green) << c.what;
        // Attribute 01h: blue on black.
        EXPECT_EQ(p->at(5, 2).ch, "0") << c.what;
        EXPECT_EQ(p->at(5, 2).fg, c.blue) << c.what;
    }
}

TEST_F(TmuxTerminal, EveryCharacterShowsItsCp437Glyph) {
    session s({PC_DEMO_EXE, "--colors=truecolor"});
    auto p = started(s);
    ASSERT_TRUE(p);
    // The 256 codes, 64 a row from column 9, rows 12-15.
    EXPECT_EQ(p->row_text(11).substr(8, 3 + 3 + 3 + 1), " \u263A\u263B\u2665");
    EXPECT_EQ(p->at(8 + 0x1B, 11).ch, "\u2190");  // ESC shows as its arrow, never reaches the terminal
    // B1h is 177: column 8 + 49 = 57, row 11 + 2 = 13.
    EXPECT_EQ(p->at(8 + 0xB1 % 64, 11 + 0xB1 / 64).ch, "\u2592");
    EXPECT_EQ(p->at(8 + 0xFF % 64, 11 + 0xFF / 64).ch, " ");  // FFh shows blank
}

TEST_F(TmuxTerminal, BlinkingTextComesAndGoes) {
    session s({PC_DEMO_EXE, "--colors=truecolor"});
    ASSERT_TRUE(started(s));
    auto blink_on = [](const pane& shown) { return shown.row_text(16).substr(2, 5) == "BLINK"; };
    auto blink_off = [](const pane& shown) { return shown.row_text(16).substr(2, 5) == "     "; };
    // Waiting for on, then off, then on again proves a whole cycle whichever phase the first
    // capture meets. The colour is read from this capture because the text is known to be visible
    // in it.
    auto on = s.wait_for(blink_on, 3s);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->at(2, 16).fg, "rgb(255,255,85)");
    EXPECT_TRUE(s.wait_for(blink_off, 3s));
    EXPECT_TRUE(s.wait_for(blink_on, 3s));
}

TEST_F(TmuxTerminal, KeysArriveAsTheirKeyWords) {
    session s({PC_DEMO_EXE});
    ASSERT_TRUE(started(s));
    struct key_case {
        std::vector<std::string> keys;
        // Typed with `send_text` instead of being looked up as a tmux key name.
        bool literal;
        const char* want;
    };
    const key_case cases[] = {
        {{"Up"}, false, "KEY 4800"},     {{"Down"}, false, "KEY 5000"},  {{"Left"}, false, "KEY 4B00"},
        {{"Right"}, false, "KEY 4D00"},  {{"Home"}, false, "KEY 4700"},  {{"End"}, false, "KEY 4F00"},
        {{"PPage"}, false, "KEY 4900"},  {{"NPage"}, false, "KEY 5100"}, {{"IC"}, false, "KEY 5200"},
        {{"DC"}, false, "KEY 5300"},     {{"F1"}, false, "KEY 3B00"},    {{"F5"}, false, "KEY 3F00"},
        {{"F10"}, false, "KEY 4400"},    {{"F12"}, false, "KEY 8600"},   {{"Enter"}, false, "KEY 1C0D"},
        {{"BSpace"}, false, "KEY 0E08"}, {{"Tab"}, false, "KEY 0F09"},   {{"a"}, false, "KEY 1E61"},
        {{"KP+"}, false, "KEY 4E2B"},    {{"KP-"}, false, "KEY 4A2D"},   {{"+"}, false, "KEY 0D2B"},
        {{"KP8"}, false, "KEY 4838"},    {{"\u00e9"}, true, "KEY 0082"}, {{"\u2591"}, true, "KEY 00B0"},
    };
    // All cases share one session, and the bottom row keeps the last word shown. Neighbouring
    // cases must therefore expect different words, or the second would pass before its key
    // arrived.
    for (const key_case& c : cases) {
        if (c.literal)
            s.send_text(c.keys[0]);
        else
            s.send_keys(c.keys);
        auto p = s.wait_for([&](const pane& shown) { return shown.row_text(24).substr(0, 8) == c.want; }, 3s);
        // The second capture is taken only on failure, to show which word was there instead.
        EXPECT_TRUE(p) << c.want << ", shows " << s.capture().row_text(24).substr(0, 8);
    }
}

TEST_F(TmuxTerminal, ScrolledScreenShowsTheRowsMovedUp) {
    session s({PC_DEMO_EXE, "--colors=truecolor"});
    auto before = started(s);
    ASSERT_TRUE(before);
    s.send_keys({"s"});
    auto after = s.wait_for([](const pane& shown) { return shown.row_text(24).substr(0, 8) == "KEY 1F73"; });
    ASSERT_TRUE(after);
    // Rows 0-21 are compared with the old rows 1-22. The bottom row is left out because the key
    // word is written there.
    for (int row = 0; row < 22; ++row) {
        EXPECT_EQ(after->row_text(row), before->row_text(row + 1)) << "row " << row;
        EXPECT_EQ(after->at(4, row).fg, before->at(4, row + 1).fg) << "row " << row;
        EXPECT_EQ(after->at(4, row).bg, before->at(4, row + 1).bg) << "row " << row;
    }
}

TEST_F(TmuxTerminal, ModeThirteenIsDrawnWithHalfBlocks) {
    struct size_case {
        // `left` and `top` are the picture's first cell, and a cell is two pixels high. For
        // 320x200, an 80x25 pane has 320 / 80 = 4 pixels a column and 200 / 50 = 4 a half row. At
        // 330x110 each pixel has its own half cell, so the picture takes 320x100 cells and leaves
        // margins of (330 - 320) / 2 = 5 and (110 - 100) / 2 = 5.
        int width, height, left, top, pixels_per_cell;
    };
    // Pixel x has colour x / 20 for rows 0-24: DAC 0 black, 1 blue, 2 green.
    for (const size_case& c : {size_case{80, 25, 0, 0, 4}, size_case{330, 110, 5, 5, 1}}) {
        session s({PC_DEMO_EXE, "--colors=truecolor"}, c.width, c.height);
        ASSERT_TRUE(started(s));
        s.send_keys({"g"});
        // The picture replaces the text screen top to bottom: a capture while it is being drawn
        // shows its first rows over the text below, so wait for every cell, not the first row.
        auto stray_cell = [&](const pane& p) -> std::string {
            // Returns the first cell that is neither a space nor the upper half block, as text for
            // the failure message, or "" when the whole pane is picture.
            for (int row = 0; row < c.height; ++row)
                for (int col = 0; col < c.width; ++col)
                    if (p.at(col, row).ch != " " && p.at(col, row).ch != "\u2580")
                        return std::to_string(col) + "," + std::to_string(row) + " is " + p.at(col, row).ch;
            return "";
        };
        auto p = s.wait_for([&](const pane& shown) {
            // Pixel 25 has colour 25 / 20 = 1, blue. Its column is 25 / 4 = 6 in the small pane
            // and 5 + 25 = 30 in the large one. The scan of every cell comes last, so it runs only
            // once these two match.
            return shown.at(c.left, c.top).bg == "rgb(0,0,0)" &&
                   shown.at(c.left + 25 / c.pixels_per_cell, c.top).bg == "rgb(0,0,170)" && stray_cell(shown).empty();
        });
        ASSERT_TRUE(p) << c.width << "x" << c.height << ": " << stray_cell(s.capture());
        EXPECT_EQ(p->at(c.left + 45 / c.pixels_per_cell, c.top).bg, "rgb(0,170,0)");
        if (c.top > 0) {
            EXPECT_EQ(p->at(100, 0).bg, "rgb(0,0,0)") << "margin";
        }
        // The key word is text, so seeing it means the picture has given way to the text screen.
        s.send_keys({"q"});
        EXPECT_TRUE(s.wait_for_text("KEY 1071"));
    }
}

TEST_F(TmuxTerminal, SmallTerminalShowsANoticeThenTheWholeScreen) {
    session s({PC_DEMO_EXE, "--colors=truecolor"});
    ASSERT_TRUE(started(s));
    s.resize(60, 20);
    EXPECT_TRUE(s.wait_for_text("at least 80x25"));
    s.send_keys({"F2"});  // the program goes on underneath
    s.resize(80, 25);
    auto p = s.wait_for([](const pane& shown) { return shown.row_text(24).substr(0, 8) == "KEY 3C00"; });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->row_text(0).substr(0, 21), " " + title);
    // Column 70 lay outside the 60-column pane, so its blue must have been drawn after the pane
    // grew back.
    EXPECT_EQ(p->at(70, 0).bg, "rgb(0,0,170)");
    EXPECT_FALSE(p->contains("at least 80x25"));
}

TEST_F(TmuxTerminal, LargerTerminalShowsTheScreenCentredOrAtTheTopLeft) {
    struct place_case {
        const char* option;
        int left, top;
    };
    // The 100x30 pane leaves (100 - 80) / 2 = 10 columns and (30 - 25) / 2 = 2 rows, rounded down.
    // The second case only repeats the colour option, so it checks that centring is the default.
    for (const place_case& c : {place_case{"--placement=centre", 10, 2}, place_case{"--colors=truecolor", 10, 2},
                                place_case{"--placement=top-left", 0, 0}}) {
        session s({PC_DEMO_EXE, "--colors=truecolor", c.option}, 100, 30);
        auto p = started(s);
        ASSERT_TRUE(p) << c.option;
        EXPECT_EQ(p->row_text(c.top).substr(static_cast<size_t>(c.left), 21), " " + title) << c.option;
        EXPECT_EQ(p->at(c.left + 70, c.top).bg, "rgb(0,0,170)") << c.option;
        // At the top left there is no margin, and column -1 would index before the first cell.
        if (c.left > 0) {
            EXPECT_EQ(p->at(c.left - 1, c.top).bg, "") << c.option << ": the margin keeps the terminal's colours";
        }
        s.send_keys({"Escape"});
        EXPECT_EQ(s.wait_exit(), 0) << c.option;
    }
}

TEST_F(TmuxTerminal, EscapeEndsQuicklyAndLeavesTheGoodbyeScreen) {
    session s({PC_DEMO_EXE, "--colors=truecolor"});
    ASSERT_TRUE(started(s));
    s.send_keys({"Escape"});
    // A lone Escape counts as the key within a few tens of milliseconds, never a second later.
    auto p = s.wait_for_text("Goodbye", 1s);
    ASSERT_TRUE(p);
    // Fatal on failure, because the checks below mean nothing while the program still runs.
    ASSERT_EQ(s.wait_exit(), 0);
    expect_restored(s);
    // Captured again, since the earlier capture may date from before the exit.
    p = s.capture();
    EXPECT_EQ(p->row_text(0).substr(0, 7), "Goodbye");
    EXPECT_EQ(p->at(0, 0).fg, "rgb(170,170,170)");
    // The cursor waits at the start of the line below the text, where a shell would put its
    // prompt.
    EXPECT_EQ(s.query("#{cursor_x},#{cursor_y}"), "0,1");
}

TEST_F(TmuxTerminal, ExitStatusAndTheLastScreenStayAfterAnExit) {
    session s({PC_DEMO_EXE, "--colors=truecolor"});
    ASSERT_TRUE(started(s));
    s.send_keys({"x"});
    ASSERT_EQ(s.wait_exit(), 3);
    expect_restored(s);
    // `expect_restored` has just found the alternate screen off, so this capture is of the normal
    // screen.
    pane p = s.capture();
    // The program drew all 25 rows (the last in its colours): they stay, moved up one line so that
    // the shell's prompt gets a line of its own below them instead of landing on the last.
    EXPECT_EQ(s.query("#{cursor_x},#{cursor_y}"), "0,24");
    EXPECT_EQ(p.row_text(24), std::string(80, ' '));
    EXPECT_NE(p.row_text(17).find("ANSI driver plain"), std::string::npos) << "row 19 of the screen, one up";
    EXPECT_EQ(p.at(1, 1).bg, "rgb(0,0,170)") << "the blue of the screen, one up";
}

TEST_F(TmuxTerminal, SignalsAndCtrlCRestoreTheTerminal) {
    struct end_case {
        const char* what;
        int signal;  // 0: Ctrl-C typed
        // As a shell reports it; Ctrl-C gives 130, which is 128 + SIGINT (2).
        int status;
    };
    for (const end_case& c : {end_case{"SIGTERM", SIGTERM, 128 + SIGTERM}, end_case{"SIGHUP", SIGHUP, 128 + SIGHUP},
                              end_case{"Ctrl-C", 0, 130}, end_case{"SIGSEGV", SIGSEGV, 128 + SIGSEGV},
                              end_case{"SIGABRT", SIGABRT, 128 + SIGABRT}}) {
        session s({PC_DEMO_EXE, "--colors=truecolor"});
        ASSERT_TRUE(started(s)) << c.what;
        if (c.signal)
            ::kill(s.pid(), c.signal);
        else
            s.send_keys({"C-c"});
        ASSERT_EQ(s.wait_exit(), c.status) << c.what;
        expect_restored(s);
        // Unlike the exit by "x", these endings must not copy the program's screen to the normal
        // one.
        EXPECT_FALSE(s.capture().contains(title)) << c.what << ": nothing is left on the normal screen";
    }
}

// Every other signal whose default action ends the process: the terminal comes back, then the
// signal ends the process as it would have (the shell sees 128 + the signal).
TEST_F(TmuxTerminal, EveryEndingSignalRestoresTheTerminalAndEndsByIt) {
    struct ending_signal {
        const char* what;
        int signal;
    };
    const ending_signal cases[] = {
        {"SIGUSR1", SIGUSR1},   {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},     {"SIGPIPE", SIGPIPE},
        {"SIGXCPU", SIGXCPU},   {"SIGXFSZ", SIGXFSZ},   {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
        {"SIGSYS", SIGSYS},     {"SIGTRAP", SIGTRAP},   {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},
        {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
    };
    for (const ending_signal& c : cases) {
        session s({PC_DEMO_EXE, "--colors=truecolor"});
        ASSERT_TRUE(started(s)) << c.what;
        ::kill(s.pid(), c.signal);
        ASSERT_EQ(s.wait_exit(), 128 + c.signal) << c.what;
        // `expect_restored` adds no message of its own, so the trace tells which signal a failure
        // belongs to.
        SCOPED_TRACE(c.what);
        expect_restored(s);
    }
}

TEST_F(TmuxTerminal, RedirectedOutputStillShowsTheScreen) {
    // None of the three standard descriptors is the pane here, so the program has to reach the
    // terminal some other way, both to draw and to read the key typed below.
    session s({"/bin/sh", "-c", std::string(PC_DEMO_EXE) + " --colors=16 > out.txt 2> err.txt < /dev/null"});
    ASSERT_TRUE(started(s));
    s.send_keys({"x"});
    // The shell's status is that of its only command, so the program's 3 comes through.
    EXPECT_EQ(s.wait_exit(), 3);
    expect_restored(s);
}

}  // namespace
