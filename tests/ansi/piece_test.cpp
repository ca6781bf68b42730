// The scene's other formats read into pieces: recognition by name, header and SAUCE, each reader
// on what its format holds, and headers that lie, files cut short and codes cut short, read from
// buffers of exactly the file's size so that the sanitizer build sees any read past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"
#include "support/piece_writer.h"
#include "support/sauce_writer.h"

namespace {

using namespace marl::ansi;
using namespace testing_support;

// The bytes of `s` in a heap block of exactly their size: a read past it is a sanitizer error.
struct exact_bytes {
    // Owned by this struct, so a span taken from it ends with it. An empty string gives a block of
    // no bytes, where reading even the first one is caught.
    std::unique_ptr<uint8_t[]> data;
    size_t size;
    explicit exact_bytes(const std::string& s) : data(std::make_unique<uint8_t[]>(s.size())), size(s.size()) {
        std::memcpy(data.get(), s.data(), s.size());
    }
    // The span points into `data` and must not be kept longer than the struct, so the helpers
    // below hold a named exact_bytes for the whole read.
    std::span<const uint8_t> span() const { return {data.get(), size}; }
};

// Hands the parser at most the last sauce_max_tail bytes of the file. The min keeps last() within
// its precondition when the file is shorter than that.
std::optional<sauce_record> sauce_of(const std::string& file) {
    const exact_bytes b(file);
    return parse_sauce(b.span().last(std::min(b.size, sauce_max_tail)));
}

// Reads as the format it is told, with no recognition, so a damaged header still reaches the
// reader under test. The SAUCE record is parsed from a second copy of the file, and both copies
// are freed before the caller looks at the piece.
art_piece read(art_format format, const std::string& file) {
    const exact_bytes b(file);
    return read_piece(format, b.span(), sauce_of(file));
}

// Low byte first: u16(0x0102) is the bytes 02 01. The braces take two chars, so a zero byte is
// kept where a C string would end at it.
std::string u16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

// Eleven bytes: five of id, two words, the font height and the flags. Nothing is checked, so a
// test can give sizes its data does not hold. In the flags, bit 1 (2) says a font follows and bit
// 2 (4) that the cells are in runs.
std::string xbin_header(int width, int height, int font_height, int flags) {
    return "XBIN\x1a" + u16(width) + u16(height) + static_cast<char>(font_height) + static_cast<char>(flags);
}

// Twelve bytes: the id, then the words x1, y1, x2 and y2, with x1 and y1 as 0. The columns run
// from x1 to x2 inclusive, so x2 = 3 means a width of 4. The literal is split because "\x041"
// would be read as one hex escape, the letter A.
std::string idf_header(int x2, int y2) {
    return "\x04"
           "1.4" +
           u16(0) + u16(0) + u16(x2) + u16(y2);
}

std::string bytes_of(const cell_pairs& c) { return {c.begin(), c.end()}; }

// Copies n cells, two bytes each, from the piece's row-by-row store: at width 10, row 0 and column
// 2 start at byte 4. Nothing is checked against the height, so the caller must know that the cells
// exist, and n may run on into the next row.
cell_pairs cells_at(const art_piece& p, int row, int col, int n) {
    const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(p.width) + static_cast<size_t>(col)) * 2;
    return {p.cells.begin() + static_cast<long>(at),
            p.cells.begin() + static_cast<long>(at + static_cast<size_t>(n) * 2)};
}

// ---- Recognition ----

TEST(PieceFormat, ExtensionsNameTheirFormatsInAnyCase) {
    // Only what follows the last dot counts, and it must match whole: .XBIN and .B are no near
    // misses for .XB and .BIN. A name without a dot, or with nothing after it, falls to ANSI.
    const std::vector<std::pair<const char*, art_format>> rows = {
        {"ART.BIN", art_format::bin},     {"art.xb", art_format::xbin},    {"A.Adf", art_format::adf},
        {"A.IDF", art_format::idf},       {"A.TND", art_format::tundra},   {"A.pcb", art_format::pcboard},
        {"A.ANS", art_format::ansi},      {"BIN", art_format::ansi},       {"A.XBIN", art_format::ansi},
        {"A.B", art_format::ansi},        {"A.BIN.ANS", art_format::ansi}, {"XB.", art_format::ansi},
        {"A.ANS.TND", art_format::tundra}};
    for (const auto& [name, format] : rows) EXPECT_EQ(format_of_name(name), format) << name;
}

