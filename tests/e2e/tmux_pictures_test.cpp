// --graphics=auto inside tmux: no question is asked (tmux would neither answer for the terminal
// nor pass pictures on), and mode 13h is drawn in half blocks exactly as with --graphics=off.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/requirement.h"

namespace {

using tmux::pane;
using tmux::session;

bool same_cells(const pane& a, const pane& b) {
    if (a.cells.size() != b.cells.size()) return false;
    for (size_t i = 0; i < a.cells.size(); ++i)
        if (a.cells[i].ch != b.cells[i].ch || a.cells[i].fg != b.cells[i].fg || a.cells[i].bg != b.cells[i].bg)
            return false;
    return true;
}

// pc_demo's mode-13h picture in a pane: every pixel it sends and what the pane shows. The picture
// is written into video memory while the display presents it, so a pane may show it half drawn:
// `expected` (when given) is waited for; otherwise the pane is taken once two captures agree.
struct shown {
    std::string output;
    std::optional<pane> screen;
};

shown mode_13h_in_tmux(const std::vector<std::string>& options, const std::optional<pane>& expected = {}) {
    std::vector<std::string> argv = {PC_DEMO_EXE, "--colors=truecolor"};
    argv.insert(argv.end(), options.begin(), options.end());
    session s(argv, 80, 25, {}, {{}, true});
    EXPECT_TRUE(s.wait_for_text("pc_demo: colour test"));
    s.send_keys({"g"});
    std::optional<pane> previous;
    auto drawn = [&](const pane& p) {
        if (expected) return same_cells(p, *expected);
        for (const tmux::pane_cell& cell : p.cells)
            if (cell.ch != " " && cell.ch != "\u2580") return false;
        if (p.at(25 / 4, 0).bg != "rgb(0,0,170)") return false;
        const bool settled = previous && same_cells(p, *previous);
        previous = p;
        return settled;
    };
    shown out;
    out.screen = s.wait_for(drawn);
    s.send_keys({"q"});
    EXPECT_TRUE(s.wait_for_text("KEY 1071"));
    out.output = s.output();
    return out;
}

TEST(TmuxPictures, AutoAsksNothingAndDrawsHalfBlocksAsOff) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    const shown off = mode_13h_in_tmux({"--graphics=off"});
    ASSERT_TRUE(off.screen);
    const shown automatic = mode_13h_in_tmux({}, off.screen);
    ASSERT_TRUE(automatic.screen) << "--graphics=auto never showed the half-block picture of --graphics=off";
    for (const char* question : {"\x1b_G", "\x1b[c", "\x1b[16t", "\x1bP"}) {
        EXPECT_EQ(automatic.output.find(question), std::string::npos) << "asked inside tmux";
    }
    ASSERT_EQ(automatic.screen->cells.size(), off.screen->cells.size());
    for (size_t i = 0; i < off.screen->cells.size(); ++i) {
        ASSERT_EQ(automatic.screen->cells[i].ch, off.screen->cells[i].ch) << "cell " << i;
        ASSERT_EQ(automatic.screen->cells[i].fg, off.screen->cells[i].fg) << "cell " << i;
        ASSERT_EQ(automatic.screen->cells[i].bg, off.screen->cells[i].bg) << "cell " << i;
    }
}

}  // namespace
