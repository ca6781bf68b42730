// The real programs on a drive whose links lead out of it: marlview neither lists nor enters them,
// and tamblo, racing a link flipped between a file on the drive and one outside, never plays the
// outside one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/headless.h"
#include "support/marlview_list.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::headless;
using testing_support::headless_result;
using testing_support::temp_dir;
using testing_support::write_file;

// base/drive is D:; base/outside lies beside it.
struct drive_tree {
    temp_dir base;
    fs::path drive = base / "drive", outside = base / "outside";
    drive_tree() {
        fs::create_directories(drive / "art");
        fs::create_directories(outside);
    }
    std::string option() const { return "--drive=D=" + drive.string(); }
};

// The names on the eight rows of marlview's file list after `keys`.
std::vector<std::string> listed_after(const drive_tree& t, const std::string& keys) {
    const headless_result r =
        headless(MARLVIEW_EXE).keys(keys).snapshot("shot.json").args({t.option()}).in(t.base.path()).run();
    EXPECT_EQ(r.status, 124) << r.err;
    if (!r.snapshot_error.empty()) return {"<no snapshot>"};
    return testing_support::list_names(r.screen());
}

TEST(DriveConfine, MarlviewShowsLinksOnTheDriveAndHidesThoseLeadingOut) {
    drive_tree t;
    write_file(t.drive / "art" / "pic.ans", "in");
    write_file(t.outside / "leak.ans", "out");
    fs::create_directory_symlink("art", t.drive / "in");
    fs::create_directory_symlink("../outside", t.drive / "door");
    fs::create_directory_symlink(t.outside, t.drive / "far");
    EXPECT_EQ(listed_after(t, "<Left> d"), (std::vector<std::string>{"ART", "IN"}));
    EXPECT_EQ(listed_after(t, "<Left> d <Down> <Enter>"), (std::vector<std::string>{".", "..", "PIC.ANS"}));
}

TEST(DriveConfine, TambloRacingAFlippedLinkNeverPlaysTheFileOutside) {
    const fs::path sample = fs::path(MARL_SOURCE_DIR) / "samples" / "ORBIT.FLI";
    ASSERT_TRUE(fs::exists(sample));
    drive_tree t;
    fs::copy_file(sample, t.outside / "good.fli");
    write_file(t.drive / "bad.fli", "not an animation");
    fs::create_symlink("bad.fli", t.drive / "x.fli");
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        const fs::path link = t.drive / "x.fli", fresh = t.drive / "x.new";
        for (bool in = false; !stop; in = !in) {
            fs::remove(fresh);
            fs::create_symlink(in ? "bad.fli" : "../outside/good.fli", fresh);
            fs::rename(fresh, link);
        }
    });
    int runs = 0, refused = 0, read_inside = 0, played = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        const auto r = headless(TAMBLO_EXE).args({t.option(), "D:\\X.FLI", "0"}).in(t.base.path()).run();
        ++runs;
        refused += r.status == 3;      // File not found: the link led out
        read_inside += r.status == 5;  // Invalid FLI file: the file on the drive was read
        played += r.status == 0;
    }
    stop = true;
    flipper.join();
    ::testing::Test::RecordProperty("runs", runs);
    EXPECT_EQ(played, 0) << "of " << runs << " runs";
    EXPECT_EQ(refused + read_inside, runs);
    EXPECT_GT(read_inside, 0);
}

}  // namespace
