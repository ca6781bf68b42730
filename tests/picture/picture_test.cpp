// Pictures of the screen: the PSF font reader, text and mode-13h rendering, PNG, snapshots.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
std::string text_of(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// Writes the least significant byte first, whatever the byte order of the host: 32 becomes 20 00
// 00 00 in hex. The PSF 2 header is built from these words.
void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The encoder appends to a string, so the character is encoded into a temporary one and its one to
// four bytes are copied on. U+2588 adds E2 96 88.
void put_utf8(std::vector<uint8_t>& out, char32_t c) {
    std::string bytes;
    pc::append_utf8(bytes, c);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// ---- PSF fonts built by the tests ----

constexpr size_t no_glyph = SIZE_MAX;

// A PSF file of ours: every glyph has its own bitmap; the Unicode table (when there is one) says
// which glyph draws each CP437 code: its own index unless `moved` names another glyph (or none).
struct psf_fixture {
    // 1 selects the PSF 1 layout; psf_bytes writes the PSF 2 layout for any other value.
    int version = 1;
    // A PSF 1 header has one bit for the count, 512 or not, so version 1 fixtures keep to 256 or
    // 512. Version 2 stores the number itself, and 300 is as good as 256.
    size_t glyphs = 256;
    bool table = false;
    // Applied in order over the identity mapping, so a later entry for the same code wins. The
    // code is used as an index into 256 entries and must lie in 0 to 255.
    std::vector<std::pair<int, size_t>> moved;  // CP437 code, glyph that draws it
};

// Gives each glyph index a bitmap that can be told from the others: rows 0 and 1 spell the index,
// the remaining rows are a pattern derived from it. Glyph 141h starts 41 01, and its row 2 is (321
// * 7 + 2 * 31 + 1) mod 256 = 6.
std::array<uint8_t, 16> fixture_glyph(size_t g) {
    std::array<uint8_t, 16> rows{};
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(g * 7 + i * 31 + (g >> 8));
    // These two rows overwrite the pattern so that glyphs 256 apart differ plainly: 41h starts 41
    // 00 and 141h starts 41 01. The file reading test also relies on row 0 being the index.
    rows[0] = static_cast<uint8_t>(g);
    rows[1] = static_cast<uint8_t>(g >> 8);
    return rows;
}

// Maps each CP437 code to the glyph that draws it. psf_bytes writes its table from this and the
// order test takes its expected bitmaps from it, so both sides follow the same mapping. A code
// moved to no_glyph matches no glyph index and therefore ends up in no table entry.
std::vector<size_t> glyph_of_code(const psf_fixture& s) {
    std::vector<size_t> glyph(256);
    for (size_t code = 0; code < 256; ++code) glyph[code] = code;
    for (auto [code, g] : s.moved) glyph[static_cast<size_t>(code)] = g;
    return glyph;
}

// Version 1 tables hold 16-bit little-endian units, so U+2588 is 88 25 and nothing above U+FFFF
// fits. Version 2 tables hold UTF-8, where the same character is E2 96 88.
void put_table_item(std::vector<uint8_t>& out, int version, char32_t c) {
    if (version == 1) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    } else {
        put_utf8(out, c);
    }
}

// Lays the file out as header, then all bitmaps in glyph order, then one table entry per glyph in
// the same order. An entry has no index of its own: its position says which glyph it belongs to,
// so glyphs that draw nothing still need an entry.
std::vector<uint8_t> psf_bytes(const psf_fixture& s) {
    std::vector<uint8_t> out;
    if (s.version == 1) {
        // Two magic bytes, the mode byte and the glyph height. Mode bit 0 says 512 glyphs and bit
        // 1 says a table follows, so 512 glyphs with a table give 3. The width is not stored, as
        // PSF 1 glyphs are 8 pixels wide.
        out = {0x36, 0x04, static_cast<uint8_t>((s.glyphs == 512 ? 1 : 0) | (s.table ? 2 : 0)), 16};
    } else {
        out = {0x72, 0xB5, 0x4A, 0x86};
        // After the magic come version, header size, flags, glyph count, bytes per glyph, height
        // and width, at offsets 4, 8, 12, 16, 20, 24 and 28. UnusableFilesSayWhy patches some of
        // these words by offset, so their order matters there too.
        for (uint32_t v : {0u, 32u, s.table ? 1u : 0u, static_cast<uint32_t>(s.glyphs), 16u, 16u, 8u}) put_le32(out, v);
    }
    for (size_t g = 0; g < s.glyphs; ++g) {
        const auto rows = fixture_glyph(g);
        out.insert(out.end(), rows.begin(), rows.end());
    }
    if (!s.table) return out;
    const std::vector<size_t> drawn_by = glyph_of_code(s);
    const bool wide = s.version == 1;
    for (size_t g = 0; g < s.glyphs; ++g) {
        // The mapping is searched backwards, all 256 codes for every glyph, so a glyph that draws
        // several codes lists them all and a glyph that draws none lists no single character.
        for (size_t code = 0; code < 256; ++code)
            if (drawn_by[code] == g) put_table_item(out, s.version, pc::unicode_of_cp437(static_cast<uint8_t>(code)));
        // A sequence (A with a combining acute) names no single character: a reader that took
        // its A for this glyph would draw A wrongly.
        if (wide)
            put_table_item(out, 1, 0xFFFE);
        else
            out.push_back(0xFE);
        // The sequence follows the start marker and uses the same encoding as the single
        // characters. It is added to every glyph, so a reader that mistakes it for a plain A has a
        // wrong candidate in each entry.
        put_table_item(out, s.version, U'A');
        put_table_item(out, s.version, U'\u0301');
        // Closes the entry with FFFF in version 1 and the byte FF in version 2; neither FE nor FF
        // can occur in UTF-8. Glyph 141h drawing 'A' in version 1 has the whole entry 41 00 FE FF
        // 41 00 01 03 FF FF.
        if (wide)
            put_table_item(out, 1, 0xFFFF);
        else
            out.push_back(0xFF);
    }
    return out;
}

// Returns void because the ASSERT macros leave the function with a plain return. They leave only
// this helper: the calling test is marked as failed but runs on.
void write_gzip(const fs::path& file, const std::vector<uint8_t>& bytes) {
    gzFile out = gzopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    // The close is checked as well, since zlib buffers the data and may write the last of it only
    // here.
    ASSERT_EQ(gzclose(out), Z_OK);
}

TEST(PsfFont, GlyphsComeInCp437OrderWhateverTheFileOrder) {
    struct row {
        const char* name;
        psf_fixture fixture;
    };
    // The table rows place glyphs at the edges: 1FFh is the last of 512 and 299 the last of 300. A
    // reader that kept only the first 256 glyphs, or ignored the table, would give those codes the
    // wrong bitmap.
    const std::vector<row> rows = {
        {"version 1 without a table", {1, 256, false, {}}},
        {"version 2 without a table", {2, 256, false, {}}},
        {"version 1, table in CP437 order", {1, 256, true, {}}},
        {"version 2, table in CP437 order", {2, 256, true, {}}},
        {"version 1, 512 glyphs, some drawn by the upper half", {1, 512, true, {{'A', 0x141}, {0xDB, 0x1FF}}}},
        {"version 2, two glyphs swapped and one beyond 256", {2, 300, true, {{'A', 'B'}, {'B', 'A'}, {0xB0, 299}}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string error;
        const auto font = pc::parse_psf_font(psf_bytes(r.fixture), error);
        ASSERT_TRUE(font.has_value()) << error;
        const std::vector<size_t> drawn_by = glyph_of_code(r.fixture);
        for (size_t code = 0; code < 256; ++code) {
            const auto want = fixture_glyph(drawn_by[code]);
            // The parsed font is a flat array of 16 bytes per code in CP437 order, so code 41h
            // starts at byte 1040. Comparing all 16 rows against the fixture also catches glyphs
            // that are shifted by a row.
            ASSERT_TRUE(std::equal(want.begin(), want.end(), font->begin() + code * 16)) << "code " << code;
        }
    }
}

TEST(PsfFont, UnusableFilesSayWhy) {
    // Both patch helpers take the bytes by value, so v1 and v2 stay intact and every row below
    // starts from a good file with a single change.
    auto with_byte = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto with_u32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {  // little-endian, as PSF 2 has it
        for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const auto v1 = psf_bytes({1, 256, false, {}}), v2 = psf_bytes({2, 256, false, {}});
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // Each row breaks one property of an otherwise good font, so the message must name that
    // property. The cut version 1 file keeps 4 + 200 * 16 = 3204 of its 4100 bytes, and 20 bytes
    // do not hold the 32-byte header of version 2.
    const std::vector<row> rows = {
        {"empty", {}, "not a PSF font"},
        {"other magic", bytes_of("hello, world"), "not a PSF font"},
        {"8x8 glyphs", with_byte(v1, 3, 8), "not 8x16"},
        {"9 pixels wide", with_u32(v2, 28, 9), "not 8x16"},
        {"128 glyphs", with_u32(v2, 16, 128), "fewer than 256"},
        {"glyphs cut short", std::vector<uint8_t>(v1.begin(), v1.begin() + 4 + 200 * 16), "cut short"},
        {"header size below 32", with_u32(v2, 8, 16), "header"},
        {"header of version 2 cut short", std::vector<uint8_t>(v2.begin(), v2.begin() + 20), "not a PSF font"},
        {"table without a full block", psf_bytes({2, 256, true, {{0xDB, no_glyph}}}), "no glyph for CP437 code DBh"},
    };
    for (const row& r : rows) {
        std::string error;
        EXPECT_FALSE(pc::parse_psf_font(r.bytes, error).has_value()) << r.name;
        EXPECT_NE(error.find(r.why), std::string::npos) << r.name << ": " << error;
    }
}

TEST(PsfFont, FilesAreReadGzippedOrPlainAndFailuresNameTheFont) {
    temp_dir dir;
    // Swapping A and B makes the table matter: a reader that ignored it would return 41h as row 0
    // of 'A' instead of 42h.
    const auto bytes = psf_bytes({2, 256, true, {{'A', 'B'}, {'B', 'A'}}});
    write_gzip(dir / "f.psf.gz", bytes);
    write_file(dir / "plain.psf", text_of(bytes));
    for (const char* name : {"f.psf.gz", "plain.psf"}) {
        std::string error;
        const auto font = pc::read_psf_font(dir / name, error);
        ASSERT_TRUE(font.has_value()) << name << ": " << error;
        EXPECT_EQ((*font)['A' * 16], 'B') << name;  // row 0 of a fixture glyph is its index
    }

    std::string packed = read_file(dir / "f.psf.gz");
    // Half of the gzip file ends inside the compressed data, before the checksum and length that
    // close the stream.
    write_file(dir / "short.psf.gz", packed.substr(0, packed.size() / 2));
    // The flipped bytes lie beyond the 10-byte gzip header, so the file is still recognised as
    // gzip and the damage is met while unpacking. The good copy in memory is altered only after
    // the shortened file was cut from it.
    for (size_t i = 20; i < 60; ++i) packed[i] = static_cast<char>(packed[i] ^ 0x5A);
    write_file(dir / "bad.psf.gz", packed);
    struct row {
        const char* name;
        const char* why;
    };
    for (const row& r :
         {row{"missing.psf.gz", "console-data"}, row{"short.psf.gz", "damaged"}, row{"bad.psf.gz", "damaged"}}) {
        std::string error;
        EXPECT_FALSE(pc::read_psf_font(dir / r.name, error).has_value()) << r.name;
        // The message must begin with the full path of the font, and the reason comes after it.
        // The reason is searched for separately, so its exact wording may change as long as the
        // key word stays.
        const std::string start = "the VGA font " + (dir / r.name).string() + " could not be read: ";
        EXPECT_EQ(error.substr(0, start.size()), start) << error;
        EXPECT_NE(error.find(r.why), std::string::npos) << error;
    }
}

TEST(PsfFont, TheConsoleFontIsReadOnceInCp437Order) {
    // The test needs the font installed on the machine, so it is skipped rather than failed where
    // the file is absent.
    if (!fs::exists(pc::default_font_path)) GTEST_SKIP() << pc::default_font_path << " is not installed";
    std::string error;
    const pc::vga_font* font = pc::load_vga_font(&error);
    ASSERT_NE(font, nullptr) << error;
    // The second call must return the same pointer, which shows that the font is kept after the
    // first load. It passes no error string, so that argument is optional.
    EXPECT_EQ(pc::load_vga_font(), font);
    // Copies the 16 rows of one code so that whole glyphs can be compared; DBh starts at byte 219
    // * 16 = 3504. It reads through the font pointer and may only be called after the null check
    // above.
    auto glyph = [&](uint8_t code) {
        return std::vector<uint8_t>(font->begin() + code * 16, font->begin() + code * 16 + 16);
    };
    EXPECT_EQ(glyph(0x20), std::vector<uint8_t>(16, 0x00));
    EXPECT_EQ(glyph(0x00), std::vector<uint8_t>(16, 0x00));
    EXPECT_EQ(glyph(0xDB), std::vector<uint8_t>(16, 0xFF));
    // The half blocks meet: what the lower one lacks, the upper one has.
    for (size_t row = 0; row < 16; ++row) EXPECT_EQ(glyph(0xDC)[row] ^ glyph(0xDF)[row], 0xFF) << row;
    EXPECT_EQ(glyph(0xDD), std::vector<uint8_t>(16, 0xF0));  // left half: bit 7 is the leftmost pixel
    EXPECT_NE(glyph('A'), glyph('B'));
    EXPECT_NE(glyph('A'), glyph(0x20));
}

// ---- rendering ----

using rgb = std::array<uint8_t, 3>;

// Pixels are stored row by row with three bytes each and no padding, so in a 640 pixel wide
// picture (1, 0) starts at byte 3 and (0, 1) at byte 1920. The coordinates must lie inside the
// picture, as they are not checked.
rgb pixel(const pc::rgb_image& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

// A font of blank glyphs but for two: 01h has its top-left and bottom-right pixels, DBh is full.
pc::vga_font corner_font() {
    pc::vga_font font{};
    font[0x01 * 16 + 0] = 0x80;
    font[0x01 * 16 + 15] = 0x01;
    for (size_t row = 0; row < 16; ++row) font[0xDB * 16 + row] = 0xFF;
    return font;
}

// A cell is two bytes, the code and then the attribute, and a row is 80 cells or 160 bytes. Row 1,
// column 79 is therefore at bytes 318 and 319, and the buffer must already reach that far.
void set_cell(std::vector<uint8_t>& cells, int row, int col, uint8_t code, uint8_t attr) {
    const size_t at = (static_cast<size_t>(row) * 80 + static_cast<size_t>(col)) * 2;
    cells[at] = code;
    cells[at + 1] = attr;
}

TEST(RenderText, CellsShowTheirGlyphInTheAttributesColours) {
    const pc::vga_font font = corner_font();
    std::vector<uint8_t> cells(2 * 160, 0);
    set_cell(cells, 0, 0, 0x01, 0x1E);  // yellow on blue
    set_cell(cells, 0, 1, 0xDB, 0x9E);  // blinking yellow on blue
    set_cell(cells, 0, 2, 0x20, 0xC7);  // background 12: blink bit and red, never bright red
    // The last cell of the last row, whose bottom right pixel is (639, 31), so an error in the row
    // or column step shows at the far corner.
    set_cell(cells, 1, 79, 0xDB, 0x0C);
    // In an attribute the low four bits are the foreground, bits 4 to 6 the background and bit 7
    // blinking. 9Eh is thus foreground 14 on background 1, blinking: its full block is yellow in
    // one phase and only the blue background in the other.
    const rgb yellow = {255, 255, 85}, blue = {0, 0, 170}, red = {170, 0, 0}, bright_red = {255, 85, 85};
    const rgb black = {0, 0, 0};
    struct row {
        int x, y;
        rgb when_on, when_off;  // the pixel in either blink phase
    };
    // With 8 by 16 pixel cells, x = 8 opens column 1, x = 16 opens column 2 and y = 16 opens row
    // 1. The first six probes check the two corner dots of glyph 01h and pixels beside them, which
    // a mirrored or flipped glyph would get wrong.
    const std::vector<row> rows = {
        {0, 0, yellow, yellow},
        {7, 15, yellow, yellow},
        {1, 0, blue, blue},
        {6, 15, blue, blue},
        {0, 15, blue, blue},
        {7, 0, blue, blue},
        {8, 0, yellow, blue},
        {15, 15, yellow, blue},
        {16, 0, red, red},
        {23, 15, red, red},
        {639, 31, bright_red, bright_red},
        {0, 16, black, black},
    };
    for (bool blink_on : {true, false}) {
        const pc::rgb_image image = pc::to_rgb(pc::render_text(cells, 2, font, pc::default_palette(), blink_on));
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 32);
        ASSERT_EQ(image.rgb.size(), 640u * 32 * 3);
        for (const row& r : rows)
            EXPECT_EQ(pixel(image, r.x, r.y), blink_on ? r.when_on : r.when_off)
                << r.x << "," << r.y << (blink_on ? " blink on" : " blink off");
    }
}

TEST(RenderText, ColoursComeFromThePaletteAndRowsFromTheCells) {
    const pc::vga_font font = corner_font();
    std::vector<uint8_t> cells(3 * 160, 0);
    set_cell(cells, 2, 0, 0xDB, 0x0E);
    auto palette = pc::default_palette();
    // Six-bit levels must spread over the full eight-bit range: 1 becomes 4, 32 becomes 130 and 63
    // becomes 255. This agrees with (v << 2) | (v >> 4); a plain shift would give 128 and 252 for
    // the last two.
    palette[14] = {1, 32, 63};
    palette[0] = {0xC0 | 63, 0, 0};  // the DAC keeps only six bits
    const pc::rgb_image image = pc::to_rgb(pc::render_text(cells, 3, font, palette));
    EXPECT_EQ(pixel(image, 0, 32), (rgb{4, 130, 255}));
    // The neighbouring cell was left at code 0, attribute 0, so it shows palette entry 0 as its
    // background. With the two upper bits dropped, that entry's red is 63, which is 255 in the
    // picture.
    EXPECT_EQ(pixel(image, 8, 32), (rgb{255, 0, 0}));

    struct row {
        size_t cell_bytes;
        int rows, height;
    };
    // The height is 16 lines for each row that is both asked for and wholly present in the cells.
    // 580 bytes hold 3 whole rows, so asking for 4 gives 48 lines; a count of zero or less gives
    // none; 800 rows give 12800, so the screen's 25 rows are no limit.
    for (const row& r : {row{3 * 160, 3, 48}, row{3 * 160, 30, 48}, row{3 * 160 + 100, 4, 48},
                         row{800 * 160, 800, 12800}, row{3 * 160, 0, 0}, row{3 * 160, -2, 0}, row{0, 25, 0}}) {
        const std::vector<uint8_t> some(r.cell_bytes, 0);
        const pc::rgb_image shown = pc::to_rgb(pc::render_text(some, r.rows, font, palette));
        EXPECT_EQ(shown.width, 640);
        EXPECT_EQ(shown.height, r.height) << r.cell_bytes << " bytes, " << r.rows << " rows";
        EXPECT_EQ(shown.rgb.size(), size_t{640} * static_cast<size_t>(r.height) * 3);
    }
}

// The text picture drawn band by band into a PNG shows the pixels render_text draws whole, in
// either cell width and blink phase, blinking enabled or not; cut cells give the same height.
TEST(RenderText, TheBandedPictureShowsWhatRenderTextDraws) {
    pc::vga_font font = corner_font();
    for (size_t row = 0; row < 16; ++row) font[0xB1 * 16 + row] = 0xFF;  // full, its ninth column blank
    // Seven bytes more than five whole rows: they must not count as a sixth row, even when nine
    // rows are asked for below.
    std::vector<uint8_t> cells(5 * 160 + 7, 0);
    // Mixes full blocks, corner dots and code C4h, which is blank in this font, so neighbouring
    // cells differ and a band or cell drawn in the wrong place changes the picture.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 80; ++col)
            set_cell(cells, row, col, (row + col) % 3 == 0 ? 0xDB : (col % 2 ? 0x01 : 0xC4),
                     row == 3  ? 0x8C
                     : col % 2 ? 0x07
                               : 0x70);  // row 3 blinks
    // Colours only a full glyph's foreground or a blank one's background shows, of no other cell:
    // 5 and A never show; 5 does in 9-dot cells of a glyph whose ninth column is blank.
    set_cell(cells, 4, 0, 0xDB, 0x5E);
    // A blank glyph shows only its background, 3. Its foreground A appears nowhere on the screen
    // and must not get into the palette of the file.
    set_cell(cells, 4, 1, 0x20, 0x3A);
    // The full glyph hides background 5 in 8-dot cells, but in 9-dot cells the blank ninth column
    // shows it. The palette therefore depends on the cell width as well as on the attributes.
    set_cell(cells, 4, 2, 0xB1, 0x59);
    // Covers both cell widths and both meanings of attribute bit 7. The row counts ask for exactly
    // the five rows there are, for more, for a single one and for none.
    for (const pc::text_look look : {pc::text_look{true, 8}, pc::text_look{false, 9}, pc::text_look{true, 9}})
        for (bool blink_on : {true, false})
            for (int rows : {5, 9, 1, 0}) {
                const pc::indexed_image whole =
                    pc::render_text(cells, rows, font, pc::default_palette(), blink_on, look);
                const std::vector<uint8_t> png =
                    pc::encode_png(pc::text_picture(cells, rows, font, pc::default_palette(), blink_on, look));
                const std::string what = std::to_string(look.char_width) + (look.blink_enabled ? " blink " : " ice ") +
                                         (blink_on ? "on " : "off ") + std::to_string(rows);
                // No rows means no picture, and the encoder must answer with no bytes at all
                // rather than a file of height zero, so there is nothing to decode.
                if (whole.height == 0) {
                    EXPECT_TRUE(png.empty()) << what;
                    continue;
                }
                const auto back = pc::decode_png(png);
                ASSERT_TRUE(back.has_value()) << what;
                EXPECT_EQ(back->width, whole.width) << what;
                EXPECT_EQ(back->rgb, pc::to_rgb(whole).rgb) << what;
                // Equal pixels are not enough here: the two files must match byte for byte. The
                // banded picture has to find the colours shown, and their order, without having
                // the whole picture at hand.
                EXPECT_EQ(png, pc::encode_png(whole)) << what << ": another palette than the colours shown";
            }
}

TEST(Render13h, PixelsShowTheirDacColour) {
    std::array<pc::rgb6, 256> dac{};
    dac[5] = {63, 0, 0};
    dac[200] = {8, 16, 32};
    std::vector<uint8_t> pixels(64000, 0);
    pixels[0] = 5;
    // The last pixel, 319 + 199 * 320 = 63999, checks that rows are 320 bytes apart right to the
    // end. DAC entry 200 is {8, 16, 32}, which widens to {32, 65, 130}.
    pixels[319 + 199 * 320] = 200;
    const pc::rgb_image image = pc::to_rgb(pc::render_13h(pixels, dac));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(pixel(image, 0, 0), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(image, 319, 199), (rgb{32, 65, 130}));
    EXPECT_EQ(pixel(image, 1, 0), (rgb{0, 0, 0}));
    // A short picture leaves the rest in colour 0.
    dac[0] = {63, 63, 63};
    // Only the first row of 320 pixels is passed. Colour 0 has just been made white, so the
    // missing rows can be told from a buffer that was merely left zeroed.
    const pc::rgb_image part = pc::to_rgb(pc::render_13h(std::span<const uint8_t>(pixels).first(320), dac));
    EXPECT_EQ(pixel(part, 0, 0), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel(part, 0, 1), (rgb{255, 255, 255}));
}

TEST(RenderScreen, TheMachinesModeAndDacDecide) {
    pc::machine_state m;
    m.dac = pc::default_palette();
    m.video_mode = pc::mode_13h;
    // Offset 321 is 1 * 320 + 1, the pixel at (1, 1); a wrong row width would put it elsewhere.
    m.vga[321] = 9;
    auto picture = pc::render_screen(m);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(pixel(pc::to_rgb(*picture), 1, 1), (rgb{85, 85, 255}));

    // A VESA mode at its size: 800x600, its last pixel the last byte of the picture.
    m.video_mode = 0x103;
    m.svga.assign(pc::vesa_memory_bytes, 0);
    m.svga[800 * 600 - 1] = 9;
    m.svga[800 * 600] = 9;  // beyond the screen: not shown
    picture = pc::render_screen(m);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 800);
    EXPECT_EQ(picture->height, 600);
    EXPECT_EQ(pixel(pc::to_rgb(*picture), 799, 599), (rgb{85, 85, 255}));
    // Two bytes of video memory hold 9 but only one is on the screen. Counting the indices proves
    // that the byte just past 800 * 600 did not slip into the picture.
    EXPECT_EQ(std::count(picture->index.begin(), picture->index.end(), 9), 1);
    m.svga.clear();

    // Only text mode needs the font file, so the graphics modes are checked first and still count
    // on a machine without it.
    if (!pc::load_vga_font()) GTEST_SKIP() << "the VGA font is not installed";
    m.video_mode = pc::mode_text;
    m.text[0] = 0xDB;
    m.text[1] = 0x01;
    m.dac[1] = {63, 42, 0};  // the attribute's colour 1 is whatever DAC register 1 holds
    picture = pc::render_screen(m);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 400);
    EXPECT_EQ(pixel(pc::to_rgb(*picture), 3, 3), (rgb{255, 170, 0}));
}

// A machine whose font RAM a program loaded: map 0 glyph 'A' a full block of `height` lines, map 1
// glyph 'A' its top line only.
pc::machine_state machine_with_font(int height, uint8_t map_select) {
    pc::machine_state m;
    m.dac = pc::default_palette();
    m.font.user_font = true;
    m.font.height = static_cast<uint8_t>(height);
    m.font.map_select = map_select;
    // Glyphs sit at a fixed stride in font RAM whatever their height, so the lines of code 41h
    // start at 41h times the slot size and the rest of the slot stays zero.
    for (int l = 0; l < height; ++l) m.font.ram[0x41 * pc::glyph_slot_bytes + static_cast<size_t>(l)] = 0xFF;
    // Map 1 starts map_bytes further on. Its 'A' has a single line set, so the second line of a
    // cell tells which of the two maps was used.
    m.font.ram[pc::map_bytes + 0x41 * pc::glyph_slot_bytes] = 0xFF;
    return m;
}

TEST(RenderScreen, TextComesFromTheFontRamAProgramLoaded) {
    const pc::vga_font rom = corner_font();
    struct row {
        const char* what;
        int height;
        uint8_t select, attr;
        rgb top, second_line;  // pixels (0,0) and (0,1) of the cell
    };
    const rgb yellow = {255, 255, 85}, brown = {170, 85, 0}, blue = {0, 0, 170};
    // When bit 3 of the attribute selects another map, it no longer counts towards the colour. 1Eh
    // with select 04h draws from map 1 in colour 14 & 7 = 6, brown, and its second line is already
    // background. With select 00h the same attribute keeps colour 14, yellow.
    const row rows[] = {
        {"one map, 16 lines", 16, 0x00, 0x1E, yellow, yellow},
        {"one map, bit 3 picks no map", 16, 0x00, 0x16, brown, brown},
        {"map 1 for bit 3: its glyph, 8 foregrounds", 16, 0x04, 0x1E, brown, blue},
        {"map 1 for bit 3, bit clear: map 0", 16, 0x04, 0x16, brown, brown},
        {"8 lines a cell", 8, 0x00, 0x1E, yellow, yellow},
        {"32 lines a cell", 32, 0x00, 0x1E, yellow, yellow},
    };
    for (const row& r : rows) {
        pc::machine_state m = machine_with_font(r.height, r.select);
        m.text[0] = 0x41;
        m.text[1] = r.attr;
        const pc::rgb_image image = pc::to_rgb(pc::render_machine_text(m, rom, true));
        // The picture always has 25 rows, so its height follows the font: 200 lines for 8-line
        // cells, 400 for 16 and 800 for 32.
        EXPECT_EQ(image.height, 25 * r.height) << r.what;
        EXPECT_EQ(pixel(image, 0, 0), r.top) << r.what;
        EXPECT_EQ(pixel(image, 0, 1), r.second_line) << r.what;
        EXPECT_EQ(pixel(image, 0, r.height), (rgb{0, 0, 0})) << r.what << ": the next row";
    }
    // No program glyphs: the display's own font, whatever the RAM holds.
    pc::machine_state m = machine_with_font(16, 0);
    // The RAM still holds the full block for 41h, but with the flag off it must be ignored. The
    // ROM font used here has a blank 41h, so the cell shows its blue background.
    m.font.user_font = false;
    m.text[0] = 0x41;
    m.text[1] = 0x1E;
    EXPECT_EQ(pixel(pc::to_rgb(pc::render_machine_text(m, rom, true)), 0, 0), blue);
}

TEST(NearestRomCodes, EachGlyphShowsAsTheRomCharacterWithTheFewestDifferingPixels) {
    const pc::vga_font rom = corner_font();  // 01h two corner dots, DBh full block, the rest blank
    pc::machine_state m;
    auto codes = pc::nearest_rom_codes(m, rom);
    // Entries from 100h on stand for the glyphs of map 1. Without program glyphs every entry is
    // simply its own code, so 141h gives 41h.
    for (size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(codes[i], i & 0xFF) << "no program glyphs: " << i;
    m.font.user_font = true;
    m.font.height = 8;
    // The glyph number runs on through the maps, so 101h is code 01h of map 1. With a height of 8,
    // each line set here counts as two of the ROM's 16 lines.
    auto put = [&](size_t glyph, int line, uint8_t bits) {
        m.font.ram[glyph * pc::glyph_slot_bytes + static_cast<size_t>(line)] = bits;
    };
    for (int l = 0; l < 8; ++l) put(0x41, l, 0xFF);  // a block of 8 lines, stretched to 16
    // Stretched, this is 12 full lines or 96 pixels: 32 away from the full block but 96 away from
    // a blank glyph, so DBh wins clearly.
    for (int l = 0; l < 6; ++l) put(0x42, l, 0xFF);  // most of a block
    put(0x101, 0, 0x80);  // map 1's 01h: a dot of two lines, two pixels from 01h and from blank
    // Here the glyph's own code is no candidate: the full block differs in 126 pixels, while blank
    // and 01h differ in 2 each. Among equals that do not include the own code, the lowest code is
    // taken.
    put(0xDB, 0, 0x80);   // the same dot where the ROM has a full block
    codes = pc::nearest_rom_codes(m, rom);
    EXPECT_EQ(codes[0x41], 0xDB);
    EXPECT_EQ(codes[0x42], 0xDB);
    EXPECT_EQ(codes[0x20], 0x20) << "a blank glyph keeps its own code, blank in the ROM too";
    EXPECT_EQ(codes[0x44], 0x44) << "blank: its own code is among the nearest";
    EXPECT_EQ(codes[0x100 + 0x01], 0x01) << "its own code ties with blank: kept";
    EXPECT_EQ(codes[0xDB], 0x00) << "blank and 01h tie, its own is far: the lowest code";
}

// ---- PNG ----

pc::rgb_image noise_image(int width, int height, uint32_t seed) {
    pc::rgb_image image{width, height, {}};
    image.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (auto& v : image.rgb) {
        // Unsigned arithmetic wraps at 32 bits, so the same seed gives the same picture on every
        // platform. Tests rely on that when they build the expected picture a second time instead
        // of keeping it.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short periods
        // and would leave a pattern that compresses.
        v = static_cast<uint8_t>(seed >> 24);
    }
    return image;
}

// The chunk types of a PNG in file order.
std::vector<std::string> chunk_types(const std::vector<uint8_t>& png) {
    std::vector<std::string> types;
    // Starts behind the 8-byte signature. A chunk is 4 bytes of length, 4 of type, its data and 4
    // of CRC, so the step is 12 plus the length: IHDR at 8 with 13 data bytes puts the next chunk
    // at 33. The bound keeps length and type inside the buffer.
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length =
            size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        types.emplace_back(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
        at += 12 + length;
    }
    return types;
}

TEST(Png, WhatIsWrittenReadsBackTheSame) {
    temp_dir dir;
    struct row {
        int width, height;
    };
    // Sizes from a single pixel to long thin pictures in both directions, so row length and row
    // count cannot be confused unnoticed. The seed depends on the size, and each picture has its
    // own noise.
    for (const row& r : {row{1, 1}, row{7, 5}, row{640, 3}, row{3, 640}, row{300, 300}}) {
        const pc::rgb_image image = noise_image(r.width, r.height, static_cast<uint32_t>(r.width * 977 + r.height));
        const fs::path file = dir / ("p" + std::to_string(r.width) + "x" + std::to_string(r.height) + ".png");
        ASSERT_TRUE(pc::write_png(file, image));
        std::string error;
        const auto back = pc::read_png(file, &error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->width, r.width);
        EXPECT_EQ(back->height, r.height);
        EXPECT_EQ(back->rgb, image.rgb) << r.width << "x" << r.height;
    }
    // 270,000 bytes of noise do not compress: the data spans several IDAT chunks.
    const auto types = chunk_types(pc::encode_png(noise_image(300, 300, 1)));
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    EXPECT_GT(std::count(types.begin(), types.end(), "IDAT"), 2);
}

TEST(Png, NothingIsWrittenForAnEmptyImageOrAnUnwritableFile) {
    temp_dir dir;
    EXPECT_FALSE(pc::write_png(dir / "empty.png", pc::rgb_image{}));
    // A 4x4 picture needs 48 bytes and this one has 47: pixel data that does not fill the stated
    // size is refused.
    EXPECT_FALSE(pc::write_png(dir / "short.png", pc::rgb_image{4, 4, std::vector<uint8_t>(47)}));
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
    // The picture is good but its directory does not exist, so the failure must come back as a
    // return value.
    EXPECT_FALSE(pc::write_png(dir / "no" / "such" / "dir.png", noise_image(2, 2, 1)));
}

// Reads the big-endian numbers of a PNG, such as 00 00 00 0D for a length of 13. Four bytes must
// be present from the given offset.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Recomputes the CRC of the chunk starting at `at`, so a changed field is read as it stands.
std::vector<uint8_t> with_crc(std::vector<uint8_t> png, size_t at) {
    // The length is taken from the chunk itself and must already be right, as it decides both what
    // is summed and where the CRC is stored.
    const uint32_t length = be32(png, at);
    // A chunk's CRC covers its type and data but not its length field, hence the start at offset 4
    // and the 4 extra bytes.
    const uLong crc = crc32(0, png.data() + at + 4, length + 4);
    for (int i = 0; i < 4; ++i)
        png[at + 8 + length + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST(Png, DamagedOrUnsupportedFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = pc::encode_rgb_png(noise_image(8, 4, 3));
    ASSERT_TRUE(pc::decode_png(good).has_value());
    // The signature takes 8 bytes and the IHDR chunk 25, with its data starting 8 bytes in, so the
    // image data begins at 33. This needs an encoder that puts no chunk between the two, which is
    // why the palette-free RGB form is used.
    constexpr size_t header = 8, header_data = 16, first_idat = 33;
    // Changes one byte of a copy. With fix_crc the chunk's CRC is renewed, so the reader gets past
    // the checksum and has to notice the changed value itself; without it, the checksum is what
    // must fail.
    auto changed_in = [&](size_t chunk, size_t at, int v, bool fix_crc) {
        std::vector<uint8_t> b = good;
        b[at] = static_cast<uint8_t>(v);
        return fix_crc ? with_crc(b, chunk) : b;
    };
    auto changed = [&](size_t at, int v, bool fix_crc) { return changed_in(header, at, v, fix_crc); };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
    auto inserted = [&](const std::string& type) {  // an empty chunk before IEND
        std::vector<uint8_t> b(good.begin(), good.end() - 12), chunk = {0, 0, 0, 0};
        chunk.insert(chunk.end(), type.begin(), type.end());
        chunk.insert(chunk.end(), 4, 0);
        b.insert(b.end(), chunk.begin(), chunk.end());
        // The new chunk is the last 12 bytes at this point, before IEND is put back behind it. Its
        // four zero bytes are replaced by the real CRC so that only the type can be the cause of a
        // refusal.
        b = with_crc(b, b.size() - 12);
        b.insert(b.end(), good.end() - 12, good.end());
        return b;
    };
    const size_t idat_length = be32(good, first_idat);
    // The last data byte of the IDAT chunk, part of the Adler-32 value that ends a zlib stream.
    // Changing it leaves the unpacked pixels as they were, so only that check can object.
    const size_t adler_at = first_idat + 8 + idat_length - 1;
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // In the header data the width is at 0, the height at 4, the depth at 8, the colour type at 9
    // and interlacing at 12. Setting byte 5 to 10h turns 4 rows into 1048580. A capital first
    // letter marks a chunk as critical, so QUUX must be refused while tEXt may be skipped.
    const std::vector<row> rows = {
        {"empty", {}, "not a PNG"},
        {"other signature", changed(1, 'X', false), "not a PNG"},
        {"signature only", cut(8), "cut short"},
        {"header cut", cut(20), "cut short"},
        {"no image chunk yet", cut(first_idat), "cut short"},
        {"IEND cut", cut(good.size() - 1), "cut short"},
        {"header CRC", changed(header_data + 2, 0x7F, false), "bad CRC"},
        {"image CRC", changed(first_idat + 10, good[first_idat + 10] ^ 1, false), "bad CRC"},
        {"zero width", changed(header_data + 3, 0, true), "size"},
        {"huge", changed(header_data, 0x7F, true), "too large"},
        {"a million rows in 100 bytes", changed(header_data + 5, 0x10, true), "image data is cut short"},
        {"colour type 5", changed(header_data + 9, 5, true), "pixel format"},
        {"RGB at 4 bits", changed(header_data + 8, 4, true), "pixel format"},
        {"interlaced", changed(header_data + 12, 1, true), "interlaced"},
        {"palette type without a palette", changed(header_data + 9, 3, true), "no palette"},
        {"data check", changed_in(first_idat, adler_at, good[adler_at] ^ 1, true), "image data"},
        {"unknown critical chunk", inserted("QUUX"), "QUUX"},
        {"chunk type of control bytes", inserted("\x1b[2J"), "no valid type"},
    };
    for (const row& r : rows) {
        std::string error;
        EXPECT_FALSE(pc::decode_png(r.bytes, &error).has_value()) << r.name;
        EXPECT_NE(error.find(r.why), std::string::npos) << r.name << ": " << error;
    }
    // An ancillary chunk this reader does not know is passed over.
    const auto with_text = pc::decode_png(inserted("tEXt"));
    ASSERT_TRUE(with_text.has_value());
    EXPECT_EQ(with_text->rgb, noise_image(8, 4, 3).rgb);
}

TEST(Png, RowsWithAnUnknownFilterTypeAreRefused) {
    // A 1x1 PNG whose one row has filter type 5, which does not exist.
    std::vector<uint8_t> raw = {5, 1, 2, 3}, packed(64);
    // Holds the room available on the way in and the compressed length on the way out. The buffer
    // of 64 keeps it below 256, so the single low byte written into the chunk length below is
    // enough.
    uLongf size = packed.size();
    ASSERT_EQ(compress(packed.data(), &size, raw.data(), raw.size()), Z_OK);
    std::vector<uint8_t> png = pc::encode_rgb_png(noise_image(1, 1, 1));
    const size_t first_idat = 33, old_length = be32(png, first_idat);
    std::vector<uint8_t> chunk = {0, 0, 0, static_cast<uint8_t>(size), 'I', 'D', 'A', 'T'};
    chunk.insert(chunk.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    chunk.insert(chunk.end(), 4, 0);
    // Takes out the whole old IDAT, its data plus the 12 bytes around it, so that the replacement
    // lands directly behind the header. The CRC is computed only once the new chunk is in place.
    png.erase(png.begin() + first_idat, png.begin() + static_cast<long>(first_idat + 12 + old_length));
    png.insert(png.begin() + first_idat, chunk.begin(), chunk.end());
    png = with_crc(png, first_idat);
    std::string error;
    EXPECT_FALSE(pc::decode_png(png, &error).has_value());
    EXPECT_NE(error.find("filter type"), std::string::npos) << error;
}

// ---- palette PNGs ----

// A picture of `palette_size` grey colours whose pixels use the indices `pick(x, y)` gives.
template <typename pick_fn>
pc::indexed_image indexed(int width, int height, size_t palette_size, pick_fn pick) {
    pc::indexed_image image{width, height, {}, {}};
    // The first component equals the index, so up to 256 entries are all different colours; entry
    // 200 is (200, 55, 100). The tests can therefore count the indices used and expect as many
    // colours in the file.
    for (size_t i = 0; i < palette_size; ++i)
        image.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
    // Pixels are appended row by row, the order in which the encoder and to_rgb read them.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.index.push_back(static_cast<uint8_t>(pick(x, y)));
    return image;
}

// The depth, colour type and PLTE entries of a PNG of ours.
struct png_form {
    int depth = 0, colour_type = 0;
    size_t colours = 0;
};
png_form form_of(const std::vector<uint8_t>& png) {
    // Depth and colour type are bytes 8 and 9 of the header data, which starts at 16, hence 24 and
    // 25. A result too short to hold them, such as an empty one, gives zeros.
    png_form f{png.size() > 25 ? png[24] : 0, png.size() > 25 ? png[25] : 0, 0};
    // Walks the chunks by their lengths. A palette entry is three bytes, and without a PLTE chunk
    // the count stays 0, as expected for RGB files.
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at))
        if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "PLTE")
            f.colours = be32(png, at) / 3;
    return f;
}

TEST(PalettePng, DepthAndPaletteFollowTheColoursThePixelsShow) {
    struct row {
        const char* name;
        pc::indexed_image image;
        png_form want;
    };
    // The palette holds only the colours that pixels use, and the depth is the smallest of 1, 2, 4
    // and 8 bits that can number them: 3 colours need 2 bits, 5 need 4 and 17 need 8. Several
    // widths leave the last byte of a row partly filled: 13 pixels of 1 bit take 2 bytes.
    const std::vector<row> rows = {
        {"mode 13h, 200 colours used", indexed(320, 200, 256, [](int x, int y) { return (x + y) % 200; }), {8, 3, 200}},
        {"mode 13h, 5 colours used", indexed(320, 200, 256, [](int x, int) { return 250 + x % 5; }), {4, 3, 5}},
        {"4 colours, odd width", indexed(7, 5, 16, [](int x, int y) { return (x + y) % 4 * 3; }), {2, 3, 4}},
        {"3 colours", indexed(640, 16, 16, [](int x, int) { return x % 3; }), {2, 3, 3}},
        {"2 colours, a width of 13 bits",
         indexed(13, 3, 16, [](int x, int y) { return (x ^ y) & 1 ? 15 : 1; }),
         {1, 3, 2}},
        {"2 colours, three bands, the last short",
         indexed(640, 130, 256, [](int x, int y) { return (x + y) % 7 ? 0 : 200; }),
         {1, 3, 2}},
        {"16 colours", indexed(640, 32, 16, [](int x, int y) { return (x / 8 + y) % 16; }), {4, 3, 16}},
        {"17 colours", indexed(64, 4, 17, [](int x, int y) { return (x + y) % 17; }), {8, 3, 17}},
        {"one colour", indexed(640, 16, 16, [](int, int) { return 9; }), {1, 3, 1}},
        {"odd width", indexed(7, 3, 16, [](int x, int y) { return x * 2 + y; }), {4, 3, 15}},
        {"one pixel", indexed(1, 1, 256, [](int, int) { return 255; }), {1, 3, 1}},
    };
    for (const row& r : rows) {
        const std::vector<uint8_t> png = pc::encode_png(r.image);
        const png_form got = form_of(png);
        EXPECT_EQ(got.depth, r.want.depth) << r.name;
        EXPECT_EQ(got.colour_type, r.want.colour_type) << r.name;
        EXPECT_EQ(got.colours, r.want.colours) << r.name;
        std::string error;
        const auto back = pc::decode_png(png, &error);
        ASSERT_TRUE(back.has_value()) << r.name << ": " << error;
        EXPECT_EQ(back->rgb, pc::to_rgb(r.image).rgb) << r.name;
    }
}

TEST(PalettePng, OneColourInTwoRegistersIsWrittenOnce) {
    // The DAC may hold a colour in several registers; the file holds it once.
    pc::indexed_image image = indexed(40, 2, 256, [](int x, int) { return x % 4; });
    // The pixels use indices 0 to 3, but 1 and 3 are now the same colour, so three entries must do
    // and both indices have to map to one of them.
    image.palette[3] = image.palette[1];
    const std::vector<uint8_t> png = pc::encode_png(image);
    EXPECT_EQ(form_of(png).colours, 3u);
    const auto back = pc::decode_png(png);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rgb, pc::to_rgb(image).rgb);
}

TEST(PalettePng, EveryFilterLevelAndStrategyReadsBackTheSame) {
    // 333 pixels at 4 bits make 167 bytes with half a byte unused, while the other picture has a
    // whole byte for each pixel. The filters work on bytes, so they meet both packed and plain
    // pixels.
    const pc::indexed_image four = indexed(333, 61, 16, [](int x, int y) { return (x * x + y * 7) % 16; });
    const pc::indexed_image eight = indexed(320, 200, 256, [](int x, int y) { return (x * 3 + y * y) % 256; });
    for (const pc::indexed_image* image : {&four, &eight})
        for (uint8_t filter = 0; filter <= 4; ++filter)
            for (int level : {0, 1, 6, 9})
                for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, Z_HUFFMAN_ONLY}) {
                    const auto back = pc::decode_png(pc::encode_png(*image, {level, strategy, filter}));
                    ASSERT_TRUE(back.has_value()) << int{filter} << " " << level << " " << strategy;
                    EXPECT_EQ(back->rgb, pc::to_rgb(*image).rgb) << int{filter} << " " << level << " " << strategy;
                }
}

