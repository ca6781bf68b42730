// A piece's SAUCE where people look: the title line naming the piece, and the whole record over
// the piece on Tab or I in the 80x25 view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marlview/ansi/sauce.h"
#include "marlview/display/art_look.h"
#include "marlview/display/display.h"
#include "marlview/display/sauce_panel.h"
#include "platform/pc/headless.h"
#include "support/process.h"
#include "support/sauce_writer.h"
#include "view_fixture.h"

namespace display_tests {
namespace {

using marl::display::title_of;

// Writes the fields as the bytes at the end of a file and parses those, so each record the tests
// use has been through the parser. A failed parse marks the test failed without stopping it, and
// the caller goes on with a default record.
marl::ansi::sauce_record record(const testing_support::sauce_fields& f) {
    const std::string tail = testing_support::sauce_tail(f);
    const auto r = marl::ansi::parse_sauce({reinterpret_cast<const uint8_t*>(tail.data()), tail.size()});
    EXPECT_TRUE(r.has_value());
    return r.value_or(marl::ansi::sauce_record{});
}

TEST(Title, NamesThePieceItsMakersAndDate) {
    testing_support::sauce_fields full;
    // The defaults are Skyline by Marl of Ours, 1996-04-12, as the third row shows; each variant
    // changes only what it names.
    testing_support::sauce_fields no_group = full;
    no_group.group = "";
    no_group.date = "1996";
    testing_support::sauce_fields unnamed = full;
    unnamed.title = "";
    unnamed.author = "";
    testing_support::sauce_fields hostile = full;
    // A terminal would take these bytes as a command to set its title. The ESC and the BEL each
    // come out as '?', and the printable bytes between them stay.
    hostile.title = "\x1b]0;pwned\x07";
    struct row {
        std::optional<marl::ansi::sauce_record> sauce;
        const char* long_name;
        const char* title;
    } rows[] = {
        {std::nullopt, "", "ART.ANS"},
        {std::nullopt, "my art.ans", "ART.ANS [my art.ans]"},
        {record(full), "", "ART.ANS: Skyline by Marl (Ours, 1996-04-12)"},
        {record(no_group), "", "ART.ANS: Skyline by Marl (1996)"},
        {record(unnamed), "", "ART.ANS: untitled (Ours, 1996-04-12)"},
        {record(hostile), "", "ART.ANS: ?]0;pwned? by Marl (Ours, 1996-04-12)"},
    };
    for (const row& r : rows) EXPECT_EQ(title_of("ART.ANS", r.sauce, r.long_name), r.title);
}

// The panel's rows, as text, between its side borders.
std::vector<std::string> panel_rows(const snapshot& s) {
    std::vector<std::string> rows;
    // BAh is the double vertical line in code page 437. Reading stops at the first row without it
    // in column 6, so a screen with no panel gives an empty list.
    for (int row = 3; row <= 24 && s.screen().ch(row, 6) == 0xBA; ++row) {
        std::string text;
        for (int col = 8; col <= 73; ++col) text += static_cast<char>(s.screen().ch(row, col));
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row becomes
        // an empty string.
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

snapshot panel_of(const std::optional<marl::ansi::sauce_record>& sauce) {
    snapshot shot;
    pc::run_headless("", [&] {
        marl::display::draw_sauce_panel(sauce);
        // Only the text memory is copied, so screen() relies on the snapshot's default row count.
        shot.text = pc::machine().text;
        return 0;
    });
    return shot;
}

TEST(SaucePanel, ShowsEveryFieldAndTheComments) {
    testing_support::sauce_fields f;
    f.flags = 0x01 | 0x04 | 0x08;  // iCE, 9-dot letters, legacy aspect
    // 64 characters is the full length of a SAUCE comment line; it must fit in the 66 columns that
    // panel_rows reads.
    f.comments = {"drawn for the party", std::string(64, 'x')};
    const std::vector<std::string> rows = panel_rows(panel_of(record(f)));
    const std::vector<std::string> expected = {
        "Title    Skyline",
        "Author   Marl",
        "Group    Ours",
        "Date     1996-04-12",
        "Size     80 x 25",
        "Font     IBM VGA",
        "Flags    iCE colours, 9-dot letters, legacy aspect",
        "Comments",
        "drawn for the party",
        std::string(64, 'x'),
        "Any key goes back to the piece.",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(panel_rows(panel_of(std::nullopt)),
              (std::vector<std::string>{"This file has no SAUCE record.", "Any key goes back to the piece."}));
}

TEST(SaucePanel, CommentsPastTheScreenAreCounted) {
    testing_support::sauce_fields f;
    for (int i = 0; i < 40; ++i) f.comments.push_back("line " + std::to_string(i));
    const std::vector<std::string> rows = panel_rows(panel_of(record(f)));
    ASSERT_EQ(rows.size(), 21u);  // rows 3 to 23, the bottom border on row 24
    EXPECT_EQ(rows[20], "Any key goes back to the piece.");
    EXPECT_EQ(rows[19], "... and 28 more comment lines");
    EXPECT_EQ(rows[18], "line 11");
}

// Tab over a scrolled piece opens the panel, any key closes it and the piece is back as it was;
// the 320x200 view has no text to show it in.
TEST(SaucePanel, TabOpensItOverThePieceAndAnyKeyPutsThePieceBack) {
    testing_support::temp_dir dir;
    std::string art;
    for (int i = 0; i < 40; ++i) art += "line " + std::to_string(i) + "\r\n";
    testing_support::write_file(dir / "ART.ANS", art + testing_support::sauce_tail({}));
    // The long wait lets the scroll-in finish before Tab; x then closes the panel and Esc leaves
    // the view.
    const view_run run = run_view("<wait 60000> <Tab> x <Esc>", (dir / "ART.ANS").string(), [](const char* path) {
        marl::display::view_mode = marl::display::view_80x25;
        marl::display::display_ansi(path);
    });
    ASSERT_GE(run.shots.size(), 3u);
    size_t open = 0;
    while (open < run.shots.size() && run.shots[open].screen().ch(3, 6) != 0xBA) ++open;
    ASSERT_LT(open, run.shots.size()) << "the panel never showed";
    EXPECT_EQ(panel_rows(run.shots[open]).front(), "Title    Skyline");
    // The shot before the panel is read next, and open - 1 would wrap round at 0.
    ASSERT_GT(open, 0u);
    EXPECT_EQ(run.shots[open + 1].text, run.shots[open - 1].text);
}

}  // namespace
}  // namespace display_tests
