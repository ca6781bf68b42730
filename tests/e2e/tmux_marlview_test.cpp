// marlview in a terminal: browse the bundled samples, view one, go back and leave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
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

// A folder of more files than the list holds says so on the status bar when listed, and again
// when the highlight can go no further down.
TEST(TmuxMarlview, AFolderLargerThanTheListSaysHowMuchIsShown) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    testing_support::temp_dir big;
    for (int i = 0; i < 32123; ++i) {
        const int fd = ::open((big / ("F" + std::to_string(i) + ".ANS")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    tmux::session s({"/bin/sh", "-c", "cd '" + big.path().string() + "' && exec " MARLVIEW_EXE});
    const std::string said = "first 32,000 of 32,125 shown";  // "." and ".." too
    ASSERT_TRUE(s.wait_for_text(said, 20s)) << s.capture().row_text(24);
    ASSERT_TRUE(s.wait_for_text("Viewing Mode:", 10s)) << "the bar came back";
    s.send_keys({"End"});
    ASSERT_TRUE(s.wait_for_text("F9886.ANS", 10s));  // the 32,000th entry
    s.send_keys({"Down"});
    EXPECT_TRUE(s.wait_for_text(said, 10s)) << s.capture().row_text(24);
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(), 0);
}

// xterm's default 80x24 shows 24 of the screen's rows: the browser without its top row (the
// status bar and the hidden cursor are at the bottom), a piece as 24 rows of it in a row.
TEST(TmuxMarlview, An80x24TerminalShowsTheScreenLessOneRow) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    fs::path samples = testing_support::source_dir() / "samples";
    if (!fs::exists(samples / "COMET.ANS")) return testing_support::missing("the bundled samples are missing");
    testing_support::temp_dir gallery;
    fs::copy(samples, gallery.path(), fs::copy_options::recursive);
    const testing_support::snapshot browsing = headless_screen(gallery.path(), "");
    const testing_support::snapshot viewed = headless_screen(gallery.path(), "<Down> <Down> <Enter>");
    tmux::session s(
        {"/bin/sh", "-c", "cd '" + gallery.path().string() + "' && exec " MARLVIEW_EXE " --colors=truecolor"}, 80, 24);
    auto browser =
        s.wait_for([&](const tmux::pane& p) { return tmux::screen_difference(p, browsing, rgb_of, 1).empty(); });
    EXPECT_TRUE(browser) << tmux::screen_difference(s.capture(), browsing, rgb_of, 1);
    EXPECT_FALSE(s.capture().contains("at least 80x25"));

    s.send_keys({"Down", "Down", "Enter"});
    auto viewer = s.wait_for(
        [&](const tmux::pane& p) {
            return tmux::screen_difference(p, viewed, rgb_of, 0).empty() ||
                   tmux::screen_difference(p, viewed, rgb_of, 1).empty();
        },
        15s);
    EXPECT_TRUE(viewer) << tmux::screen_difference(s.capture(), viewed, rgb_of, 1);
    // Made 80x25, the whole screen shows.
    s.resize(80, 25);
    EXPECT_TRUE(s.wait_for([&](const tmux::pane& p) { return tmux::screen_difference(p, viewed, rgb_of).empty(); }));
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("MARL View"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(), 0);
}

// A piece asking for the 8x8 font in a terminal of 50 rows shows as it does headless, row for
// row; made 25 rows, two rows of it share a cell, the upper in an upper half block's foreground
// and the lower in its background; the browser after it is its 25 rows as ever.
TEST(TmuxMarlview, FiftyRowsShowWholeOrTwoToACell) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    const fs::path samples = testing_support::source_dir() / "samples";
    if (!fs::exists(samples / "TOWER.ANS")) return testing_support::missing("the bundled samples are missing");
    testing_support::temp_dir gallery;
    fs::copy(samples, gallery.path(), fs::copy_options::recursive);
    const auto viewed_run = testing_support::headless(MARLVIEW_EXE)
                                .keys("")
                                .snapshot("screen.json")
                                .in(gallery.path())
                                .args({"TOWER.ANS"})
                                .run();
    ASSERT_EQ(viewed_run.snapshot_error, "") << viewed_run.err;
    ASSERT_EQ(viewed_run.shot.rows, 50);
    const testing_support::snapshot& viewed = viewed_run.shot;
    const auto browsing_run = testing_support::headless(MARLVIEW_EXE)
                                  .keys("<wait 3000> <Esc>")
                                  .snapshot("screen.json")
                                  .in(gallery.path())
                                  .args({"TOWER.ANS"})
                                  .run();
    ASSERT_EQ(browsing_run.status, 124) << browsing_run.err;
    ASSERT_EQ(browsing_run.snapshot_error, "");
    const testing_support::snapshot& browsing = browsing_run.shot;
    tmux::session s(
        {"/bin/sh", "-c", "cd '" + gallery.path().string() + "' && exec " MARLVIEW_EXE " --colors=truecolor TOWER.ANS"},
        80, 50);
    auto whole =
        s.wait_for([&](const tmux::pane& p) { return tmux::screen_difference(p, viewed, rgb_of).empty(); }, 15s);
    EXPECT_TRUE(whole) << tmux::screen_difference(s.capture(), viewed, rgb_of);

    s.resize(80, 25);
    // Where both cells of a pair are blank, the pane shows their backgrounds exactly.
    const testing_support::text_screen cells = viewed.screen();
    auto blank_background = [&](int row, int col) -> std::optional<int> {
        const int code = cells.ch(row, col), attr = cells.attr(row, col);
        const bool blank = code == 0 || code == 0x20 || code == 0xFF || (attr & 0x0F) == (attr >> 4 & 0x07);
        return blank ? std::optional<int>(attr >> 4 & 0x07) : std::nullopt;
    };
    std::string wrong;
    int checked = 0;
    auto halved = s.wait_for(
        [&](const tmux::pane& p) {
            wrong.clear();
            checked = 0;
            for (int pair = 0; pair < 25 && wrong.empty(); ++pair)
                for (int col = 0; col < 80 && wrong.empty(); ++col) {
                    const auto upper = blank_background(2 * pair + 1, col + 1);
                    const auto lower = blank_background(2 * pair + 2, col + 1);
                    if (!upper || !lower) continue;
                    ++checked;
                    const tmux::pane_cell& c = p.at(col, pair);
                    const bool same = *upper == *lower;
                    if (c.ch != (same ? " " : "\u2580") || c.bg != rgb_of(*lower) || (!same && c.fg != rgb_of(*upper)))
                        wrong = std::to_string(col) + "," + std::to_string(pair) + " shows " + c.ch + " " + c.fg +
                                " on " + c.bg;
                }
            return wrong.empty();
        },
        10s);
    EXPECT_TRUE(halved) << wrong;
    EXPECT_GT(checked, 1000);
    EXPECT_FALSE(s.capture().contains("tower, 80x50")) << "no row of text shows as text";

    s.send_keys({"Escape"});
    auto browser =
        s.wait_for([&](const tmux::pane& p) { return tmux::screen_difference(p, browsing, rgb_of).empty(); });
    EXPECT_TRUE(browser) << tmux::screen_difference(s.capture(), browsing, rgb_of);
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(), 0);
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
