// The terminal host's change and scroll planner, checked by running what it sends through a model
// terminal: the model must end up showing the frame, with as few bytes as promised.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/host/terminal/term_frame.h"
#include "platform/host/terminal/term_planner.h"
#include "platform/pc/machine.h"
#include "terminal_model.h"

namespace {

using namespace pc::host::term;
using terminal_model::screen;
using terminal_model::shows;

// Size of the usual test frame and of the default model; tests of other sizes pass their own to
// reset_frame and screen.
constexpr int W = 80, H = 25;

// Row `r` of a screen full of text: different in every row, in a few colours.
cell text_cell(int c, int r, uint32_t salt = 0, colour_depth depth = colour_depth::truecolor) {
    // 7919 leaves 15 modulo 26 and 31 leaves 5, so the letter moves 15 places for a row and 5 for
    // a column. As 15 and 26 share no factor, a column's letters come round again only after 26
    // rows, more than the 25 of a frame, so no row can be taken for another.
    uint32_t v = static_cast<uint32_t>(r * 7919 + c * 31) + salt;
    char32_t ch = c % 9 == 0 ? U' ' : U'A' + (v % 26);
    rgb8 fg{255, static_cast<uint8_t>(255 - (v / 26) % 3 * 80), 85};
    rgb8 bg{0, 0, static_cast<uint8_t>((r % 4) * 80)};
    return make_cell(ch, colour_for(fg, depth), colour_for(bg, depth));
}

frame text_frame(int first_row = 0, uint32_t salt = 0, colour_depth depth = colour_depth::truecolor) {
    frame f;
    reset_frame(f, W, H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) f.at(c, r) = text_cell(c, first_row + r, salt, depth);
    return f;
}

// The view is what plan_update compares with from one frame to the next, so one terminal has to
// serve a whole sequence. The model runs the same bytes and shows what they really did.
struct terminal {
    terminal_view view;
    plan_settings settings;
    screen model;
    size_t last_bytes = 0;

    // The depth goes to the planner and the model alike, since both must mean the same colours. w
    // and h size the model only; plan_update has no size but the frame's.
    explicit terminal(colour_depth d = colour_depth::truecolor, bool by_lines = false, int w = W, int h = H)
        : model(w, h, d) {
        settings.depth = d;
        settings.scroll_by_lines = by_lines;
    }