TEST(PieceFormat, HeadersAndSauceDataTypesNameTheirFormats) {
    // SAUCE data types: 5 is binary text, 6 is XBin and 1 is character text. The last gives no
    // format here, as the row with it expects.
    sauce_record binary;
    binary.data_type = 5;
    sauce_record xbin;
    xbin.data_type = 6;
    sauce_record character;
    character.data_type = 1;
    struct row {
        std::string head;
        std::optional<sauce_record> sauce;
        std::optional<art_format> format;
    };
    // Each id is tried whole and with one thing wrong, and the content alone must give nothing
    // when it is not sure. The 04h id is written in two pieces so that the digit after it does not
    // join the escape.
    const std::vector<row> rows = {
        {"XBIN\x1a....", std::nullopt, art_format::xbin},
        {"XBIN....", std::nullopt, std::nullopt},  // no 1Ah: not the header
        {"\x18TUNDRA24", std::nullopt, art_format::tundra},
        {"TUNDRA24", std::nullopt, std::nullopt},
        {std::string("\x04", 1) + "1.4....", std::nullopt, art_format::idf},
        {"\x04"
         "1.3",
         std::nullopt, std::nullopt},
        {"XBI", std::nullopt, std::nullopt},  // shorter than any header
        {"", std::nullopt, std::nullopt},
        {"plain text", binary, art_format::bin},
        {"plain text", xbin, art_format::xbin},
        {"plain text", character, std::nullopt},
        {"\x18TUNDRA24", binary, art_format::tundra},  // the header is surer than the record
    };
    for (const row& r : rows) {
        // Heads shorter than an id, down to the empty one, lie in blocks of their own size, so
        // comparing an id before checking the length is caught.
        const exact_bytes b(r.head);
        EXPECT_EQ(format_of_content(b.span(), r.sauce), r.format) << r.head;
    }
}

TEST(PieceFormat, AMisnamedPieceIsKnownByItsContentAndAHeaderlessNameKeepsItsFormat) {
    sauce_record binary;
    binary.data_type = 5;
    const exact_bytes xbin(xbin_header(80, 1, 16, 0));
    const exact_bytes text(std::string("hello"));
    // A header in the content wins over the name, whether the name says ANSI as here or another of
    // the formats as .BIN does below.
    EXPECT_EQ(format_of("ART.ANS", xbin.span(), std::nullopt), art_format::xbin);
    // Binary text has no header, so its record decides only where the name says nothing better:
    // .TXT gives way to it, while .ADF and .PCB below do not.
    EXPECT_EQ(format_of("ART.TXT", text.span(), binary), art_format::bin);
    EXPECT_EQ(format_of("ART.ADF", text.span(), binary), art_format::adf);  // binary text says no more than .ADF
    EXPECT_EQ(format_of("ART.PCB", text.span(), binary), art_format::pcboard);
    EXPECT_EQ(format_of("ART.BIN", xbin.span(), std::nullopt), art_format::xbin);
    // With neither a known name, a header nor a record, the piece is taken for ANSI.
    EXPECT_EQ(format_of("ART.TXT", text.span(), std::nullopt), art_format::ansi);
}

// ---- Binary text ----

TEST(BinaryText, IsAsWideAsSauceSaysElse160AndTheSauceIsNoCell) {
    // 240 cells are 480 bytes: three rows at a width of 80, but only a row and a half at 160. The
    // same bytes therefore tell the two widths apart by the height.
    const cell_pairs cells = sample_cells(80 * 3, 3);
    sauce_fields f;
    f.data_type = 5;
    f.file_type = 40;  // half the width
    f.comments = {"a comment"};
    // The tail is 198 bytes: 1Ah, 69 for the block with one comment and 128 for the record.
    // Counted as cells, it would add two rows and make the height 5.
    const art_piece with = read(art_format::bin, bytes_of(cells) + sauce_tail(f));
    EXPECT_EQ(with.width, 80);
    EXPECT_EQ(with.height, 3);
    EXPECT_EQ(with.cells, cells);

    const art_piece without = read(art_format::bin, bytes_of(cells));
    EXPECT_EQ(without.width, 160);
    EXPECT_EQ(without.height, 2);  // a row and a half, the half filled out with black
    // The half row comes first and unchanged, then zeros to the end of row 2: 640 bytes in the
    // piece less the 480 given leaves 160 of them.
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), without.cells.begin()));
    EXPECT_TRUE(std::all_of(without.cells.begin() + static_cast<long>(cells.size()), without.cells.end(),
                            [](uint8_t b) { return b == 0; }));
}

TEST(BinaryText, AnOddLastByteAndAnEmptyFileShowNoCell) {
    // Three bytes are one whole cell and a character without an attribute. The C is dropped rather
    // than paired with a made-up attribute, so cell 1 is zero in both bytes.
    const art_piece odd = read(art_format::bin, "ABC");
    EXPECT_EQ(odd.height, 1);
    EXPECT_EQ(cells_at(odd, 0, 0, 2), (cell_pairs{'A', 'B', 0, 0}));
    // No bytes give no rows at all, not one blank row, and the cells are empty to match.
    const art_piece empty = read(art_format::bin, "");
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.cells.empty());
}

// ---- XBin ----

