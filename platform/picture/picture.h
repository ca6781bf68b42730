// Pictures of the screen: the VGA font, text and mode-13h rendering, PNG files, snapshots.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

// The 8x16 VGA font of Debian's console-data package, read at run time; glyph index = CP437 code,
// 16 bytes a glyph, bit 7 the leftmost pixel.
using vga_font = std::array<uint8_t, 256 * 16>;
constexpr const char* default_font_path = "/usr/share/consolefonts/default8x16.psf.gz";
// The font of default_font_path, read once and kept for the whole run. nullptr when it cannot be
// read (not installed, damaged); `error` then says why.
const vga_font* load_vga_font(std::string* error = nullptr);
// A PSF font (version 1 or 2, gzip-compressed or plain) with 8x16 glyphs, put in CP437 order by its
// Unicode table when it has one. nullopt with `error` set when it cannot be used.
std::optional<vga_font> read_psf_font(const std::filesystem::path& file, std::string& error);
std::optional<vga_font> parse_psf_font(std::span<const uint8_t> bytes, std::string& error);

// Hands the VGA font to the machine as its ROM 8x16 (hold_rom_font), once; false when the font
// cannot be read. Programs call it before loading glyphs of their own so that a partial load keeps
// the ROM's other glyphs and a ROM font load has glyphs to copy.
bool hand_rom_font();
// Hands the 8x8 font of 50-line text to the machine as its ROM 8x8, once (the VGA font's too): code
// page 437's glyphs from Debian's console fonts, or where none can be read (the web page) the
// VGA font with each pair of its lines made one. False when not even the VGA font can be read.
bool hand_rom_font_8x8();

// The glyphs text is drawn with: `map_b` for cells whose attribute bit 3 is clear, `map_a` for
// those with it set (the same table with one character map), 256 glyphs each `stride` bytes apart
// of `height` lines (1-32). `eight_foregrounds`: two maps are in use, so the foreground is one of
// the first eight colours.
struct glyph_set {
    const uint8_t* map_b = nullptr;
    const uint8_t* map_a = nullptr;
    int stride = 16;
    int height = 16;
    bool eight_foregrounds = false;
};
glyph_set glyphs_of(const vga_font& font);
// The glyphs the machine's screen shows: its font RAM once a program loaded glyphs, else `rom`
// (the VGA font, which the machine's own ROM 8x16 is) at the character height.
glyph_set screen_glyphs(const machine_state& m, const vga_font& rom);
// For each of the 512 glyphs of the machine's two maps, the code of the ROM glyph nearest it: the
// fewest differing pixels, the glyph's lines stretched to the ROM's 16; a tie keeps the glyph's
// own code when it is among the nearest, else the lowest code. The identity while no program has
// loaded glyphs. For displays that show characters rather than pixels.
std::array<uint8_t, 512> nearest_rom_codes(const machine_state& m, const vga_font& rom);

struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

struct rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const rgb8&, const rgb8&) = default;
};

// A picture whose pixels are indices into a table of colours, as the screen holds them: text
// cells name attribute colours, mode-13h pixels name DAC registers.
struct indexed_image {
    int width = 0, height = 0;
    std::vector<uint8_t> index;  // a palette index a pixel, rows top to bottom
    std::vector<rgb8> palette;   // at most 256 colours
};
// The picture in RGB; a pixel whose index lies beyond the palette is black.
rgb_image to_rgb(const indexed_image& image);
// An RGB picture of at most 256 colours as indices, the palette in the order the colours first
// occur; nullopt when it has more.
std::optional<indexed_image> to_indexed(const rgb_image& image);

// A DAC register as the screen shows it: the two upper bits of each value are ignored, the six
// others scaled to eight bits.
rgb8 shown_colour(rgb6 c);

// Text cells (character, attribute pairs, 80 a row unless `columns` says otherwise) drawn as a VGA
// shows them: 8x16 pixels a cell, 640 pixels wide for 80 (9x16 and 720 with 9-dot cells), the attribute's colours from
// `palette` registers 0-15. While blinking is enabled background bit 3 is the blink bit, not brightness, and a blinking
// cell shows its foreground only when `blink_on`; with it disabled the background has all 16 colours. Rows that `cells`
// does not hold are left out. Indices 0-15 name the colours.
indexed_image render_text(std::span<const uint8_t> cells, int rows, const vga_font& font,
                          const std::array<rgb6, 256>& palette, bool blink_on = true, const text_look& look = {},
                          int columns = text_columns);
