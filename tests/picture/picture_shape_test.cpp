// Pictures of text reshaped: whole-number scales as sharp blocks, rows stretched as a 4:3 monitor
// showed them.
#include <gtest/gtest.h>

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

}  // namespace