TEST(XBin, PlainAndRunsOfEveryKindGiveTheSameCellsAndRunsCrossRows) {
    // Runs of each kind, long ones across the row's end.
    cell_pairs cells;
    // At 40 columns these three stretches are cells 0 to 29, 30 to 59 and 60 to 89. The second
    // passes the row's end at 40 and the third the one at 80, so a reader that ends a run with the
    // row goes wrong.
    for (int i = 0; i < 30; ++i) cells.insert(cells.end(), {'=', 0x1E});                            // one pair
    for (int i = 0; i < 30; ++i) cells.insert(cells.end(), {'#', static_cast<uint8_t>(i)});         // one char
    for (int i = 0; i < 30; ++i) cells.insert(cells.end(), {static_cast<uint8_t>('a' + i), 0x4F});  // one attr
    // Fills the other 110 of the 200 cells with mixed ones, so plain stretches are read as well as
    // repeats.
    const cell_pairs more = sample_cells(40 * 5 - 90, 11);
    cells.insert(cells.end(), more.begin(), more.end());
    for (bool compressed : {false, true}) {
        // Only the compressed field changes between the two rounds, so both files must give the
        // same cells, equal to the ones written.
        const art_piece p =
            read(art_format::xbin, xbin_file({40, 5, 16, false, false, compressed, false, false, cells}));
        EXPECT_EQ(p.width, 40);
        EXPECT_EQ(p.height, 5);
        EXPECT_EQ(p.cells, cells) << "compressed " << compressed;
        EXPECT_FALSE(p.overrun);
        EXPECT_FALSE(p.palette.has_value());
        // The header says 16, but the file brings no font. A font height of 0 is how a piece says
        // so, whatever the header's own number.
        EXPECT_EQ(p.font_height, 0);
    }
}

TEST(XBin, PaletteFontBlinkAnd512GlyphsComeFromTheFlags) {
    const cell_pairs cells = sample_cells(20 * 2, 5);
    // With palette and font both present, the cells start only after 48 bytes of colours and 14 *
    // 512 = 7,168 of glyphs. A wrong length for either would shift the cells compared at the end.
    const art_piece p = read(art_format::xbin, xbin_file({20, 2, 14, true, true, true, true, true, cells}));
    ASSERT_TRUE(p.palette.has_value());
    const std::string ramp = ramp_palette();
    for (size_t i = 0; i < 16; ++i) {
        // The levels are compared with the file's bytes as they stand, three to an entry, so the
        // reader must not scale them up.
        EXPECT_EQ((*p.palette)[i].r, static_cast<uint8_t>(ramp[i * 3]));
        EXPECT_EQ((*p.palette)[i].b, static_cast<uint8_t>(ramp[i * 3 + 2]));
    }
    EXPECT_EQ(p.font_height, 14);
    EXPECT_EQ(p.font_glyphs, 512);
    EXPECT_EQ(std::string(p.font.begin(), p.font.end()), pattern_font(14, 512));
    // The attribute's top bit then belongs to the background colour instead of making the cell
    // blink.
    EXPECT_TRUE(p.sixteen_backgrounds);
    EXPECT_EQ(p.cells, cells);
}

// The width is held between 1 and max_piece_width, and the height is what the data fills.
// `overrun` is set where the header asks for more than the file has; a zero size or a width held
// to the limit is not one.
TEST(XBin, HeadersThatLieShowWhatTheDataHolds) {
    const cell_pairs row0 = sample_cells(3, 1), row1 = sample_cells(3, 2);
    struct row {
        const char* what;
        std::string file;
        int width, height;
        bool overrun;
        int font_height;
    };
    // A row of 3 cells is 6 bytes, so 12 bytes under a height of 500 give 2 rows and an overrun.
    // Font heights 0 and 33 are refused and no font bytes are skipped, or row0 would not be found.
    // In the header cut after the 03h, the bytes not there count as zero: width 3, height 0.
    const std::vector<row> rows = {
        {"width 0", xbin_header(0, 5, 16, 0) + bytes_of(row0), 1, 0, false, 0},
        {"height 0", xbin_header(3, 0, 16, 0) + bytes_of(row0), 3, 0, false, 0},
        {"width 65,535 and height 0", xbin_header(65535, 0, 16, 0), max_piece_width, 0, false, 0},
        {"height past the data", xbin_header(3, 500, 16, 0) + bytes_of(row0) + bytes_of(row1), 3, 2, true, 0},
        {"height past runs", xbin_header(3, 500, 16, 4) + xbin_runs(row0), 3, 1, true, 0},
        {"font height 0", xbin_header(3, 1, 0, 2) + bytes_of(row0), 3, 1, false, 0},
        {"font height 33", xbin_header(3, 1, 33, 2) + bytes_of(row0), 3, 1, false, 0},
        {"font cut short", xbin_header(3, 1, 16, 2) + std::string(100, '\x55'), 3, 0, true, 16},
        {"header cut short", "XBIN\x1a\x03", 3, 0, true, 0},
    };
    for (const row& r : rows) {
        const art_piece p = read(art_format::xbin, r.file);
        EXPECT_EQ(p.width, r.width) << r.what;
        EXPECT_EQ(p.height, r.height) << r.what;
        EXPECT_EQ(p.overrun, r.overrun) << r.what;
        EXPECT_EQ(p.font_height, r.font_height) << r.what;
        // The rule the viewers of a piece can index by: two bytes for each cell of width times
        // height, also when the height is 0.
        EXPECT_EQ(p.cells.size(), static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 2) << r.what;
        // Only the font cut short sets this: 100 of its 4,096 bytes are there, yet the font comes
        // at full size so that looking up a glyph stays inside it.
        if (r.font_height) {
            EXPECT_EQ(p.font.size(), 16u * 256u) << r.what;  // filled out blank
        }
    }
}

