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
#include "support/headless.h"
#include "support/marlview_list.h"
#include "support/process.h"
#include "support/sauce_writer.h"

namespace {

using testing_support::headless;
using testing_support::headless_result;
using testing_support::list_bar;
using testing_support::list_name;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

// Runs marlview in `cwd` (the directory it starts in) with `keys` and extra host options.
headless_result marlview(const std::filesystem::path& cwd, const std::string& keys,
                         std::vector<std::string> options = {}) {
    return headless(MARLVIEW_EXE).keys(keys).snapshot("shot.json").in(cwd).args(options).run();
}

// Files F01.ANS to Fnn.ANS in `dir`, each holding its own name.
void numbered(const std::filesystem::path& dir, int files) {
    for (int i = 1; i <= files; ++i) {
        // The leading zero keeps name order equal to number order: F09.ANS comes before F10.ANS.
        // This holds up to 99 files.
        const std::string name = (i < 10 ? "F0" : "F") + std::to_string(i) + ".ANS";
        write_file(dir / name, name);
    }
}

// A temporary tree: "." and ".." come first in its list, since it is no drive's root.
TEST(MarlviewBrowse, PagesThroughTheList) {
    temp_dir t;
    numbered(t.path(), 20);
    const headless_result s = marlview(t.path(), "<PgDn> <Down>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(list_name(s.screen(), 0), "F07.ANS");  // entry 9
    EXPECT_EQ(list_name(s.screen(), 7), "F14.ANS");
    EXPECT_EQ(list_bar(s.screen()), 1);
    EXPECT_EQ(s.screen().text(11, 22, 7), " <ANSi>");
    EXPECT_EQ(s.screen().ch(10, 31), 30);  // more above
    EXPECT_EQ(s.screen().ch(17, 31), 31);  // and below
}

TEST(MarlviewBrowse, FocusAndViewingModeCycle) {
    temp_dir t;
    numbered(t.path(), 2);
    const headless_result s = marlview(t.path(), "<Right> <Up>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(s.screen().text(24, 29, 7), "320x200");
    EXPECT_EQ(s.screen().attr(24, 29), 0x47);
    EXPECT_EQ(list_bar(s.screen()), -1);
    const headless_result back = marlview(t.path(), "<Right> <Up> <Right> <Right> <Right>");
    EXPECT_EQ(list_bar(back.screen()), 0);
    EXPECT_EQ(back.screen().attr(24, 29), 0x74);
    EXPECT_EQ(back.screen().text(24, 29, 7), "320x200");
}

// --mode: the mode a piece named on the command line is shown in, and the field's. Under auto (the
// default) a piece whose SAUCE says ANSiMation plays through the console to the prompt; every other
// piece scrolls; a mode chosen in the field is kept.
TEST(MarlviewView, StartsInTheModeAskedFor) {
    temp_dir t;
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
    testing_support::sauce_fields animation;
    animation.file_type = 2;
    write_file(t.path() / "ANIM.ANS", lines + testing_support::sauce_tail(animation));
    write_file(t.path() / "DRAWN.ANS", lines + testing_support::sauce_tail({}));
    const std::string prompt = "[Press enter to continue]";
    struct {
        std::vector<std::string> args;
        const char* keys;
        int video_mode;
        bool prompt;
        const char* field;  // the mode field after Escape, or nullptr when still viewing
    } rows[] = {
        {{"ANIM.ANS"}, "", 3, true, nullptr},
        {{"--mode=auto", "ANIM.ANS"}, "", 3, true, nullptr},
        {{"DRAWN.ANS"}, "", 3, false, nullptr},
        {{"--mode=80x25", "ANIM.ANS"}, "", 3, false, nullptr},
        {{"--mode=80x25F", "DRAWN.ANS"}, "", 3, true, nullptr},
        {{"--mode=320x200", "ANIM.ANS"}, "", 0x13, false, nullptr},
        {{"--mode=80x25F"}, "", 3, false, " 80x25F"},
        {{"--mode=320x200"}, "", 3, false, "320x200"},
        {{}, "", 3, false, " 80x25 "},
        // Up then Down in the field: "80x25" chosen, so the ANSiMation scrolls.
        {{"--mode=auto"}, "<Right> <Up> <Down> <Left> <End> <Enter>", 3, false, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args) + " " + r.keys);
        const headless_result s =
            headless(MARLVIEW_EXE).keys(r.keys).snapshot("shot.json").in(t.path()).args(r.args).run();
        ASSERT_EQ(s.status, 124) << s.err;
        EXPECT_EQ(s.shot.mode, r.video_mode);
        if (r.video_mode != 3) continue;
        EXPECT_EQ(s.screen().contains(prompt), r.prompt);
        // Still viewing, or back at the list with the field showing the mode.
        const std::string field = r.field ? r.field : "";
        EXPECT_EQ(s.screen().contains("MARL View"), r.field != nullptr);
        if (r.field) {
            EXPECT_EQ(s.screen().text(24, 29, static_cast<int>(field.size())), field);
        }
    }
    const auto bad = run_program({MARLVIEW_EXE, "--mode=80x50", "ANIM.ANS"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--mode takes 80x25, 80x25F, 320x200 or auto"), std::string::npos) << bad.err;
}

TEST(MarlviewBrowse, MaskTypedAndCleared) {
    temp_dir t;
    write_file(t / "A.ANS", "a");
    write_file(t / "PIC.GIF", "g");
    const headless_result masked = marlview(t.path(), "<Right> <Right> \"*.gif\" <Enter>");
    ASSERT_EQ(masked.status, 124) << masked.err;
    EXPECT_EQ(list_name(masked.screen(), 2), "PIC.GIF");
    EXPECT_EQ(masked.screen().text(12, 22, 7), " <User>");
    EXPECT_EQ(masked.screen().text(24, 52, 12), "*.GIF       ");
    const headless_result cleared =
        marlview(t.path(), "<Right> <Right> \"*.gif\" <Enter> <Right> <Right> <Space> <Enter>");
    EXPECT_EQ(list_name(cleared.screen(), 2), "A.ANS");
    EXPECT_EQ(list_name(cleared.screen(), 3), "");
    EXPECT_EQ(cleared.screen().text(24, 52, 12), std::string(12, ' '));
}

TEST(MarlviewBrowse, DriveChangeToAMountedDriveAndToAMissingOne) {
    temp_dir t, e;
    numbered(t.path(), 1);
    write_file(e / "ON_E.TXT", "e");
    const headless_result changed = marlview(t.path(), "<Left> e", {"--drive=E=" + e.path().string()});
    ASSERT_EQ(changed.status, 124) << changed.err;
    EXPECT_EQ(changed.screen().text(24, 76, 2), "E:");
    EXPECT_EQ(list_name(changed.screen(), 0), "ON_E.TXT");
    EXPECT_EQ(list_bar(changed.screen()), 0);
    const headless_result missing = marlview(t.path(), "<Left> q", {"--drive=E=" + e.path().string()});
    EXPECT_EQ(missing.screen().text(24, 76, 2), "C:");
    EXPECT_EQ(missing.screen().attr(24, 76), 0x47);  // the field keeps the focus
    EXPECT_EQ(list_name(missing.screen(), 2), "F01.ANS");
}

TEST(MarlviewBrowse, EntersDirectoriesAndComesBackUp) {
    temp_dir t;
    numbered(t.path(), 1);
    std::filesystem::create_directories(t / "SUB/INNER");
    write_file(t / "SUB/NOTE.TXT", "n");
    const headless_result in = marlview(t.path(), "<End> <Enter>");
    ASSERT_EQ(in.status, 124) << in.err;
    EXPECT_EQ(list_name(in.screen(), 2), "INNER");
    EXPECT_EQ(list_name(in.screen(), 3), "NOTE.TXT");
    EXPECT_EQ(list_bar(in.screen()), 0);
    const headless_result up = marlview(t.path(), "<End> <Enter> <Down> <Enter>");
    EXPECT_EQ(list_name(up.screen(), 2), "F01.ANS");
    EXPECT_EQ(list_name(up.screen(), 3), "SUB");
}

TEST(MarlviewView, ComesBackToTheSameHighlight) {
    temp_dir t;
    numbered(t.path(), 12);
    const headless_result s = marlview(t.path(), "<End> <Enter> <Esc>");
    ASSERT_EQ(s.status, 124) << s.err;
    // End's full last page, the bar on its last row.
    EXPECT_EQ(list_bar(s.screen()), 7);
    EXPECT_EQ(list_name(s.screen(), 7), "F12.ANS");
    EXPECT_EQ(list_name(s.screen(), 0), "F05.ANS");
    EXPECT_EQ(s.screen().text(8, 14, 9), "MARL View");
    EXPECT_EQ(s.screen().text(24, 29, 7), " 80x25 ");
}

TEST(MarlviewDelete, InTheMiddleAtTheEndAndOnTheOnlyEntry) {
    temp_dir t;
    numbered(t.path(), 12);
    // Entry 7 is F05.ANS: the highlight goes to the next file, F06.ANS.
    const headless_result middle = marlview(t.path(), "<Down> <Down> <Down> <Down> <Down> <Down> <Del>");
    ASSERT_EQ(middle.status, 124) << middle.err;
    EXPECT_FALSE(std::filesystem::exists(t / "F05.ANS"));
    EXPECT_EQ(list_name(middle.screen(), list_bar(middle.screen())), "F06.ANS");
    // The last one: the highlight goes to the new last entry.
    const headless_result last = marlview(t.path(), "<End> <Del>");
    EXPECT_FALSE(std::filesystem::exists(t / "F12.ANS"));
    EXPECT_EQ(list_name(last.screen(), list_bar(last.screen())), "F11.ANS");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path()), {}), 10);

    // The only entry of a drive's root: the list becomes empty.
    temp_dir only;
    numbered(only.path(), 1);
    const headless_result alone = marlview(t.path(), "<Left> d <Del>", {"--drive=D=" + only.path().string()});
    EXPECT_FALSE(std::filesystem::exists(only / "F01.ANS"));
    for (int r = 0; r < 8; ++r) EXPECT_EQ(list_name(alone.screen(), r), "") << r;
    EXPECT_EQ(list_bar(alone.screen()), -1);
}

TEST(MarlviewDelete, ToTheTrashByDefaultRemovedWhenAsked) {
    temp_dir t;
    numbered(t.path(), 3);
    const headless_result trashed = marlview(t.path(), "<Down> <Down> <Del>");
    ASSERT_EQ(trashed.status, 124) << trashed.err;
    EXPECT_FALSE(std::filesystem::exists(t / "F01.ANS"));
    EXPECT_TRUE(std::filesystem::exists(testing_support::test_trash() / "files/F01.ANS"));
    EXPECT_TRUE(std::filesystem::exists(testing_support::test_trash() / "info/F01.ANS.trashinfo"));
    const headless_result removed = marlview(t.path(), "<Down> <Down> <Del>", {"--delete=remove"});
    ASSERT_EQ(removed.status, 124) << removed.err;
    EXPECT_FALSE(std::filesystem::exists(t / "F02.ANS"));
    EXPECT_FALSE(std::filesystem::exists(testing_support::test_trash() / "files/F02.ANS"));
    EXPECT_EQ(list_name(removed.screen(), list_bar(removed.screen())), "F03.ANS");
    const headless_result refused = marlview(t.path(), "", {"--delete=maybe"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--delete takes trash or remove"), std::string::npos) << refused.err;
    std::filesystem::remove_all(testing_support::test_trash());
}

TEST(MarlviewDelete, ReadOnlyFileAndDirectoryStay) {
    temp_dir t;
    numbered(t.path(), 2);
    std::filesystem::create_directory(t / "KEEP");
    ASSERT_EQ(::chmod((t / "F02.ANS").c_str(), 0444), 0);
    const headless_result s = marlview(t.path(), "<Down> <Down> <Down> <Del> <Down> <Del>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_TRUE(std::filesystem::exists(t / "F02.ANS"));
    EXPECT_TRUE(std::filesystem::is_directory(t / "KEEP"));
    EXPECT_EQ(list_name(s.screen(), list_bar(s.screen())), "KEEP");
    EXPECT_EQ(list_name(s.screen(), 3), "F02.ANS");
}

TEST(MarlviewExit, EscapeLeavesTheGoodbyeScreen) {
    temp_dir t;
    numbered(t.path(), 3);
    const headless_result s = marlview(t.path(), "<Down> <Right> <Esc>");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.screen().text(2, 4, 52), "Commands while viewing an ANSI in a scrollable mode:");
    EXPECT_EQ(s.shot.cursor.row, 24);
    EXPECT_EQ(s.shot.cursor.col, 1);
    EXPECT_EQ(s.shot.cursor.visible, true);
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
    const headless_result s = marlview(t.path(), "<Down> <Down> <Enter>");
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("Fatal Error!"), std::string::npos) << s.err;
    EXPECT_EQ(s.screen().text(1, 1, 12), "Fatal Error!");
    EXPECT_EQ(s.shot.cursor.visible, true);
}

TEST(MarlviewRender, WritesTheInterpretedFileAndNeedsOne) {
    temp_dir t;
    write_file(t / "A.ANS", "\x1b[1;31mred\r\n");
    const auto r = run_program({MARLVIEW_EXE, "--render=" + (t / "a.json").string(), (t / "A.ANS").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(read_file(t / "a.json"));
    // Each line holds character and attribute in turn. Bold red gives 0x0C: red is 4 in PC
    // colours, and bold adds 8.
    EXPECT_EQ(json["lines"][0][0], 'r');
    EXPECT_EQ(json["lines"][0][1], 0x0C);
    // With no file to interpret the run must fail and name the option.
    const auto missing = run_program({MARLVIEW_EXE, "--render=" + (t / "b.json").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--render"), std::string::npos) << missing.err;
}

}  // namespace
