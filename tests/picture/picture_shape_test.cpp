// Pictures of text reshaped: whole-number scales as sharp blocks, rows stretched as a 4:3 monitor
// showed them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace {

// A picture `width` x `height` whose pixel (x, y) has index `at(x, y)` and a palette of `colours`.
template <typename index_at>
pc::indexed_image picture_of(int width, int height, std::vector<pc::rgb8> colours, index_at at) {
    pc::indexed_image image{width, height, {}, std::move(colours)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.index.push_back(at(x, y));
    return image;
}

TEST(picture_shape, DosHeightIsTheMonitorsFourToThreeOfTheCells) {
    struct row {
        int height, cell_width, shown;
    };
    for (const row& r : std::vector<row>{{400, 8, 480},
                                         {400, 9, 540},
                                         {16, 8, 19},  // 19.2, rounded down
                                         {48, 9, 64},  // 64.8
                                         {1, 9, 1},    // a single row stays one
                                         {0, 8, 0},
                                         {-5, 8, 0},
                                         {400, 7, 480},  // anything but 9 is 8 dots
                                         {12800, 9, 17280}})
        EXPECT_EQ(pc::dos_height(r.height, r.cell_width), r.shown) << r.height << " rows of " << r.cell_width;
}

TEST(picture_shape, ScaledMakesEachPixelABlockAndKeepsThePalette) {
    const auto image = picture_of(3, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                                  [](int x, int y) { return static_cast<uint8_t>((x + y) % 3); });
    for (int scale : {1, 2, 3, 8}) {
        const pc::indexed_image big = pc::scaled(image, scale);
        ASSERT_EQ(big.width, 3 * scale);
        ASSERT_EQ(big.height, 2 * scale);
        EXPECT_EQ(big.palette, image.palette);
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x)
                ASSERT_EQ(big.index[static_cast<size_t>(y * big.width + x)],
                          image.index[static_cast<size_t>((y / scale) * 3 + x / scale)])
                    << "scale " << scale << " at " << x << "," << y;
    }
    // Scales outside 1-8 are held to them; a picture whose pixels are short is left as it is.
    EXPECT_EQ(pc::scaled(image, 0).width, 3);
    EXPECT_EQ(pc::scaled(image, 40).width, 24);
    pc::indexed_image short_one = image;
    short_one.index.pop_back();
    EXPECT_EQ(pc::scaled(short_one, 2).width, 3);
}

TEST(picture_shape, StretchedRowsAverageWhatEachNewRowCovers) {
    // Two rows, black over (200, 100, 50), stretched to three: the middle row covers half of each.
    const auto two = picture_of(2, 2, {{0, 0, 0}, {200, 100, 50}}, [](int, int y) { return static_cast<uint8_t>(y); });
    const pc::rgb_image three = pc::stretched_rows(two, 3);
    ASSERT_EQ(three.width, 2);
    ASSERT_EQ(three.height, 3);
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 100, 50, 25, 100, 50, 25, 200, 100, 50, 200, 100, 50};
    EXPECT_EQ(three.rgb, expected);

    // A third of one row and two thirds of the next: 85 * 1/3 + 255 * 2/3 = 198.33, rounded to 198.
    const auto rows = picture_of(1, 3, {{85, 85, 85}, {255, 255, 255}},
                                 [](int, int y) { return static_cast<uint8_t>(y >= 1 ? 1 : 0); });
    const pc::rgb_image four = pc::stretched_rows(rows, 4);
    ASSERT_EQ(four.rgb.size(), 12u);
    EXPECT_EQ(four.rgb[0], 85);
    EXPECT_EQ(four.rgb[3], 198);
    EXPECT_EQ(four.rgb[9], 255);

    // One colour stays that colour at any height; nothing comes of an empty picture.
    const auto plain = picture_of(4, 7, {{10, 20, 30}}, [](int, int) { return uint8_t{0}; });
    const pc::rgb_image tall = pc::stretched_rows(plain, pc::dos_height(7, 9));
    for (size_t i = 0; i < tall.rgb.size(); i += 3) ASSERT_EQ(tall.rgb[i + 2], 30) << i;
    EXPECT_TRUE(pc::stretched_rows(pc::indexed_image{}, 0).rgb.empty());
}