TEST(XBin, AWidthPastTheWidestKeepsEachRowsFirstColumns) {
    // 65,535 columns a row: the second row's cells start 65,535 cells in, not 4,096.
    cell_pairs cells(size_t{65535} * 2 * 2, 0);
    cells[0] = 'A';
    // Byte 131,070, the first of row 1 as the file counts. Taking the width shown for the length
    // of a row would look at byte 8,192 instead and find a zero.
    cells[65535 * 2] = 'B';
    cells[65535 * 2 + 1] = 0x1F;
    const art_piece p = read(art_format::xbin, xbin_header(65535, 2, 16, 0) + bytes_of(cells));
    EXPECT_EQ(p.width, max_piece_width);
    EXPECT_EQ(p.height, 2);
    // The file holds both rows whole. Leaving out columns past the limit is no overrun.
    EXPECT_FALSE(p.overrun);
    EXPECT_EQ(cells_at(p, 0, 0, 1), (cell_pairs{'A', 0}));
    EXPECT_EQ(cells_at(p, 1, 0, 1), (cell_pairs{'B', 0x1F}));
}

TEST(XBin, RunsCutShortShowTheirWholeCellsOnly) {
    struct row {
        const char* what;
        std::string runs;
        cell_pairs shown;  // the first row's first cells
        int filled;        // cells the run gave
    };
    // The count byte holds the kind in its top two bits and the length less one in the other six:
    // 02h is 3 plain pairs, 43h is 4 of one character, 83h is 4 of one attribute and C3h is 4 of
    // one pair. Each string ends before its run does.
    const std::vector<row> rows = {
        {"pairs cut inside a pair",
         std::string("\x02"
                     "AaBbC",
                     6),
         {'A', 'a', 'B', 'b'},
         2},
        {"one char, attributes cut",
         std::string("\x43"
                     "Z\x01\x02",
                     4),
         {'Z', 1, 'Z', 2},
         2},
        {"one attr, characters cut",
         std::string("\x83"
                     "\x1Fxy",
                     4),
         {'x', 0x1F, 'y', 0x1F},
         2},
        {"one pair, its attribute cut",
         std::string("\xC3"
                     "Q",
                     2),
         {},
         0},
        {"count byte alone", std::string("\x05", 1), {}, 0},
    };
    for (const row& r : rows) {
        const art_piece p = read(art_format::xbin, xbin_header(10, 1, 16, 4) + r.runs);
        EXPECT_TRUE(p.overrun) << r.what;
        // An assertion that ends the test, because the lines below index the first row. A cut that
        // leaves no whole cell leaves no row either.
        ASSERT_EQ(p.height, r.filled ? 1 : 0) << r.what;
        if (!r.filled) continue;
        EXPECT_EQ(cells_at(p, 0, 0, r.filled), r.shown) << r.what;
        // The rest of the row is there but zero: after 2 cells of 10, the other 8 are 16 zero
        // bytes.
        EXPECT_EQ(cells_at(p, 0, r.filled, 10 - r.filled), cell_pairs(static_cast<size_t>(10 - r.filled) * 2, 0))
            << r.what << ": nothing after the cut";
    }
}

// Every cut of a whole file reads without a read past it, as wide as the whole, its cells those
// of the whole or black.
void expect_cuts_show_a_part(art_format format, const std::string& whole_file) {
    const art_piece whole = read(format, whole_file);
    // Cuts go byte by byte up to 64, where headers lie, then in steps that grow with n: at 640 the
    // step is 11. Long files are thus covered to their end without a read for each byte.
    for (size_t n = 0; n < whole_file.size(); n += 1 + n / 64) {
        const art_piece cut = read(format, whole_file.substr(0, n));
        ASSERT_LE(cut.height, whole.height) << n;
        // A cut inside the header may give another width, as its missing bytes count as zero. The
        // width is compared only once there are rows to show.
        if (cut.height == 0) continue;
        ASSERT_EQ(cut.width, whole.width) << n;
        // With equal widths and no more rows than the whole, the same index is the same cell in
        // both, and stays inside the whole's cells.
        for (size_t i = 0; i < cut.cells.size(); i += 2) {
            // Both bytes must agree together, so a character shown with a zero attribute in place
            // of its own fails, unless the whole file has that same cell.
            const bool same = cut.cells[i] == whole.cells[i] && cut.cells[i + 1] == whole.cells[i + 1];
            const bool black = cut.cells[i] == 0 && cut.cells[i + 1] == 0;
            ASSERT_TRUE(same || black) << "cut at " << n << ", cell " << i / 2;
        }
    }
}

