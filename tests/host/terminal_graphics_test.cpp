// Pictures in the terminal: replies to the start-up questions (never keys), the choice of
// protocol, placement, and the sixel and kitty encoders read back by decoders of their own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/host/terminal/term_graphics.h"
#include "platform/host/terminal/term_keys.h"
#include "platform/host/terminal/term_kitty.h"
#include "platform/host/terminal/term_pixels.h"
#include "platform/host/terminal/term_sixel.h"
#include "platform/pc/keyboard.h"
#include "platform/picture/picture.h"

namespace {

using namespace pc::host::term;

// Checks the terminal's picture support from the first replies to the encoded pixels. Raw bytes,
// cut and timed as a terminal might send them, go through a key_decoder; its replies fill a
// graphics_probe by way of take_reply, and whatever else arrives must come out as keys. Later
// tests turn a probe into a protocol and a screen size into a scale and position, and compare text
// drawn in pixels with the snapshot renderer. The sixel and kitty output is parsed back by readers
// written here and must give the source picture again. A decoder keeps unfinished sequences
// between reads, so each case starts with a new one.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Feeds the reads to one decoder 1 ms apart and applies the replies as they come. Keys are
// appended to the vector, so a caller that uses it again must clear it first; null drops them.
graphics_probe probe_of(std::initializer_list<std::string_view> reads, std::vector<uint16_t>* keys = nullptr) {
    key_decoder d;
    graphics_probe p;
    int64_t t = 0;
    for (std::string_view r : reads) {
        decoded_input in;
        decode_bytes(d, bytes_of(r), t += 1'000'000, in);
        for (const terminal_reply& reply : in.replies) take_reply(p, reply);
        if (keys) keys->insert(keys->end(), in.keys.begin(), in.keys.end());
    }
    // Goes one nanosecond past the timeout so that a sequence still unfinished is settled. Without
    // this its bytes would stay in the decoder and show up neither as keys nor as a dropped reply.
    decoded_input in;
    decode_timeout(d, t + sequence_timeout_ns + 1, in);
    if (keys) keys->insert(keys->end(), in.keys.begin(), in.keys.end());
    return p;
}

TEST(TerminalReplies, AreReadAndNeverBecomeKeys) {
    struct row {
        const char* what;
        std::vector<std::string> reads;
        bool kitty, seen, sixel;
        // Zero means the terminal did not tell, or that its answer was refused.
        int cell_w, cell_h, registers, max_w;
        std::vector<uint16_t> keys;
    };
    const uint16_t a = pc::key::for_ascii('a'), b = pc::key::for_ascii('b');
    // The cell size reply gives the height first: "6;18;9t" is 9 wide and 18 high. In the device
    // attributes a 4 means sixel, except in first place, where it is the terminal's class. In a
    // graphics attribute reply the second number is the status: "?1;0;256S" gives 256 registers,
    // while "?1;3;0S" failed and gives none.
    const std::vector<row> rows = {
        {"kitty", {"\x1b_Gi=31;OK\x1b\\\x1b[6;18;9t\x1b[?62;c"}, true, true, false, 9, 18, 0, 0, {}},
        {"kitty's error", {"\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;c"}, false, true, false, 0, 0, 0, 0, {}},
        {"xterm as a VT340", {"\x1b[?63;1;2;4;6;9;15;16;22;28c"}, false, true, true, 0, 0, 0, 0, {}},
        {"no sixel: 4 only as the class", {"\x1b[?4;6c"}, false, true, false, 0, 0, 0, 0, {}},
        {"sixel registers and size",
         {"\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?64;4c"},
         false,
         true,
         true,
         0,
         0,
         256,
         1000,
         {}},
        {"a failed graphics attribute", {"\x1b[?1;3;0S\x1b[?64;4c"}, false, true, true, 0, 0, 0, 0, {}},
        {"split in every place",
         {"\x1b", "_", "G", "i=31;O", "K\x1b", "\\", "\x1b[?6", "2;c"},
         true,
         true,
         false,
         0,
         0,
         0,
         0,
         {}},
        {"ended by BEL", {"\x1b_Gi=31;OK\a"}, true, false, false, 0, 0, 0, 0, {}},
        {"keys around the replies", {"a\x1b_Gi=31;OK\x1b\\b\x1b[?62;4c", "a"}, true, true, true, 0, 0, 0, 0, {a, b, a}},
        {"a long reply is cut, not kept",
         {"\x1b_Gi=31;" + std::string(500, 'x'), "\x1b\\a"},
         false,
         false,
         false,
         0,
         0,
         0,
         0,
         {a}},
        {"a reply that never ends is dropped at the timeout", {"\x1b_Gi=31;OK"}, false, false, false, 0, 0, 0, 0, {}},
        {"an absurd cell size is ignored", {"\x1b[6;99999;9t"}, false, false, false, 0, 0, 0, 0, {}},
        {"the text area size is no key", {"\x1b[4;396;639t"}, false, false, false, 0, 0, 0, 0, {}},
    };
    for (const row& r : rows) {
        key_decoder d;
        graphics_probe p;
        std::vector<uint16_t> keys;
        int64_t t = 0;
        for (const std::string& read : r.reads) {
            decoded_input in;
            // The clock moves only 1 ms per read, so the pieces of a split reply still join. The
            // timeout is reached only after the last read.
            decode_bytes(d, bytes_of(read), t += 1'000'000, in);
            for (const terminal_reply& reply : in.replies) take_reply(p, reply);
            keys.insert(keys.end(), in.keys.begin(), in.keys.end());
        }
        decoded_input in;
        decode_timeout(d, t + sequence_timeout_ns + 1, in);
        // The timeout can release keys too, so they are gathered once more before the comparison.
        keys.insert(keys.end(), in.keys.begin(), in.keys.end());
        EXPECT_EQ(p.kitty_ok, r.kitty) << r.what;
        EXPECT_EQ(p.attributes_seen, r.seen) << r.what;
        EXPECT_EQ(p.sixel, r.sixel) << r.what;
        EXPECT_EQ(p.cell_width, r.cell_w) << r.what;
        EXPECT_EQ(p.cell_height, r.cell_h) << r.what;
        EXPECT_EQ(p.colour_registers, r.registers) << r.what;
        EXPECT_EQ(p.max_width, r.max_w) << r.what;
        EXPECT_EQ(keys, r.keys) << r.what;
    }
}

// Alt+_ starts with the same two bytes as kitty's reply, ESC and an underscore. The byte after
// them decides: with x in place of G, both characters come back as keys.
TEST(TerminalReplies, AltUnderscoreIsStillAKeyAndKeysAfterABrokenReplyArrive) {
    std::vector<uint16_t> keys;
    probe_of({"\x1b_x"}, &keys);
    EXPECT_EQ(keys, (std::vector<uint16_t>{pc::key::for_ascii('_'), pc::key::for_ascii('x')}));
    keys.clear();
    // A reply cut off by another sequence: the cursor key after it is still read.
    probe_of({"\x1b_Gi=31;OK\x1b[A"}, &keys);
    // The wanted keys are the characters '[' and 'A', not pc::key::up: the ESC that breaks off the
    // reply gives no key and starts no new sequence.
    EXPECT_EQ(keys, (std::vector<uint16_t>{pc::key::for_ascii('['), pc::key::for_ascii('A')}));
}

// Reads `after_ms` apart, and the decoder's timeouts taken as the terminal display takes them: it
// wakes at each deadline that comes before the next read, and at every one after the last.
struct timed_read {
    // Counted from the read before, or from start_ns for the first one.
    int64_t after_ms;
    std::string bytes;
};
struct late_result {
    graphics_probe probe;
    std::vector<uint16_t> keys;
};
// Plays the reads against a simulated clock, with no real waiting. The decoder comes from the
// caller because it has to know beforehand that answers are due. Replies and keys gather in one
// decoded_input over all reads, and the probe is filled from it at the end.
late_result read_timed(key_decoder& d, int64_t start_ns, const std::vector<timed_read>& reads) {
    late_result r;
    decoded_input in;
    int64_t now = start_ns;
    // A timeout can leave the decoder with a new deadline, so the deadline is asked for again
    // after each one. The loop ends when the next lies beyond t.
    const auto timeouts_until = [&](int64_t t) {
        for (int64_t at = decode_deadline(d); at <= t; at = decode_deadline(d)) decode_timeout(d, at, in);
    };
    for (const timed_read& read : reads) {
        now += read.after_ms * 1'000'000;
        // Timeouts run before the bytes are decoded, and one due exactly at the time of the read
        // counts as passed.
        timeouts_until(now);
        decode_bytes(d, bytes_of(read.bytes), now, in);
    }
    // Runs out whatever is still pending. The loop can end only on a deadline of INT64_MAX, so
    // that is what a decoder with nothing to wait for has to report; passing INT64_MAX itself
    // would never end.
    timeouts_until(INT64_MAX - 1);
    for (const terminal_reply& reply : in.replies) take_reply(r.probe, reply);
    r.keys = in.keys;
    return r;
}

// Answers that come after the host stopped waiting for them (600 ms after the questions) and in
// pieces, the first piece their ESC alone, are still answers; anything else after that ESC is the
// Escape key and then keys of its own, as without questions.
TEST(TerminalReplies, LateAndSplitAfterTheirEscapeAreStillNoKeys) {
    struct row {
        const char* what;
        std::vector<timed_read> reads;
        bool kitty, sixel;
        int cell_w, registers;
        std::vector<uint16_t> keys;
    };
    using pc::key::escape;
    const uint16_t a = pc::key::for_ascii('a'), q = pc::key::for_ascii('q'), bracket = pc::key::for_ascii('[');
    // The same bytes mean different things by their timing: "[A" 10 ms after the ESC is the cursor
    // key, but after 100 ms it is Escape and two characters. "[?62;4c" is still an answer after
    // 450 ms. A held ESC is given out as a key once the bytes after it fit no awaited answer, as
    // with "[8;25;80t".
    const std::vector<row> rows = {
        {"device attributes 40 ms after the ESC", {{0, "\x1b"}, {40, "[?62;4c"}}, false, true, 0, 0, {}},
        {"device attributes 450 ms after the ESC", {{0, "\x1b"}, {450, "[?62;4c"}}, false, true, 0, 0, {}},
        {"kitty's answer", {{0, "\x1b"}, {100, "_Gi=31;OK\x1b\\"}}, true, false, 0, 0, {}},
        {"kitty's answer, its end split too",
         {{0, "\x1b"}, {100, "_"}, {100, "Gi=31;OK\x1b"}, {100, "\\"}},
         true,
         false,
         0,
         0,
         {}},
        {"the cell size, a piece at a time",
         {{0, "\x1b"}, {60, "["}, {60, "6"}, {60, ";"}, {60, "18;9"}, {60, "t"}},
         false,
         false,
         9,
         0,
         {}},
        {"the sixel registers", {{0, "\x1b"}, {80, "[?1;0;256S"}}, false, false, 0, 256, {}},
        {"two answers, each split after its ESC",
         {{0, "\x1b"}, {50, "[6;18;9t\x1b"}, {50, "[?62;4c"}},
         false,
         true,
         9,
         0,
         {}},
        {"a key after an answer", {{0, "\x1b"}, {80, "[?62;c"}, {1, "a"}}, false, false, 0, 0, {a}},
        {"a letter after Escape", {{0, "\x1b"}, {100, "q"}}, false, false, 0, 0, {escape, q}},
        {"a cursor key's text after Escape",
         {{0, "\x1b"}, {100, "[A"}},
         false,
         false,
         0,
         0,
         {escape, bracket, pc::key::for_ascii('A')}},
        {"Alt+_ after Escape",
         {{0, "\x1b"}, {100, "_x"}},
         false,
         false,
         0,
         0,
         {escape, pc::key::for_ascii('_'), pc::key::for_ascii('x')}},
        {"a window report of another kind after Escape",
         {{0, "\x1b"}, {100, "[8;25;80t"}},
         false,
         false,
         0,
         0,
         {escape, bracket, pc::key::for_ascii('8'), pc::key::for_ascii(';'), pc::key::for_ascii('2'),
          pc::key::for_ascii('5'), pc::key::for_ascii(';'), pc::key::for_ascii('8'), pc::key::for_ascii('0'),
          pc::key::for_ascii('t')}},
        {"an answer's start that never ends", {{0, "\x1b"}, {100, "[6;1"}}, false, false, 0, 0, {}},
        {"a cursor key in time is the key", {{0, "\x1b"}, {10, "[A"}}, false, false, 0, 0, {pc::key::up}},
        {"Escape alone", {{0, "\x1b"}}, false, false, 0, 0, {escape}},
    };
    for (const row& r : rows) {
        key_decoder d;
        // Has to come before the reads: it puts the questions at time 0 and names the device
        // attributes as the last answer to wait for. The reads then begin at 600 ms.
        expect_answers(d, last_answer::device_attributes, 0);
        const late_result got = read_timed(d, 600'000'000, r.reads);
        EXPECT_EQ(got.probe.kitty_ok, r.kitty) << r.what;
        EXPECT_EQ(got.probe.sixel, r.sixel) << r.what;
        EXPECT_EQ(got.probe.cell_width, r.cell_w) << r.what;
        EXPECT_EQ(got.probe.colour_registers, r.registers) << r.what;
        EXPECT_EQ(got.keys, r.keys) << r.what;
        // Must be back at zero in every row, even after the answer that never ends.
        EXPECT_EQ(d.count, 0u) << r.what;
    }
}

TEST(GraphicsChoice, ForcedWinsAutoAsksAndMultiplexersAreKnown) {
    graphics_probe none, kitty, sixel, both;
    kitty.kitty_ok = true;
    sixel.sixel = true;
    both.kitty_ok = both.sixel = true;
    struct row {
        graphics_choice choice;
        const graphics_probe* probe;
        graphics_mode want;
    };
    // With automatic, kitty goes before sixel when both were answered. A forced choice does not
    // look at the probe: kitty is taken with an empty one, and off gives cells where both would
    // work.
    const row rows[] = {
        {graphics_choice::automatic, &none, graphics_mode::cells},
        {graphics_choice::automatic, &kitty, graphics_mode::kitty},
        {graphics_choice::automatic, &sixel, graphics_mode::sixel},
        {graphics_choice::automatic, &both, graphics_mode::kitty},
        {graphics_choice::sixel, &kitty, graphics_mode::sixel},
        {graphics_choice::kitty, &none, graphics_mode::kitty},
        {graphics_choice::off, &both, graphics_mode::cells},
    };
    for (const row& r : rows) EXPECT_EQ(choose_graphics(r.choice, *r.probe), r.want) << static_cast<int>(r.choice);
    // One sign is enough: a tmux or screen terminal name, or a value in the second or third
    // string.
    EXPECT_TRUE(inside_multiplexer("xterm-256color", "/tmp/tmux-0/default,1,0", ""));
    EXPECT_TRUE(inside_multiplexer("screen-256color", "", ""));
    EXPECT_TRUE(inside_multiplexer("tmux-256color", "", ""));
    EXPECT_TRUE(inside_multiplexer("xterm", "", "1234.pts-0.host"));
    EXPECT_FALSE(inside_multiplexer("xterm-kitty", "", ""));
    // Every question ends with the device attributes, which every terminal answers.
    EXPECT_TRUE(first_questions().ends_with("\x1b[c"));
    EXPECT_TRUE(sixel_questions().ends_with("\x1b[c"));
}

TEST(PixelPlacement, LargestWholeScaleCentred) {
    struct row {
        pixel_screen s;
        graphics_mode mode;
        // The largest picture the terminal takes, in pixels; 0 sets no limit. With 1000, a picture
        // 320 wide stops at scale 3 (960).
        int max_w, max_h;
        pixel_placement want;
        // Zero asks for the largest scale that fits. Any other number is an upper bound: 5 on a
        // screen that holds 2 gives 2.
        int wanted_scale = 0;  // --graphics-scale
    };
    // A wanted placement is scale, column, row and the offsets within the cell. In the first row
    // 639 - 320 leaves 319 pixels, half is 159, and in cells of 9 that is column 17 and 6 over;
    // 396 - 200 leaves 98 above, row 5 and 8 over. Sixel rows drop the remainder: 40 pixels in
    // cells of 6 are column 6 with no offset.
    const row rows[] = {
        // kitty 71x22 cells of 9x18: 639x396 fits 320x200 once, offset within the cell.
        {{71, 22, 9, 18}, graphics_mode::kitty, 0, 0, {1, 17, 5, 6, 8}},
        // xterm 120x40 of 6x13: 720x520; sixel keeps off the last row (507 high): scale 2.
        {{120, 40, 6, 13}, graphics_mode::sixel, 0, 0, {2, 6, 4, 0, 0}},
        // The same at 120x31: 390 rows above the last one: scale 1.
        {{120, 31, 6, 13}, graphics_mode::sixel, 0, 0, {1, 33, 7, 0, 0}},
        // A big terminal bounded by the sixel size limit (3000x1980 above the last row).
        {{300, 100, 10, 20}, graphics_mode::sixel, 1000, 1000, {3, 102, 34, 0, 0}},
        {{300, 100, 10, 20}, graphics_mode::kitty, 0, 0, {9, 6, 5, 0, 0}},
        // Too small, and no cell size.
        {{30, 10, 9, 18}, graphics_mode::kitty, 0, 0, {}},
        {{80, 25, 0, 0}, graphics_mode::kitty, 0, 0, {}},
        // --graphics-scale: a smaller scale than fits, centred at it; one that does not fit is the
        // largest that does; in a terminal too small for 1 there is still nothing.
        {{300, 100, 10, 20}, graphics_mode::kitty, 0, 0, {2, 118, 40, 0, 0}, 2},
        {{120, 40, 6, 13}, graphics_mode::sixel, 0, 0, {1, 33, 11, 0, 0}, 1},
        {{120, 40, 6, 13}, graphics_mode::sixel, 0, 0, {2, 6, 4, 0, 0}, 5},
        {{71, 22, 9, 18}, graphics_mode::kitty, 0, 0, {1, 17, 5, 6, 8}, 16},
        {{30, 10, 9, 18}, graphics_mode::kitty, 0, 0, {}, 1},
    };
    for (const row& r : rows) {
        const pixel_placement got = place_pixels(r.s, 320, 200, r.mode, r.max_w, r.max_h, r.wanted_scale);
        // Compared on its own because the message below does not print the scale.
        EXPECT_EQ(got.scale, r.want.scale) << r.s.columns << "x" << r.s.rows;
        EXPECT_EQ(got, r.want) << r.s.columns << "x" << r.s.rows << " got " << got.column << "," << got.row << " +"
                               << got.x_offset << "," << got.y_offset;
    }
}

// A VESA mode is a picture at its own size: a whole scale where the terminal holds one, else
// nothing (and the display draws half blocks).
TEST(PixelPlacement, VesaPicturesAtTheirOwnSize) {
    pc::machine_state m;
    m.dac = pc::default_palette();
    m.video_mode = 0x103;
    m.svga.assign(pc::vesa_memory_bytes, 0);
    // Only the very last pixel is lit, so a wrong width or a picture cut short would move or lose
    // it. Its neighbour must stay black.
    m.svga[800 * 600 - 1] = 15;
    const pc::rgb_image picture = picture_13h(m);
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 600);
    EXPECT_EQ(picture.rgb[3 * (800 * 600 - 1)], 255);
    EXPECT_EQ(picture.rgb[3 * (800 * 600 - 2)], 0);
    // 3000x2000 pixels hold 800x600 three times, as 2400x1800. The sixel screen has 720x507 above
    // its last row, not enough for scale 1, so the result is 0.
    EXPECT_EQ(place_pixels({300, 100, 10, 20}, 800, 600, graphics_mode::kitty).scale, 3);
    EXPECT_EQ(place_pixels({120, 40, 6, 13}, 800, 600, graphics_mode::sixel).scale, 0);
    // The picture memory is still filled, so it is the mode alone that makes the result empty.
    m.video_mode = pc::mode_text;
    EXPECT_EQ(picture_13h(m).width, 0) << "no picture of text mode here";
}

