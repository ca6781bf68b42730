// --columns against `ansilove -c N`, pixel for pixel: a piece of blocks wider than 80 (blocks and
// the blank are drawn alike by both fonts) wrapped at its width, with short lines, moves to the
// right past column 80 and every colour; and the gallery's own wide piece at the width its SAUCE
// gives. Our picture holds the line the cursor ended on as well: rows past ansilove's are blank.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* ansilove = "/usr/bin/ansilove";

pc::rgb_image picture(const fs::path& png) {
    std::string error;
    const auto image = pc::read_png(png, &error);
    EXPECT_TRUE(image.has_value()) << png << ": " << error;
    return image.value_or(pc::rgb_image{});
}

// `width` columns of blocks in every colour: rows that wrap, rows ended early by a line feed, and
// moves to the right that land past column 80.
std::string block_piece(int width) {
    constexpr std::array<const char*, 6> blocks = {" ", "\xdb", "\xdc", "\xdd", "\xde", "\xdf"};
    std::string s;
    int n = 0;
    for (int row = 0; row < 24; ++row) {
        const int cells = row % 5 == 3 ? width / 2 + row : width;  // a short row, then a line feed
        for (int col = 0; col < cells; ++col, ++n) {
            if (col % 16 == 0) {
                const int fg = n % 16, bg = (n / 16) % 8;
                s += "\x1b[0;" + std::to_string(30 + fg % 8) + ";" + std::to_string(40 + bg) + (fg >= 8 ? ";1m" : "m");
            }
            if (row % 7 == 2 && col == 70) {
                s += "\x1b[15C";  // to column 86
                col += 15;
            }
            s += blocks[static_cast<size_t>((n * 7 + row) % 6)];
        }
        if (cells < width) s += "\r\n";
    }
    return s + "\x1b[0m";
}

void expect_same_picture(const fs::path& file, const std::string& columns_option, int columns) {
    const fs::path ours = file.string() + ".ours.png", theirs = file.string() + ".al.png";
    const run_result r = run_program({MARLVIEW_EXE, columns_option, "--render=" + ours.string(), file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const run_result peer =
        run_program({ansilove, "-c", std::to_string(columns), "-o", theirs.string(), file.string()});
    ASSERT_EQ(peer.status, 0) << peer.err;
    pc::rgb_image mine = picture(ours);
    const pc::rgb_image other = picture(theirs);
    ASSERT_EQ(mine.width, columns * 8);
    ASSERT_EQ(other.width, mine.width);
    ASSERT_GE(mine.height, other.height);
    const size_t peer_bytes = other.rgb.size();
    for (size_t i = peer_bytes; i < mine.rgb.size(); ++i) ASSERT_EQ(mine.rgb[i], 0) << "a row past ansilove's is drawn";
    mine.rgb.resize(peer_bytes);
    size_t differing = 0;
    for (size_t i = 0; i < peer_bytes; ++i) differing += mine.rgb[i] != other.rgb[i];
    EXPECT_EQ(differing, 0u) << file.filename();
}

TEST(AnsiloveColumns, AWidePieceOfBlocksIsTheSamePicture) {
    if (!fs::exists(ansilove)) {
        missing("ansilove");
        GTEST_SKIP();
    }
    temp_dir t;
    for (const int width : {132, 200}) {
        const fs::path file = t / ("W" + std::to_string(width) + ".ANS");
        write_file(file, block_piece(width));
        expect_same_picture(file, "--columns=" + std::to_string(width), width);
    }
}

TEST(AnsiloveColumns, TheGallerysWidePieceIsTheSamePicture) {
    if (!fs::exists(ansilove)) {
        missing("ansilove");
        GTEST_SKIP();
    }
    temp_dir t;
    fs::copy_file(source_dir() / "samples" / "MORE" / "VISTA.ANS", t / "VISTA.ANS");
    expect_same_picture(t / "VISTA.ANS", "--columns=auto", 160);
}

}  // namespace
