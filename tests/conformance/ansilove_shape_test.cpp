// The shape of --render's pictures against ansilove's: --render-scale=N as -R N,
// --render-aspect=dos with 9-dot cells as -b 9 -d, --font=80x50 as -f 80x50. The piece is drawn in the block characters
// alone (full, halves, space), whose glyphs every VGA font shares, so that the pictures can be
// compared pixel for pixel. With 8-dot cells the rows stretch to a 4:3 monitor's 640x480 (6/5);
// ansilove stretches by 27/20 at any width, as for 720 dots: that difference is ours on purpose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_program;

constexpr const char* ansilove = "/usr/bin/ansilove";

// 30 full lines of block characters in every colour, the last one a cell short so that neither
// side starts a 31st line.
std::string block_piece() {
    constexpr unsigned char blocks[] = {0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0x20};
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::string out;
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < (row < 29 ? 80 : 79); ++col) {
            out += "\x1b[0;" + std::string(next(2) ? "1;" : "") + "3" + std::to_string(next(8)) + ";4" +
                   std::to_string(next(8)) + "m";
            out += static_cast<char>(blocks[next(6)]);
        }
    return out + "\x1b[0m";
}

struct shape_case {
    std::vector<std::string> ours, theirs;
};

class ansilove_shape : public ::testing::TestWithParam<shape_case> {};

TEST_P(ansilove_shape, PicturesAgree) {
    if (!fs::exists(ansilove)) return testing_support::missing("ansilove is not installed");
    testing_support::temp_dir dir;
    const fs::path piece = dir / "BLOCKS.ANS", mine = dir / "ours.png", other = dir / "theirs.png";
    testing_support::write_file(piece, block_piece());
    std::vector<std::string> ours = {MARLVIEW_EXE, "--render=" + mine.string()};
    ours.insert(ours.end(), GetParam().ours.begin(), GetParam().ours.end());
    ours.push_back(piece.string());
    std::vector<std::string> theirs = {ansilove, "-q"};
    theirs.insert(theirs.end(), GetParam().theirs.begin(), GetParam().theirs.end());
    theirs.insert(theirs.end(), {"-o", other.string(), piece.string()});
    const auto a = run_program(ours), b = run_program(theirs);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const auto p = pc::read_png(mine), q = pc::read_png(other);
    ASSERT_TRUE(p && q);
    ASSERT_EQ(p->width, q->width);
    ASSERT_EQ(p->height, q->height);
    // A stretched row that mixes two colours in exact halves may round either way in the other
    // tool's single-precision resampling: those channels may differ by one, nothing else may.
    const bool mixes =
        std::find(GetParam().ours.begin(), GetParam().ours.end(), "--render-aspect=dos") != GetParam().ours.end();
    size_t off_by_one = 0;
    for (size_t i = 0; i < p->rgb.size(); ++i) {
        const int d = std::abs(int{p->rgb[i]} - int{q->rgb[i]});
        ASSERT_LE(d, mixes ? 1 : 0) << "pixel " << i / 3 % static_cast<size_t>(p->width) << ","
                                    << i / 3 / static_cast<size_t>(p->width);
        off_by_one += d;
    }
    EXPECT_LE(off_by_one * 10000, p->rgb.size()) << "more than one channel in 10,000 rounded the other way";
}

INSTANTIATE_TEST_SUITE_P(
    scales_and_aspect, ansilove_shape,
    ::testing::Values(shape_case{{}, {}}, shape_case{{"--render-scale=2"}, {"-R", "2"}},
                      shape_case{{"--render-scale=5"}, {"-R", "5"}},
                      shape_case{{"--letter-spacing=9", "--render-scale=3"}, {"-b", "9", "-R", "3"}},
                      shape_case{{"--letter-spacing=9", "--render-aspect=dos"}, {"-b", "9", "-d"}},
                      shape_case{{"--letter-spacing=9", "--render-aspect=dos", "--render-scale=2"},
                                 {"-b", "9", "-d", "-R", "2"}},
                      shape_case{{"--font=80x50"}, {"-f", "80x50"}},
                      shape_case{{"--font=80x50", "--render-scale=2"}, {"-f", "80x50", "-R", "2"}}));

}  // namespace