TEST(CutFiles, ShowAPartOfTheWhole) {
    const cell_pairs cells = sample_cells(50 * 6, 9);
    // The first two files differ only in whether the cells are in runs. The third has no palette
    // and sets the last flag, so its cuts fall in a header part of another length.
    expect_cuts_show_a_part(art_format::xbin, xbin_file({50, 6, 8, true, true, false, false, false, cells}));
    expect_cuts_show_a_part(art_format::xbin, xbin_file({50, 6, 8, true, true, true, false, false, cells}));
    expect_cuts_show_a_part(art_format::xbin, xbin_file({50, 6, 8, false, true, true, false, true, cells}));
    expect_cuts_show_a_part(art_format::adf, adf_file(sample_cells(80 * 4, 2)));
    expect_cuts_show_a_part(art_format::bin, bytes_of(sample_cells(160 * 3, 4)));
}

// ---- ArtWorx ----

TEST(ArtWorx, TakesTheTextColoursFromTheirEgaEntriesAndHas16Backgrounds) {
    // The cells have no count in the file: two rows of 80 are simply what is left after the
    // version byte, the palette and the font.
    const cell_pairs cells = sample_cells(80 * 2, 6);
    const std::string file = adf_file(cells);
    const art_piece p = read(art_format::adf, file);
    EXPECT_EQ(p.width, 80);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.cells, cells);
    EXPECT_TRUE(p.sixteen_backgrounds);
    ASSERT_TRUE(p.palette.has_value());
    // The writer's entry i is (i, 63 - i, 7i mod 64).
    constexpr std::array<int, 16> entries = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    // The file has 64 entries and the piece takes 16 by the numbers above. Colour 6 comes from
    // entry 20, so red 20 and green 43; colour 8 comes from entry 56, so 56 and 7. Taking the
    // first 16 in order would fail at colour 6.
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ((*p.palette)[i].r, entries[i]) << i;
        EXPECT_EQ((*p.palette)[i].g, 63 - entries[i]) << i;
    }
    EXPECT_EQ(p.font_height, 16);
    EXPECT_EQ(std::string(p.font.begin(), p.font.end()), pattern_font(16));
}

TEST(ArtWorx, AFileCutInItsPaletteOrFontShowsNoCell) {
    // The palette ends at byte 193: one version byte and 64 * 3 levels. Lengths 1 and 100 stop
    // short of that and give no palette, 193 is just enough, and 2,000 ends inside the 4,096 bytes
    // of font.
    for (size_t n : {size_t{0}, size_t{1}, size_t{100}, size_t{193}, size_t{2000}}) {
        const art_piece p = read(art_format::adf, adf_file({'A', 7}).substr(0, n));
        EXPECT_EQ(p.height, 0) << n;
        EXPECT_EQ(p.palette.has_value(), n >= 193) << n;
    }
}

// ---- iCE Draw ----

TEST(IceDraw, RunsAndCellsFillTheHeadersWidthAndTheTailBringsFontAndPalette) {
    cell_pairs cells = sample_cells(30 * 4, 8);
    for (int i = 35; i < 50; ++i) {  // a run across a row's end
        // Sets both bytes of each cell, character then attribute, because a run repeats the pair
        // and not the character alone.
        cells[static_cast<size_t>(i) * 2] = 0xDB;
        cells[static_cast<size_t>(i) * 2 + 1] = 0x5A;
    }
    const art_piece p = read(art_format::idf, idf_file(cells, 30));
    EXPECT_EQ(p.width, 30);
    EXPECT_EQ(p.height, 4);
    EXPECT_EQ(p.cells, cells);
    EXPECT_FALSE(p.overrun);
    EXPECT_TRUE(p.sixteen_backgrounds);
    EXPECT_EQ(std::string(p.font.begin(), p.font.end()), pattern_font(16));
    ASSERT_TRUE(p.palette.has_value());
    // The last entry, its green level 18 on the palette's own scale of 0 to 63. It sits at the
    // file's very end, so it is right only if the 48 palette bytes are taken after the font.
    EXPECT_EQ((*p.palette)[15].g, 63 - 45);
}