// Text in pixels is the headless snapshot's picture in every text look (9-dot cells, blink
// disabled: bright backgrounds), with the cursor over its whole cell when shown.
TEST(TextPicture, TheSnapshotsPictureInEveryLookWithTheCursorOnTop) {
    const pc::vga_font* font = pc::load_vga_font();
    if (!font) GTEST_SKIP() << "the VGA font of console-data is not installed";
    pc::machine_state m;
    std::copy_n(pc::default_palette().begin(), 256, m.dac.begin());
    for (size_t i = 0; i < m.text.size(); i += 2) {
        // i / 2 is the cell's number. The 48 codes and 256 attributes repeat at different lengths,
        // so a code meets another attribute on its next pass.
        m.text[i] = static_cast<uint8_t>(0xB0 + i / 2 % 48);  // shades and box lines: the 9th column
        m.text[i + 1] = static_cast<uint8_t>(i / 2 % 256);    // every attribute, blinking ones too
    }
    m.cursor_col = 5;
    m.cursor_row = 2;
    m.cursor_shape = 0x0607;
    for (const pc::text_look look :
         {pc::text_look{true, 8}, pc::text_look{false, 8}, pc::text_look{true, 9}, pc::text_look{false, 9}}) {
        m.look = look;
        const pc::rgb_image snapshot = pc::to_rgb(*pc::render_screen(m));
        // The last argument switches the cursor. Without it the picture must equal the snapshot
        // byte for byte; with it only the cursor's own lines may differ.
        const pc::rgb_image plain = picture_text(m, *font, true, false);
        EXPECT_TRUE(plain.width == snapshot.width && plain.rgb == snapshot.rgb)
            << int{look.char_width} << look.blink_enabled;
        const pc::rgb_image with_cursor = picture_text(m, *font, true, true);
        const int w = look.char_width;
        // Offset of the cursor's character byte, with the attribute right after it. Row 2, column
        // 5 is cell 165, whose attribute is 165 (A5h), so the cursor takes colour 5 from the low
        // four bits.
        const size_t cell = (2 * 80 + 5) * 2;
        const pc::rgb6 fg = m.dac[m.text[cell + 1] & 0x0F];
        size_t differing = 0;
        for (int y = 0; y < with_cursor.height; ++y) {
            for (int x = 0; x < with_cursor.width; ++x) {
                const size_t at = (static_cast<size_t>(y) * with_cursor.width + x) * 3;
                const bool lit = x >= 5 * w && x < 6 * w && (y == 2 * 16 + 13 || y == 2 * 16 + 14);
                if (lit) {
                    EXPECT_EQ(with_cursor.rgb[at], pc::dac_to_8bit(fg.r)) << x << "," << y;
                } else {
                    // Counts pixels instead of reporting them singly, so a misplaced cursor gives
                    // one message and not thousands.
                    differing += !std::equal(&with_cursor.rgb[at], &with_cursor.rgb[at] + 3, &snapshot.rgb[at]);
                }
            }
        }
        EXPECT_EQ(differing, 0u) << "the cursor drew outside its lines";
    }
}

