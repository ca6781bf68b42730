// marlview in tmux while the directory it shows is removed behind it: the next list is the one of
// the nearest directory that still exists, with its "." and "..", and the browser goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
