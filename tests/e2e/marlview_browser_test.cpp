// marlview end to end: the real binary run headless with key scripts in temporary trees; the JSON
// snapshot of its last screen and the files left on disk are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/process.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

struct screen {
    int status = -1;
    std::string err;
    nlohmann::json shot;

    std::string text(int row, int col, int length) const {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>(shot["chars"][row - 1][col - 1 + i].get<int>());
        return s;
    }
    int attr(int row, int col) const { return shot["attrs"][row - 1][col - 1].get<int>(); }
    std::string name(int r) const {  // the name on window row r (0-7), trailing blanks dropped
        std::string s = text(10 + r, 7, 12);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    int bar() const {  // the window row of the highlight bar, -1 for none
        for (int r = 0; r < 8; ++r)
            if (attr(10 + r, 6) == 0x47) return r;
        return -1;
    }
};

// Runs marlview in `cwd` (the directory it starts in) with `keys` and extra host options.
screen marlview(const std::filesystem::path& cwd, const std::string& keys, std::vector<std::string> options = {}) {
    temp_dir out;
    write_file(out / "keys.txt", keys);
    std::vector<std::string> args = {MARLVIEW_EXE, "--display=headless", "--keys=" + (out / "keys.txt").string(),
                                     "--snapshot=" + (out / "shot.json").string()};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = run_program(args, cwd);
    screen s;
    s.status = r.status;
    s.err = r.err;
    const std::string json = read_file(out / "shot.json");
    if (!json.empty()) s.shot = nlohmann::json::parse(json);
    return s;
}

// Files F01.ANS to Fnn.ANS in `dir`, each holding its own name.
void numbered(const std::filesystem::path& dir, int files) {
    for (int i = 1; i <= files; ++i) {
        const std::string name = (i < 10 ? "F0" : "F") + std::to_string(i) + ".ANS";
        write_file(dir / name, name);
    }
}

// A temporary tree: "." and ".." come first in its list, since it is no drive's root.
TEST(MarlviewBrowse, PagesThroughTheList) {
    temp_dir t;
    numbered(t.path(), 20);
    const screen s = marlview(t.path(), "<PgDn> <Down>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(s.name(0), "F07.ANS");  // entry 9
    EXPECT_EQ(s.name(7), "F14.ANS");
    EXPECT_EQ(s.bar(), 1);
    EXPECT_EQ(s.text(11, 22, 7), " <ANSi>");
    EXPECT_EQ(s.shot["chars"][9][30], 30);   // more above
    EXPECT_EQ(s.shot["chars"][16][30], 31);  // and below
}

TEST(MarlviewBrowse, FocusAndViewingModeCycle) {
    temp_dir t;
    numbered(t.path(), 2);
    const screen s = marlview(t.path(), "<Right> <Up>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(s.text(24, 29, 7), "320x200");
    EXPECT_EQ(s.attr(24, 29), 0x47);
    EXPECT_EQ(s.bar(), -1);
    const screen back = marlview(t.path(), "<Right> <Up> <Right> <Right> <Right>");
    EXPECT_EQ(back.bar(), 0);
    EXPECT_EQ(back.attr(24, 29), 0x74);
    EXPECT_EQ(back.text(24, 29, 7), "320x200");
}

TEST(MarlviewBrowse, MaskTypedAndCleared) {
    temp_dir t;
    write_file(t / "A.ANS", "a");
    write_file(t / "PIC.GIF", "g");
    const screen masked = marlview(t.path(), "<Right> <Right> \"*.gif\" <Enter>");
    ASSERT_EQ(masked.status, 124) << masked.err;
    EXPECT_EQ(masked.name(2), "PIC.GIF");
    EXPECT_EQ(masked.text(12, 22, 7), " <User>");
    EXPECT_EQ(masked.text(24, 52, 12), "*.GIF       ");
    const screen cleared = marlview(t.path(), "<Right> <Right> \"*.gif\" <Enter> <Right> <Right> <Space> <Enter>");
    EXPECT_EQ(cleared.name(2), "A.ANS");
    EXPECT_EQ(cleared.name(3), "");
    EXPECT_EQ(cleared.text(24, 52, 12), std::string(12, ' '));
}

TEST(MarlviewBrowse, DriveChangeToAMountedDriveAndToAMissingOne) {
    temp_dir t, e;
    numbered(t.path(), 1);
    write_file(e / "ON_E.TXT", "e");
    const screen changed = marlview(t.path(), "<Left> e", {"--drive=E=" + e.path().string()});
    ASSERT_EQ(changed.status, 124) << changed.err;
    EXPECT_EQ(changed.text(24, 76, 2), "E:");
    EXPECT_EQ(changed.name(0), "ON_E.TXT");
    EXPECT_EQ(changed.bar(), 0);
    const screen missing = marlview(t.path(), "<Left> q", {"--drive=E=" + e.path().string()});
    EXPECT_EQ(missing.text(24, 76, 2), "C:");
    EXPECT_EQ(missing.attr(24, 76), 0x47);  // the field keeps the focus
    EXPECT_EQ(missing.name(2), "F01.ANS");
}

TEST(MarlviewBrowse, EntersDirectoriesAndComesBackUp) {
    temp_dir t;
    numbered(t.path(), 1);
    std::filesystem::create_directories(t / "SUB/INNER");
    write_file(t / "SUB/NOTE.TXT", "n");
    const screen in = marlview(t.path(), "<End> <Enter>");
    ASSERT_EQ(in.status, 124) << in.err;
    EXPECT_EQ(in.name(2), "INNER");
    EXPECT_EQ(in.name(3), "NOTE.TXT");
    EXPECT_EQ(in.bar(), 0);
    const screen up = marlview(t.path(), "<End> <Enter> <Down> <Enter>");
    EXPECT_EQ(up.name(2), "F01.ANS");
    EXPECT_EQ(up.name(3), "SUB");
}

TEST(MarlviewView, ComesBackToTheSameHighlight) {
    temp_dir t;
    numbered(t.path(), 12);
    const screen s = marlview(t.path(), "<End> <Enter> <Esc>");
    ASSERT_EQ(s.status, 124) << s.err;
    // End's full last page, the bar on its last row.
    EXPECT_EQ(s.bar(), 7);
    EXPECT_EQ(s.name(7), "F12.ANS");
    EXPECT_EQ(s.name(0), "F05.ANS");
    EXPECT_EQ(s.text(8, 14, 9), "MARL View");
    EXPECT_EQ(s.text(24, 29, 7), " 80x25 ");
}

TEST(MarlviewDelete, InTheMiddleAtTheEndAndOnTheOnlyEntry) {
    temp_dir t;
    numbered(t.path(), 12);
    // Entry 7 is F05.ANS: the highlight goes to the next file, F06.ANS.
    const screen middle = marlview(t.path(), "<Down> <Down> <Down> <Down> <Down> <Down> <Del>");
    ASSERT_EQ(middle.status, 124) << middle.err;
    EXPECT_FALSE(std::filesystem::exists(t / "F05.ANS"));
    EXPECT_EQ(middle.name(middle.bar()), "F06.ANS");
    // The last one: the highlight goes to the new last entry.
    const screen last = marlview(t.path(), "<End> <Del>");
    EXPECT_FALSE(std::filesystem::exists(t / "F12.ANS"));
    EXPECT_EQ(last.name(last.bar()), "F11.ANS");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path()), {}), 10);