// Makes a picture with a chosen number of colours, from 1 to 256. Green is 255 - c, so different
// values of c never share a colour. For w = 37 and 16 colours, pixel 40 has c = (280 + 3) % 16 =
// 11 and the colour 55, 244, 151, as 11 * 37 wraps at 256.
pc::rgb_image test_picture(int w, int h, int colours) {
    pc::rgb_image p{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 3))};
    for (int i = 0; i < w * h; ++i) {
        const int c = (i * 7 + i / w * 3) % colours;
        p.rgb[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(c * 5);
        p.rgb[static_cast<size_t>(i) * 3 + 1] = static_cast<uint8_t>(255 - c);
        p.rgb[static_cast<size_t>(i) * 3 + 2] = static_cast<uint8_t>(c * 37);
    }
    return p;
}

// A sixel reader for the test: the registers' percent colours and the pixels drawn, -1 where none.
struct sixel_read {
    int width = 0, height = 0;
    std::map<int, std::array<int, 3>> registers;
    std::vector<int> pixels;
    // Empty when the whole string was read. Otherwise it holds the reason, and the other fields
    // are filled only as far as reading got.
    std::string error;
};

// Leaves i on the first character that is no digit, so callers step over separators themselves.
// With no digit there it returns 0.
int read_number(std::string_view s, size_t& i) {
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
    return n;
}