TEST(IceDraw, LyingHeadersAndCutRunsStayInTheFile) {
    // 4,096 bytes of font and 48 of palette, found by counting back from the file's end. What lies
    // between the header and them is cells.
    const std::string tail = pattern_font(16) + ramp_palette();
    struct row {
        const char* what;
        std::string file;
        int width, height;
        bool overrun;
    };
    // A word of 1 starts a run: a count word, then the cell to repeat. A count of 0 draws nothing,
    // so Bb is the only cell of its row. The run cut after X must not take its attribute from the
    // font behind it. Without a tail, AaBb cannot be told from one, so no cell is shown.
    const std::vector<row> rows = {
        {"x2 65,535", idf_header(65535, 0) + "Aa" + tail, max_piece_width, 1, false},
        {"run of 0", idf_header(3, 0) + u16(1) + u16(0) + "Xx" + "Bb" + tail, 4, 1, false},
        {"run cut before its cell", idf_header(3, 0) + "Aa" + u16(1) + u16(9) + "X" + tail, 4, 1, true},
        {"run's count word's high byte", idf_header(3, 0) + u16(1) + u16(0x0102) + "Zz" + tail, 4, 1, false},
        {"no tail", idf_header(3, 0) + "AaBb", 4, 0, true},
        {"header alone", idf_header(3, 0), 4, 0, true},
        {"header cut",
         "\x04"
         "1.4\x01",
         1, 0, true},
    };
    for (const row& r : rows) {
        const art_piece p = read(art_format::idf, r.file);
        EXPECT_EQ(p.width, r.width) << r.what;
        EXPECT_EQ(p.height, r.height) << r.what;
        EXPECT_EQ(p.overrun, r.overrun) << r.what;
        EXPECT_EQ(p.cells.size(), static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 2) << r.what;
    }
    // The count is the word's low byte.
    const art_piece high = read(art_format::idf, rows[3].file);
    // Row 3 of the table above, so a new row belongs after it. Two cells of Zz and then blank: a
    // count of 258 would have filled 64 rows of 4 and begun another.
    EXPECT_EQ(cells_at(high, 0, 0, 3), (cell_pairs{'Z', 'z', 'Z', 'z', 0, 0}));
}

// ---- TundraDraw ----

std::string be32(uint32_t v) {
    // High byte first, the other way round from u16: be32(0xFF) is 00 00 00 FF. Built from four
    // chars, so the zeros are kept and size() is always 4.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
            static_cast<char>(v & 0xFF)};
}

TEST(TundraDraw, MovesAndColourCodesDrawCellsWith24BitColours) {
    // Row, column, character, foreground, background. C to D leaps over cells nobody drew, so the
    // position must be moved there. E to F only passes the row's end, where the next cell is the
    // first of the next row.
    const std::vector<tundra_cell> cells = {{0, 0, 'A', 0xAAAAAA, 0},         {0, 1, 'B', 0x123456, 0},
                                            {0, 2, 'C', 0x123456, 0xFEDCBA},  {2, 78, 'D', 0x010203, 0x040506},
                                            {2, 79, 'E', 0x010203, 0x040506}, {3, 0, 'F', 0x010203, 0x040506}};
    const art_piece p = read(art_format::tundra, tundra_file(cells));
    EXPECT_EQ(p.width, 80);
    EXPECT_EQ(p.height, 4);
    EXPECT_TRUE(p.sixteen_backgrounds);
    for (const tundra_cell& c : cells) {
        // The colours are kept by cell and the characters by byte, so `at` goes as it is to
        // colours_of_cell and doubled into the cells.
        const size_t at = static_cast<size_t>(c.row) * 80 + static_cast<size_t>(c.col);
        EXPECT_EQ(p.cells[at * 2], c.ch);
        EXPECT_EQ(colours_of_cell(p, at).fg, c.fg) << c.ch;
        EXPECT_EQ(colours_of_cell(p, at).bg, c.bg) << c.ch;
    }
}

TEST(TundraDraw, CodesCutShortDrawNothingAndAHugeMoveStaysInBounds) {
    const std::string head = "\x18TUNDRA24";
    struct row {
        const char* what;
        std::string file;
        int height;
    };
    // Code 1 moves, with row and column in four bytes each. Codes 2, 4 and 6 give a character and
    // then a foreground, a background or both. The A before most cuts proves that what was whole
    // is still drawn. The strings break before B, which would otherwise join the hex escape.
    const std::vector<row> rows = {
        {"move cut", head + "A\x01" + be32(0).substr(0, 3), 1},
        {"foreground cut",
         head +
             "A\x02"
             "B" +
             be32(0xFF).substr(0, 2),
         1},
        {"background without its character", head + "A\x04", 1},
        {"both cut",
         head +
             "A\x06"
             "B" +
             be32(1),
         1},
        {"move far down", head + "\x01" + be32(0xFFFFFFFF) + be32(0xFFFFFFFF) + "A", 0},
        {"header alone", head, 0},
        {"header cut", "\x18TUN", 0},
    };
    for (const row& r : rows) {
        const art_piece p = read(art_format::tundra, r.file);
        EXPECT_EQ(p.height, r.height) << r.what;
        EXPECT_EQ(p.cells.size(), static_cast<size_t>(p.height) * 80 * 2) << r.what;
        // A piece without rows has no colours by cell either, so code that draws must ask before
        // it looks one up.
        EXPECT_EQ(has_cell_colours(p), p.height > 0) << r.what;
        if (p.height == 1 && r.file.size() > head.size()) {
            EXPECT_EQ(p.cells[0], 'A') << r.what;
            EXPECT_EQ(p.cells[2], 0) << r.what << ": the cut code drew";
        }
    }
}

