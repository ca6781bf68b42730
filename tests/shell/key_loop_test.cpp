// marlview's key loop in process: start-up, dispatch by focus, the field check, the viewing-mode
// cycle, mask entry, drive change, and both exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marlview/browser/file_list.h"
#include "marlview/browser/status.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "shell_fixture.h"

namespace {

using namespace shell_tests;
namespace browser = marl::browser;
namespace display = marl::display;

// A tree with the files F01.ANS to Fnn.ANS.
void numbered(tree& t, int files) {
    // The padding makes name order agree with number order; without it F10 would sort before F2.
    for (int i = 1; i <= files; ++i) t.add((i < 10 ? "F0" : "F") + std::to_string(i) + ".ANS");
}

// No field highlighted. The mask cells keep the screen's own colour until the field is first left.
void expect_fields_unfocused() {
    // Columns 29 and 35 are the ends of the viewing-mode field, 76 and 77 the drive. 0x74 is a
    // field at rest and 0x47, the same colours swapped, one with the focus.
    for (int col : {29, 35, 76, 77}) EXPECT_EQ(shown.attr(24, col), 0x74) << "col " << col;
    // The ends of the 12-cell mask field. Their resting colour varies, so the check is only that
    // they are not highlighted.
    for (int col : {52, 63}) EXPECT_NE(shown.attr(24, col), 0x47) << "col " << col;
}

TEST(StartUp, DrawsTheListTheFieldsAndHidesTheCursor) {
    tree t;
    t.add("A.ANS");
    t.add("B.TXT");
    t.add("SUB/");
    // 124 is the status when the keys run out while the program is still waiting for more; leaving
    // with Escape gives 0.
    EXPECT_EQ(run_marlview("", t), 124);
    EXPECT_EQ(shown.text(8, 14, 9), "MARL View");
    EXPECT_EQ(list_names(shown), (std::vector<std::string>{"A.ANS", "B.TXT", "SUB"}));
    EXPECT_EQ(list_bar(shown), 0);
    EXPECT_EQ(shown.text(24, 29, 7), " 80x25 ");
    EXPECT_EQ(shown.text(24, 76, 2), "D:");
    EXPECT_EQ(shown.text(24, 52, 12), std::string(12, ' '));
    expect_fields_unfocused();
    EXPECT_EQ(pc::machine().cursor_shape, pc::cursor_hidden);
    EXPECT_EQ(browser::wherec, 0);
}

TEST(Escape, EndsAtOnceWhateverHasTheFocus) {
    tree t;
    t.add("A.ANS");
    // These reach the list, the viewing mode, the mask and, as Left wraps round from the list, the
    // drive.
    for (const char* before : {"", "<Right>", "<Right> <Right>", "<Left>"}) {
        EXPECT_EQ(run_marlview(std::string(before) + " <Esc>", t), 0) << before;
        EXPECT_EQ(shown.text(2, 4, 8), "Commands") << before;
        EXPECT_EQ(pc::machine().cursor_shape, pc::cursor_normal);
        EXPECT_EQ(pc::machine().cursor_col, 0);
        EXPECT_EQ(pc::machine().cursor_row, 23);
    }
}

TEST(Escape, ReturnsToTheStartDriveAndDirectory) {
    tree d, e;
    d.add("START/A.ANS");
    d.add("START/DEEP/X.ANS");
    e.add("OTHER.ANS");
    // Into DEEP (the last of ".", "..", A.ANS, DEEP), then to drive E:, then out.
    EXPECT_EQ(run_marlview("<End> <Enter> <Left> e <Esc>", d, {"D:\\START", e.path()}), 0);
    // Drives count from A: as 0, so 3 is D: and 4 is E:.
    EXPECT_EQ(pc::getdisk(), 3);
    EXPECT_EQ(current_dir(), "D:\\START");
}

TEST(Escape, ReturnsToAStartDirectoryLongerThanEightyCharacters) {
    tree t;
    std::string host, dos = "D:";
    for (int i = 0; i < 10; ++i) {
        host += "LONGNAME/";
        dos += "\\LONGNAME";
    }
    t.add(host + "X.ANS");
    // "D:" and ten times nine characters make 92. The check keeps the test meaningful if the names
    // are changed.
    ASSERT_GT(dos.size(), 80u);
    // The list of the start directory shows, and leaving from its parent comes back to it.
    EXPECT_EQ(run_marlview("<Down> <Enter> <Esc>", t, {dos, {}}), 0);
    // The second entry is "..", so the program was in the parent when Escape was pressed.
    EXPECT_EQ(current_dir(), dos);
    EXPECT_EQ(run_marlview("", t, {dos, {}}), 124);
    EXPECT_EQ(list_names(shown), (std::vector<std::string>{".", "..", "X.ANS"}));
}

struct mode_case {
    const char* keys;
    int16_t mode, focus;
    const char* shown;
};

// The modes form a ring: 0 is " 80x25 ", 1 is " 80x25F" and 2 is "320x200". Down steps forward and
// Up back, so Up from 0 gives 2 and three Downs return to 0.
TEST(ViewingMode, UpAndDownCycleOnlyOnTheField) {
    tree t;
    numbered(t, 3);
    const mode_case cases[] = {
        {"<Right> <Up>", 2, 1, "320x200"},
        {"<Right> <Down>", 1, 1, " 80x25F"},
        {"<Right> <Up> <Up>", 1, 1, " 80x25F"},
        {"<Right> <Up> <Up> <Up>", 0, 1, " 80x25 "},
        {"<Right> <Down> <Down> <Down>", 0, 1, " 80x25 "},
        {"<Right> <Down> <Down>", 2, 1, "320x200"},
        {"<Right> 8", 0, 0, " 80x25 "},  // '8' and '2' never change the mode
        {"<Right> 2", 0, 0, " 80x25 "},
        {"<Right> <Down> <Left> <Down>", 1, 0, " 80x25F"},  // on the list Down moves the bar
    };
    for (const mode_case& c : cases) {
        // Each case counts on the run starting in mode 0 with the focus on the list, whatever the
        // case before it left.
        EXPECT_EQ(run_marlview(c.keys, t), 124);
        EXPECT_EQ(display::view_mode, c.mode) << c.keys;
        EXPECT_EQ(browser::wherec, c.focus) << c.keys;
        EXPECT_EQ(shown.text(24, 29, 7), c.shown) << c.keys;
        EXPECT_EQ(shown.attr(24, 29), c.focus == 1 ? 0x47 : 0x74) << c.keys;
    }
}

TEST(FieldCheck, ListKeysOnAFieldGiveTheListTheFocusAndAct) {
    tree t;
    numbered(t, 12);
    const struct {
        const char* key;
        // Entries count from 1. The leading Down puts the highlight on entry 2, so "2" leads to 3
        // and "8" to 1, while PgDn goes to 9, the first entry after the eight rows shown.
        int16_t curse;
    } cases[] = {{"<End>", 12}, {"<PgDn>", 9}, {"<Home>", 1}, {"<PgUp>", 1}, {"2", 3}, {"8", 1}};
    for (const char* field : {"<Right>", "<Right> <Right>", "<Left>"}) {
        for (const auto& c : cases) {
            EXPECT_EQ(run_marlview(std::string("<Down> ") + field + " " + c.key, t), 124);
            const std::string what = std::string(field) + " " + c.key;
            EXPECT_EQ(browser::wherec, 0) << what;
            EXPECT_EQ(browser::f_curse, c.curse) << what;
            // `selected` is the row within the window and must agree with where the bar is really
            // drawn.
            EXPECT_EQ(list_bar(shown), browser::selected) << what;
            expect_fields_unfocused();
        }
    }
}

// The focus is a ring of four: 0 the list, 1 the viewing mode, 2 the mask, 3 the drive. "4 4 4 4"
// passes 3, 2 and 1 and ends on 0. Unlike "2" and "8", these keys do not hand the focus back to
// the list.
TEST(FocusKeys, LeftRightFourAndSixMoveTheFocusWithoutAFieldCheck) {
    tree t;
    numbered(t, 2);
    const struct {
        const char* keys;
        int16_t focus;
    } cases[] = {{"6", 1},
                 {"6 6", 2},
                 {"4", 3},
                 {"<Right> <Right> <Left>", 1},
                 {"<Left> <Left> 6", 3},
                 {"<Right> <Right> <Right> <Right>", 0},
                 {"4 4 4 4", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(run_marlview(c.keys, t), 124);
        EXPECT_EQ(browser::wherec, c.focus) << c.keys;
        // The bar is drawn only while the list has the focus; -1 means no row is highlighted.
        EXPECT_EQ(list_bar(shown), c.focus == 0 ? 0 : -1) << c.keys;
    }
}

TEST(Keys, EnterOnAFieldAndLettersOutsideTheMaskAndDriveFieldsDoNothing) {
    tree t;
    t.add("SUB/");
    t.add("A.ANS");
    // The last case presses a digit on the drive field, where only a letter can name a drive.
    for (const char* keys : {"<Right> <Enter>", "x", "<Right> x", "+ -", "<Left> 1"}) {
        EXPECT_EQ(run_marlview(keys, t), 124) << keys;
        EXPECT_EQ(current_dir(), "D:\\") << keys;
        EXPECT_STREQ(browser::user_defined.data(), browser::no_mask) << keys;
        EXPECT_EQ(pc::getdisk(), 3) << keys;
        EXPECT_EQ(list_names(shown), (std::vector<std::string>{"A.ANS", "SUB"})) << keys;
    }
}

TEST(Mask, TypedMaskRescansAndGivesTheListTheFocus) {
    tree t;
    t.add("A.ANS");
    t.add("PIC.GIF");
    t.add("SUB/");
    EXPECT_EQ(run_marlview("<Right> <Right> \"*.gif\" <Enter>", t), 124);
    EXPECT_STREQ(browser::user_defined.data(), "*.GIF");
    // SUB does not match the mask but stays listed: the mask filters files, not directories.
    EXPECT_EQ(list_names(shown), (std::vector<std::string>{"SUB", "PIC.GIF"}));
    EXPECT_EQ(shown.text(11, 22, 7), " <User>");
    EXPECT_EQ(browser::wherec, 0);
    EXPECT_EQ(list_bar(shown), 0);
    EXPECT_EQ(shown.text(24, 52, 12), "*.GIF       ");
    // The field has been left by now, so its resting colour is exact, unlike at start-up.
    EXPECT_EQ(shown.attr(24, 52), 0x74);

    // Cleared again: an empty mask brings back the known types.
    EXPECT_EQ(run_marlview("<Right> <Right> \"*.gif\" <Enter> <Right> <Right> <Bksp> <Enter>", t), 124);
    // One Backspace is enough to empty the whole of "*.GIF", and an empty entry is stored as
    // `no_mask`.
    EXPECT_STREQ(browser::user_defined.data(), browser::no_mask);
    EXPECT_EQ(list_names(shown), (std::vector<std::string>{"A.ANS", "SUB"}));
    EXPECT_EQ(shown.text(24, 52, 12), std::string(12, ' '));
}

TEST(Mask, LetterStartsTheEditorUpperCasedOtherKeysDoNot) {
    tree t;
    numbered(t, 3);
    EXPECT_EQ(run_marlview("<Right> <Right> a", t), 124);  // the editor waits for more
    EXPECT_EQ(shown.text(24, 52, 12), "A           ");
    // 0x4F marks the open editor, as distinct from the 0x47 of a field that merely has the focus.
    EXPECT_EQ(shown.attr(24, 52), 0x4F);

    // Escape in the editor leaves it, not the program; the field keeps the focus.
    EXPECT_EQ(run_marlview("<Right> <Right> a <Esc>", t), 124);
    EXPECT_EQ(browser::wherec, 2);
    EXPECT_STREQ(browser::user_defined.data(), browser::no_mask);

    for (const char* key : {"+", "-", "2", "8", "4", "6"}) {
        EXPECT_EQ(run_marlview(std::string("<Right> <Right> ") + key, t), 124) << key;
        // Some of these keys move the focus away, so the test looks for the editor's own colour
        // and not for where the focus ended.
        EXPECT_NE(shown.attr(24, 52), 0x4F) << key << " started the editor";
        EXPECT_STREQ(browser::user_defined.data(), browser::no_mask) << key;
    }
}

TEST(Drive, ChangeToAnExistingDriveShowsItsList) {
    tree d, e;
    d.add("A.ANS");
    e.add("ON_E.TXT");
    // The braces give the start directory and the tree that serves as drive E:.
    EXPECT_EQ(run_marlview("<Left> e", d, {"D:\\", e.path()}), 124);
    EXPECT_EQ(pc::getdisk(), 4);
    EXPECT_EQ(list_names(shown), (std::vector<std::string>{"ON_E.TXT"}));
    EXPECT_EQ(shown.text(24, 76, 2), "E:");
    // A successful change hands the focus to the list, with the bar on its first row.
    EXPECT_EQ(browser::wherec, 0);
    EXPECT_EQ(list_bar(shown), 0);
    expect_fields_unfocused();
}

TEST(Drive, LetterOfAMissingDriveChangesNothing) {
    tree d;
    d.add("A.ANS");
    EXPECT_EQ(run_marlview("<Left> q", d), 124);
    EXPECT_EQ(pc::getdisk(), 3);
    // After a failed change the focus stays on the drive field, still highlighted, so another
    // letter can be typed at once.
    EXPECT_EQ(browser::wherec, 3);
    EXPECT_EQ(shown.text(24, 76, 2), "D:");
    EXPECT_EQ(shown.attr(24, 76), 0x47);
    EXPECT_EQ(list_names(shown), (std::vector<std::string>{"A.ANS"}));
}

}  // namespace
