// --graphics=auto inside tmux: no question is asked (tmux would neither answer for the terminal
// nor pass pictures on), and mode 13h is drawn in half blocks exactly as with --graphics=off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/requirement.h"

namespace {

using tmux::pane;
using tmux::session;

// pc_demo's mode-13h picture in a pane: every pixel it sends and what the pane shows.
struct shown {
    std::string output;
    std::optional<pane> screen;
};

shown mode_13h_in_tmux(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {PC_DEMO_EXE, "--colors=truecolor"};
    argv.insert(argv.end(), options.begin(), options.end());
    session s(argv, 80, 25, {}, {{}, true});
    EXPECT_TRUE(s.wait_for_text("pc_demo: colour test"));
    s.send_keys({"g"});
    auto only_half_blocks = [](const pane& p) {
        for (const tmux::pane_cell& cell : p.cells)
            if (cell.ch != " " && cell.ch != "\u2580") return false;
        return p.at(25 / 4, 0).bg == "rgb(0,0,170)";
    };
    shown out;
    out.screen = s.wait_for(only_half_blocks);
    s.send_keys({"q"});
    EXPECT_TRUE(s.wait_for_text("KEY 1071"));
    out.output = s.output();
    return out;
}

TEST(TmuxPictures, AutoAsksNothingAndDrawsHalfBlocksAsOff) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    const shown automatic = mode_13h_in_tmux({});
    const shown off = mode_13h_in_tmux({"--graphics=off"});
    ASSERT_TRUE(automatic.screen) << "no half-block picture with --graphics=auto";
    ASSERT_TRUE(off.screen);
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
