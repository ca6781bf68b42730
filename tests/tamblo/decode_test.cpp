// The frame decoders on hand-built chunks: sign rules, packet counts, skips, clipping at the
// screen's end, and payloads that end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"
#include "support/fli_writer.h"
#include "tamblo/decode.h"
#include "tamblo/fli_file.h"

namespace {

using testing_support::fli::bytes;
namespace fli = testing_support::fli;

// None of the expected writes in the case tables uses this value, so a pixel left alone cannot
// pass for a written one.
constexpr uint8_t background = 0xEE;

// Bytes expected on the screen from `offset` on, which is row * 320 + column with both counted
// from 0.
struct write_at {
    int offset;
    bytes values;
};

bytes repeat(int n, uint8_t v) { return bytes(static_cast<size_t>(n), v); }

// Decodes into arrays of its own through `record`, so pixels and colour mirror can be compared
// without video memory. The DAC is still the machine's. Table tests call SetUp again for each
// case, since the framework runs it only once per test.
class decoder : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset_machine();
        tamblo::reset_decoder();
        screen.fill(background);
        record.pixels = screen.data();
        record.cmap = mirror.data();
        // Copied after reset_decoder, which puts the default palette into the map. Entries that a
        // test does not set must still hold that palette. The assignment keeps the array's
        // address, so record.cmap stays valid.
        mirror = tamblo::cmap;
    }

    tamblo::screen_pixels pixels() { return tamblo::screen_pixels{screen}; }

    // The screen as it should be: the background with `writes` laid over it in order.
    static std::array<uint8_t, pc::vga_bytes> expected(const std::vector<write_at>& writes) {
        std::array<uint8_t, pc::vga_bytes> e;
        e.fill(background);
        // Later writes cover earlier ones; the byte run case whose first line spills into the next
        // row relies on that.
        for (const write_at& w : writes) std::copy(w.values.begin(), w.values.end(), e.begin() + w.offset);
        return e;
    }

    // Index of the first pixel that differs, or -1.
    int first_difference(const std::array<uint8_t, pc::vga_bytes>& want) const {
        // The index returned shows where decoding went wrong: 965 is row 3, column 5.
        auto m = std::mismatch(screen.begin(), screen.end(), want.begin());
        return m.first == screen.end() ? -1 : static_cast<int>(m.first - screen.begin());
    }

    std::array<uint8_t, pc::vga_bytes> screen{};
    std::array<uint8_t, tamblo::cmap_bytes> mirror{};
    tamblo::screen_record record{};
};

// Chunk payload without its 6-byte header.
bytes payload_of(const bytes& chunk) { return bytes(chunk.begin() + 6, chunk.end()); }

bytes lc_payload(uint16_t first, uint16_t count, const bytes& lines) {
    return payload_of(fli::lc_chunk(first, count, lines));
}

// FLI_BRUN data: the given lines, then lines of no packets up to 200.
bytes brun_payload(const std::vector<bytes>& lines) {
    // Each line begins with its packet count, so a single 0 byte is a whole line that draws
    // nothing.
    bytes out;
    for (const bytes& l : lines) out.insert(out.end(), l.begin(), l.end());
    for (size_t i = lines.size(); i < 200; ++i) out.push_back(0);
    return out;
}

struct pixel_case {
    std::string name;
    bytes payload;
    std::vector<write_at> writes;
};