    std::string show(const frame& f) {
        std::string out;
        plan_update(view, f, settings, out);
        model.run(out);
        last_bytes = out.size();
        return out;
    }
};

TEST(TerminalPlanner, FirstFrameClearsAndDrawsEverything) {
    terminal t;
    frame f = text_frame();
    std::string out = t.show(f);
    // The colour reset has to come before the erase, because many terminals fill erased cells with
    // the current background.
    EXPECT_EQ(out.rfind("\x1b[m\x1b[2J", 0), 0u);
    EXPECT_TRUE(shows(t.model, f));
}

TEST(TerminalPlanner, NothingChangedSendsNothing) {
    terminal t;
    frame f = text_frame();
    t.show(f);
    EXPECT_EQ(t.show(f), "");
}

TEST(TerminalPlanner, OneChangedCellCostsAFewBytes) {
    terminal t;
    frame f = text_frame();
    t.show(f);
    f.at(40, 12) = make_cell(U'\u2592', 0x00112233, 0x00445566);
    std::string out = t.show(f);
    EXPECT_TRUE(shows(t.model, f));
    // The move to row 13, column 41 takes 8 bytes, the two colours in one sequence 31 and the
    // character 3 in UTF-8: 42 together, which leaves a little room below 60.
    EXPECT_LT(out.size(), 60u) << out;
}

TEST(TerminalPlanner, BlinkPhaseRedrawsOnlyTheBlinkingCells) {
    pc::machine_state m;
    for (size_t i = 0; i < 16; ++i) m.dac[i] = pc::standard_colours[i];
    for (int i = 0; i < pc::text_columns * pc::text_rows; ++i) {
        m.text[static_cast<size_t>(i * 2)] = static_cast<uint8_t>('a' + i % 26);
        m.text[static_cast<size_t>(i * 2 + 1)] = 0x1F;
    }
    // Each cell is a code byte and an attribute byte, so this is the attribute of column 5, row 3.
    // 9Eh has the top bit set, which 1Fh has not.
    m.text[2 * (3 * 80 + 5) + 1] = 0x9E;  // one blinking cell
    terminal t;
    frame on, off;
    build_text_frame(m, W, H, colour_depth::truecolor, true, on);
    build_text_frame(m, W, H, colour_depth::truecolor, false, off);
    t.show(on);
    t.show(off);
    EXPECT_TRUE(shows(t.model, off));
    // The 2000 characters of the screen would take 2000 bytes by themselves, so this holds only if
    // the steady cells are left alone.
    EXPECT_LT(t.last_bytes, 40u);
    EXPECT_EQ(t.model.shown(5, 3).ch, U' ');
    t.show(on);
    // Cell 3 * 80 + 5 is 245, and 245 % 26 is 11, which gives 'l'.
    EXPECT_EQ(t.model.shown(5, 3).ch, U'l');
}

struct scroll_case {
    const char* what;
    int top, bottom, lines;  // the rows that move, and by how much (up when positive)
    bool by_lines;
};

// `before` with rows top..bottom moved by `lines`, the rows it brings in new.
frame moved(const frame& before, const scroll_case& c, colour_depth depth = colour_depth::truecolor) {
    frame f = before;
    for (int r = c.top; r <= c.bottom; ++r) {
        // With lines at 1 and rows 0 to 24, row 0 takes old row 1, while row 24 would take row 25,
        // outside the range, and so gets new text. Reading from `before` and not from `f` keeps
        // rows already moved from being copied twice.
        int from = r + c.lines;
        for (int col = 0; col < W; ++col)
            f.at(col, r) =
                from >= c.top && from <= c.bottom ? before.at(col, from) : text_cell(col, 1000 + r, 99, depth);
    }
    return f;
}

TEST(TerminalPlanner, MovedRowsAreScrolledNotRedrawn) {
    const scroll_case cases[] = {
        {"whole screen up one line", 0, 24, 1, false},
        {"whole screen down one line", 0, 24, -1, false},
        {"whole screen up three lines", 0, 24, 3, false},
        {"between fixed rows, up", 2, 21, 1, false},
        {"between fixed rows, down", 2, 21, -2, false},
        {"whole screen up by deleting lines", 0, 24, 1, true},
        {"between fixed rows, down by inserting lines", 3, 20, -1, true},
    };
    for (const scroll_case& c : cases) {
        terminal t(colour_depth::truecolor, c.by_lines);
        frame before = text_frame();
        t.show(before);
        size_t repaint = t.last_bytes;
        frame after = moved(before, c);
        EXPECT_EQ(find_scroll(before, after), (scroll_move{c.top, c.bottom, c.lines})) << c.what;
        t.show(after);
        EXPECT_TRUE(shows(t.model, after)) << c.what;
        // The terminal is new for each case, so the count starts at zero. Moves of several lines
        // must also go out as a single scroll.
        EXPECT_EQ(t.model.scrolls, 1) << c.what;
        // One row in 25 is new in these cases, so an eighth of a full repaint leaves ample room
        // for the scroll sequence itself.
        if (c.lines == 1 && c.top == 0 && c.bottom == H - 1) {
            EXPECT_LT(t.last_bytes * 8, repaint) << c.what << ": " << t.last_bytes << " of " << repaint;
        }
    }
}

TEST(TerminalPlanner, NoScrollWhenRowsDidNotMove) {
    // Salt 5 gives row r of b the letters of row r + 9 of a, as 9 * 15 is 135 and leaves 5 modulo
    // 26. The backgrounds go by r % 4 and still differ, so no row of b is found in a.
    frame a = text_frame(), b = text_frame(0, 5);
    EXPECT_EQ(find_scroll(a, a).lines, 0);
    EXPECT_EQ(find_scroll(a, b).lines, 0);
    // One row that happens to equal its neighbour is not worth a scroll.
    frame c = a;
    // Row 11 stays as it was, so scrolling rows 10 and 11 up by one would only mean drawing row 11
    // again.
    for (int col = 0; col < W; ++col) c.at(col, 10) = a.at(col, 11);
    EXPECT_EQ(find_scroll(a, c).lines, 0);
}

TEST(TerminalPlanner, NewSizeClearsAndRedraws) {
    terminal t;
    t.show(text_frame());
    frame big;
    reset_frame(big, 100, 30);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) big.at(c, r) = text_cell(c, r);
    // The view still describes 80 by 25 while this model starts empty at the new size. Only a
    // complete redraw can make it match; a list of differences would leave holes.
    screen fresh(100, 30, colour_depth::truecolor);
    std::string out;
    plan_update(t.view, big, t.settings, out);
    fresh.run(out);
    EXPECT_TRUE(shows(fresh, big));
}

TEST(TerminalPlanner, CursorShowsWhereTheFrameHasIt) {
    terminal t;
    frame f = text_frame();
    f.cursor_visible = true;
    f.cursor_col = 7;
    f.cursor_row = 20;
    t.show(f);
    EXPECT_TRUE(shows(t.model, f));
    f.cursor_col = 8;
    t.show(f);
    EXPECT_TRUE(shows(t.model, f));
    // An absolute move to row 21, column 9 is already 7 bytes, so a step to the right must go out
    // in a shorter form.
    EXPECT_LT(t.last_bytes, 6u);
    f.cursor_visible = false;
    t.show(f);
    EXPECT_TRUE(shows(t.model, f));
}