TEST(PalettePng, EveryLevelOfTheWholeBufferCompressorReadsBackTheSame) {
    const pc::indexed_image four = indexed(333, 61, 16, [](int x, int y) { return (x * x + y * 7) % 16; });
    // Only indices 3 and 12 occur, so the pixels are packed to 1 bit and a row of 333 takes 42
    // bytes.
    const pc::indexed_image two = indexed(333, 61, 16, [](int x, int y) { return (x * y) % 5 ? 3 : 12; });
    for (const pc::indexed_image* image : {&four, &two})
        for (const uint8_t filter : {uint8_t{0}, uint8_t{2}, uint8_t{4}})
            for (int level : {0, 1, 7, 9, 12}) {
                const auto back =
                    pc::decode_png(pc::encode_png(*image, {level, 0, filter, 8, pc::png_deflater::libdeflate}));
                ASSERT_TRUE(back.has_value()) << int{filter} << " " << level;
                EXPECT_EQ(back->rgb, pc::to_rgb(*image).rgb) << int{filter} << " " << level;
            }
    // 12 is the highest level libdeflate has. A level outside the range gives an empty result and
    // is not quietly replaced by the nearest one.
    EXPECT_TRUE(pc::encode_png(four, {13, 0, 0, 8, pc::png_deflater::libdeflate}).empty()) << "no such level";
}