TEST_F(decoder, line_compressed_delta) {
    // From column 255, a run of 100 passes the row's end at 320. In row 3 it covers pixels 1215 to
    // 1314, the last 35 of them in row 4.
    bytes run_100{1, 255, static_cast<uint8_t>(-100), 3};  // skip 255, then a run of 100
    // Each line is a packet count, then packets of skip, signed size and data. A positive size
    // copies that many bytes; a negative one repeats a single byte, so 0xFD (-3) writes it three
    // times. In the last-pixel case row 199 starts at 63680, the skips of 255 and 60 lead to
    // 63995, and only 5 of the run's 128 pixels fit before 64000.
    const std::vector<pixel_case> cases = {
        {"first line 10, two lines, touches rows 10 and 11 only",
         lc_payload(10, 2, {1, 5, 2, 1, 2, /**/ 1, 0, 0xFD, 7}),
         {{10 * 320 + 5, {1, 2}}, {11 * 320, {7, 7, 7}}}},
        {"a line with packet count 0 stays as it was", lc_payload(0, 2, {0, /**/ 1, 1, 1, 9}), {{321, {9}}}},
        {"size 3 copies three bytes", lc_payload(0, 1, {1, 0, 3, 4, 5, 6}), {{0, {4, 5, 6}}}},
        {"size -3 writes its byte three times", lc_payload(0, 1, {1, 0, 0xFD, 8}), {{0, {8, 8, 8}}}},
        {"skips add up along the row", lc_payload(0, 1, {2, 2, 1, 1, 3, 0xFE, 2}), {{2, {1}}, {6, {2, 2}}}},
        {"size 0 copies nothing but its skip counts", lc_payload(0, 1, {2, 10, 0, 5, 1, 4}), {{15, {4}}}},
        {"line count 0 changes nothing", lc_payload(5, 0, {1, 0, 1, 9}), {}},
        {"first line past the last row changes nothing", lc_payload(200, 1, {1, 0, 1, 9}), {}},
        {"a packet past the row's end goes on into the next row",
         lc_payload(3, 1, run_100),
         {{3 * 320 + 255, repeat(100, 3)}}},
        {"nothing is written past the last pixel",
         lc_payload(199, 1, {2, 255, 0, 60, static_cast<uint8_t>(-128), 5}),
         {{63995, repeat(5, 5)}}},
        {"a literal cut short by the payload's end gives what is there",
         lc_payload(0, 1, {1, 0, 5, 1, 2}),
         {{0, {1, 2}}}},
        {"a run without its byte writes nothing", lc_payload(0, 1, {1, 0, 0xFD}), {}},
        {"a line count beyond the data stops where the data does", lc_payload(0, 60000, {1, 0, 1, 6}), {{0, {6}}}},
        {"a payload too short for its own header changes nothing", bytes{10}, {}},
    };
    for (const pixel_case& c : cases) {
        SetUp();
        tamblo::decode_lc(c.payload, pixels());
        EXPECT_EQ(first_difference(expected(c.writes)), -1) << c.name;
    }
}

TEST_F(decoder, byte_run) {
    // The signs mean the reverse of the line-compressed ones: a positive size repeats, a negative
    // one copies, and there is no skip byte. A size of 0 still uses up its data byte; otherwise
    // the 9 in that case would be read as the next size. Three runs of 127 make 381 pixels, 61
    // beyond the row, and the next line starts again at pixel 320 and overwrites the first two of
    // those.
    const std::vector<pixel_case> cases = {
        {"size 3 writes its byte three times", brun_payload({{1, 3, 7}}), {{0, {7, 7, 7}}}},
        {"size -3 copies three bytes", brun_payload({{1, 0xFD, 1, 2, 3}}), {{0, {1, 2, 3}}}},
        {"size 0 takes its byte and writes nothing", brun_payload({{2, 0, 9, 2, 4}}), {{0, {4, 4}}}},
        {"packet count 0 leaves the line as it was", brun_payload({{0}, {1, 1, 5}}), {{320, {5}}}},
        {"each line starts at its row, whatever the line before wrote",
         brun_payload({{3, 127, 1, 127, 1, 127, 1}, {1, 2, 9}}),
         {{0, repeat(381, 1)}, {320, {9, 9}}}},
        {"the last row stops at the last pixel",
         [] {
             // 199 empty lines lead to the last row, where a run of 381 pixels has room for 320.
             std::vector<bytes> lines(199, bytes{0});
             lines.push_back({3, 127, 1, 127, 1, 127, 1});
             return brun_payload(lines);
         }(),
         {{199 * 320, repeat(320, 1)}}},
        {"a payload shorter than the picture decodes what it holds", bytes{1, 2, 6}, {{0, {6, 6}}}},
        {"a literal cut short by the payload's end gives what is there", bytes{1, 0xFC, 1, 2}, {{0, {1, 2}}}},
    };
    for (const pixel_case& c : cases) {
        SetUp();
        tamblo::decode_brun(c.payload, pixels(), 200);
        EXPECT_EQ(first_difference(expected(c.writes)), -1) << c.name;
    }
}

TEST_F(decoder, byte_run_decodes_the_screen_height_in_lines) {
    // The payload holds data for more lines than the height of 1 asks for, and the second line
    // must stay undrawn.
    tamblo::decode_brun(brun_payload({{1, 2, 1}, {1, 2, 2}}), pixels(), 1);
    EXPECT_EQ(first_difference(expected({{0, {1, 1}}})), -1);
}

TEST_F(decoder, black_and_copy) {
    tamblo::decode_black(pixels());
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), pc::vga_bytes);

    fli::picture p(pc::vga_bytes);
    // Neighbours in a row differ by 7 and each row adds one more, so a shifted copy shows. Pixel 1
    // is 7; pixel 320 is 2240 + 1, stored as 193.
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 320);
    tamblo::decode_copy(p, pixels());
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), p.begin()));

    // Puts the background back; after the full copy, the pixels behind the three short ones would
    // still hold the picture.
    SetUp();
    tamblo::decode_copy(bytes{1, 2, 3}, pixels());
    EXPECT_EQ(first_difference(expected({{0, {1, 2, 3}}})), -1) << "a short copy gives what it holds";
}