TEST(picture_shape, ShapedStretchesThenScales) {
    const auto image =
        picture_of(8, 16, {{0, 0, 0}, {170, 0, 0}}, [](int x, int y) { return static_cast<uint8_t>((x + y) & 1); });
    const pc::shaped_picture square = pc::shaped(image, {3, false}, 8);
    ASSERT_TRUE(square.indexed);
    EXPECT_FALSE(square.rgb);
    EXPECT_EQ(square.indexed->height, 48);
    // Few colours mixed: palette indices again, scaled; the pixels those of the stretch.
    const pc::shaped_picture dos = pc::shaped(image, {2, true}, 8);
    ASSERT_TRUE(dos.indexed);
    const pc::rgb_image big = pc::to_rgb(*dos.indexed);
    EXPECT_EQ(big.width, 16);
    EXPECT_EQ(big.height, 2 * pc::dos_height(16, 8));  // not dos_height(32): the stretch comes first
    const pc::rgb_image once = pc::stretched_rows(image, pc::dos_height(16, 8));
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(big.rgb[static_cast<size_t>((y * 16 + x) * 3 + c)],
                          once.rgb[static_cast<size_t>(((y / 2) * 8 + x / 2) * 3 + c)]);
}

// Glyphs of `height` lines in two maps, 32 bytes a glyph as the machine holds them: lines of no
// dots, all dots, a line repeating the one above and dots at random, so that every way a line
// meets the next is drawn.
std::vector<uint8_t> made_glyphs(int height, uint32_t seed) {
    std::vector<uint8_t> font(2 * 256 * 32);
    for (size_t g = 0; g < 512; ++g)
        for (int line = 0; line < height; ++line) {
            seed = seed * 1103515245u + 12345u;
            const uint8_t pick = static_cast<uint8_t>(seed >> 24), any = static_cast<uint8_t>(seed >> 16);
            uint8_t& at = font[g * 32 + static_cast<size_t>(line)];
            at = pick < 40                ? 0
                 : pick < 80              ? 0xFF
                 : pick < 130 && line > 0 ? font[g * 32 + static_cast<size_t>(line) - 1]
                                          : any;
        }
    return font;
}

// Cells of codes at random (the line-drawing ones among them) in attributes at random: all 256
// of them, or only the first `attrs`, which keeps a stretch within a palette.
std::vector<uint8_t> made_cells(int columns, int rows, int attrs, uint32_t seed) {
    std::vector<uint8_t> cells;
    for (int i = 0; i < columns * rows; ++i) {
        seed = seed * 1103515245u + 12345u;
        cells.push_back(static_cast<uint8_t>(seed >> 24));
        cells.push_back(attrs >= 256 ? static_cast<uint8_t>(seed >> 16)
                                     : static_cast<uint8_t>((seed >> 16) % attrs * 0x1D));
    }
    return cells;
}

// A shaped text picture as RGB, every band drawn; whether the colours it says it uses are exactly
// those its pixels show, as the PNG writer takes them.
pc::rgb_image pixels_of(const pc::shaped_text& p, bool& used_as_said) {
    used_as_said = true;
    if (p.rgb) return *p.rgb;
    const pc::banded_picture& b = *p.indexed;
    pc::indexed_image whole{b.width, b.height,
                            std::vector<uint8_t>(static_cast<size_t>(b.width) * static_cast<size_t>(b.height)),
                            b.palette};
    const size_t band = static_cast<size_t>(b.width) * static_cast<size_t>(b.band_rows);
    for (size_t at = 0, k = 0; at < whole.index.size(); at += band, ++k)
        b.draw(static_cast<int>(k), std::span(whole.index).subspan(at, std::min(band, whole.index.size() - at)));
    std::array<bool, 256> said{}, seen{};
    b.mark_used(said);
    for (const uint8_t v : whole.index) seen[v] = true;
    used_as_said = said == seen;
    return pc::to_rgb(whole);
}