// A tall text picture: its image data is compressed in several pieces joined into one stream.
pc::indexed_image tall_picture() {
    // All 16 colours occur, so two pixels share a byte and a row takes 320 bytes; 4800 rows come
    // to 1536000 bytes, besides one filter byte a row.
    return indexed(640, 4800, 16, [](int x, int y) { return ((x / 8) * 5 + (y / 16) * 3 + (x * y) % 3) % 16; });
}

TEST(PalettePng, ATallPictureInSeveralPiecesReadsBackTheSame) {
    const pc::indexed_image image = tall_picture();  // 1.5 MB of image data before compression
    for (const uint8_t filter : {uint8_t{0}, uint8_t{2}}) {
        const std::vector<uint8_t> png = pc::encode_png(image, {1, Z_DEFAULT_STRATEGY, filter});
        std::string error;
        const auto back = pc::decode_png(png, &error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->rgb, pc::to_rgb(image).rgb);
        // Encoding again must give the same bytes, so how the data is split and joined may depend
        // on the picture and the options only.
        EXPECT_EQ(pc::encode_png(image, {1, Z_DEFAULT_STRATEGY, filter}), png) << "the same picture, another file";
    }
}

TEST(PalettePng, PicturesThatCannotBeWrittenGiveNothing) {
    pc::indexed_image beyond = indexed(8, 8, 16, [](int x, int) { return x; });
    // The last of the 64 pixels is the bad one, so the indices have to be checked to the very end;
    // valid values are 0 to 15.
    beyond.index[63] = 16;  // one index past the palette
    pc::indexed_image short_pixels = indexed(8, 8, 16, [](int, int) { return 0; });
    short_pixels.index.pop_back();
    const pc::indexed_image no_palette = indexed(8, 8, 0, [](int, int) { return 0; });
    const pc::indexed_image empty;
    for (const pc::indexed_image* image :
         std::vector<const pc::indexed_image*>{&beyond, &short_pixels, &no_palette, &empty})
        EXPECT_TRUE(pc::encode_png(*image).empty());
    temp_dir dir;
    EXPECT_FALSE(pc::write_png(dir / "beyond.png", beyond));
    // A refused picture must leave no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "beyond.png"));
}

