// The two built-in screens: the places other parts of the browser write into, the key help and
// its colours, and the data being what the screen sources give.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "browser_fixture.h"
#include "marlview/browser/screens.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "support/machine_screen.h"
#include "support/process.h"

namespace {

using testing_support::shown;

// Draws a built-in screen without a headless run: machine and console are reset by hand, then
// `load` (load_main or load_byebye) fills the screen that the test reads through `shown`.
void draw(void (*load)()) {
    pc::reset_machine();
    pc::reset_console();
    // Set before load(), because cells that a screen leaves alone are expected in this colour, as
    // row 25 of the goodbye screen is.
    pc::textattr(0x07);
    load();
}

TEST(MainScreen, ListBoxIndicatorsAndTitleAreWhereTheBrowserWrites) {
    draw(marl::browser::load_main);
    EXPECT_EQ(shown.text(8, 14, 9), "MARL View");
    for (int col = 14; col <= 22; ++col) EXPECT_EQ(shown.attr(8, col), 0x78) << col;
    // Code page 437 box corners, then the up and down triangles of the scroll indicators. The
    // corners on rows 9 and 18 and columns 5 and 30 enclose 8 rows of 24 cells, the area that the
    // list window draws into.
    const struct {
        int row, col;
        uint8_t ch;
    } frame[] = {{9, 5, 0xDA}, {9, 30, 0xBF}, {18, 5, 0xC0}, {18, 30, 0xD9}, {10, 31, 0x1E}, {17, 31, 0x1F}};
    for (const auto& f : frame) {
        EXPECT_EQ(shown.ch(f.row, f.col), f.ch) << f.row << "," << f.col;
        EXPECT_EQ(shown.attr(f.row, f.col), 0x74) << f.row << "," << f.col;
    }
    for (int col = 6; col <= 29; ++col) {
        for (int row : {9, 18}) {
            EXPECT_EQ(shown.ch(row, col), 0xC4);
            EXPECT_EQ(shown.attr(row, col), 0x74);
        }
    }
    for (int row = 10; row <= 17; ++row) {
        for (int col : {5, 30}) {
            EXPECT_EQ(shown.ch(row, col), 0xB3);
            EXPECT_EQ(shown.attr(row, col), 0x74);
        }
        for (int col = 6; col <= 29; ++col) {
            EXPECT_EQ(shown.ch(row, col), ' ') << row << "," << col;
            EXPECT_EQ(shown.attr(row, col), 0x74) << row << "," << col;
        }
    }
}

TEST(MainScreen, StatusBarAndItsRules) {
    draw(marl::browser::load_main);
    // Row 24, column by column: the characters and their attributes.
    const struct {
        int col;
        std::string_view text;
        uint8_t attr;
    } bar[] = {{1, "\xDB ", 0x7F},           {3, "MARLView", 0x78},         {11, " \xB3 ", 0x78},
               {14, "Viewing Mode: ", 0x78}, {28, "[       ] ", 0x7C},      {38, "\xB3 ", 0x78},
               {40, "File Mask: ", 0x78},    {51, "[            ] ", 0x7C}, {66, "\xB3 ", 0x78},
               {68, "Drive: ", 0x78},        {75, "[  ] ", 0x7C},           {80, "\xDB", 0x78}};
    int col = 1;
    for (const auto& part : bar) {
        // Each part must start where the one before ended, so the table covers the row with no gap
        // or overlap: 1 + 2 gives 3, 3 + 8 gives 11, and so on up to 81, one past the last column.
        // The assert stops at the first part that breaks this.
        ASSERT_EQ(part.col, col);
        EXPECT_EQ(shown.text(24, col, static_cast<int>(part.text.size())), part.text) << "col " << col;
        for (size_t i = 0; i < part.text.size(); ++i)
            EXPECT_EQ(shown.attr(24, col + static_cast<int>(i)), part.attr) << col + i;
        col += static_cast<int>(part.text.size());
    }
    EXPECT_EQ(col, 81);
    // Half blocks in code page 437: the lower half on the row above the bar, the upper half on the
    // row below it.
    EXPECT_EQ(shown.text(23, 1, 80), std::string(80, '\xDC'));
    EXPECT_EQ(shown.text(25, 1, 80), std::string(80, '\xDF'));
}

// The colours of the key help, from the rules they follow.
enum class style { prose, key, description };

// Works out the colour of text[i] from its place in the text alone, so the help rows need no
// colour table. In a description, `Quit to main` has Q, t and m in 0x0C and the other letters in
// 0x04.
uint8_t expected_colour(style s, std::string_view text, size_t i) {
    const char c = text[i];
    const bool word_start = i == 0 || text[i - 1] == ' ';
    switch (s) {
    case style::key: return c == '/' ? 0x0F : 0x09;
    case style::description: return word_start ? 0x0C : 0x04;
    case style::prose:
        if (c == ':' || c == ',' || c == '.') return 0x0F;
        return word_start ? 0x0F : 0x07;
    }
    return 0;
}

void expect_help(int row, int col, std::string_view text, style s) {
    // A failed assert in a helper only leaves the helper: the colours of this row are skipped,
    // since they would be compared with the wrong letters, and the caller goes on to the next row.
    ASSERT_EQ(shown.text(row, col, static_cast<int>(text.size())), text) << "row " << row;
    // Mode names in the note are bright blue, whole.
    std::string_view::size_type blue_end = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        if (s == style::prose && (i == 0 || text[i - 1] == ' ')) {
            for (std::string_view mode : {"80x25f", "80x25", "320x200"}) {
                // The character after the name must not be a letter or digit, so 80x25 is not
                // found inside 80x25f. In `There are 3: 80x25, 80x25f, and 320x200.` the first
                // name starts at 13 and blue_end becomes 18, so the comma at 18 falls back to the
                // prose colour.
                if (text.substr(i, mode.size()) == mode &&
                    (i + mode.size() == text.size() ||
                     !std::isalnum(static_cast<unsigned char>(text[i + mode.size()])))) {
                    blue_end = i + mode.size();
                    break;
                }
            }
        }
        const uint8_t want = i < blue_end ? 0x09 : expected_colour(s, text, i);
        EXPECT_EQ(shown.attr(row, col + static_cast<int>(i)), want)
            << "row " << row << " '" << text[i] << "' at col " << col + i;
    }
}

