// marlview in a terminal on a pack: enter it, view an entry in the three viewing modes, try to
// delete it, leave the pack and quit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/archive_writer.h"
#include "support/process.h"
#include "support/requirement.h"
#include "tmux_session.h"

namespace {

using namespace std::chrono_literals;

TEST(TmuxArchive, EntersAPackViewsAnEntryInEveryModeAndLeaves) {
    if (!tmux::available()) return testing_support::missing("tmux is not installed (the install script adds it)");
    testing_support::temp_dir t;
    const std::string pack = testing_support::archive_bytes(
        {{"HELLO.ANS", "\x1b[1;33mHELLO FROM A PACK\r\n"}, {"ART/", "", true}, {"ART/IN.ANS", "in"}});
    testing_support::write_file(t / "pack.zip", pack);
    testing_support::write_file(t / "z.ans", "z");
    tmux::session s({"/bin/sh", "-c", "cd '" + t.path().string() + "' && exec " MARLVIEW_EXE " --colors=truecolor"});
    ASSERT_TRUE(s.wait_for_text("PACK.ZIP"));
    s.send_keys({"Down", "Down", "Enter"});
    ASSERT_TRUE(s.wait_for_text("HELLO.ANS"));
    EXPECT_FALSE(s.capture().contains("Z.ANS"));
    s.send_keys({"Down", "Down", "Down"});
    // 80x25, then 80x25F (Right, Down, Left), then 320x200 (Right, Down, Left).
    for (int mode = 0; mode < 3; ++mode) {
        if (mode > 0) s.send_keys({"Right", "Down", "Left"});
        s.send_keys({"Enter"});
        if (mode < 2) {
            EXPECT_TRUE(s.wait_for_text("HELLO FROM A PACK", 10s)) << "mode " << mode;
            // The streamed view takes a key while it plays as a key for the playback: the one
            // that leaves goes after its prompt.
            if (mode == 1) {
                EXPECT_TRUE(s.wait_for_text("Press enter to continue", 10s));
            }
        } else {
            EXPECT_TRUE(s.wait_for([](const tmux::pane& p) { return !p.contains("MARL View"); }, 10s));
        }
        s.send_keys({mode == 1 ? "Enter" : "Escape"});
        ASSERT_TRUE(s.wait_for_text("MARL View")) << "mode " << mode;
    }
    s.send_keys({"DC"});  // Delete: the entry stays
    ASSERT_TRUE(s.wait_for_text("HELLO.ANS"));
    EXPECT_EQ(testing_support::read_file(t / "pack.zip"), pack);
    s.send_keys({"Home", "Down", "Enter"});
    ASSERT_TRUE(s.wait_for_text("Z.ANS"));
    EXPECT_TRUE(s.capture().contains("PACK.ZIP"));
    s.send_keys({"Escape"});
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.stty_after(), s.stty_before());
}

}  // namespace