// A picture drawn a band of rows at a time when asked, so that a tall one is never held whole:
// `draw(band, out)` fills `out` with band `band`'s rows of palette indices (band_rows of them, fewer
// in the last band), `width` a row.
struct banded_picture {
    int width = 0, height = 0, band_rows = 1;
    std::vector<rgb8> palette;  // at most 256 colours
    std::function<void(int band, std::span<uint8_t> out)> draw;
    // When given, marks in `used` every index the pixels show, without drawing them.
    std::function<void(std::array<bool, 256>& used)> mark_used;
};

// The same with any glyphs (a cell `glyphs.height` pixels tall) and `columns` cells a row, the
// colours given as they show (16 of them).
indexed_image render_cells(std::span<const uint8_t> cells, int columns, int rows, const glyph_set& glyphs,
                           std::span<const rgb8, 16> colours, bool blink_on = true, const text_look& look = {});
// render_cells's picture, drawn a text row (glyphs.height pixel rows) a band; it reads `cells` and
// the glyphs as it is drawn, so both must outlive it.
banded_picture text_picture(std::span<const uint8_t> cells, int columns, int rows, const glyph_set& glyphs,
                            std::span<const rgb8, 16> colours, bool blink_on = true, const text_look& look = {});
// render_text's picture so drawn; `font` too must outlive it.
banded_picture text_picture(std::span<const uint8_t> cells, int rows, const vga_font& font,
                            const std::array<rgb6, 256>& palette, bool blink_on = true, const text_look& look = {});
// The machine's text screen in the glyphs it shows (screen_glyphs) and its DAC's colours.
indexed_image render_machine_text(const machine_state& m, const vga_font& rom, bool blink_on);
// The shape a picture of text cells is written in: each pixel a `scale` x `scale` block (1-8), and
// with `dos_aspect` its rows stretched as a 4:3 monitor showed the 400 lines of text mode: by 6/5
// for 8-dot cells (640 dots across), by 27/20 for 9-dot ones (720), as the window's 4:3 aspect.
struct picture_shape {
    int scale = 1;
    bool dos_aspect = false;
    friend bool operator==(const picture_shape&, const picture_shape&) = default;
};
constexpr int max_picture_scale = 8;
// The height `height` pixel rows of `cell_width`-dot cells take on a 4:3 monitor, rounded down.
int dos_height(int height, int cell_width);
// Each pixel of `image` as a `scale` x `scale` block (scale held to 1-8).
indexed_image scaled(const indexed_image& image, int scale);
// `image` with its rows resampled to `height`: each new row the average of the rows it covers,
// weighted by how much of each it covers, every channel rounded to nearest.
rgb_image stretched_rows(const indexed_image& image, int height);
// A picture of text cells in `shape`: as it stands, scaled (still palette indices), or stretched
// (palette indices again when the stretch mixed at most 256 colours, else RGB), then scaled.
struct shaped_picture {
    std::optional<indexed_image> indexed;
    std::optional<rgb_image> rgb;
};
shaped_picture shaped(indexed_image image, const picture_shape& shape, int cell_width);
// render_cells's picture in `shape`, pixel for pixel as shaped() makes it, drawn from the cells:
// palette indices a band at a time when its colours fit a palette, RGB held whole where the
// stretch mixed more than 256 (the palette then lists exactly the colours the pixels show). The
// bands read `cells` and the glyphs as they are drawn, so both must outlive them.
struct shaped_text {
    std::optional<banded_picture> indexed;
    std::optional<rgb_image> rgb;
};
shaped_text shaped_text_picture(std::span<const uint8_t> cells, int columns, int rows, const glyph_set& glyphs,
                                std::span<const rgb8, 16> colours, bool blink_on, const text_look& look,
                                const picture_shape& shape);

// A mode-13h picture with the DAC's colours, 320x200; pixels `pixels` lacks are colour 0.
indexed_image render_13h(std::span<const uint8_t> pixels, const std::array<rgb6, 256>& dac);
// A graphics mode's picture (mode 13h or a VESA mode) at its size with the DAC's colours.
indexed_image render_graphics(const graphics_screen& screen, const std::array<rgb6, 256>& dac);
// The screen as it is now: text mode 640x400 or 720x400 as the machine's text look says (DAC
// registers 0-15 as the attribute colours, blinking characters in their visible phase, no cursor), mode 13h 320x200,
// a VESA mode at its size.
// nullopt with `error` set when text mode lacks the font.
std::optional<indexed_image> render_screen(const machine_state& m, std::string* error = nullptr);