// Follows the data as a sixel terminal would. '#' selects or defines a register, '!' repeats a
// column, '$' goes back to the left edge so that another colour can be added to the same band, and
// '-' starts the next band, six pixels down. Only the exact header the encoder writes is accepted.
sixel_read read_sixel(std::string_view s) {
    sixel_read r;
    const std::string_view head = "\x1bP9;1q\"1;1;";
    // The comma operator stores the reason first and then returns r; the error returns below work
    // the same way.
    if (!s.starts_with(head) || !s.ends_with("\x1b\\")) return r.error = "not a sixel string", r;
    size_t i = head.size();
    r.width = read_number(s, i);
    ++i;
    r.height = read_number(s, i);
    r.pixels.assign(static_cast<size_t>(r.width * r.height), -1);
    int x = 0, band = 0, colour = -1;
    // Stops before the closing ESC and backslash, which were checked above.
    while (i < s.size() - 2) {
        const char c = s[i];
        if (c == '#') {
            ++i;
            colour = read_number(s, i);
            // A semicolon after the number makes this a definition; without one the register is
            // only selected. The 2 that must follow stands for RGB.
            if (i < s.size() && s[i] == ';') {
                ++i;
                if (read_number(s, i) != 2) return r.error = "not RGB", r;
                std::array<int, 3> v{};
                for (int& k : v) ++i, k = read_number(s, i);
                r.registers[colour] = v;
            }
            continue;
        }
        int count = 1;
        // The count stands before the character it repeats: "!12~" is twelve columns with all six
        // pixels set.
        if (c == '!') ++i, count = read_number(s, i);
        const char d = s[i++];
        if (d == '$')
            x = 0;
        else if (d == '-')
            x = 0, ++band;
        else if (d >= 63 && d <= 126) {
            for (int k = 0; k < count; ++k, ++x) {
                // Bit 0 is the top pixel of the column. '@' is 63 + 1 and sets that one alone; '?'
                // is 63 and draws nothing, but x still moves on.
                for (int bit = 0; bit < 6; ++bit) {
                    const int y = band * 6 + bit;
                    if (((d - 63) >> bit & 1) == 0) continue;
                    // The last band may reach below the picture: 23 rows take four bands, 24
                    // lines. The bits of the spare line have to be clear.
                    if (x >= r.width || y >= r.height) return r.error = "pixel outside the raster", r;
                    r.pixels[static_cast<size_t>(y * r.width + x)] = colour;
                }
            }
        } else {
            return r.error = std::string("unexpected byte ") + d, r;
        }
    }
    return r;
}

