// The emulated VGA PC: video memory, DAC, video mode, cursor, I/O ports.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace pc {

constexpr int text_columns = 80;
constexpr int text_rows = 25;
constexpr int text_bytes = text_columns * text_rows * 2;  // 4000: character then attribute per cell
// Mode 3 shows 400 scan lines: 25 rows of the 8x16 font, 50 once the 8x8 font is loaded (int 10h
// AX=1112h). Text memory holds the larger screen.
constexpr int scan_lines_shown = 400;
constexpr int max_text_rows = 50;
constexpr int text_memory_bytes = text_columns * max_text_rows * 2;  // 8000
constexpr int vga_width = 320;
constexpr int vga_height = 200;
constexpr int vga_bytes = vga_width * vga_height;  // 64,000

constexpr uint8_t mode_text = 0x03;
constexpr uint8_t mode_13h = 0x13;
// The VESA BIOS of the adapter (VBE 1.2): 256-colour modes, one byte a pixel, rows one after
// another in video memory, which a program reaches through window A, 64 KB at A000h, moved in
// 64 KB steps (int 10h AX=4F05h). In order of size.
struct vesa_mode {
    uint16_t number;
    uint16_t width, height;
};
constexpr std::array<vesa_mode, 5> vesa_modes = {{
    {0x100, 640, 400},
    {0x101, 640, 480},
    {0x103, 800, 600},
    {0x105, 1024, 768},
    {0x107, 1280, 1024},
}};
constexpr uint32_t vesa_window_bytes = 0x10000;
constexpr uint16_t vesa_window_segment = 0xA000;
// 2 MiB of video memory: the largest mode needs 1.25 MiB.
constexpr uint32_t vesa_memory_bytes = 32 * vesa_window_bytes;
// What the VESA functions return in AX: AL = 4Fh (the function exists), AH = 0 success, 1 failure.
constexpr uint16_t vbe_ok = 0x004F, vbe_failed = 0x014F;
constexpr size_t vbe_info_bytes = 256, vbe_mode_info_bytes = 256;
// The mode the VESA BIOS knows by `number` (bits 9-15, the mode set's flags, ignored), or nullptr.
const vesa_mode* find_vesa_mode(uint16_t number);

constexpr uint16_t cursor_hidden = 0x1400;
constexpr uint16_t cursor_normal = 0x0607;

struct rgb6 {
    uint8_t r = 0, g = 0, b = 0;  // 0-63 each, as the DAC takes them
    friend bool operator==(const rgb6&, const rgb6&) = default;
};

// The 16 text colours in PC attribute order (1 = blue, 4 = red), 6-bit DAC units,
// as the mode switch loads them into registers 0-15.
constexpr std::array<rgb6, 16> standard_colours = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// 6-bit DAC value to 8-bit screen value, as a VGA's DAC output is usually shown.
constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// How the adapter shows text cells. Attribute bit 7 blinks the foreground while blinking is enabled
// (the attribute controller's mode control bit 3, set by every mode switch); with it disabled the
// bit selects the eight bright backgrounds instead, the "iCE colours" of later art. A cell is 8 or
// 9 dots wide (the sequencer's clocking mode bit 0); in 9-dot cells the ninth column repeats the
// eighth for the line-drawing characters C0h-DFh and is background for the rest.
struct text_look {
    bool blink_enabled = true;
    uint8_t char_width = 8;  // 8 or 9 dots
    friend bool operator==(const text_look&, const text_look&) = default;
};
constexpr int char_height = 16;
// Whether column 9 of a 9-dot cell repeats column 8 for `code`.
constexpr bool repeats_ninth_column(uint8_t code) { return code >= 0xC0 && code <= 0xDF; }
// The background colour (0-15) and whether the foreground blinks, for an attribute.
constexpr uint8_t background_of(uint8_t attr, const text_look& look) {
    return look.blink_enabled ? static_cast<uint8_t>(attr >> 4 & 0x07) : static_cast<uint8_t>(attr >> 4);
}
constexpr bool blinks(uint8_t attr, const text_look& look) { return look.blink_enabled && (attr & 0x80) != 0; }