TEST(GoodbyeScreen, KeyHelpRowsInTheirPlacesAndColours) {
    draw(marl::browser::load_byebye);
    expect_help(2, 4, "Commands while viewing an ANSI in a scrollable mode:", style::prose);
    const struct {
        int row;
        std::string_view key, field, description;
    } keys[] = {{3, "PAGE UP/PAGE DOWN/CURSOR UP/CURSOR DOWN", "", "Go figure then out"},
                {4, "ESCAPE", "", "Quit to main"},
                {5, "SPACE", "", "Pause scrolling"},
                {6, "GREY +", "", "Increase scroll speed"},
                {7, "GREY -", "", "Decrease scroll speed"},
                {9, "CURSOR UP/DOWN", "File list", "Move through files"},
                {10, "", "View mode", "Change view mode"},
                {11, "CURSOR LEFT/RIGHT", "", "Move between fields"},
                {12, "ESCAPE", "", "Quit to DOS"}};
    for (const auto& k : keys) {
        // An empty key or field is not looked for. Row 3 needs this: its key text is 39 characters
        // long and runs from column 7 to 45, across column 37 where a field would start.
        if (!k.key.empty()) expect_help(k.row, 7, k.key, style::key);
        if (!k.field.empty()) expect_help(k.row, 37, k.field, style::description);
        EXPECT_EQ(shown.text(k.row, 47, 2), "- ") << k.row;
        EXPECT_EQ(shown.attr(k.row, 47), 0x0F) << k.row;
        expect_help(k.row, 49, k.description, style::description);
    }
    expect_help(8, 4, "Commands at main menu:", style::prose);
    expect_help(13, 4, "Note on modes:", style::prose);
    expect_help(14, 7, "There are 3: 80x25, 80x25f, and 320x200.", style::prose);
    expect_help(15, 9, "80x25f should be used for ansimations, as the other modes draw the", style::prose);
    expect_help(16, 9, "entire ansi in memory before displaying.", style::prose);
}

TEST(GoodbyeScreen, FrameFillsRowsOneToTwentyFourAndLeavesRowTwentyFive) {
    draw(marl::browser::load_byebye);
    EXPECT_EQ(shown.text(1, 1, 80), "\xDA" + std::string(78, '\xC4') + "\xBF");
    EXPECT_EQ(shown.text(24, 1, 80), "\xC0" + std::string(78, '\xC4') + "\xD9");
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(shown.ch(row, 1), 0xB3) << row;
        EXPECT_EQ(shown.ch(row, 80), 0xB3) << row;
    }
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(shown.attr(1, col), 0x08) << col;
        EXPECT_EQ(shown.attr(24, col), 0x08) << col;
    }
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(shown.attr(row, 1), 0x08) << row;
        EXPECT_EQ(shown.attr(row, 80), 0x08) << row;
    }
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(shown.ch(25, col), ' ');
        EXPECT_EQ(shown.attr(25, col), 0x07);  // as the console's clear left it
    }
}

TEST(ScreenData, IsWhatTheScreenSourcesGive) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "python3 is not installed; cannot run tools/crunch_screen.py";
    // Only the exit status decides; what the script wrote to its error output is shown when the
    // status is not 0.
    const auto r = testing_support::run_program(
        {python.string(), (testing_support::source_dir() / "tools/crunch_screen.py").string(), "--check"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