TEST(SixelEncoder, ReadsBackAsThePictureAtEachScale) {
    for (int scale : {1, 2, 3}) {
        for (int colours : {1, 16, 256}) {
            const pc::rgb_image pic = test_picture(37, 23, colours);
            const indexed_picture ip = index_colours(pic, 256);
            // 256 registers are enough for each case here, so no colours are folded and the
            // picture can come back whole.
            ASSERT_EQ(ip.colours.size(), static_cast<size_t>(colours));
            const sixel_read back = read_sixel(encode_sixel(ip, scale));
            ASSERT_EQ(back.error, "") << scale << " " << colours;
            ASSERT_EQ(back.width, 37 * scale);
            ASSERT_EQ(back.height, 23 * scale);
            int wrong = 0;
            for (int y = 0; y < back.height; ++y) {
                for (int x = 0; x < back.width; ++x) {
                    // Division undoes the scaling: at scale 3 the output pixel (10, 4) comes from
                    // (3, 1), which is index 37 + 3 = 40.
                    const size_t src = static_cast<size_t>((y / scale) * 37 + x / scale);
                    const int reg = back.pixels[static_cast<size_t>(y * back.width + x)];
                    // A pixel that was never drawn, or drawn in a register without a definition,
                    // counts as wrong. The check also keeps at() below from throwing.
                    if (reg < 0 || !back.registers.count(reg)) {
                        ++wrong;
                        continue;
                    }
                    // Compared in percent because that is what the registers hold; 101 steps
                    // cannot carry all 256 values of a channel.
                    const std::array<int, 3> v = back.registers.at(reg);
                    for (int k = 0; k < 3; ++k)
                        wrong += v[static_cast<size_t>(k)] != percent_of(pic.rgb[src * 3 + static_cast<size_t>(k)]);
                }
            }
            EXPECT_EQ(wrong, 0) << "scale " << scale << ", " << colours << " colours";
        }
    }
}