TEST(PalettePng, AnRgbPictureOfFewColoursIsWrittenWithAPalette) {
    struct row {
        int colours;
        png_form want;
    };
    // The rows sit on both sides of the limits: 2 and 3, 16 and 17, 256 and 257. One colour more
    // than a byte can number switches the file to plain RGB, colour type 2, with no palette.
    for (const row& r : {row{2, {1, 3, 2}}, row{3, {2, 3, 3}}, row{16, {4, 3, 16}}, row{17, {8, 3, 17}},
                         row{256, {8, 3, 256}}, row{257, {8, 2, 0}}}) {
        pc::rgb_image image{300, 2, {}};
        // 600 pixels are enough for even 257 colours to appear at least twice.
        for (int i = 0; i < 600; ++i) {
            const int c = i % r.colours;
            // The high byte of the number goes into green, so colours above 255 stay distinct: 0
            // is (0, 0, 7) and 256 is (0, 1, 7).
            image.rgb.insert(image.rgb.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), 7});
        }
        const std::vector<uint8_t> png = pc::encode_png(image);
        const png_form got = form_of(png);
        EXPECT_EQ(got.depth, r.want.depth) << r.colours;
        EXPECT_EQ(got.colour_type, r.want.colour_type) << r.colours;
        EXPECT_EQ(got.colours, r.want.colours) << r.colours;
        const auto back = pc::decode_png(png);
        ASSERT_TRUE(back.has_value()) << r.colours;
        EXPECT_EQ(back->rgb, image.rgb) << r.colours;
        const auto indexed = pc::to_indexed(image);
        ASSERT_EQ(indexed.has_value(), r.colours <= 256) << r.colours;
        if (indexed) {
            EXPECT_EQ(pc::to_rgb(*indexed).rgb, image.rgb) << r.colours;
        }
    }
}