// Codes after the last character drawn (a move to where the next cell would go, a colour code
// cut short) draw nothing: the cells after it stay black on black with no character.
TEST(TundraDraw, BytesAfterTheLastCharacterLeaveTheRestOfTheRowBlank) {
    const std::string head = "\x18TUNDRA24";
    // Code 6 sets both colours with the a, and the plain letters after it keep them. The eight
    // letters fill cells 0 to 7 and share one attribute, which the check on the h relies on.
    const std::string drawn = head + "\x06" + "a" + be32(0xFFFFFF) + be32(0x0000AA) + "bcdefgh";
    for (const std::string& tail : {"\x01" + be32(0) + be32(8), "\x06" + std::string("x") + be32(1)}) {
        const art_piece p = read(art_format::tundra, drawn + tail);
        ASSERT_EQ(p.height, 1);
        EXPECT_EQ(cells_at(p, 0, 7, 1), (cell_pairs{'h', p.cells[1]}));
        for (size_t cell = 8; cell < 80; ++cell) ASSERT_EQ(p.cells[cell * 2], 0) << cell;
    }
}

TEST(TundraDraw, MoreThan16ColoursFitTheMostUsedAndTheRestTheNearest) {
    std::vector<tundra_cell> cells;
    // 17 foregrounds on black: grey levels, each used more often than the next; the last (least
    // used) is a hair from the first.
    int col = 0;
    // Grey c is used 20 - c times, from 20 down to 4, so the order by use is known and the 17th
    // colour is the one left out of 16 entries. That makes 204 cells, over three rows.
    for (int c = 0; c < 17; ++c) {
        const uint32_t grey = c < 16 ? static_cast<uint32_t>(c * 16) * 0x010101u : 0x010101u;
        for (int n = 0; n < 20 - c; ++n, ++col) cells.push_back({col / 80, col % 80, 'x', grey, 0});
    }
    const art_piece p = read(art_format::tundra, tundra_file(cells));
    ASSERT_TRUE(p.palette.has_value());
    // Black is foreground 0 and every background: the most used colour, entry 0.
    EXPECT_EQ((*p.palette)[0].r, 0);
    const size_t last = cells.size() - 1;
    // Foreground 0 on background 0: the nearest entry to 0x010101 is black, one step away, and not
    // the next grey at 0x101010.
    EXPECT_EQ(p.cells[last * 2 + 1], 0x00) << "0x010101 shown as black";
    EXPECT_EQ(colours_of_cell(p, last).fg, 0x010101u) << "the 24-bit colour kept for --render";
    // A mid grey keeps its own entry.
    const uint8_t attr = p.cells[132 * 2 + 1];  // the first of grey 8's cells
    EXPECT_EQ((*p.palette)[attr & 0x0F].r, (8 * 16) >> 2);
}

// The colours fitted are those of the cells the piece ends with, whatever order they were drawn
// in: cell after cell, through moves, or over cells drawn before in colours that then show nowhere.
TEST(TundraDraw, ColoursFitTheSameWhateverTheOrderOfDrawing) {
    std::vector<tundra_cell> cells;
    // 20 colours in stretches of different lengths, the last row ending part of the way along
    // (the rest of it black on black).
    for (int at = 0, k = 0; at < 2 * 80 + 37; ++k) {
        const auto c = static_cast<uint32_t>(k % 20);
        // Stretches of 3 to 13 cells make some colours more used than others, so the fit has a
        // ranking to get right. The second condition ends the last stretch at cell 197, in column
        // 37 of row 2.
        for (int n = 0; n < 3 + (k * 7) % 11 && at < 2 * 80 + 37; ++n, ++at)
            cells.push_back(
                {at / 80, at % 80, static_cast<uint8_t>('a' + k % 26), 0x0F0F0Fu * c, 0x030201u * (c % 5 + 1)});
    }
    // Drawn from the end, each cell lies before the last one, so the next position is never the
    // right one without a move.
    std::vector<tundra_cell> backwards(cells.rbegin(), cells.rend());
    std::vector<tundra_cell> over;
    // Thirty cells of magenta on green that row 1 then covers. Were they counted as they are
    // drawn, two colours seen nowhere could take entries from colours that are.
    for (int col = 0; col < 30; ++col) over.push_back({1, col, 'z', 0xFF00FF, 0x00FF00});
    over.insert(over.end(), cells.begin(), cells.end());
    const art_piece in_order = read(art_format::tundra, tundra_file(cells));
    ASSERT_TRUE(in_order.palette.has_value());
    for (const auto& [what, drawn] : {std::pair{"backwards", backwards}, std::pair{"over others", over}}) {
        const art_piece p = read(art_format::tundra, tundra_file(drawn));
        // The cells hold palette numbers, so equal cells mean that the fit gave the same colours
        // the same entries, not just a like set.
        EXPECT_EQ(p.cells, in_order.cells) << what;
        ASSERT_TRUE(has_cell_colours(p)) << what;
        for (size_t cell = 0; cell < p.cells.size() / 2; ++cell)
            ASSERT_EQ(colours_of_cell(p, cell), colours_of_cell(in_order, cell)) << what << " " << cell;
        ASSERT_TRUE(p.palette.has_value()) << what;
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ((*p.palette)[i].r, (*in_order.palette)[i].r) << what << " " << i;
            EXPECT_EQ((*p.palette)[i].g, (*in_order.palette)[i].g) << what << " " << i;
            EXPECT_EQ((*p.palette)[i].b, (*in_order.palette)[i].b) << what << " " << i;
        }
    }
}