TEST(picture_shape, TextDrawnInItsShapeIsTheWholePictureShaped) {
    std::vector<pc::rgb8> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back(
            {static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 13), static_cast<uint8_t>(i * i)});
    const std::span<const pc::rgb8, 16> shown(colours.data(), 16);
    struct form {
        std::string name;
        int height, columns, rows, attrs;
        pc::picture_shape shape;
        uint8_t cell_width;
        bool blink_on = true, blink_enabled = true, two_maps = false;
    };
    const std::vector<form> forms = {
        {"8x16", 16, 80, 6, 256, {1, false}, 8},
        {"8x16 scaled 3", 16, 80, 3, 256, {3, false}, 8},
        {"9-dot scaled 2", 16, 80, 3, 256, {2, false}, 9},
        {"8x8 scaled 8", 8, 5, 2, 256, {8, false}, 9},
        {"stretched, few colours", 16, 80, 7, 3, {1, true}, 8},
        {"stretched, every colour", 16, 80, 7, 256, {1, true}, 8},
        {"stretched 9-dot, few colours", 16, 80, 7, 2, {1, true}, 9},
        {"stretched 9-dot, every colour", 16, 80, 7, 256, {1, true}, 9},
        {"8x8 stretched, few colours", 8, 80, 11, 4, {1, true}, 8},
        {"8x8 stretched 9-dot scaled 3", 8, 80, 5, 256, {3, true}, 9},
        {"stretched scaled 2, few colours", 16, 80, 4, 3, {2, true}, 8},
        {"14 lines stretched, blink off", 14, 80, 5, 256, {1, true}, 8, false},
        {"stretched, bright backgrounds", 16, 80, 5, 5, {1, true}, 9, true, false},
        {"stretched, two maps", 16, 80, 5, 6, {2, true}, 8, true, true, true},
        {"one line a cell, stretched", 1, 7, 12, 256, {1, true}, 9},
        {"a narrow piece, stretched", 16, 3, 9, 256, {2, true}, 8},
        {"one row, stretched", 16, 80, 1, 256, {1, true}, 8},
    };
    for (const form& f : forms) {
        const std::vector<uint8_t> font = made_glyphs(f.height, 99);
        const pc::glyph_set glyphs{font.data(), f.two_maps ? font.data() + 256 * 32 : font.data(), 32, f.height,
                                   f.two_maps};
        const std::vector<uint8_t> cells = made_cells(f.columns, f.rows, f.attrs, 5);
        pc::text_look look;
        look.char_width = f.cell_width;
        look.blink_enabled = f.blink_enabled;
        const pc::shaped_picture expected = pc::shaped(
            pc::render_cells(cells, f.columns, f.rows, glyphs, shown, f.blink_on, look), f.shape, f.cell_width);
        const pc::shaped_text drawn =
            pc::shaped_text_picture(cells, f.columns, f.rows, glyphs, shown, f.blink_on, look, f.shape);
        ASSERT_EQ(drawn.indexed.has_value(), expected.indexed.has_value()) << f.name;
        ASSERT_NE(drawn.indexed.has_value(), drawn.rgb.has_value()) << f.name;
        bool used_as_said = false;
        const pc::rgb_image got = pixels_of(drawn, used_as_said);
        const pc::rgb_image want = expected.indexed ? pc::to_rgb(*expected.indexed) : *expected.rgb;
        EXPECT_TRUE(used_as_said) << f.name;
        ASSERT_EQ(got.width, want.width) << f.name;
        ASSERT_EQ(got.height, want.height) << f.name;
        for (size_t i = 0; i < want.rgb.size(); i += 3)
            ASSERT_TRUE(std::equal(want.rgb.begin() + static_cast<ptrdiff_t>(i),
                                   want.rgb.begin() + static_cast<ptrdiff_t>(i + 3),
                                   got.rgb.begin() + static_cast<ptrdiff_t>(i)))
                << f.name << ": pixel " << (i / 3) % static_cast<size_t>(want.width) << ","
                << (i / 3) / static_cast<size_t>(want.width);
    }
    // Nothing to draw is an empty picture, as the whole one is.
    const pc::shaped_text none = pc::shaped_text_picture({}, 80, 4, pc::glyph_set{}, shown, true, {}, {2, true});
    ASSERT_TRUE(none.indexed);
    EXPECT_EQ(none.indexed->height, 0);
}

}  // namespace
