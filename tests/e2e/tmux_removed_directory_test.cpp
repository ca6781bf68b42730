// marlview in tmux while the directory it shows is removed or moved behind it: removed, or moved
// out of its drive, the next list is the one of the nearest directory still on the drive, with its
// "." and "..", and the browser goes on; nothing in the moved folder is removed or shown. Moved on
// its drive, the folder is still the one shown, and Delete removes from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/e2e/tmux_session.h"

namespace {

namespace fs = std::filesystem;

TEST(TmuxRemovedDirectory, DeleteInARemovedDirectoryListsItsParent) {
    if (!tmux::available()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "tmux is missing";
        GTEST_SKIP() << "tmux is not installed (the install script adds it)";
    }
    testing_support::temp_dir t;
    fs::create_directories(t / "deep" / "inner");
    testing_support::write_file(t / "deep" / "inner" / "x.ans", "x");
    testing_support::write_file(t / "deep" / "other.ans", "o");
    const fs::path inner = t / "deep" / "inner";
    tmux::session s({"/bin/sh", "-c", "cd '" + inner.string() + "' && exec " MARLVIEW_EXE});
    ASSERT_TRUE(s.wait_for_text("X.ANS"));

    fs::remove_all(inner);
    s.send_keys({"Down", "Down", "Delete"});  // X.ANS, gone with its directory
    const auto parent = s.wait_for_text("OTHER.ANS");
    ASSERT_TRUE(parent) << s.capture().row_text(10);
    EXPECT_FALSE(parent->contains("X.ANS"));
    // Its ".." leads on up.
    s.send_keys({"Home", "Down", "Enter"});
    EXPECT_TRUE(s.wait_for_text("DEEP"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(), 0);
}

// D: is base/drive, with the folder SUB marlview starts in; base/outside lies beside the drive.
struct moved_tree {
    testing_support::temp_dir base;
    const fs::path drive = base / "drive", sub = drive / "sub", outside = base / "outside";
    moved_tree() {
        fs::create_directories(sub);
        fs::create_directories(outside);
        testing_support::write_file(drive / "top.ans", "t");
        testing_support::write_file(sub / "secret.ans", "NOT TO BE SHOWN OFF THE DRIVE");
        testing_support::write_file(sub / "victim.ans", "v");
    }
    std::vector<std::string> marlview() const { return {MARLVIEW_EXE, "--drive=D=" + drive.string(), sub.string()}; }
};

bool have_tmux() {
    if (tmux::available()) return true;
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") ADD_FAILURE() << "tmux is missing";
    return false;
}

// The list is ".", "..", SECRET.ANS, VICTIM.ANS: three steps down is the victim.
TEST(TmuxMovedDirectory, DeleteInAFolderMovedOutOfTheDriveRemovesNothingThere) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (the install script adds it)";
    moved_tree t;
    tmux::session s(t.marlview());
    ASSERT_TRUE(s.wait_for_text("VICTIM.ANS"));
    fs::rename(t.sub, t.outside / "sub");
    s.send_keys({"Down", "Down", "Down", "Delete"});
    const auto root = s.wait_for_text("TOP.ANS");
    ASSERT_TRUE(root) << s.capture().row_text(10);
    EXPECT_FALSE(root->contains("VICTIM.ANS"));
    EXPECT_TRUE(fs::exists(t.outside / "sub" / "victim.ans"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(TmuxMovedDirectory, AFileInAFolderMovedOutOfTheDriveIsNeverShown) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (the install script adds it)";
    moved_tree t;
    tmux::session s(t.marlview());
    ASSERT_TRUE(s.wait_for_text("SECRET.ANS"));
    fs::rename(t.sub, t.outside / "sub");
    s.send_keys({"Down", "Down", "Enter"});
    // The file is gone for marlview, as one removed after the list was made.
    const auto message = s.wait_for_text("Unable to open file");
    ASSERT_TRUE(message) << s.capture().row_text(0);
    EXPECT_FALSE(message->contains("NOT TO BE SHOWN"));
    EXPECT_EQ(s.wait_exit(), 1);
}

TEST(TmuxMovedDirectory, AFolderMovedOnItsDriveIsStillTheOneShown) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (the install script adds it)";
    moved_tree t;
    tmux::session s(t.marlview());
    ASSERT_TRUE(s.wait_for_text("VICTIM.ANS"));
    fs::create_directories(t.drive / "deeper");
    fs::rename(t.sub, t.drive / "deeper" / "moved");
    s.send_keys({"Down", "Down", "Down", "Delete"});
    const auto after = s.wait_for([](const tmux::pane& p) { return !p.contains("VICTIM.ANS"); });
    ASSERT_TRUE(after) << s.capture().row_text(10);
    EXPECT_TRUE(after->contains("SECRET.ANS"));
    EXPECT_FALSE(fs::exists(t.drive / "deeper" / "moved" / "victim.ans"));
    // Viewing still reads it there.
    s.send_keys({"Enter"});  // the highlight stays on the row: SECRET.ANS
    EXPECT_TRUE(s.wait_for_text("NOT TO BE SHOWN"));
    s.send_keys({"Escape"});
    EXPECT_TRUE(s.wait_for_text("SECRET.ANS"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