// ---- PNGs of ImageMagick ----

fs::path program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::error_code ec;
        // The first match in PATH order wins, as in a shell. The error code overload keeps a
        // missing directory from throwing, and empty PATH entries are passed over.
        if (!dir.empty() && fs::is_regular_file(fs::path(dir) / name, ec)) return fs::path(dir) / name;
    }
    return {};
}

// Splits at white space and knows no quoting, so an argument that contains blanks cannot go
// through here and has to be added to the list by itself.
std::vector<std::string> words_of(const std::string& text) {
    std::stringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A binary PPM (P6, 8 bits) as an image; nullopt when it is not one.
std::optional<pc::rgb_image> read_ppm(const fs::path& file) {
    std::istringstream in(read_file(file));
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    if (magic != "P6" || max != 255 || width <= 0 || height <= 0) return std::nullopt;
    // Exactly one white space byte separates the header from the pixels. It is taken off by hand
    // and the pixels are read raw, because formatted input would also swallow pixel bytes that
    // happen to look like blanks.
    in.get();
    pc::rgb_image image{width, height, std::vector<uint8_t>(size_t{3} * static_cast<size_t>(width * height))};
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    // A file with fewer pixel bytes than its header promises fails the read and counts as no
    // image.
    if (!in) return std::nullopt;
    return image;
}

class ImageMagick : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests may take convert_ to be set.
    void SetUp() override {
        convert_ = program_on_path("convert");
        if (convert_.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // A failed run is reported with the program's error output, but the ASSERT leaves only this
    // method. The tests go on, and check that the result could be read before they use it.
    void convert(const std::vector<std::string>& args) {
        std::vector<std::string> all = {convert_.string()};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = testing_support::run_program(all);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    fs::path convert_;
    // GoogleTest builds a new fixture object for each test, so each one works in a directory of
    // its own.
    temp_dir dir_;
};

TEST_F(ImageMagick, ItsPngsOfEveryPixelFormatAndFilterTypeReadAsItReadsThem) {
    // A picture whose rows make libpng's adaptive filtering choose each of the five filter types:
    // noise (none), plasma (average), a radial gradient (sub, up, Paeth), a checkerboard and a
    // blurred line.
    const fs::path source = dir_ / "source.ppm";
    std::vector<std::string> make = words_of(
        "( -seed 3 -size 96x8 xc:gray50 +noise Random ) ( -seed 7 -size 96x40 plasma: ) "
        "( -size 96x40 radial-gradient:white-black ) ( -size 96x40 pattern:checkerboard ) "
        "( -size 96x40 xc:white -fill black -draw");
    // These go in one by one because the drawing command contains blanks and must stay a single
    // argument. The group opened in the text above is closed here, before the parts are stacked
    // into one picture.
    make.insert(make.end(), {"line 0,0 95,39", "-blur", "0x3", ")", "-append", source.string()});
    convert(make);
    struct row {
        const char* options;
        uint8_t depth, colour_type;
    };
    const std::vector<row> rows = {
        {"PNG24:", 8, 2},
        {"PNG32:", 8, 6},
        {"PNG48:", 16, 2},
        {"-colorspace Gray -depth 8 PNG:", 8, 0},
        {"-colorspace Gray PNG:", 16, 0},
        {"-colorspace Gray -depth 2 PNG:", 2, 0},
        {"-monochrome PNG:", 1, 0},
        {"-colorspace Gray -alpha set PNG:", 16, 4},
        {"PNG8:", 8, 3},
        {"-depth 8 -colors 4 PNG:", 4, 3},
        {"-depth 8 -colors 3 PNG:", 2, 3},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.options);
        const std::string name = "v" + std::to_string(n++);
        // For PNG output the tens digit of the quality is the compression level and the ones digit
        // the filter choice, where 5 stands for adaptive. That is what brings all the filter types
        // into the files.
        std::vector<std::string> args = {source.string(), "-quality", "95"};
        std::vector<std::string> options = words_of(r.options);
        // The last word is a format prefix such as PNG24: and must be joined to the path without a
        // blank; options before it stay separate arguments.
        options.back() += (dir_ / (name + ".png")).string();
        args.insert(args.end(), options.begin(), options.end());
        convert(args);
        // The same program turns its own PNG into an 8-bit PPM, which is the reference. 16-bit
        // samples, small depths and alpha must come out of our reader as they do there.
        convert({(dir_ / (name + ".png")).string(), "-depth", "8", (dir_ / (name + ".ppm")).string()});
        const std::string png = read_file(dir_ / (name + ".png"));
        ASSERT_GT(png.size(), 26u);
        // The format is checked first, so a row cannot pass with a file of some other depth or
        // colour type than the one it is meant to cover.
        EXPECT_EQ(static_cast<uint8_t>(png[24]), r.depth);
        EXPECT_EQ(static_cast<uint8_t>(png[25]), r.colour_type);
        std::string error;
        const auto ours = pc::read_png(dir_ / (name + ".png"), &error);
        const auto theirs = read_ppm(dir_ / (name + ".ppm"));
        ASSERT_TRUE(ours.has_value()) << error;
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(ours->width, theirs->width);
        EXPECT_EQ(ours->height, theirs->height);
        EXPECT_TRUE(ours->rgb == theirs->rgb);
    }
}

TEST_F(ImageMagick, ItReadsOurPngsAsWeWroteThem) {
    const pc::rgb_image image = noise_image(300, 200, 9);
    ASSERT_TRUE(pc::write_png(dir_ / "ours.png", image));
    convert({(dir_ / "ours.png").string(), "-depth", "8", (dir_ / "ours.ppm").string()});
    const auto theirs = read_ppm(dir_ / "ours.ppm");
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->width, 300);
    EXPECT_EQ(theirs->height, 200);
    EXPECT_TRUE(theirs->rgb == image.rgb);
}

TEST_F(ImageMagick, ItReadsOurPalettePngsAsWeWroteThem) {
    struct row {
        const char* name;
        pc::indexed_image image;
    };
    const std::vector<row> rows = {
        {"4 bits, odd width", indexed(333, 61, 16, [](int x, int y) { return (x * x + y * 7) % 16; })},
        {"8 bits", indexed(320, 200, 256, [](int x, int y) { return (x * 3 + y * y) % 256; })},
        {"several pieces", tall_picture()},
    };
    for (const row& r : rows) {
        // Both names are used again in each round, so the test also relies on existing files being
        // replaced.
        const fs::path png = dir_ / "ours.png", ppm = dir_ / "ours.ppm";
        ASSERT_TRUE(pc::write_png(png, r.image)) << r.name;
        convert({png.string(), "-depth", "8", ppm.string()});
        const auto theirs = read_ppm(ppm);
        ASSERT_TRUE(theirs.has_value()) << r.name;
        EXPECT_EQ(theirs->width, r.image.width) << r.name;
        EXPECT_TRUE(theirs->rgb == pc::to_rgb(r.image).rgb) << r.name;
    }
}

// ---- snapshots ----

std::vector<std::string> lines_of(const std::string& text) {
    // A final newline does not start another line, so 25 lines that each end in one give 25
    // entries.
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t characters(const std::string& utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are left out, so each character counts
    // once by its first byte: U+2591 is E2 96 91 and counts as 1.
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Builds a screen with something in its corners: text at the top left, a shade at the end of the
// first row, a code at the start of the last row and only an attribute in the very last cell. The
// cursor position counts from 0, so 79 and 24 is the bottom right cell.
pc::machine_state text_screen() {
    pc::machine_state m;
    m.dac = pc::default_palette();
    const std::string hello = "Hello";
    for (size_t i = 0; i < hello.size(); ++i) {
        m.text[i * 2] = static_cast<uint8_t>(hello[i]);
        m.text[i * 2 + 1] = 0x1F;
    }
    m.text[79 * 2] = 0xB0;
    m.text[24 * 160] = 0x01;
    m.text[24 * 160 + 159] = 0x8E;
    m.cursor_col = 79;
    m.cursor_row = 24;
    return m;
}

TEST(Snapshot, TextIs25LinesOf80CharactersOrOneLineInGraphics) {
    pc::machine_state m = text_screen();
    const std::string text = pc::text_snapshot(m);
    ASSERT_EQ(text.back(), '\n');
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 25u);
    for (const auto& line : lines) EXPECT_EQ(characters(line), 80u) << line;
    // 5 letters, 74 blanks and the shade make 80. Cells never written hold code 0 and must appear
    // as blanks, or the columns would shift.
    EXPECT_EQ(lines[0], "Hello" + std::string(74, ' ') + "\u2591");
    EXPECT_EQ(lines[24], "\u263A" + std::string(79, ' '));
    m.video_mode = pc::mode_13h;
    EXPECT_EQ(pc::text_snapshot(m), "(mode 13h: 320x200 graphics)\n");
    m.video_mode = 0x107;
    m.svga.assign(pc::vesa_memory_bytes, 0);
    EXPECT_EQ(pc::text_snapshot(m), "(mode 107h: 1280x1024 graphics)\n");
}

TEST(Snapshot, JsonHoldsModeCursorAndCellsOrPixelsAndDac) {
    pc::machine_state m = text_screen();
    auto j = nlohmann::json::parse(pc::json_snapshot(m));
    EXPECT_EQ(j["mode"], 3);
    // Positions count from 1 in the JSON, so column 79 and row 24 read 80 and 25. The shape was
    // never set by the test and is the value a new machine starts with.
    EXPECT_EQ(j["cursor"], (nlohmann::json{{"col", 80}, {"row", 25}, {"shape", 0x0607}, {"visible", true}}));
    ASSERT_EQ(j["chars"].size(), 25u);
    ASSERT_EQ(j["attrs"].size(), 25u);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(j["chars"][row].size(), 80u);
        EXPECT_EQ(j["attrs"][row].size(), 80u);
    }
    EXPECT_EQ(j["chars"][0][1], 'e');
    EXPECT_EQ(j["attrs"][0][1], 0x1F);
    EXPECT_EQ(j["chars"][0][79], 0xB0);
    EXPECT_EQ(j["chars"][24][0], 1);
    EXPECT_EQ(j["attrs"][24][79], 0x8E);
    EXPECT_FALSE(j.contains("pixels"));

    m.video_mode = pc::mode_13h;
    m.cursor_shape = pc::cursor_hidden;
    m.cursor_col = m.cursor_row = 0;
    // The last of the 64000 pixels; the JSON lists them in one flat array, so it must turn up at
    // index 63999.
    m.vga[320 * 199 + 319] = 77;
    m.dac[255] = {1, 2, 3};
    j = nlohmann::json::parse(pc::json_snapshot(m));
    EXPECT_EQ(j["mode"], 19);
    EXPECT_EQ(j["cursor"], (nlohmann::json{{"col", 1}, {"row", 1}, {"shape", 0x1400}, {"visible", false}}));
    ASSERT_EQ(j["pixels"].size(), 64000u);
    EXPECT_EQ(j["pixels"][63999], 77);
    ASSERT_EQ(j["dac"].size(), 256u);
    // DAC values are given as the six-bit levels the machine holds, not widened to eight bits:
    // white is 63, 63, 63.
    EXPECT_EQ(j["dac"][255], (nlohmann::json{1, 2, 3}));
    EXPECT_EQ(j["dac"][15], (nlohmann::json{63, 63, 63}));
    EXPECT_FALSE(j.contains("chars"));
    EXPECT_FALSE(j.contains("width"));

    // A VESA mode says its size; its pixels are the picture's, rows of its width.
    m.video_mode = 0x101;
    m.svga.assign(pc::vesa_memory_bytes, 0);
    m.svga[640 * 479 + 639] = 66;
    // One byte past the 640 * 480 = 307200 that are shown. The array must end before it, with the
    // 66 as its last element.
    m.svga[640 * 480] = 55;
    j = nlohmann::json::parse(pc::json_snapshot(m));
    EXPECT_EQ(j["mode"], 257);
    EXPECT_EQ(j["width"], 640);
    EXPECT_EQ(j["height"], 480);
    ASSERT_EQ(j["pixels"].size(), 640u * 480u);
    EXPECT_EQ(j["pixels"][640 * 480 - 1], 66);
    EXPECT_EQ(j["dac"][255], (nlohmann::json{1, 2, 3}));
}

TEST(Snapshot, TheFilesExtensionChoosesTheForm) {
    temp_dir dir;
    const pc::machine_state m = text_screen();
    std::string error;
    ASSERT_TRUE(pc::write_snapshot(dir / "s.txt", m, error)) << error;
    EXPECT_EQ(read_file(dir / "s.txt"), pc::text_snapshot(m));
    // Capital letters in the extension must make no difference.
    ASSERT_TRUE(pc::write_snapshot(dir / "s.JSON", m, error)) << error;
    EXPECT_EQ(read_file(dir / "s.JSON"), pc::json_snapshot(m));

    struct row {
        const char* name;
        const char* why;
    };
    for (const row& r : {row{"s.bmp", "unknown snapshot type \".bmp\""}, row{"snapshot", "unknown snapshot type"},
                         row{"missing/s.txt", "cannot write"}, row{"missing/s.json", "cannot write"}}) {
        // Cleared in each round, so a message left over from the previous failure cannot satisfy
        // the search below.
        error.clear();
        EXPECT_FALSE(pc::write_snapshot(dir / r.name, m, error)) << r.name;
        EXPECT_NE(error.find(r.why), std::string::npos) << r.name << ": " << error;
        EXPECT_FALSE(fs::exists(dir / r.name)) << r.name;
    }

    // The text and JSON forms need no font, so they are tested before this point and only the PNG
    // part is skipped.
    if (!pc::load_vga_font()) GTEST_SKIP() << "the VGA font is not installed";
    ASSERT_TRUE(pc::write_snapshot(dir / "s.png", m, error)) << error;
    const auto picture = pc::read_png(dir / "s.png");
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 640);
    EXPECT_EQ(picture->height, 400);
    EXPECT_EQ(pixel(*picture, 0, 0), (rgb{0, 0, 170}));  // "H" on blue: its top row is background
    EXPECT_FALSE(pc::write_snapshot(dir / "missing" / "s.png", m, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
