// marlview in a terminal, beside tmux_marlview_test.cpp: the browser's colours as the terminal
// shows them, a mask typed as text, and a file longer than the screen scrolled by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/requirement.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(MarlviewTerminal, MaskColoursAndAScrolledView) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    const fs::path samples = testing_support::source_dir() / "samples";
    if (!fs::exists(samples / "SKYLINE.ANS")) return testing_support::missing("the bundled samples are missing");
    testing_support::temp_dir gallery;  // a copy: nothing typed here may touch the samples
    fs::copy(samples, gallery.path(), fs::copy_options::recursive);
    tmux::session s({"/usr/bin/env", "-C", gallery.path().string(), MARLVIEW_EXE, "--colors=truecolor"});

    auto start = s.wait_for_text("MARL View");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->at(6, 9).bg, "rgb(170,0,0)");  // the bar on ".": light grey on red
    EXPECT_EQ(start->at(6, 9).fg, "rgb(170,170,170)");
    EXPECT_EQ(start->at(6, 10).fg, "rgb(170,0,0)");  // the rows: red on light grey
    EXPECT_EQ(start->at(6, 10).bg, "rgb(170,170,170)");
    EXPECT_EQ(start->at(30, 23).fg, "rgb(170,0,0)");  // the viewing mode field

    s.send_keys({"Right", "Right"});
    s.send_text("sky*.an?");
    s.send_keys({"Enter"});
    // The field shows the mask as it is typed, before Enter lists the directory again: wait for
    // the list made with it, not for the field.
    auto masked = s.wait_for([](const tmux::pane& p) {
        return p.row_text(23).find("SKY*.AN?") != std::string::npos && p.contains("SKYLINE.ANS     <User>") &&
               !p.contains("COMET.ANS");
    });
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->contains("SKYLINE.ANS     <User>"));
    EXPECT_FALSE(masked->contains("COMET.ANS"));

    // SKYLINE.ANS is the last entry; its scroll-in ends with its caption on row 23. Space stops a
    // scroll-in still running (and does nothing after it), so Page Up reaches the manual scrolling.
    s.send_keys({"End", "Enter"});
    ASSERT_TRUE(s.wait_for(
        [](const tmux::pane& p) { return p.row_text(22).find("drawn for the marlview gallery") != std::string::npos; },
        10s));
    s.send_keys({"Space", "PPage"});
    auto up = s.wait_for([](const tmux::pane& p) { return !p.contains("drawn for the marlview gallery"); });
    EXPECT_TRUE(up);

    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("MARL View"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(s.capture().contains("Commands at main menu:"));
}

}  // namespace
