// Enter and Delete on the list in process: directories, viewing a file and coming back, deleting
// in every position, and the fatal-error exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "marlview/browser/actions.h"
#include "marlview/browser/exits.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/status.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "shell_fixture.h"

namespace {

using namespace shell_tests;
namespace browser = marl::browser;

// The leading zero makes the order by name the same as the order by number, which the tests rely
// on up to 99.
std::string numbered_name(int i) { return (i < 10 ? "F0" : "F") + std::to_string(i) + ".ANS"; }

// Files F01.ANS to Fnn.ANS, each holding its own name.
void numbered(tree& t, int files) {
    // The contents let a test tell from the screen buffer which file was opened.
    for (int i = 1; i <= files; ++i) t.add(numbered_name(i), numbered_name(i));
}

// Keys that bring the highlight from entry 1 to entry `n`.
std::string downs(int n) {
    std::string keys;
    // Starts at 1 because the highlight is already on entry 1, so `n` = 1 gives no keys.
    for (int i = 1; i < n; ++i) keys += "<Down> ";
    return keys;
}

TEST(EnterDirectory, ListsItFromTheTopAndDotDotGoesBack) {
    tree t;
    t.add("A.ANS");
    t.add("SUB/INNER/");
    t.add("SUB/Z.TXT");
    EXPECT_EQ(run_marlview("<Down> <Enter>", t), 124);
    EXPECT_EQ(current_dir(), "D:\\SUB");
    EXPECT_EQ(list_name(shown, 0), ".");
    EXPECT_EQ(list_name(shown, 1), "..");
    EXPECT_EQ(list_name(shown, 2), "INNER");
    EXPECT_EQ(list_name(shown, 3), "Z.TXT");
    EXPECT_EQ(list_bar(shown), 0);

    EXPECT_EQ(run_marlview("<Down> <Enter> <Down> <Enter>", t), 124);
    EXPECT_EQ(current_dir(), "D:\\");
    EXPECT_EQ(list_name(shown, 0), "A.ANS");
    EXPECT_EQ(browser::f_curse, 1);

    // "." rescans the same directory.
    EXPECT_EQ(run_marlview("<Down> <Enter> <Enter>", t), 124);
    EXPECT_EQ(current_dir(), "D:\\SUB");
    EXPECT_EQ(browser::f_tail, 4);
    EXPECT_EQ(list_bar(shown), 0);
}

TEST(ViewFile, ComesBackToTheSameEntryWithTheScreenRedrawn) {
    tree t;
    numbered(t, 12);
    // "80x25F" chosen first, then back to the list: the field must show it again afterwards.
    for (const char* mode : {"", "<Right> <Down> <Left>"}) {
        EXPECT_EQ(run_marlview(std::string("<PgDn> <Down> ") + mode + " <Enter> <Esc>", t), 124) << mode;
        EXPECT_EQ(browser::f_top, 9) << mode;
        EXPECT_EQ(browser::f_curse, 10) << mode;
        EXPECT_EQ(list_bar(shown), 1) << mode;
        EXPECT_EQ(list_name(shown, 0), "F09.ANS") << mode;
        EXPECT_EQ(browser::wherec, 0) << mode;
        EXPECT_EQ(shown.text(8, 14, 9), "MARL View") << mode;
        EXPECT_EQ(shown.text(24, 29, 7), *mode ? " 80x25F" : " 80x25 ") << mode;
        EXPECT_EQ(shown.text(24, 76, 2), "D:") << mode;
        EXPECT_EQ(shown.ch(10, 31), 30) << mode;  // indicators redrawn too
    }
    // In "80x25" the file under the highlight was the one interpreted.
    EXPECT_EQ(run_marlview("<PgDn> <Down> <Enter> <Esc>", t), 124);
    std::string interpreted;
    for (int i = 0; i < 7; ++i) interpreted += static_cast<char>(marl::ansi::ansi_buf[static_cast<size_t>(2 * i)]);
    EXPECT_EQ(interpreted, "F10.ANS");
}

struct delete_case {
    int files;
    int on;  // entry the Delete key is pressed on
    // Expected number of entries, highlighted entry and first entry shown. The last two count from
    // 1 and are 0 for an empty list.
    int16_t tail, curse, top;
    const char* highlighted;  // name under the bar afterwards ("" for none)
};

TEST(Delete, RemovesTheFileAndPutsTheHighlightBackInPlace) {
    const delete_case cases[] = {
        {12, 5, 11, 5, 1, "F06.ANS"},                         // the file that followed it
        {12, 12, 11, 11, 4, "F11.ANS"},                       // the new last entry
        {20, 15, 19, 15, 8, "F16.ANS"},                       // whatever the window showed before
        {3, 1, 2, 1, 1, "F02.ANS"},     {1, 1, 0, 0, 0, ""},  // the list becomes empty
    };
    for (const delete_case& c : cases) {
        tree t;
        numbered(t, c.files);
        const std::string what = std::to_string(c.files) + " files, on " + std::to_string(c.on);
        EXPECT_EQ(run_marlview(downs(c.on) + "<Del>", t), 124) << what;
        EXPECT_FALSE(std::filesystem::exists(t / numbered_name(c.on))) << what;
        EXPECT_EQ(browser::f_tail, c.tail) << what;
        EXPECT_EQ(browser::f_curse, c.curse) << what;
        EXPECT_EQ(browser::f_top, c.top) << what;
        EXPECT_EQ(browser::selected, c.curse - c.top) << what;
        if (*c.highlighted) {
            EXPECT_EQ(list_bar(shown), c.curse - c.top) << what;
            EXPECT_EQ(list_name(shown, list_bar(shown)), c.highlighted) << what;
        } else {
            EXPECT_EQ(list_bar(shown), -1) << what;
            for (int r = 0; r < 8; ++r) EXPECT_EQ(list_name(shown, r), "") << what;
            EXPECT_EQ(shown.ch(10, 31), ' ');
            EXPECT_EQ(shown.ch(17, 31), ' ');
        }
    }
}

// The record a desktop's trash restores a file by: where it was (bytes other than letters, digits
// and -_.!~*'()/ escaped as in URLs) and when it was deleted.
void expect_trash_record(const std::filesystem::path& record, const std::string& original) {
    const std::string text = testing_support::read_file(record);
    std::string escaped;
    for (const unsigned char c : original) {
        if (std::isalnum(c) || std::string_view("/-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    EXPECT_EQ(text.rfind("[Trash Info]\nPath=" + escaped + "\nDeletionDate=", 0), 0u) << text;
    EXPECT_EQ(text.size(),
              std::string("[Trash Info]\nPath=\nDeletionDate=2026-12-31T21:00:00\n").size() + escaped.size())
        << text;
}

TEST(Delete, MovesTheFileToTheTrashWithItsRecordAndNeverOverAnother) {
    const std::filesystem::path trash = testing_support::test_trash();
    for (int round = 1; round <= 2; ++round) {
        tree t;
        t.add("A.ANS", "first");
        t.add("my art %1.ans", "round " + std::to_string(round));
        ASSERT_EQ(run_marlview("<Down> <Del>", t), 124);  // the long name is MYART%~1.ANS, the second entry
        EXPECT_FALSE(std::filesystem::exists(t / "my art %1.ans")) << round;
        EXPECT_TRUE(std::filesystem::exists(t / "A.ANS"));
        const std::string kept = round == 1 ? "my art %1.ans" : "my art %1.ans.2";
        EXPECT_EQ(testing_support::read_file(trash / "files" / kept), "round " + std::to_string(round));
        expect_trash_record(trash / "info" / (kept + ".trashinfo"),
                            std::filesystem::canonical(t.path()).string() + "/my art %1.ans");
        EXPECT_EQ(browser::f_tail, 1);
    }
    std::filesystem::remove_all(trash);
}

TEST(Delete, ActsOnTheListEvenWhenAFieldHasTheFocus) {
    tree t;
    numbered(t, 3);
    EXPECT_EQ(run_marlview("<Down> <Right> <Right> <Del>", t), 124);
    EXPECT_FALSE(std::filesystem::exists(t / "F02.ANS"));
    EXPECT_EQ(browser::wherec, 2);
    EXPECT_EQ(list_name(shown, list_bar(shown)), "F03.ANS");
}

TEST(Delete, ReadOnlyFileStaysAndKeepsTheHighlight) {
    tree t;
    numbered(t, 3);
    ASSERT_EQ(::chmod((t / "F02.ANS").c_str(), 0444), 0);
    EXPECT_EQ(run_marlview("<Down> <Del>", t), 124);
    EXPECT_TRUE(std::filesystem::exists(t / "F02.ANS"));
    EXPECT_EQ(browser::f_tail, 3);
    EXPECT_EQ(browser::f_curse, 2);
    EXPECT_EQ(list_name(shown, list_bar(shown)), "F02.ANS");
}

TEST(Delete, DirectoryIsNeverDeletedAndNothingIsRedrawn) {
    tree t;
    t.add("A.ANS");
    t.add("SUB/X.ANS");
    // The first run gives the screen to compare with, using the same keys without Delete. With the
    // focus on a field the list has no bar, so a redraw would show up as a difference.
    ASSERT_EQ(run_marlview("<Down> <Right>", t), 124);
    const auto before = pc::machine().text;
    ASSERT_EQ(run_marlview("<Down> <Right> <Del>", t), 124);
    EXPECT_TRUE(std::filesystem::exists(t / "SUB/X.ANS"));
    EXPECT_EQ(pc::machine().text, before);
}

TEST(EmptyList, EnterAndDeleteDoNothing) {
    tree t;
    t.add("PIC.GIF");
    EXPECT_EQ(run_marlview("<Enter> <Del> <Down>", t), 124);
    EXPECT_TRUE(std::filesystem::exists(t / "PIC.GIF"));
    EXPECT_EQ(browser::f_tail, 0);
    EXPECT_EQ(list_bar(shown), -1);
}

// The state a fatal error leaves: start directory back, normal cursor, the message on a cleared
// screen.
void expect_fatal_exit(int status, const std::string& start = "D:\\START") {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(shown.text(1, 1, 13), "Fatal Error! ");
    EXPECT_EQ(shown.text(12, 1, 20), std::string(20, ' '));
    EXPECT_EQ(pc::machine().cursor_shape, pc::cursor_normal);
    EXPECT_EQ(pc::getdisk(), 3);
    EXPECT_EQ(current_dir(), start);
}

// The folder a list was made in goes away (its pack replaced, the folder removed): the current
// folder falls back to its parent, where the highlighted name is another file. Delete leaves it
// and shows the list of where it now is.
TEST(Delete, NothingWhenTheListedFolderIsGone) {
    tree t;
    t.add("SUB/X.ANS", "in sub");
    t.add("X.ANS", "the parent's own");
    EXPECT_EQ(run_in(t,
                     [&] {
                         pc::chdir("\\SUB");
                         browser::load_current_dir();  // ".", "..", X.ANS
                         std::filesystem::remove_all(t / "SUB");
                         browser::f_curse = 3;
                         browser::selected = 2;
                         browser::delete_file();
                         return 0;
                     }),
              0);
    EXPECT_EQ(testing_support::read_file(t / "X.ANS"), "the parent's own");
    EXPECT_FALSE(std::filesystem::exists(testing_support::test_trash() / "files/X.ANS"));
    EXPECT_EQ(current_dir(), "D:\\");
}

TEST(FatalError, DirectoryThatCannotBeEnteredEndsTheProgram) {
    tree t;
    t.add("START/");
    t.add("WORK/GONE/");
    expect_fatal_exit(run_in(t, [&] {
        pc::chdir("\\START");
        // Recorded before moving to \WORK, so ending up in \START proves that the exit went back.
        marl::browser::record_start_dir();
        pc::chdir("\\WORK");
        browser::load_current_dir();               // ".", "..", GONE
        std::filesystem::remove(t / "WORK/GONE");  // the disk changed since the scan
        // The highlight is put on GONE directly, as entry 3 in row 2, because no key loop runs
        // here.
        browser::f_curse = 3;
        browser::selected = 2;
        browser::enter_handler();
        // Reached only if the handler returns; the status would then be 0 and the check for 1
        // would fail.
        return 0;
    }));
}

TEST(FatalError, RestoresAStartDirectoryLongerThanEightyCharacters) {
    tree t;
    std::string host = "START/", dos = "D:\\START";
    // 8 characters for the start and 9 times 9 for the levels make 89, past the 80 in question.
    for (int i = 0; i < 9; ++i) {
        host += "LONGNAME/";
        dos += "\\LONGNAME";
    }
    ASSERT_GT(dos.size(), 80u);
    t.add(host);
    t.add("WORK/GONE/");
    expect_fatal_exit(run_in(t,
                             [&] {
                                 pc::chdir(dos.c_str());
                                 marl::browser::record_start_dir();
                                 pc::chdir("\\WORK");
                                 browser::load_current_dir();
                                 std::filesystem::remove(t / "WORK/GONE");
                                 browser::f_curse = 3;
                                 browser::enter_handler();
                                 return 0;
                             }),
                      dos);
}

TEST(FatalError, EntryOfAnUnknownTypeEndsTheProgram) {
    tree t;
    t.add("START/A.ANS");
    expect_fatal_exit(run_in(t, [&] {
        pc::chdir("\\START");
        marl::browser::record_start_dir();
        browser::load_current_dir();
        browser::file_buffer[2].type = browser::last_type + 1;
        browser::f_curse = 3;
        browser::enter_handler();
        return 0;
    }));
}

}  // namespace