TEST(SixelEncoder, PercentColoursAndFoldedRegisters) {
    // Each 8-bit value goes to the percent xterm shows nearest: at most 1 off, and exact wherever
    // some percent is; 0 and 255 stay the ends.
    EXPECT_EQ(percent_of(0), 0);
    EXPECT_EQ(percent_of(255), 100);
    // Marks the 8-bit values that some percent is shown as. For these the way there and back must
    // be exact, for the others at most 1 off.
    std::array<bool, 256> reachable{};
    for (int p = 0; p <= 100; ++p) reachable[shown_from_percent(p)] = true;
    int exact_dac = 0;
    for (int v = 0; v < 256; ++v) {
        const int off = std::abs(shown_from_percent(percent_of(static_cast<uint8_t>(v))) - v);
        EXPECT_LE(off, 1) << v;
        if (reachable[static_cast<size_t>(v)]) {
            EXPECT_EQ(off, 0) << v;
        }
    }
    for (int d = 0; d < 64; ++d) exact_dac += reachable[pc::dac_to_8bit(static_cast<uint8_t>(d))];
    // Of the 64 DAC levels, 26 come through percent unchanged. A change to either conversion can
    // move this number.
    EXPECT_EQ(exact_dac, 26);
    // 40 colours into 16 registers: the most used kept, every pixel at its nearest kept colour.
    const pc::rgb_image pic = test_picture(64, 40, 40);
    const indexed_picture folded = index_colours(pic, 16);
    ASSERT_EQ(folded.colours.size(), 16u);
    for (size_t i = 0; i < folded.index.size(); ++i) ASSERT_LT(folded.index[i], 16);
    // A colour that is kept is drawn in itself.
    const indexed_picture all = index_colours(pic, 256);
    int exact = 0;
    for (size_t i = 0; i < folded.index.size(); ++i)
        exact += folded.colours[folded.index[i]] == all.colours[all.index[i]];
    // The 16 colours kept are the most used of 40, so they cover at least 16/40 of the pixels:
    // 1024 of 2560.
    EXPECT_GE(exact, static_cast<int>(folded.index.size()) * 16 / 40);
}