// 6-bit colour number i as a distinct triple.
bytes colours(int first, int n) {
    // The first two components together tell all 256 numbers apart: 5 and 69 share the first, 5,
    // but have 1 and 17 as the second. Number 70 gives 6, 17, 57.
    bytes rgb;
    for (int i = first; i < first + n; ++i) {
        rgb.push_back(static_cast<uint8_t>(i % 64));
        rgb.push_back(static_cast<uint8_t>((i / 4) % 64));
        rgb.push_back(static_cast<uint8_t>((63 - i) & 63));
    }
    return rgb;
}

// A colour packet is a skip, a count and the colours, where count 0 stands for 256.
struct colour_case {
    std::string name;
    std::vector<fli::colour_packet> packets;
    std::vector<std::pair<int, int>> set;  // (entry, colour number in colours()) expected
    size_t cut = 0;                        // bytes taken off the payload's end
};

TEST_F(decoder, colour_packets_reach_dac_and_mirror_alike) {
    std::vector<std::pair<int, int>> all, wrapped, tail;
    for (int i = 0; i < 256; ++i) all.push_back({i, i});
    // After a skip of 2, colour 253 lands on entry 255, and colours 254 and 255 go to entries 0
    // and 1.
    for (int i = 0; i < 256; ++i) wrapped.push_back({(i + 2) % 256, i});
    // Colours 0 to 5 fill entries 250 to 255, and colours 6 to 9 go on in entries 0 to 3.
    for (int i = 0; i < 10; ++i) tail.push_back({(250 + i) % 256, i});
    const std::vector<colour_case> cases = {
        {"skip 0, count 0 sets all 256 entries", {{0, 0, colours(0, 256)}}, all},
        {"skips count from the entry after the last colour",
         {{2, 1, colours(0, 1)}, {3, 2, colours(1, 2)}},
         {{2, 0}, {6, 1}, {7, 2}}},
        {"a packet past entry 255 goes on at entry 0", {{250, 10, colours(0, 10)}}, tail},
        {"count 0 after a skip is still 256 colours", {{2, 0, colours(0, 256)}}, wrapped},
        {"no packets change nothing", {}, {}},
        {"a colour cut short is not set", {{0, 3, colours(0, 3)}}, {{0, 0}, {1, 1}}, 2},
    };
    for (const colour_case& c : cases) {
        SetUp();
        bytes payload = payload_of(fli::color_chunk(c.packets));
        // Three colours take 9 bytes. With 2 cut off, 7 remain: two whole colours and one byte of
        // the third, which must not be set.
        payload.resize(payload.size() - c.cut);
        // The DAC and the mirror are filled by separate functions that each walk the payload, so
        // both must agree on skips, wrapping and cut colours.
        tamblo::load_dac(payload);
        tamblo::store_cmap(payload, tamblo::colour_map{mirror});

        // Starting from the default palette also checks that entries outside the packets keep
        // their colours.
        std::array<pc::rgb6, 256> want = pc::default_palette();
        bytes numbered = colours(0, 256);
        for (auto [entry, n] : c.set) want[entry] = {numbered[3 * n], numbered[3 * n + 1], numbered[3 * n + 2]};
        for (int e = 0; e < 256; ++e) {
            pc::rgb6 in_mirror{mirror[3 * e], mirror[3 * e + 1], mirror[3 * e + 2]};
            // A fatal check, so one wrong skip reports its first bad entry and not up to 256 of
            // them.
            ASSERT_EQ(pc::machine().dac[e], want[e]) << c.name << ", DAC entry " << e;
            ASSERT_EQ(in_mirror, want[e]) << c.name << ", mirror entry " << e;
        }
    }
}

// The fixture's mirror is copied from this map, so the colour tests depend on this starting state.
// The screen record must also point at the real video memory and at this same map.
TEST(colour_map_mirror, starts_as_the_palette_of_mode_13h) {
    tamblo::reset_decoder();
    for (int e = 0; e < 256; ++e) {
        pc::rgb6 c{tamblo::cmap[3 * e], tamblo::cmap[3 * e + 1], tamblo::cmap[3 * e + 2]};
        EXPECT_EQ(c, pc::default_palette()[e]) << "entry " << e;
    }
    EXPECT_EQ(tamblo::vga_screen.pixels, pc::vga_memory());
    EXPECT_EQ(tamblo::vga_screen.cmap, tamblo::cmap.data());
    EXPECT_EQ(tamblo::vga_screen.height, 200);
}

struct frame_case {
    std::string name;
    int16_t chunk_count;
    bytes body;
    std::vector<write_at> writes;
};