    // The only entry of a drive's root: the list becomes empty.
    temp_dir only;
    numbered(only.path(), 1);
    const screen alone = marlview(t.path(), "<Left> d <Del>", {"--drive=D=" + only.path().string()});
    EXPECT_FALSE(std::filesystem::exists(only / "F01.ANS"));
    for (int r = 0; r < 8; ++r) EXPECT_EQ(alone.name(r), "") << r;
    EXPECT_EQ(alone.bar(), -1);
}

TEST(MarlviewDelete, ToTheTrashByDefaultRemovedWhenAsked) {
    temp_dir t;
    numbered(t.path(), 3);
    const screen trashed = marlview(t.path(), "<Down> <Down> <Del>");
    ASSERT_EQ(trashed.status, 124) << trashed.err;
    EXPECT_FALSE(std::filesystem::exists(t / "F01.ANS"));
    EXPECT_TRUE(std::filesystem::exists(testing_support::test_trash() / "files/F01.ANS"));
    EXPECT_TRUE(std::filesystem::exists(testing_support::test_trash() / "info/F01.ANS.trashinfo"));
    const screen removed = marlview(t.path(), "<Down> <Down> <Del>", {"--delete=remove"});
    ASSERT_EQ(removed.status, 124) << removed.err;
    EXPECT_FALSE(std::filesystem::exists(t / "F02.ANS"));
    EXPECT_FALSE(std::filesystem::exists(testing_support::test_trash() / "files/F02.ANS"));
    EXPECT_EQ(removed.name(removed.bar()), "F03.ANS");
    const screen refused = marlview(t.path(), "", {"--delete=maybe"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--delete takes trash or remove"), std::string::npos) << refused.err;
    std::filesystem::remove_all(testing_support::test_trash());
}

TEST(MarlviewDelete, ReadOnlyFileAndDirectoryStay) {
    temp_dir t;
    numbered(t.path(), 2);
    std::filesystem::create_directory(t / "KEEP");
    ASSERT_EQ(::chmod((t / "F02.ANS").c_str(), 0444), 0);
    const screen s = marlview(t.path(), "<Down> <Down> <Down> <Del> <Down> <Del>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_TRUE(std::filesystem::exists(t / "F02.ANS"));
    EXPECT_TRUE(std::filesystem::is_directory(t / "KEEP"));
    EXPECT_EQ(s.name(s.bar()), "KEEP");
    EXPECT_EQ(s.name(3), "F02.ANS");
}

TEST(MarlviewExit, EscapeLeavesTheGoodbyeScreen) {
    temp_dir t;
    numbered(t.path(), 3);
    const screen s = marlview(t.path(), "<Down> <Right> <Esc>");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.text(2, 4, 52), "Commands while viewing an ANSI in a scrollable mode:");
    EXPECT_EQ(s.shot["cursor"]["row"], 24);
    EXPECT_EQ(s.shot["cursor"]["col"], 1);
    EXPECT_EQ(s.shot["cursor"]["visible"], true);
}

TEST(MarlviewExit, DirectoryThatCannotBeEnteredIsAFatalError) {
    temp_dir t;
    std::filesystem::create_directory(t / "LOCKED");
    ASSERT_EQ(::chmod((t / "LOCKED").c_str(), 0), 0);
    if (::geteuid() == 0) {
        // Whether a directory without search permission can be entered as root is up to the
        // platform; the test is only meaningful where it cannot.
        pc::reset_dos();
        const bool enterable = pc::mount_drive('D', t.path()) && pc::setdisk(3) && pc::chdir("D:\\LOCKED") == 0;
        pc::reset_dos();
        if (enterable) GTEST_SKIP() << "the platform lets root enter a directory without search permission";
    }
    const screen s = marlview(t.path(), "<Down> <Down> <Enter>");
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("Fatal Error!"), std::string::npos) << s.err;
    EXPECT_EQ(s.text(1, 1, 12), "Fatal Error!");
    EXPECT_EQ(s.shot["cursor"]["visible"], true);
}

TEST(MarlviewRender, WritesTheInterpretedFileAndNeedsOne) {
    temp_dir t;
    write_file(t / "A.ANS", "\x1b[1;31mred\r\n");
    const auto r = run_program({MARLVIEW_EXE, "--render=" + (t / "a.json").string(), (t / "A.ANS").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(read_file(t / "a.json"));
    EXPECT_EQ(json["lines"][0][0], 'r');
    EXPECT_EQ(json["lines"][0][1], 0x0C);
    const auto missing = run_program({MARLVIEW_EXE, "--render=" + (t / "b.json").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--render"), std::string::npos) << missing.err;
}

}  // namespace