// Collects six bits a character and gives out a byte once eight are there. '=' and other foreign
// characters are skipped, and bits left at the end are dropped: "TQ==" carries 12 bits, which make
// 'M' and leave 4.
std::vector<uint8_t> base64_decode(std::string_view s) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        const int v = value(c);
        if (v < 0) continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        // The shift lowers bits in the same step. Bits already used stay in acc, but the cast cuts
        // them off, and they leave at the top as more come in.
        if (bits >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits -= 8)));
    }
    return out;
}

TEST(KittyEncoder, ChunksInflateToTheScaledPicture) {
    const pc::rgb_image pic = test_picture(320, 200, 256);
    // Scale 3, column 7, row 2, offsets 4 and 5. The terminal counts from 1 with the row first, so
    // the cursor goes to "3;8"; the offsets appear below as X and Y, and the scaled size as 960 by
    // 600.
    const pixel_placement at{3, 7, 2, 4, 5};
    const std::string out = encode_kitty(pic, at);
    ASSERT_TRUE(out.starts_with("\x1b[3;8H"));
    std::string data, first_keys;
    size_t pos = out.find("\x1b_G"), chunks = 0;
    bool ended = false;
    while (pos != std::string::npos) {
        const size_t semi = out.find(';', pos), end = out.find("\x1b\\", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string keys = out.substr(pos + 3, semi - pos - 3);
        if (chunks++ == 0) first_keys = keys;
        EXPECT_FALSE(ended) << "a chunk after the last";
        // m=0 marks the last chunk, so the check above fails if another one follows it.
        ended = keys.ends_with("m=0");
        EXPECT_LE(end - semi - 1, kitty_chunk_bytes);
        data += out.substr(semi + 1, end - semi - 1);
        pos = out.find("\x1b_G", end);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(first_keys, "a=T,f=24,o=z,s=960,v=600,i=1,p=1,q=2,C=1,X=4,Y=5,m=1");
    const std::vector<uint8_t> z = base64_decode(data);
    // One byte more than the picture needs: data that is a byte too long then inflates and fails
    // the comparison by its size.
    std::vector<uint8_t> rgb(960 * 600 * 3 + 1);
    uLongf size = rgb.size();
    ASSERT_EQ(uncompress(rgb.data(), &size, z.data(), static_cast<uLong>(z.size())), Z_OK);
    rgb.resize(size);
    EXPECT_EQ(rgb, scaled_picture(pic, 3).rgb);
    EXPECT_EQ(kitty_delete(), "\x1b_Ga=d,d=I,i=1,q=2\x1b\\");
}

// The kitty commands of `out` applied to `image` as kitty applies them: a=T replaces it, a=f
// (with r=1, the root frame) writes its pixels at x,y. Empty when all went well, else what did not.
std::string apply_kitty(std::string_view out, pc::rgb_image& image) {
    // Both live across chunks, since the picture's keys come with the first chunk and later ones
    // add data and a new m. They are cleared when a command is complete.
    std::map<std::string, int> keys;
    std::string data;
    for (size_t pos = out.find("\x1b_G"); pos != std::string::npos; pos = out.find("\x1b_G", pos)) {
        const size_t semi = out.find(';', pos), end = out.find("\x1b\\", pos);
        if (semi == std::string::npos || end == std::string::npos || semi > end) return "a command without data";
        std::string_view k = out.substr(pos + 3, semi - pos - 3);
        for (size_t at = 0; at < k.size();) {
            const size_t comma = std::min(k.find(',', at), k.size()), eq = k.find('=', at);
            const std::string name(k.substr(at, eq - at));
            const std::string_view value = k.substr(eq + 1, comma - eq - 1);
            // A single letter is stored as its character code, which is why the checks below
            // compare with 'T', 'f' and 'z'. Digits, even one alone, are read as numbers.
            keys[name] = value.size() == 1 && !std::isdigit(static_cast<unsigned char>(value[0]))
                             ? value[0]
                             : std::stoi(std::string(value));
            at = comma + 1;
        }
        data += out.substr(semi + 1, end - semi - 1);
        pos = end;
        // kitty 0.26 drops or misplaces an edit sent in chunks.
        if (keys["a"] == 'f' && (keys["m"] == 1 || data.size() > kitty_chunk_bytes)) return "an edit in chunks";
        // More chunks follow, so nothing is decoded yet. A command without m reads as 0 here and
        // counts as complete.
        if (keys["m"] == 1) continue;
        const int w = keys["s"], h = keys["v"];
        const std::vector<uint8_t> z = base64_decode(data);
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        uLongf size = rgb.size();
        if (keys["o"] != 'z' || keys["f"] != 24) return "not compressed RGB";
        // Data that is too long makes uncompress fail, as the buffer has exactly the picture's
        // size. Data that is too short shows in the size it returns.
        if (uncompress(rgb.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK || size != rgb.size())
            return "data of the wrong size";
        if (keys["a"] == 'T') {
            image = pc::rgb_image{w, h, rgb};
        } else if (keys["a"] == 'f' && keys["r"] == 1 && keys["X"] == 1) {
            const int x = keys["x"], y = keys["y"];
            if (x < 0 || y < 0 || x + w > image.width || y + h > image.height) return "an edit outside the image";
            for (int row = 0; row < h; ++row)
                std::copy_n(&rgb[static_cast<size_t>(row) * w * 3], static_cast<size_t>(w) * 3,
                            &image.rgb[(static_cast<size_t>(y + row) * image.width + x) * 3]);
        } else {
            return "an unexpected command";
        }
        keys.clear();
        data.clear();
    }
    return "";
}

// Fills a rectangle with one grey. There is no clipping, so it has to lie inside the picture.
void paint(pc::rgb_image& p, int x0, int y0, int w, int h, uint8_t v) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) std::fill_n(&p.rgb[(static_cast<size_t>(y) * p.width + x) * 3], 3, v);
}

TEST(KittyEncoder, OnlyTheChangedBandsAreSentAndTheyMakeTheNewPicture) {
    struct row {
        const char* what;
        std::vector<std::array<int, 4>> painted;  // x, y, width, height
        std::vector<pixel_rect> bands;            // empty: the whole picture is sent
    };
    // In the joined row the band spans both squares: from x 10 to 40 + 3 is 33 wide, from y 10 to
    // 14 + 2 is 6 high. With many unchanged rows between them, as in the row before, changes stay
    // separate bands.
    const row rows[] = {
        {"one small square", {{{100, 50, 12, 12}}}, {{100, 50, 12, 12}}},
        {"two apart", {{{0, 0, 5, 2}}, {{300, 150, 20, 3}}}, {{0, 0, 5, 2}, {300, 150, 20, 3}}},
        {"near rows joined, as wide as both", {{{10, 10, 4, 1}}, {{40, 14, 3, 2}}}, {{10, 10, 33, 6}}},
        {"the last column and row", {{{319, 199, 1, 1}}}, {{319, 199, 1, 1}}},
        {"a single byte of a pixel", {}, {{7, 3, 1, 1}}},
        {"most of the picture", {{{0, 0, 320, 160}}}, {{0, 0, 320, 160}}},
        {"noise over half of it, in pieces of a chunk", {}, {{0, 20, 320, 100}}},
    };
    const pc::rgb_image before = test_picture(320, 200, 256);
    const pixel_placement at{3, 0, 0, 0, 0};
    for (const row& r : rows) {
        pc::rgb_image after = before;
        // No pixel of the old picture is this grey: green is 90 only for c = 165, whose red is 57.
        // Painting therefore changes all pixels of the rectangle, and the bands match it exactly.
        for (const auto& [x, y, w, h] : r.painted) paint(after, x, y, w, h, 0x5A);
        // This row and the noise row paint nothing and are recognised by their wanted band, so a
        // change to that band in the table must be made here too. One bit of a blue byte is
        // flipped.
        if (r.bands.size() == 1 && r.bands[0] == pixel_rect{7, 3, 1, 1}) after.rgb[(3 * 320 + 7) * 3 + 2] ^= 1;
        uint32_t seed = 1;
        // The "| 1" keeps the XOR value from being zero, so each byte in rows 20 to 119 changes.
        // Noise compresses badly, which forces several edits, as apply_kitty refuses one sent in
        // chunks.
        if (r.bands.size() == 1 && r.bands[0] == pixel_rect{0, 20, 320, 100})
            for (size_t i = 20 * 320 * 3; i < 120 * 320 * 3; ++i)
                seed = seed * 1103515245 + 12345, after.rgb[i] = static_cast<uint8_t>(seed >> 16 | 1) ^ before.rgb[i];
        EXPECT_EQ(changed_bands(before, after), r.bands) << r.what;
        const std::string out = encode_kitty_change(before, after, at);
        // The band is still found, but the encoder returns an empty string to say that sending the
        // whole picture costs less. The test goes by the row's name, so renaming the row means
        // changing it here.
        if (std::string(r.what) == "most of the picture") {
            EXPECT_EQ(out, "") << "the whole picture is cheaper";
            continue;
        }
        EXPECT_EQ(out.find("a=T"), std::string::npos) << r.what;
        EXPECT_EQ(out.find("\x1b["), std::string::npos) << r.what << ": the cursor is not moved";
        // Edits are in scaled pixels, so they are applied to the old picture at the same scale: a
        // band at x = 100 lands at 300.
        pc::rgb_image shown = scaled_picture(before, at.scale);
        EXPECT_EQ(apply_kitty(out, shown), "") << r.what;
        EXPECT_TRUE(shown.rgb == scaled_picture(after, at.scale).rgb) << r.what;
    }
}

// Three bytes make four characters, and a tail of one or two bytes is filled up with two or one
// '='. The last case has a full group before its tail and also reaches '/', the last character of
// the alphabet.
TEST(KittyEncoder, Base64OfEveryTailLength) {
    EXPECT_EQ(base64({}), "");
    EXPECT_EQ(base64({'M'}), "TQ==");
    EXPECT_EQ(base64({'M', 'a'}), "TWE=");
    EXPECT_EQ(base64({'M', 'a', 'n'}), "TWFu");
    EXPECT_EQ(base64({0xFF, 0xFE, 0xFD, 0x00}), "//79AA==");
}

}  // namespace
