// marlview in a terminal: browse the bundled samples, view one, go back and leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(TmuxMarlview, BrowsesTheSamplesAndViewsAFile) {
    if (!tmux::available()) GTEST_SKIP() << "tmux is not installed (the install script adds it)";
    fs::path samples = testing_support::source_dir() / "samples";
    if (!fs::exists(samples / "COMET.ANS")) GTEST_SKIP() << "the bundled samples are missing";
    testing_support::temp_dir gallery;  // a copy: the browser can delete files
    fs::copy(samples, gallery.path(), fs::copy_options::recursive);
    tmux::session s({"/bin/sh", "-c", "cd '" + gallery.path().string() + "' && exec " MARLVIEW_EXE " --colors=truecolor"});

    auto browser = s.wait_for_text("MARL View");
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->contains("COMET.ANS"));
    EXPECT_TRUE(browser->contains("Viewing Mode: [ 80x25 ]"));

    s.send_keys({"Down", "Down", "Enter"});  // past "." and "..": COMET.ANS
    auto viewer = s.wait_for_text("c o m e t");
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->contains("MARL View"));

    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("MARL View"));
    s.send_keys({"Escape"});
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.stty_after(), s.stty_before());
    EXPECT_EQ(s.query("#{alternate_on} #{cursor_flag}"), "0 1");
    // The goodbye screen with the key help stays on the normal screen.
    EXPECT_TRUE(s.capture().contains("Increase scroll speed"));
}

}  // namespace
