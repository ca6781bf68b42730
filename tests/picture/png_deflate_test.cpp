// The PNG writer's own deflate: whatever it is given, zlib inflates it back to the same bytes.
#include "platform/picture/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> inflated(const std::vector<uint8_t>& stream, size_t expected) {
    std::vector<uint8_t> back(expected + 1);
    uLongf size = static_cast<uLongf>(back.size());
    if (uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) return {1, 2, 3};
    back.resize(size);
    return back;
}

// Rows of `line` bytes, each a filter byte and cells of 4 bytes from a few kinds, repeating as
// text does, with a changed cell now and then.
std::vector<uint8_t> text_like(size_t rows, size_t line, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(rows * line);
    for (size_t y = 0; y < rows; ++y) {
        data[y * line] = 0;
        for (size_t x = 1; x < line; ++x) {
            const size_t cell = (x - 1) / 4 + (y / 16) * 3;
            data[y * line + x] = static_cast<uint8_t>((cell * 37 + y % 16 * (x % 4)) % 7 * 17);
            if (random() % 97 == 0) data[y * line + x] = static_cast<uint8_t>(random());
        }
    }
    return data;
}

struct deflate_case {
    std::string name;
    std::vector<uint8_t> data;
    size_t line;
};

std::vector<deflate_case> cases() {
    std::mt19937 random(7);
    std::vector<deflate_case> all;
    all.push_back({"nothing", {}, 1});
    all.push_back({"one byte", {42}, 1});
    all.push_back({"shorter than a hash key", {1, 2, 1, 2, 1, 2, 1}, 4});
    all.push_back({"one byte many times (matches of 258 a byte back)", std::vector<uint8_t>(100000, 9), 321});
    std::vector<uint8_t> noise(200000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    all.push_back({"noise (every literal, no match)", noise, 81});
    // Bytes of halving likelihood: a plain Huffman code would give the rarest longer codes than
    // the format allows.
    std::vector<uint8_t> skewed(1 << 20);
    for (uint8_t& b : skewed) b = static_cast<uint8_t>(std::min(std::countr_zero(random() | (1u << 30)), 30));
    all.push_back({"lengths past 15 bits cut down", skewed, 1000});
    all.push_back({"text rows over many blocks", text_like(3000, 321, 1), 321});
    // Past a megabyte the rows are compressed in pieces side by side and joined: matches reach
    // back over each cut, and the pieces' streams must follow on from each other.
    all.push_back({"a tall picture in pieces", text_like(12000, 321, 4), 321});
    all.push_back({"one byte over pieces (runs across each cut)", std::vector<uint8_t>(3 << 20, 5), 321});
    // Rows of 32768 bytes: the row above is just in reach.
    all.push_back({"the row above at the window's edge", text_like(6, 32768, 2), 32768});
    all.push_back({"rows of 1-bit text", text_like(400, 81, 3), 81});
    return all;
}

TEST(png_deflate, zlib_inflates_every_kind_of_input_back) {
    for (const deflate_case& c : cases()) {
        const std::vector<uint8_t> stream = pc::png::deflate_rows(c.data, c.line);
        EXPECT_EQ(inflated(stream, c.data.size()), c.data) << c.name;
    }
}

}  // namespace