bytes join(const std::vector<bytes>& parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The walk goes from chunk to chunk by the size each header gives, and ends at the chunk count,
// the body's end or a size that cannot be right. What was drawn before such an end stays.
TEST_F(decoder, chunk_walk) {
    const bytes dot = fli::lc_chunk(0, 1, {1, 4, 1, 9});  // pixel 4 becomes 9
    bytes oversized = dot;
    oversized[0] = static_cast<uint8_t>(oversized[0] + 1);  // one byte more than the body holds
    bytes tiny = fli::chunk(14, {});
    // A size of 5 is less than the header itself, so the dot behind it must not be reached.
    tiny[0] = 5;
    bytes wide = fli::chunk(14, {});
    // Byte 2 is the third byte of the size. Taken in full, the size would reach far past the body
    // and the dot after it would be lost; taken as 6, it leads straight to the dot.
    wide[2] = 1;  // size 10006h: the low 16 bits say 6
    // In the last case black clears the screen, the dot sets pixel 4 and the run of two sets
    // pixels 5 and 6, giving 9, 3, 3. Black applied last would wipe them out.
    const std::vector<frame_case> cases = {
        {"type 14 and unknown types are passed over",
         3,
         join({fli::chunk(14, {1, 2, 3, 4}), fli::chunk(7, bytes(40, 0xFF)), dot}),
         {{4, {9}}}},
        {"chunk count 0 draws nothing", 0, dot, {}},
        {"a negative chunk count draws nothing", -1, dot, {}},
        {"a chunk count beyond the body ends with the body", 5, dot, {{4, {9}}}},
        {"a chunk below 6 bytes ends the frame", 2, join({tiny, dot}), {}},
        {"a chunk past the body's end ends the frame, earlier ones stay", 2, join({dot, oversized}), {{4, {9}}}},
        {"a body too short for a chunk header draws nothing", 1, bytes{8, 0, 0}, {}},
        {"only the low 16 bits of a size lead to the next chunk", 2, join({wide, dot}), {{4, {9}}}},
        {"chunks apply in order",
         3,
         join({fli::black_chunk(), dot, fli::lc_chunk(0, 1, {1, 5, 0xFE, 3})}),
         {{0, repeat(pc::vga_bytes, 0)}, {4, {9, 3, 3}}}},
    };
    for (const frame_case& c : cases) {
        SetUp();
        tamblo::decode_chunks(record, c.chunk_count, c.body);
        EXPECT_EQ(first_difference(expected(c.writes)), -1) << c.name;
    }
}

TEST_F(decoder, colour_chunk_in_a_frame_goes_to_the_records_mirror) {
    bytes body = fli::color_chunk({{5, 1, {10, 20, 30}}});
    tamblo::decode_chunks(record, 1, body);
    // Entry 5 takes bytes 15 to 17 of the mirror, three to a colour. The fixture's own array is
    // checked, which shows that the map named by the record was used.
    EXPECT_EQ((pc::rgb6{mirror[15], mirror[16], mirror[17]}), (pc::rgb6{10, 20, 30}));
    EXPECT_EQ(pc::machine().dac[5], (pc::rgb6{10, 20, 30}));
    EXPECT_EQ(first_difference(expected({})), -1);
}

TEST(decode_frame, waits_for_the_retrace_even_for_an_empty_frame) {
    pc::run_headless("", [] {
        tamblo::reset_decoder();
        pc::inportb(0x3DA);  // take the retrace under way, if any
        int64_t before = pc::clock::now_ns();
        tamblo::frame_header header{16, tamblo::frame_magic, 0};
        tamblo::decode_frame(tamblo::vga_screen, header, {});
        int64_t after = pc::clock::now_ns();
        // Dividing by the frame length numbers the display frames. Comparing those numbers, not
        // the time passed, accepts a short wait as long as it crosses into a new frame.
        EXPECT_GT(after / pc::frame_ns, before / pc::frame_ns) << "a new display frame has begun";
        return 0;
    });
}

TEST(decode_chunks, marks_the_screen_written_whatever_the_chunks) {
    // The decoders write video memory directly: the host learns of it from the change counter.
    struct mark_case {
        const char* what;
        std::vector<uint8_t> body;
        int16_t chunks;
    };
    // The black chunk is a bare header: size 6 in four bytes, then the type in two, low byte
    // first. The last body is too short to hold a header, yet the mark is still expected.
    const std::vector<mark_case> cases = {
        {"an empty frame", {}, 0},
        {"a black chunk", {6, 0, 0, 0, tamblo::chunk::black, 0}, 1},
        {"a chunk cut short", {6, 0}, 1},
    };
    for (const mark_case& c : cases) {
        pc::run_headless("", [&] {
            tamblo::reset_decoder();
            // Read after reset_decoder, so that a change made by the reset cannot pass for one
            // made by the decoding. Only a difference is checked, not how far the counter moves.
            const uint32_t before = pc::machine().generation;
            tamblo::decode_chunks(tamblo::vga_screen, c.chunks, c.body);
            EXPECT_NE(pc::machine().generation, before) << c.what;
            return 0;
        });
    }
}

}  // namespace