// ---- PCBoard ----

TEST(PCBoard, CodesAndControlsAsTheFormatSays) {
    struct row {
        const char* what;
        std::string text;
        std::string row0;  // characters of the first row, trailing blanks and NULs cut
        uint8_t first_attr;
    };
    // 07h is the attribute until a code changes it; the first hex digit is the background, the
    // second the foreground. A code that is not whole is shown as text. Positions count from 1, so
    // @POS:10@ puts the b at index 9, and a tab from column 1 goes on to index 8.
    const std::vector<row> rows = {
        {"colour code", "@X1Fab", "ab", 0x1F},
        {"lower-case hex", "@Xe4a", "a", 0xE4},
        {"not hex", "@XZ1a", "@XZ1a", 0x07},
        {"cut short", "a@X1", "a@X1", 0x07},
        {"@ alone at the end", "a@", "a@", 0x07},
        {"a macro", "@USER@", "@USER@", 0x07},
        {"clear", "abc@CLS@d", "d", 0x07},
        {"position", "a@POS:10@b", "a        b", 0x07},
        {"position cut", "@POS:12", "@POS:12", 0x07},
        {"position without digits", "@POS:@a", "@POS:@a", 0x07},
        {"tab", "a\tb", "a       b", 0x07},
        {"carriage return", "a\rb", "ab", 0x07},
        {"end of file",
         "a\x1a"
         "b",
         "a", 0x07},
    };
    for (const row& r : rows) {
        const art_piece p = read(art_format::pcboard, r.text);
        EXPECT_EQ(p.width, 80) << r.what;
        ASSERT_GE(p.height, 1) << r.what;
        std::string row0;
        for (int x = 0; x < 80; ++x) row0 += static_cast<char>(p.cells[static_cast<size_t>(x) * 2]);
        // The length 2 is needed, or the string would end at its NUL and only blanks would be cut.
        // The NULs left between characters are cells passed over by a tab or a position, and
        // become blanks for the comparison.
        row0 = row0.substr(0, row0.find_last_not_of(std::string(" \0", 2)) + 1);
        std::replace(row0.begin(), row0.end(), '\0', ' ');
        EXPECT_EQ(row0, r.row0) << r.what;
        // The attribute is looked up at the first character expected, which exists in each row of
        // the table.
        const size_t first = r.row0.find_first_not_of(' ');
        EXPECT_EQ(p.cells[first * 2 + 1], r.first_attr) << r.what;
    }
}

TEST(PCBoard, LinesTabsAndWrapsStayOnTheGrid) {
    // Rows 0 and 1 hold a and b, row 2 is empty, row 3 takes 80 of the x's and row 4 the other
    // five. From column 5 the tabs go to 8, 16 and on to 72, then to 79, where the ones left over
    // stay.
    const art_piece p = read(art_format::pcboard, "a\nb\r\n\n" + std::string(85, 'x') + std::string(20, '\t') + "z");
    EXPECT_EQ(p.cells[0], 'a');
    EXPECT_EQ(p.cells[80 * 2], 'b');
    EXPECT_EQ(p.cells[3 * 80 * 2 + 79 * 2], 'x');
    EXPECT_EQ(p.cells[4 * 80 * 2 + 4 * 2], 'x');   // the 85th, wrapped
    EXPECT_EQ(p.cells[4 * 80 * 2 + 79 * 2], 'z');  // tabs stop at the last column
    // The z fills the last column of row 4, but no row is begun until something is drawn there.
    EXPECT_EQ(p.height, 5);
}

// ---- Into the viewers' buffer ----

TEST(PieceBuffer, HoldsTheFirst80ColumnsWithTheWindowAtTheEnd) {
    const cell_pairs cells = sample_cells(100 * 30, 12);
    const art_piece p = read(art_format::xbin, xbin_file({100, 30, 16, false, false, false, false, false, cells}));
    // Writes the shared ansi_buf and screen_top, which the checks below read.
    fill_buffer(p);
    // The first and the last row, 80 cells or 160 bytes of each. A source row is 200 bytes and a
    // buffer row line_bytes, so mixing up the two would show in row 29 though not in row 0.
    for (int row : {0, 29})
        EXPECT_TRUE(std::equal(ansi_buf.begin() + row * line_bytes, ansi_buf.begin() + row * line_bytes + 160,
                               cells.begin() + row * 200))
            << row;
    EXPECT_EQ(ansi_buf[30 * line_bytes], 0);
    // 30 rows less the 25 of the window: the piece's last row is the window's last.
    EXPECT_EQ(screen_top, 5);
}

}  // namespace
