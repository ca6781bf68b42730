// The FLC chunk decoders on hand-built chunks, into pictures of other sizes than 320 x 200: the
// words of DELTA_FLC, lines filled to their width, cuts at a row's end, 32-bit chunk sizes, the
// palette's 8-bit components, and the band of rows a frame changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "support/fli_writer.h"
#include "tamblo/decode.h"
#include "tamblo/flc_decode.h"

namespace {

namespace fli = testing_support::fli;
namespace flc = testing_support::fli::flc;
using fli::bytes;

// Runs hand-built chunks through the FLC decoders and compares the whole resulting picture, not
// just the touched pixels, with one built from a short list of writes. The fixture refills its
// small picture with a background value before each case, so a stray write shows up, and so does a
// written 0, which a cleared picture would hide. DELTA_FLC payloads go straight to their decoder,
// the other chunk types through the walk over a frame's chunks, which also takes a chunk count.
// Most tables check the band of changed rows beside the pixels. Palette chunks are checked in the
// machine's DAC and in the player's own colour map.
constexpr uint8_t background = 0xEE;
// Copy rows of 21 pixels are padded to 24 bytes, so a decoder that mixes up the width and the
// padded row length shifts every row after the first.
constexpr int width = 21, height = 6;  // odd, and narrower than a packet's reach

// One stretch of expected pixels starting at column x of row y. The values are laid down in one
// piece, so a list longer than the row runs on into the next rows; the whole-picture cases use
// that with a single entry at 0,0.
struct write_at {
    int x, y;
    bytes values;  // along the row
};

// A word as DELTA_FLC stores it, little-endian.
bytes word(uint16_t w) { return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }
// Chains the parts in order with nothing between them, so a table entry can mix little-endian
// words with raw packet bytes, or put several chunks into one frame body.
bytes join(const std::vector<bytes>& parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class flc_decoder : public ::testing::Test {
protected:
    // gtest calls this once before each test; the table loops call it again by hand so that no
    // case sees the pixels or the changed band of the one before. The background goes in after
    // reset_picture, which gives the picture its size.
    void SetUp() override {
        pc::reset_machine();
        tamblo::reset_decoder();
        tamblo::reset_picture(picture, width, height);
        std::fill(picture.pixels.begin(), picture.pixels.end(), background);
    }

    // The picture's rows as they should be, each a string of values (background elsewhere).
    static std::vector<uint8_t> expected(const std::vector<write_at>& writes) {
        // Later writes overlay earlier ones. Nothing is clipped here, so each entry must end
        // within the 126 pixels.
        std::vector<uint8_t> e(width * height, background);
        for (const write_at& w : writes) std::copy(w.values.begin(), w.values.end(), e.begin() + w.y * width + w.x);
        return e;
    }
    // Empty when the picture is as expected, otherwise the first differing pixel, so that a
    // failing EXPECT_EQ prints where it went wrong. Offset 47, for instance, is reported as 5,2,
    // since 47 = 2 * 21 + 5. It holds only for pictures of width x height.
    std::string first_difference(const std::vector<write_at>& writes) const {
        const std::vector<uint8_t> want = expected(writes);
        // This form of mismatch takes the second range's length on trust: the picture must not
        // hold more pixels than the expected 126.
        auto m = std::mismatch(picture.pixels.begin(), picture.pixels.end(), want.begin());
        if (m.first == picture.pixels.end()) return "";
        const auto at = m.first - picture.pixels.begin();
        return "pixel " + std::to_string(at % width) + "," + std::to_string(at / width) + " is " +
               std::to_string(*m.first) + ", not " + std::to_string(*m.second);
    }

    tamblo::flc_picture picture;
};

// A DELTA_FLC payload without its chunk header. The default band, 0 to -1, is the empty one: a
// case that leaves it out expects no row to be marked.
struct pixel_case {
    std::string name;
    bytes payload;
    std::vector<write_at> writes;
    int first_changed = 0, last_changed = -1;
};

TEST_F(flc_decoder, delta_flc_words) {
    // A payload starts with its line count. Before a line's packet count may stand words told
    // apart by their top two bits: 0xFFFD is -3 and moves from row 0 to row 3, 0x8042 puts 0x42 in
    // column 20. Packet sizes count words, not bytes: 0xFD is -3, so 7, 8 is written three times.
    // The run of four words at column 18 has room for three of its eight bytes, hence 1, 2, 1.
    const std::vector<pixel_case> cases = {
        {"one line: skip 2, two words copied",
         join({word(1), word(1), {2, 2, 1, 2, 3, 4}}),
         {{2, 0, {1, 2, 3, 4}}},
         0,
         0},
        {"a negative count repeats one word",
         join({word(1), word(1), {0, 0xFD, 7, 8}}),
         {{0, 0, {7, 8, 7, 8, 7, 8}}},
         0,
         0},
        {"skips add up along the row",
         join({word(1), word(2), {1, 1, 5, 6, 2, 0xFF, 9, 9}}),
         {{1, 0, {5, 6}}, {5, 0, {9, 9}}},
         0,
         0},
        {"a skip word passes over lines, and is not a line of the count",
         join({word(2), word(0xFFFD), word(1), {0, 1, 3, 3}, word(1), {4, 1, 4, 4}}),
         {{0, 3, {3, 3}}, {4, 4, {4, 4}}},
         3,
         4},
        {"the last-byte word sets the row's last pixel, then the packet count follows",
         join({word(1), word(0x8042), word(1), {0, 1, 1, 1}}),
         {{0, 0, {1, 1}}, {20, 0, {0x42}}},
         0,
         0},
        {"a last byte alone, with no packets",
         join({word(1), word(0xFFFF), word(0x8005), word(0)}),
         {{20, 1, {5}}},
         1,
         1},
        {"packet count 0 leaves the line as it was, and counts",
         join({word(2), word(0), word(1), {0, 1, 6, 6}}),
         {{0, 1, {6, 6}}},
         1,
         1},
        {"a run past the row's end is cut there",
         join({word(1), word(1), {18, 0xFC, 1, 2}}),
         {{18, 0, {1, 2, 1}}},
         0,
         0},
        {"a literal past the row's end is cut there, the next line still drawn",
         join({word(2), word(1), {16, 3, 1, 2, 3, 4, 5, 6}, word(1), {0, 1, 8, 8}}),
         {{16, 0, {1, 2, 3, 4, 5}}, {0, 1, {8, 8}}},
         0,
         1},
        {"a skip past the last line ends the chunk", join({word(2), word(0xFFF0), word(1), {0, 1, 1, 1}}), {}},
        {"a word of 4000h-7FFFh ends the chunk, what came before stays",
         join({word(3), word(1), {0, 1, 9, 9}, word(0x4001), word(1), {0, 1, 1, 1}}),
         {{0, 0, {9, 9}}},
         0,
         0},
        {"a line count beyond the data stops where the data does",
         join({word(500), word(1), {0, 1, 2, 2}}),
         {{0, 0, {2, 2}}},
         0,
         0},
        {"a literal cut short by the payload's end gives what is there",
         join({word(1), word(1), {0, 3, 1, 2, 3}}),
         {{0, 0, {1, 2, 3}}},
         0,
         0},
        {"a run without its word writes nothing", join({word(1), word(1), {0, 0xFE, 4}}), {}, 0, 0},
        {"an empty payload changes nothing", {}, {}},
    };
    for (const pixel_case& c : cases) {
        SetUp();
        tamblo::decode_delta_flc(c.payload, picture);
        EXPECT_EQ(first_difference(c.writes), "") << c.name;
        // The band follows the lines that had packets, not the pixels written: the run without its
        // word still marks row 0, while the line of packet count 0 marks nothing.
        EXPECT_EQ(picture.first_changed, c.first_changed) << c.name;
        EXPECT_EQ(picture.last_changed, c.last_changed) << c.name;
    }
}

// The two formats read the sign of a packet's size in opposite ways. In DELTA_FLI 0xFE repeats the
// next byte twice; in BYTE_RUN it copies the next two bytes, and a positive size is the run.
TEST_F(flc_decoder, delta_fli_and_byte_run_lines) {
    // Byte runs: lines of 21 pixels (the packet count byte is not what ends them); the lines a
    // case leaves out are runs of 0.
    auto brun_lines = [](const std::vector<bytes>& lines) {
        bytes out = join(lines);
        // Packet count 0, then a run of 21 zeros. The count of 0 would give an empty line if the
        // decoder went by it.
        for (size_t i = lines.size(); i < height; ++i) out.insert(out.end(), {0, 21, 0});
        return out;
    };
    // The filler lines of brun_lines overwrite the background with 0, so the expected picture
    // needs those rows as writes too.
    auto zero_rows_from = [](int y, std::vector<write_at> writes) {
        for (; y < height; ++y) writes.push_back({0, y, bytes(width, 0)});
        return writes;
    };
    struct line_case {
        std::string name;
        uint16_t type;
        bytes payload;
        std::vector<write_at> writes;
    };
    // In the second case a run of five (0xFB is -5) starts at column 19 and has room for two; the
    // next line must still begin at its own packet count. The size 0 case hands over the byte 9,
    // and the 21 after it must be read as the next size.
    const std::vector<line_case> cases = {
        {"DELTA_FLI: first line 2, a copy and a run",
         flc::delta_fli,
         {2, 0, 1, 0, 2, 3, 1, 4, 0, 0xFE, 5},
         {{3, 2, {4, 5, 5}}}},
        {"DELTA_FLI: a run past the row's end is cut there, the next line still drawn",
         flc::delta_fli,
         {0, 0, 2, 0, 1, 19, 0xFB, 6, 1, 0, 1, 7},
         {{19, 0, {6, 6}}, {0, 1, {7}}}},
        {"DELTA_FLI: a first line past the last row changes nothing", flc::delta_fli, {6, 0, 1, 0, 1, 0, 1, 3}, {}},
        {"BYTE_RUN: the packet count is passed over, each line filled to its width", flc::byte_run,
         brun_lines({{0, 21, 4}, {200, 0xFF, 9, 20, 8}}),
         zero_rows_from(2, {{0, 0, bytes(21, 4)}, {0, 1, bytes{9}}, {1, 1, bytes(20, 8)}})},
        {"BYTE_RUN: a run past the row's end is cut there; the next line starts at its row", flc::byte_run,
         brun_lines({{1, 30, 3}, {1, 21, 2}}), zero_rows_from(2, {{0, 0, bytes(21, 3)}, {0, 1, bytes(21, 2)}})},
        {"BYTE_RUN: size 0 takes its byte and writes nothing", flc::byte_run, brun_lines({{2, 0, 9, 21, 1}}),
         zero_rows_from(1, {{0, 0, bytes(21, 1)}})},
        {"BYTE_RUN: a payload shorter than the picture decodes what it holds",
         flc::byte_run,
         {1, 0xFE, 1, 2},
         {{0, 0, {1, 2}}}},
    };
    for (const line_case& c : cases) {
        SetUp();
        // The payload gets a chunk header here, so the type picks the decoder.
        tamblo::decode_flc_chunks(picture, 1, fli::chunk(c.type, c.payload));
        EXPECT_EQ(first_difference(c.writes), "") << c.name;
    }
}

TEST_F(flc_decoder, a_chunk_past_64_kib_and_the_chunks_after_it) {
    // A COPY too big for 16 bits of chunk size; a postage stamp and an unknown type passed over.
    tamblo::reset_picture(picture, 400, 200);
    flc::image big = flc::blank(400, 200);
    // Each pixel holds its row number, 0 to 199, which fits a byte, so a row drawn in the wrong
    // place is seen.
    for (size_t i = 0; i < big.pixels.size(); ++i) big.pixels[i] = static_cast<uint8_t>(i / 400);
    const bytes body = join({flc::copy_chunk(big), flc::postage_stamp_chunk(), fli::chunk(99, bytes(8, 2)),
                             fli::chunk(flc::delta_fli, {7, 0, 1, 0, 1, 0, 1, 0xAA})});
    // The 80,000 pixels alone pass 65,536; without this the test could shrink below the size it is
    // about and still pass.
    ASSERT_GT(body.size(), 0x10000u);
    // The dot of the fourth chunk lands on row 7 only if the walk steps over the three chunks
    // before it by their full sizes.
    tamblo::decode_flc_chunks(picture, 4, body);
    EXPECT_EQ(picture.pixels[199 * 400 + 399], 199);
    EXPECT_EQ(picture.pixels[7 * 400], 0xAA);
    EXPECT_EQ(picture.pixels[7 * 400 + 1], 7);
    EXPECT_EQ(picture.first_changed, 0);
    // The COPY marked rows 0 to 199; the single line drawn after it must not narrow the band to
    // row 7.
    EXPECT_EQ(picture.last_changed, 199);
}

TEST_F(flc_decoder, whole_pictures_and_the_chunk_walk) {
    flc::image copy = flc::blank(width, height);
    // Values 0 to 125, each used once, so that any shift between rows or columns shows.
    for (size_t i = 0; i < copy.pixels.size(); ++i) copy.pixels[i] = static_cast<uint8_t>(i);
    // Sets column 2 of row 1 to 5. Around a BLACK chunk the first dot must vanish and the third
    // chunk, beyond a count of 2, must not put it back.
    const bytes one_dot = fli::chunk(flc::delta_fli, {1, 0, 1, 0, 1, 2, 1, 5});
    bytes claims_more = fli::chunk(flc::delta_fli, {0, 0, 1, 0, 1, 1, 1, 3});
    // The size is a little-endian 32-bit number at the chunk's start: 6 bytes of header and 8 of
    // payload make 0x000E, which becomes 0x100E.
    claims_more[1] = 0x10;  // the size says 4 KiB more than the body holds
    const bytes all_black(width * height, 0);
    struct walk_case {
        std::string name;
        int16_t count;
        bytes body;
        std::vector<write_at> writes;
        int first_changed, last_changed;
    };
    // Whether COPY rows are padded is told from the payload's size: exactly 126 bytes are plain
    // rows, otherwise a row takes 24. So 30 bytes give row 0 its 21 pixels, skip 3 of padding and
    // leave 6 for row 1.
    const std::vector<walk_case> walks = {
        {"COPY of the whole picture, rows padded to 24 bytes",
         1,
         flc::copy_chunk(copy),
         {{0, 0, copy.pixels}},
         0,
         height - 1},
        {"COPY of exactly width x height bytes: rows unpadded",
         1,
         flc::copy_chunk(copy, false),
         {{0, 0, copy.pixels}},
         0,
         height - 1},
        {"COPY shorter than the picture gives the rows it holds",
         1,
         fli::chunk(flc::copy, bytes(30, 3)),
         {{0, 0, bytes(21, 3)}, {0, 1, bytes(6, 3)}},
         0,
         1},
        {"BLACK clears the picture", 1, fli::chunk(flc::black, {}), {{0, 0, all_black}}, 0, height - 1},
        {"chunk count 2 of 3 draws two",
         2,
         join({one_dot, fli::chunk(flc::black, {}), one_dot}),
         {{0, 0, all_black}},
         0,
         height - 1},
        {"a negative chunk count draws nothing", -1, one_dot, {}, 0, -1},
        {"a chunk claiming more than the body gives what the body holds", 1, claims_more, {{1, 0, {3}}}, 0, 0},
        {"a chunk size below 6 ends the frame", 2, join({{4, 0, 0, 0, 13, 0}, one_dot}), {}, 0, -1},
        {"a palette changes no row", 1, flc::palette_256_chunk(bytes(768, 255)), {}, 0, -1},
    };
    for (const walk_case& c : walks) {
        SetUp();
        tamblo::decode_flc_chunks(picture, c.count, c.body);
        EXPECT_EQ(first_difference(c.writes), "") << c.name;
        EXPECT_EQ(picture.first_changed, c.first_changed) << c.name;
        EXPECT_EQ(picture.last_changed, c.last_changed) << c.name;
    }
}

TEST_F(flc_decoder, palettes_of_8_and_6_bits) {
    // COLOR_256: the DAC and the mirror take the upper six bits; COLOR_64 its values as they are.
    const bytes body =
        join({flc::color_256_chunk({{2, 2, {255, 128, 3, 4, 8, 252}}}), fli::color_chunk({{10, 1, {63, 0, 31}}})});
    tamblo::decode_flc_chunks(picture, 2, body);
    const pc::machine_state& m = pc::machine();
    // Entries 2 and 3 come from one packet that skips 2 entries. Each component is shifted right
    // by two: 255 gives 63, 128 gives 32 and 3 gives 0.
    EXPECT_EQ(m.dac[2], (pc::rgb6{63, 32, 0}));
    EXPECT_EQ(m.dac[3], (pc::rgb6{1, 2, 63}));
    EXPECT_EQ(m.dac[10], (pc::rgb6{63, 0, 31}));  // each chunk counts its entries from 0
    // The entry just behind the packet keeps its start-up colour, so the packet wrote no more than
    // its two entries.
    EXPECT_EQ(m.dac[4], pc::default_palette()[4]);
    // The mirror holds three bytes an entry: entry 2 begins at byte 6, entry 10 at byte 30.
    EXPECT_EQ(bytes(tamblo::cmap.begin() + 6, tamblo::cmap.begin() + 12), (bytes{63, 32, 0, 1, 2, 63}));
    EXPECT_EQ(bytes(tamblo::cmap.begin() + 30, tamblo::cmap.begin() + 33), (bytes{63, 0, 31}));
    // One packet of count 0 is all 256 colours.
    bytes grey(768);
    // Entry k is the grey k, so entry 5 ends as 5 / 4 = 1 and entry 255 as 63.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i / 3);
    tamblo::decode_flc_chunks(picture, 1, flc::palette_256_chunk(grey));
    EXPECT_EQ(m.dac[255], (pc::rgb6{63, 63, 63}));
    EXPECT_EQ(m.dac[5], (pc::rgb6{1, 1, 1}));
}

}  // namespace