// Which library deflates a PNG's image data: zlib, in pieces side by side on the process's
// workers, or libdeflate, the whole of it at once on the calling thread (not on the page).
// zlib, libdeflate, or the writer's own for text pictures (platform/picture/png_deflate.h, which
// takes no level or strategy).
enum class png_deflater : uint8_t { zlib, libdeflate, own };
// How the image data of a PNG is compressed: the level, zlib's strategy and memory level, and the
// one filter type every row gets (0 none, 1 sub, 2 up, 3 average, 4 Paeth).
struct png_compression {
    int level = 1;
    int strategy = 0;  // Z_DEFAULT_STRATEGY
    uint8_t filter = 0;
    int mem_level = 8;  // zlib's default
    png_deflater deflater = png_deflater::zlib;
};
// The settings chosen by measurement (bench/bench_png.cpp): the writer's own deflate, no filter.
// Text pictures repeat the same cells; filters only blur that. A general compressor finds those
// repeats only by long searches: libdeflate's level 7 made files up to 6% larger than zlib's
// level 6, and its levels 8 and 9 cost two and three times as long.
constexpr png_compression png_chosen{7, 0, 0, 8, png_deflater::own};
// libdeflate's level 7, chosen before: kept for comparing.
constexpr png_compression png_libdeflate_7{7, 0, 0, 8, png_deflater::libdeflate};
// For an animation's frames, hundreds to a run and each small: libdeflate's fastest level, which
// makes them smaller than zlib's fastest in less time.
constexpr png_compression png_frames{1, 0, 0, 8, png_deflater::libdeflate};

// PNG files. A palette picture is written as a palette PNG holding exactly the colours its pixels
// show, 1, 2 or 4 bits a pixel for up to 2, 4 or 16 of them, 8 bits for more; an RGB picture likewise when it has
// at most 256 colours, 8-bit RGB otherwise. false when the image is empty, its pixels are short or
// lie beyond its palette, or the file cannot be written (as write_output_file writes it: whole,
// replacing only a regular file).
bool write_png(const std::filesystem::path& file, const indexed_image& image);
bool write_png(const std::filesystem::path& file, const rgb_image& image);
// The PNG bytes; empty for an image that cannot be written.
std::vector<uint8_t> encode_png(const indexed_image& image, const png_compression& how = png_chosen);
std::vector<uint8_t> encode_png(const rgb_image& image, const png_compression& how = png_chosen);
// The same of a picture drawn band by band: only its compressed rows are held whole (half a byte a
// pixel for up to 16 colours).
std::vector<uint8_t> encode_png(const banded_picture& picture, const png_compression& how = png_chosen);
// Always 8-bit RGB, whatever the colours: the form pictures took before palettes, kept for comparing.
std::vector<uint8_t> encode_rgb_png(const rgb_image& image, const png_compression& how = png_chosen);
// Reads non-interlaced PNGs of every colour type (grey, RGB, palette, with or without alpha; alpha
// is dropped) at 1 to 16 bits, as other tools write them. nullopt with `error` set when the file is
// not such a PNG or is damaged (bad CRC, short data).
std::optional<rgb_image> read_png(const std::filesystem::path& file, std::string* error = nullptr);
std::optional<rgb_image> decode_png(std::span<const uint8_t> bytes, std::string* error = nullptr);

// The screen as text: its 25 (or 50) lines of 80 characters in UTF-8, the machine's code page shown as
// Unicode, each ending in "\n"; in mode 13h the one line "(mode 13h: 320x200 graphics)", in a VESA
// mode likewise "(mode 101h: 640x480 graphics)".
std::string text_snapshot(const machine_state& m);
// The screen as JSON: {"mode": 3, "cursor": {"col": 1-80, "row": 1-25, "shape": N, "visible": B},
// "chars": [[80 codes] x 25], "attrs": [[80 attributes] x 25]} in text mode, with "blink": false
// before "chars" when blinking is disabled, "char_width": 9 in 9-dot cells and "rows": 50 with
// "char_height": 8 (and 50 rows of cells) on a screen of 50 rows; in mode 13h
// {"mode": 19, "cursor": ..., "pixels": [64000 indices], "dac": [[r, g, b] x 256]}; in a VESA mode
// {"mode": 257, "width": 640, "height": 480, "cursor": ..., "pixels": [...], "dac": [...]}.
std::string json_snapshot(const machine_state& m);
// Write the snapshot the file's extension asks for (.txt, .json, .png, in any case), as
// write_output_file writes a file: whole, into the folder named, replacing only a regular file.
// false with `error` set for any other extension and when the file cannot be written (a link,
// FIFO, device or folder in its place among the reasons).
bool write_snapshot(const std::filesystem::path& file, const machine_state& m, std::string& error);

}  // namespace pc