TEST(TerminalPlanner, BlankTailsAreErased) {
    terminal t(colour_depth::ansi16);
    frame f;
    reset_frame(f, 200, 40);
    for (cell& c : f.cells) c = make_cell(U'\u2580', 3, 4);
    // The model is exchanged before the first show, while the view has nothing recorded yet that
    // could disagree with it.
    t.model = screen(200, 40, colour_depth::ansi16);
    t.show(f);
    frame g;
    reset_frame(g, 200, 40);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) g.at(c, r) = make_cell(U'x', 1, 2);
    std::string out = t.show(g);
    EXPECT_TRUE(shows(t.model, g));
    // 6000 of the 8000 cells are blank in g. Written out as spaces they alone would pass the limit
    // of 4000 bytes.
    EXPECT_LT(out.size(), 200u * 40u / 2);
}

// Random edits, scrolls of random parts, cursor moves and colour changes, at every depth and in
// both ways of scrolling: the model always ends up showing the frame.
TEST(TerminalPlanner, RandomSequencesOfFramesAreShownExactly) {
    // The fixed seed lets a failing step come back in the same build. Other compilers or libraries
    // may draw other numbers from it.
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const colour_depth depths[] = {colour_depth::truecolor, colour_depth::palette256, colour_depth::ansi16};
    for (colour_depth depth : depths) {
        for (bool by_lines : {false, true}) {
            terminal t(depth, by_lines);
            frame f = text_frame(0, 0, depth);
            // One colour in ten is the default. The others suit the depth: 0 to 15, 16 to 255, or
            // a multiple of 0x550055 up to 0xFF00FF.
            auto colour = [&] {
                if (pick(0, 9) == 0) return default_colour;
                return depth == colour_depth::ansi16       ? static_cast<term_colour>(pick(0, 15))
                       : depth == colour_depth::palette256 ? static_cast<term_colour>(pick(16, 255))
                                                           : static_cast<term_colour>(pick(0, 3) * 0x550055);
            };
            for (int step = 0; step < 150; ++step) {
                switch (pick(0, 3)) {
                case 0:
                    for (int k = pick(1, 40); k > 0; --k)
                        f.at(pick(0, W - 1), pick(0, H - 1)) =
                            make_cell(pick(0, 3) ? U'a' + pick(0, 3) : U'\u2580', colour(), colour());
                    break;
                case 1: {
                    int top = pick(0, H - 2), bottom = pick(top + 1, H - 1);
                    // At most bottom - top lines, so at least one old row survives the move: rows
                    // 5 to 9 move by 4 at the most.
                    int lines = pick(1, bottom - top) * (pick(0, 1) ? 1 : -1);
                    f = moved(f, {"", top, bottom, lines, by_lines}, depth);
                    break;
                }
                case 2:
                    f.cursor_visible = pick(0, 1) == 1;
                    f.cursor_col = pick(0, W - 1);
                    f.cursor_row = pick(0, H - 1);
                    break;
                default:
                    for (int c = pick(0, W - 1); c < W; ++c) f.at(c, pick(0, H - 1)) = cell{};
                }
                t.show(f);
                // Each step builds on the view and model left by the last, so the first mismatch
                // ends the test; later ones would only repeat it.
                ASSERT_TRUE(shows(t.model, f))
                    << "step " << step << ", depth " << int(depth) << ", by lines " << by_lines;
            }
        }
    }
}

// Art files are full of escape sequences for the terminal they were made on. Whatever the text
// memory holds, the terminal only ever gets our own cursor moves and colours, and characters.
TEST(TerminalPlanner, ScreenBytesNeverReachTheTerminalAsTheyStand) {
    // The literal is broken after \x1b and \x9b because a hex escape swallows every hex digit that
    // follows, and c and 31 would be taken into it.
    const std::string hostile =
        "\x1b]0;owned\x07\x1b]52;c;ZXZpbA==\x07\x1bP+q544e\x1b\\\x1b[2J\x1b"
        "c\x9b"
        "31m\x07\x08\x0a\x0d\x1b[?1049l";
    pc::machine_state m;
    m.dac = {};
    for (size_t i = 0; i < 16; ++i) m.dac[i] = pc::standard_colours[i];
    // i / 2 counts cells, so the string lies in order along neighbouring cells and starts again at
    // its end. Sent raw, its sequences would come out whole.
    for (size_t i = 0; i < m.text.size(); ++i)
        m.text[i] = static_cast<uint8_t>(i % 2 == 0 ? hostile[(i / 2) % hostile.size()] : i * 7);
    for (colour_depth depth : {colour_depth::truecolor, colour_depth::palette256, colour_depth::ansi16}) {
        terminal t(depth);
        frame f;
        build_text_frame(m, W, H, depth, true, f);
        std::string out = t.show(f);
        EXPECT_TRUE(shows(t.model, f));
        // ESC [ is not searched for, as the planner's own moves and colours begin with it.
        EXPECT_EQ(out.find('\x07'), std::string::npos);
        EXPECT_EQ(out.find("\x1b]"), std::string::npos);
        EXPECT_EQ(out.find("\x1bP"), std::string::npos);
        EXPECT_EQ(out.find("\x1b"
                           "c"),
                  std::string::npos);
    }
}

}  // namespace