// The character generator: the glyphs text mode draws, held in plane 2 of video memory as the VGA
// holds them, 32 bytes a glyph whatever the character height. Two character maps of 256 glyphs
// (blocks 0 and 1) are held. The character map select register (sequencer register 3) names the
// map of a cell whose attribute bit 3 is set ("map A") and of one whose bit is clear ("map B");
// when they differ the cell's bit 3 picks the glyph and the foreground is one of the first eight
// colours, as a program using 512 glyphs sets the attribute controller up.
constexpr int glyph_slot_bytes = 32;
constexpr int glyphs_per_map = 256;
constexpr int map_bytes = glyph_slot_bytes * glyphs_per_map;  // 8 KiB
constexpr int font_maps = 2;
struct char_generator {
    std::array<uint8_t, font_maps * map_bytes> ram{};
    uint8_t height = 16;     // scan lines a character (1-32), as the last font load with recalculation set
    uint8_t map_select = 0;  // sequencer register 3
    bool user_font = false;  // a program loaded glyphs: displays draw from `ram`, else from their VGA font
    // Every cell draws from a ROM font other than the 8x16 (the 8x8 of 50 rows, AX=1112h): the
    // glyphs are the codes' own, so displays that show characters show each code as itself
    // rather than by the nearest ROM glyph, as they show a program's glyphs.
    bool rom_glyphs = false;
    uint32_t generation = 0;  // moves on every change, for the displays' caches
};
// The maps a cell draws from: map A (attribute bit 3 set) and map B (clear), 0 or 1; a map number
// past the two held reads as map 0.
constexpr int map_a_of(uint8_t select) {
    const int n = (select >> 2 & 0x03) | (select >> 3 & 0x04);
    return n < font_maps ? n : 0;
}
constexpr int map_b_of(uint8_t select) {
    const int n = (select & 0x03) | (select >> 2 & 0x04);
    return n < font_maps ? n : 0;
}
constexpr bool two_maps(uint8_t select) { return map_a_of(select) != map_b_of(select); }

struct machine_state {
    std::array<uint8_t, text_memory_bytes> text{};  // segment B800h
    // The BIOS data area's rows on the screen less one (0040:0084): 24, or 49 with the 8x8 font.
    uint8_t bios_rows = text_rows - 1;
    std::array<uint8_t, vga_bytes> vga{};  // segment A000h, mode 13h
    std::array<rgb6, 256> dac{};
    uint16_t video_mode = mode_text;  // 03h, 13h or a VESA mode number
    // Video memory of the VESA modes: vesa_memory_bytes while one is set, empty otherwise. The
    // screen shows its first width x height bytes.
    std::vector<uint8_t> svga;
    uint16_t vesa_window = 0;               // window A's position, in 64 KB steps
    uint16_t cursor_shape = cursor_normal;  // CH = start line, CL = end line
    uint8_t cursor_col = 0;                 // BIOS cursor, 0-based
    uint8_t cursor_row = 0;
    text_look look{};
    char_generator font{};
    // The code page the text's codes are in (DOS's, int 21h AX=6602h): the character a display
    // that shows characters rather than pixels gives each code while the glyphs are a program's own.
    uint16_t code_page = 437;
    // DAC write port state (3C8h/3C9h).
    uint8_t dac_write_index = 0;
    uint8_t dac_component = 0;  // 0 red, 1 green, 2 blue
    // PIT channel 0 port state (40h/43h).
    uint8_t pit_control = 0x36;
    bool pit_latched = false;
    uint16_t pit_latch_value = 0;
    bool pit_read_high = false;  // next read of port 40h gives the high byte
    // The change counter: bumped by every platform service that may change what is shown (video
    // memory through the console and fills, the DAC, the mode, the cursor, the text look) and by
    // mark_screen_written. The host compares the screen only when it moved, when it is about to
    // wait, or once a frame (a write nobody marked); an unchanged counter costs nothing.
    uint32_t generation = 0;
};

// The one machine of the process.
machine_state& machine();

// The rows of text the screen shows (the BIOS data area's count): 25, or 50 with the 8x8 font.
inline int screen_rows(const machine_state& m) { return std::clamp(m.bios_rows + 1, 1, max_text_rows); }
int screen_rows();

// Text video memory at B800:0000 (8000 bytes, of which the screen shows 80 x screen_rows cells)
// and mode-13h memory at A000:0000 (64,000 bytes).
// Programs write these directly; a program marks what it wrote (mark_screen_written) so that the
// host shows it at once. An unmarked write is still shown, by the next wait or within a frame.
uint8_t* text_memory();
uint8_t* vga_memory();
// Tells the host that video memory (or anything else shown) was written directly.
void mark_screen_written();

