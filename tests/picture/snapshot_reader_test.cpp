// The tests' snapshot reader against the snapshots the machine writes: what every test reads of a
// headless run's last screen is what was on it.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/picture/picture.h"
#include "support/snapshot.h"

namespace {

// Every code with an attribute of its own, the cursor on row 25 column 80, iCE colours, 9-dot cells.
pc::machine_state every_code() {
    pc::machine_state m;
    for (size_t cell = 0; cell < 2000; ++cell) {
        m.text[cell * 2] = static_cast<uint8_t>(cell % 256);
        m.text[cell * 2 + 1] = static_cast<uint8_t>(255 - cell % 256);
    }
    m.cursor_col = 79;
    m.cursor_row = 24;
    m.look.blink_enabled = false;
    m.look.char_width = 9;
    return m;
}

TEST(SnapshotReader, TheTextFormGivesBackEveryCodeButNulAsASpace) {
    const pc::machine_state m = every_code();
    std::string error;
    const auto s = testing_support::parse_snapshot(pc::text_snapshot(m), ".txt", &error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->mode, 3);
    const testing_support::text_screen cells = s->screen();
    ASSERT_EQ(cells.rows(), 25);
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const uint8_t code = m.text[static_cast<size_t>(((row - 1) * 80 + col - 1) * 2)];
            ASSERT_EQ(cells.ch(row, col), code == 0 ? ' ' : code) << row << "," << col;
            ASSERT_EQ(cells.attr(row, col), 0) << "the text form has no attributes";
        }
    }
}

TEST(SnapshotReader, TheJsonFormGivesBackCellsCursorAndLook) {
    const pc::machine_state m = every_code();
    std::string error;
    const auto s = testing_support::parse_snapshot(pc::json_snapshot(m), ".json", &error);
    ASSERT_TRUE(s.has_value()) << error;
    ASSERT_EQ(s->cells.size(), size_t{pc::text_bytes});
    EXPECT_TRUE(std::equal(s->cells.begin(), s->cells.end(), m.text.begin()));
    EXPECT_EQ(s->rows, 25);
    EXPECT_EQ(s->cursor.row, 25);
    EXPECT_EQ(s->cursor.col, 80);
    EXPECT_EQ(s->cursor.shape, m.cursor_shape);
    EXPECT_TRUE(s->cursor.visible);
    EXPECT_FALSE(s->blink);
    EXPECT_EQ(s->char_width, 9);
}

// A screen of 50 rows (the 8x8 font) in both forms: every row of text memory it shows, and in
// the JSON form its rows and character height; text memory past the 25th row is not written
// while the screen shows 25.
TEST(SnapshotReader, FiftyRowsComeBackWholeInBothForms) {
    pc::machine_state m;
    for (size_t cell = 0; cell < 4000; ++cell) {
        m.text[cell * 2] = static_cast<uint8_t>('A' + cell / 80 % 26);
        m.text[cell * 2 + 1] = static_cast<uint8_t>(cell / 80);
    }
    m.bios_rows = 49;
    m.font.height = 8;
    std::string error;
    const auto text = testing_support::parse_snapshot(pc::text_snapshot(m), ".txt", &error);
    ASSERT_TRUE(text.has_value()) << error;
    ASSERT_EQ(text->screen().rows(), 50);
    EXPECT_EQ(text->screen().line(50), std::string(80, 'A' + 49 % 26));
    const auto json = testing_support::parse_snapshot(pc::json_snapshot(m), ".json", &error);
    ASSERT_TRUE(json.has_value()) << error;
    EXPECT_EQ(json->rows, 50);
    EXPECT_EQ(json->char_height, 8);
    ASSERT_EQ(json->cells.size(), size_t{8000});
    EXPECT_TRUE(std::equal(json->cells.begin(), json->cells.end(), m.text.begin()));

    m.bios_rows = 24;
    m.font.height = 16;
    const std::string twenty_five = pc::json_snapshot(m);
    EXPECT_EQ(twenty_five.find("\"rows\""), std::string::npos) << "a 25-row snapshot is as it always was";
    const auto back = testing_support::parse_snapshot(twenty_five, ".json", &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(back->cells.size(), size_t{pc::text_bytes});
    EXPECT_EQ(testing_support::parse_snapshot(pc::text_snapshot(m), ".txt")->screen().rows(), 25);
}

TEST(SnapshotReader, Mode13hGivesPixelsAndDacInBothForms) {
    pc::machine_state m;
    m.video_mode = pc::mode_13h;
    for (size_t i = 0; i < m.vga.size(); ++i) m.vga[i] = static_cast<uint8_t>(i * 7);
    m.dac[200] = {1, 2, 63};
    const auto json = testing_support::parse_snapshot(pc::json_snapshot(m), ".json");
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->mode, 0x13);
    EXPECT_TRUE(std::equal(json->pixels.begin(), json->pixels.end(), m.vga.begin(), m.vga.end()));
    ASSERT_EQ(json->dac.size(), 256u);
    EXPECT_EQ(json->dac[200], (std::array<int, 3>{1, 2, 63}));
    EXPECT_EQ(json->screen().rows(), 0);
    const auto text = testing_support::parse_snapshot(pc::text_snapshot(m), ".txt");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->mode, 0x13);
}

// A snapshot cut short or of another form is refused with the reason, never read as a screen.
TEST(SnapshotReader, WhatIsNoSnapshotIsRefused) {
    const std::string text = pc::text_snapshot(every_code());
    const std::string json = pc::json_snapshot(every_code());
    const struct {
        const char* what;
        std::string bytes, extension;
    } cases[] = {
        {"a text form without its last row", text.substr(0, text.rfind('\n', text.size() - 2) + 1), ".txt"},
        {"a row one character short", text.substr(text.find('\n') + 1).insert(0, "x\n"), ".txt"},
        {"a JSON form cut short", json.substr(0, json.size() / 2), ".json"},
        {"JSON of no screen", "{\"mode\": 3}", ".json"},
        {"a PNG", "\x89PNG", ".png"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(testing_support::parse_snapshot(c.bytes, c.extension, &error).has_value()) << c.what;
        EXPECT_NE(error, "") << c.what;
    }
}

}  // namespace
