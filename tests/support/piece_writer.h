// Fixture writers for the scene's other formats: XBin (plain or in runs), ArtWorx, iCE Draw,
// TundraDraw, binary text and PCBoard, byte by byte as their files lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using cell_pairs = std::vector<uint8_t>;  // character, attribute, row after row

// A font of 256 (or 512) glyphs of `height` lines, each glyph a pattern of its own code.
std::string pattern_font(int height, int glyphs = 256);
// 16 colours of 6-bit R, G, B: a ramp unlike the standard ones.
std::string ramp_palette();

struct xbin_fixture {
    int width = 80, height = 1, font_height = 16;
    bool palette = false, font = false, compressed = false, no_blink = false, glyphs_512 = false;
    cell_pairs cells;
};
// The cells as XBin runs: repeats of a pair, of a character and of an attribute as such runs,
// the rest as plain pairs; runs of at most 64 cells that cross rows as they come.
std::string xbin_runs(const cell_pairs& cells);
std::string xbin_file(const xbin_fixture& x);
std::string adf_file(const cell_pairs& cells);  // 80 columns, its own palette and font
// 80 columns; runs of three or more equal cells as runs.
std::string idf_file(const cell_pairs& cells, int width = 80);
// TundraDraw: characters with 24-bit colours, each change of colour written with its code, and
// moves where given.
struct tundra_cell {
    int row, col;
    uint8_t ch;
    uint32_t fg, bg;
};
std::string tundra_file(const std::vector<tundra_cell>& cells);
// A cell pattern of `count` cells: every character and attribute, with runs among them.
cell_pairs sample_cells(int count, uint32_t seed);

}  // namespace testing_support