// What a graphics mode shows: its size and its pixels, palette indices row by row.
struct graphics_screen {
    int width = 0, height = 0;
    std::span<const uint8_t> pixels;
};
// Mode 13h or a VESA mode as shown now; nullopt in text mode.
std::optional<graphics_screen> graphics_of(const machine_state& m);
inline bool is_graphics_mode(const machine_state& m) { return m.video_mode != mode_text; }

// Cells [first, first + count) of text memory (0 = top left, row by row) become `ch` in `attr`;
// cells outside the screen (its screen_rows) are left out.
void fill_text_cells(int first, int count, uint8_t ch, uint8_t attr);

// Whether two DAC contents are the same, all 256 registers.
inline bool same_dac(const std::array<rgb6, 256>& a, const std::array<rgb6, 256>& b) {
    static_assert(sizeof(rgb6) == 3, "rgb6 is three bytes with no padding");
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// The scan lines (0-15 of the 8x16 cell) a cursor shape lights, or nothing for a hidden cursor:
// bit 5 of the start line set, the start line below the end line, or below the cell. Shapes that
// fit an 8-line cell are stretched as a VGA BIOS does: lines in the lower half keep their distance
// from the bottom, so the normal 0607h cursor is the underline at lines 13 and 14.
struct scan_lines {
    int first = 0, last = 0;
    friend bool operator==(const scan_lines&, const scan_lines&) = default;
};
std::optional<scan_lines> cursor_lines(uint16_t shape);
// Whether a cursor of `shape` shows: the one rule of every display and snapshot.
inline bool cursor_visible(uint16_t shape) { return cursor_lines(shape).has_value(); }
// Whether the machine's BIOS cursor shape is a visible one.
bool cursor_visible();
// The scan lines the BIOS cursor of `m` lights in its cell, or nothing when its shape hides it,
// it stands off the text screen, or the screen is not in text mode.
std::optional<scan_lines> cursor_lines(const machine_state& m);

// int 10h function 00h: set a video mode (3 or 13h). Clears the screen, loads the default palette
// and the ROM 8x16 font (one character map, 25 rows), homes the cursor; leaves a VESA mode. Other modes are
// refused: the mode stays as it was.
void set_video_mode(uint8_t mode);
// int 10h function 0Fh: the current video mode (in a VESA mode, the low byte of its number).
uint8_t get_video_mode();

// The VESA BIOS, int 10h AH=4Fh; each returns AX (vbe_ok or vbe_failed).
// AL=00h: the controller's information into `block` (VbeInfoBlock): "VESA", version 1.2, the far
// pointers of the maker's name and of the mode list (0FFFFh-terminated words) into the video BIOS
// (read them with read_far), the memory in 64 KB units.
uint16_t vbe_controller_info(std::span<uint8_t, vbe_info_bytes> block);
// AL=01h: what mode `number` is (ModeInfoBlock): attributes, window A (64 KB at A000h, 64 KB
// steps), bytes a line, size, 8 bits a pixel packed. Fails for a mode the BIOS lacks.
uint16_t vbe_mode_info(uint16_t number, std::span<uint8_t, vbe_mode_info_bytes> block);
// AL=02h: set mode BX: a VESA mode (bit 15 set: video memory kept, not cleared) or a standard one
// as function 00h takes it. The default palette is loaded, the window set at 0. Fails for any
// other mode, bit 14 (a linear frame buffer, which VBE 1.2 lacks) included.
uint16_t vbe_set_mode(uint16_t bx);
// AL=03h: the current mode into `bx` (a VESA number, or the standard mode).
uint16_t vbe_current_mode(uint16_t& bx);
// AL=04h: DL=00h the size in 64-byte blocks (into `bx`) of a buffer for the states CX names
// (bit 0 the adapter's registers, 1 the BIOS data, 2 the DAC, 3 the extension's registers);
// DL=01h saves them into `buffer`, DL=02h restores them from it. Video memory is not part of it.
uint16_t vbe_state(uint8_t dl, uint16_t cx, std::span<uint8_t> buffer, uint16_t& bx);
// AL=05h: BH=00h moves window BL (0 = A, the only one) to position DX (64 KB steps); BH=01h gives
// its position in `dx`. Fails outside a VESA mode or past video memory.
uint16_t vbe_window(uint8_t bh, uint8_t bl, uint16_t& dx);
// Window A as a program sees it at A000:0000 in a VESA mode: vesa_window_bytes of video memory
// from the window's position; nullptr in any other mode.
uint8_t* vesa_window_memory();
// Bytes of the machine's memory at segment:offset, as a far pointer reads them: the video BIOS at
// C000h holds what vbe_controller_info points to; the BIOS data area at 0040h its video fields
// (columns at 4Ah, rows less one at 84h, character height at 85h); elsewhere reads give 0.
void read_far(uint32_t far_pointer, std::span<uint8_t> out);
// int 10h function 01h: cursor shape in CX (1400h hides, 0607h normal).
void set_cursor_shape(uint16_t cx);
// int 10h function 02h / 03h: BIOS cursor position, 0-based.
void set_cursor_position(int col, int row);
// int 10h function 10h subfunction 03h (AX=1003h): BL=1 enables blinking, BL=0 disables it so
// that attribute bit 7 gives a bright background. Other BL values change nothing.
void toggle_blink(uint8_t bl);
// The sequencer's clocking mode as a program sets it through ports 3C4h/3C5h: 8- or 9-dot text
// cells. Other widths are refused. A mode switch goes back to 8, as the power-on state of this
// machine has it.
void set_char_width(int dots);
// int 10h function 1012h: load `count` DAC registers from `first` with 6-bit r, g, b triples.
void set_dac_block(int first, int count, std::span<const uint8_t> rgb);
// The default DAC contents of a mode switch (registers 0-15 the text colours).
const std::array<rgb6, 256>& default_palette();

// The ROM fonts of the BIOS, handed to the machine by whoever holds their glyph bytes (the picture
// library hands its 8x16 VGA font over when it reads it): `height` is 8, 14 or 16, `glyphs` 256
// glyphs of `height` bytes. Kept across reset_machine. Other heights or short tables are refused.
void hold_rom_font(int height, std::span<const uint8_t> glyphs);
// Whether the ROM font of `height` lines has been handed over.
bool has_rom_font(int height);

// int 10h AX=1100h (load user font) and AX=1110h (the same, then the character height becomes
// `bytes_per_char`, `recalculate` set): `count` glyphs of `bytes_per_char` lines (BH, 1-32) from
// character `first` (DX) into block `block` (BL, 0 or 1). Glyphs past the table or character 255
// are left out; other heights or blocks change nothing.
struct font_load {
    std::span<const uint8_t> glyphs;  // ES:BP
    int bytes_per_char = 16;          // BH
    int count = 256;                  // CX
    int first = 0;                    // DX
    int block = 0;                    // BL
};
void load_user_font(const font_load& load, bool recalculate);
// int 10h AX=1111h (8x14), 1112h (8x8) and 1114h (8x16): a ROM font into block `block`, the character
// height becoming its height and the screen's rows what 400 scan lines hold of it (28, 50, 25), as
// the BIOS data area then says. A ROM font never handed over leaves the glyphs as they were. With
// the 8x16 font in block 0 and one character map in use the machine is back to its own font.
// (A user font, AX=1110h, keeps the rows: the programs here load their own glyphs over 25 rows.)
void load_rom_font(int height, int block = 0);
// int 21h AX=6602h: the global code page (BX), which a program sets beside the glyphs it loads
// for it. Only the code pages of platform/text/code_pages.h are taken; others leave it as it was.
void set_code_page(int code_page);
// int 10h AX=1103h: the character map select register (BL).
void set_char_map_select(uint8_t bl);

// Port I/O: 3C4h/3C5h (sequencer index 1, clocking mode, bit 0; index 3, character map select), 3C7h-3C9h, 3DAh, 40h,
// 43h.
void outportb(uint16_t port, uint8_t value);
// REP OUTSB: the bytes to `port` one after another, as that many outportb calls would send them.
void outportsb(uint16_t port, std::span<const uint8_t> bytes);
uint8_t inportb(uint16_t port);

// Back to power-on state: mode 3, blank screen, default palette, normal cursor at 0,0.
void reset_machine();

}  // namespace pc
