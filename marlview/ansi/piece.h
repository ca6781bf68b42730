// The scene's other formats: binary text (BIN), XBin, ArtWorx (ADF), iCE Draw (IDF), TundraDraw
// (TND) and PCBoard (PCB), read whole into a piece of cells of its own width, with the font and
// palette it brings. Every byte comes from the file: each reader is a bounded cursor, a header that
// lies shows what the data holds, and nothing is read past the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "marlview/ansi/sauce.h"
#include "platform/pc/machine.h"

namespace marl::ansi {

enum class art_format : uint8_t { ansi, bin, xbin, adf, idf, tundra, pcboard };

// The format a DOS name's extension says (.BIN, .XB, .ADF, .IDF, .TND, .PCB, any case), else ansi.
art_format format_of_name(std::string_view name);
// The format a file's first bytes (its header: "XBIN" 1Ah, 18h "TUNDRA24", 04h "1.4") or its SAUCE
// data type (5 binary text, 6 XBin) say, or nullopt when they say none.
std::optional<art_format> format_of_content(std::span<const uint8_t> head, const std::optional<sauce_record>& sauce);
// The format a file is read as: its content's when that names one, else its name's.
art_format format_of(std::string_view name, std::span<const uint8_t> head, const std::optional<sauce_record>& sauce);

// The most cells a piece holds (a guard against headers asking for billions), and its widest rows.
constexpr size_t max_piece_cells = size_t{4} << 20;
constexpr int max_piece_width = 4096;

// A cell's two 24-bit colours, 0xRRGGBB.
struct colour_pair {
    uint32_t fg = 0, bg = 0;
    friend bool operator==(const colour_pair&, const colour_pair&) = default;
};

// Cells one after the other in one pair of colours, up to cell `end` (row * width + column).
struct colour_run {
    uint32_t end = 0, pair = 0;  // pair: an entry in colour_pairs
};

struct art_piece {
    art_format format = art_format::ansi;
    int width = 80;                         // cells a row; the viewers show the first 80, --render all
    int height = 0;                         // rows
    std::vector<uint8_t> cells;             // character, attribute; width * height pairs, row after row
    std::vector<colour_pair> colour_pairs;  // TundraDraw: the pairs its cells are drawn in, black on black first
    std::vector<colour_run> colour_runs;    // TundraDraw: the cells' pairs, run after run, to the last cell
    std::optional<std::array<pc::rgb6, 16>> palette;  // the piece's own 16 colours, 6-bit
    int font_height = 0;                              // 1-32 lines when the piece brings a font, else 0
    int font_glyphs = 256;                            // 256, or 512 (attribute bit 3 picks the second 256)
    std::vector<uint8_t> font;                        // font_glyphs glyphs of font_height bytes
    bool sixteen_backgrounds = false;                 // the format has no blink: bit 7 is always a bright background
    bool overrun = false;                             // the data ended before the header said it would
};

// The piece `file` (the file's bytes, SAUCE and all) holds as `format`; `sauce` is its record.
// Never ansi: those files go through the interpreter.
art_piece read_piece(art_format format, std::span<const uint8_t> file, const std::optional<sauce_record>& sauce);
// The bytes of `file` before its SAUCE record, COMNT block and the 1Ah before them.
std::span<const uint8_t> data_of(std::span<const uint8_t> file, const std::optional<sauce_record>& sauce);

// The readers one by one, `data` the file's bytes before its SAUCE.
art_piece read_bin(std::span<const uint8_t> data, const std::optional<sauce_record>& sauce);
art_piece read_xbin(std::span<const uint8_t> data);
art_piece read_adf(std::span<const uint8_t> data);
art_piece read_idf(std::span<const uint8_t> data);
art_piece read_tundra(std::span<const uint8_t> data);
art_piece read_pcboard(std::span<const uint8_t> data);

// The piece loaded last, for the viewers and --render: a piece of the formats above, or the grid
// of a text load that wrapped at another width than 80 (format ansi); no cells after one at 80.
inline art_piece loaded_piece;
// The width of what was loaded last: loaded_piece's, or 80 when it has no cells.
int shown_width();
// Puts the piece's first 80 columns into ansi_buf (as many rows as it holds), the window at its
// end as the interpreter leaves it, so that every viewing mode shows it as it shows ANSI.
void fill_buffer(const art_piece& piece);
// Puts the 80 columns of `piece` from `first_column` (0 the first; held where a whole 80 fit)
// into ansi_buf's first lines, over what the last call put there: a view panned across a wide piece.
void show_columns(const art_piece& piece, int first_column);
// The width a text file whose SAUCE record is `sauce` wraps at under --columns.
int16_t columns_for(const std::optional<sauce_record>& sauce);
// The format of the DOS file `path` (format_of its name, first bytes and SAUCE); ansi when it
// cannot be read, so that the interpreter reports it as it does.
art_format format_of_file(const char* path);
// Loads the DOS file `path` as `format` into loaded_piece and ansi_buf; false when it cannot be read.
bool load_piece(const char* path, art_format format);

// TundraDraw: whether the piece keeps 24-bit colours for each of its cells, and those of `cell`
// (row * width + column), which must be one of them.
inline bool has_cell_colours(const art_piece& piece) {
    return !piece.colour_runs.empty() && size_t{piece.colour_runs.back().end} * 2 == piece.cells.size();
}
colour_pair colours_of_cell(const art_piece& piece, size_t cell);

// TundraDraw's colours fitted to 16: the piece's most used colours (by cells, foregrounds and
// backgrounds together, first use breaking ties), every other one shown as the nearest of them;
// the cells' attributes rewritten to name them. Leaves other pieces as they are.
void fit_colours(art_piece& piece);

}  // namespace marl::ansi
