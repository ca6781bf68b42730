// marlview in a terminal: browse the bundled samples, view one, go back and leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/requirement.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The screen a headless run of the same keys ends with.
testing_support::snapshot headless_screen(const fs::path& dir, const std::string& keys) {
    const auto r = testing_support::headless(MARLVIEW_EXE).keys(keys).snapshot("screen.json").in(dir).run();
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_EQ(r.snapshot_error, "");
    return r.shot;
}

std::string rgb_of(int colour) {
    const pc::rgb6& c = pc::standard_colours[static_cast<size_t>(colour)];
    return "rgb(" + std::to_string(pc::dac_to_8bit(c.r)) + "," + std::to_string(pc::dac_to_8bit(c.g)) + "," +
           std::to_string(pc::dac_to_8bit(c.b)) + ")";
}

TEST(TmuxMarlview, BrowsesTheSamplesAndViewsAFile) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    fs::path samples = testing_support::source_dir() / "samples";
    if (!fs::exists(samples / "COMET.ANS")) return testing_support::missing("the bundled samples are missing");
    testing_support::temp_dir gallery;  // a copy: the browser can delete files
    fs::copy(samples, gallery.path(), fs::copy_options::recursive);
    // A long piece of real art from the corpus comes last in the list and scrolls a screen and
    // more as it comes in; without the corpus, the first sample is viewed.
    fs::path art = testing_support::corpus_dir() / "WIN10WAL.ANS";
    bool long_art = !testing_support::corpus_dir().empty() && fs::exists(art);
    if (long_art) fs::copy_file(art, gallery / "WIN10WAL.ANS");
    std::vector<std::string> choose =
        long_art ? std::vector<std::string>{"End"} : std::vector<std::string>{"Down", "Down"};
    const testing_support::snapshot viewed =
        headless_screen(gallery.path(), long_art ? "<End> <Enter>" : "<Down> <Down> <Enter>");
    tmux::session s(
        {"/bin/sh", "-c", "cd '" + gallery.path().string() + "' && exec " MARLVIEW_EXE " --colors=truecolor"});

    auto browser = s.wait_for_text("MARL View");
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->contains("COMET.ANS"));
    EXPECT_TRUE(browser->contains("Viewing Mode: [ 80x25 ]"));

    s.send_keys(choose);
    s.send_keys({"Enter"});
    // Once it has scrolled in, the file shows in the pane cell for cell as it does headless.
    auto viewer =
        s.wait_for([&](const tmux::pane& p) { return tmux::screen_difference(p, viewed, rgb_of).empty(); }, 15s);
    EXPECT_TRUE(viewer) << tmux::screen_difference(s.capture(), viewed, rgb_of);

    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("MARL View"));
    s.send_keys({"Escape"});
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.stty_after(), s.stty_before());
    EXPECT_EQ(s.query("#{alternate_on} #{cursor_flag}"), "0 1");
    // The goodbye screen with the key help stays on the normal screen.
    EXPECT_TRUE(s.capture().contains("Increase scroll speed"));
}

// tmux keeps a pane's title on xterm's title stack: by default the pane is named after what is
// shown and given its own title back at the end; --title=off leaves it alone.
TEST(TmuxMarlview, TitleSetByDefaultAndGivenBack) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    testing_support::temp_dir dir;
    testing_support::write_file(dir / "ART.ANS", "art");
    for (const std::string option : {"", "--title=off"}) {
        SCOPED_TRACE(option);
        tmux::session s(
            {"/bin/sh", "-c",
             "printf '\\033]2;before\\033\\\\'; cd '" + dir.path().string() + "' && exec " MARLVIEW_EXE " " + option});
        ASSERT_TRUE(s.wait_for_text("MARL View"));
        const std::string during = s.query("#{pane_title}");
        if (option.empty()) {
            EXPECT_EQ(during.substr(0, 8), "marlview") << during;
        } else {
            EXPECT_EQ(during.substr(0, 6), "before");
        }
        s.send_keys({"Escape"});
        ASSERT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.query("#{pane_title}").substr(0, 6), "before");
    }
}
}  // namespace
