#include "platform/pc/machine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/text/code_pages.h"

namespace pc {

namespace {

machine_state the_machine;

// One 24-hue ring of the VGA default palette: components run between the levels lo..hi in five
// steps, going round blue, magenta, red, yellow, green, cyan and back to blue.
constexpr void hue_ring(std::array<rgb6, 256>& p, int first, std::array<uint8_t, 5> lv) {
    const uint8_t lo = lv[0], hi = lv[4];
    int i = first;
    auto put = [&](uint8_t r, uint8_t g, uint8_t b) { p[static_cast<size_t>(i++)] = {r, g, b}; };
    for (int k = 0; k < 4; ++k) put(lv[static_cast<size_t>(k)], lo, hi);  // blue to magenta
    for (int k = 4; k > 0; --k) put(hi, lo, lv[static_cast<size_t>(k)]);  // magenta to red
    for (int k = 0; k < 4; ++k) put(hi, lv[static_cast<size_t>(k)], lo);  // red to yellow
    for (int k = 4; k > 0; --k) put(lv[static_cast<size_t>(k)], hi, lo);  // yellow to green
    for (int k = 0; k < 4; ++k) put(lo, hi, lv[static_cast<size_t>(k)]);  // green to cyan
    for (int k = 4; k > 0; --k) put(lo, lv[static_cast<size_t>(k)], hi);  // cyan to blue
}

// The palette a VGA BIOS loads on a mode switch: the 16 text colours, a 16-step grey ramp, nine
// hue rings (three saturations at high, medium and low intensity), then black.
constexpr std::array<rgb6, 256> make_default_palette() {
    std::array<rgb6, 256> p{};
    for (size_t i = 0; i < 16; ++i) p[i] = standard_colours[i];
    constexpr std::array<uint8_t, 16> grey = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (size_t i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
    constexpr std::array<std::array<uint8_t, 5>, 9> levels = {{
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    }};
    for (size_t r = 0; r < levels.size(); ++r) hue_ring(p, 32 + static_cast<int>(r) * 24, levels[r]);
    return p;
}

constexpr std::array<rgb6, 256> the_default_palette = make_default_palette();

// The ROM fonts handed over (8x8, 8x14, 8x16), each 256 glyphs of its height; empty until then.
std::array<std::vector<uint8_t>, 3> rom_fonts;
std::vector<uint8_t>* rom_font(int height) {
    switch (height) {
    case 8: return &rom_fonts[0];
    case 14: return &rom_fonts[1];
    case 16: return &rom_fonts[2];
    default: return nullptr;
    }
}

// The glyph slots before any program loads a font: the ROM 8x16 when it is held.
void fill_from_rom(char_generator& g) {
    g.ram.fill(0);
    const std::vector<uint8_t>* rom = rom_font(16);
    if (rom->empty()) return;
    for (int map = 0; map < font_maps; ++map)
        for (size_t c = 0; c < glyphs_per_map; ++c)
            std::copy_n(rom->data() + c * 16, 16, g.ram.data() + map * map_bytes + c * glyph_slot_bytes);
}

void font_changed() {
    ++the_machine.font.generation;
    ++the_machine.generation;
}

// The sequencer's index register (3C4h); registers 1 (clocking mode) and 3 (character map select)
// are modelled.
uint8_t sequencer_index = 0;

// VGA DAC read side (3C7h/3C9h), rarely used.
uint8_t dac_read_index = 0;
uint8_t dac_read_component = 0;

// Vertical retrace: a frame starts every 1/70.086 s; a read of 3DAh reports retrace when a frame
// started since the previous read that reported one, so a poll loop never misses it.
int64_t last_retrace_frame = -1;

uint16_t pit_current_count() {
    int64_t in_tick = clock::pit_clocks_since_midnight() % pit_clocks_per_tick;
    return static_cast<uint16_t>((pit_clocks_per_tick - in_tick) & 0xFFFF);  // 0 stands for 65,536
}

uint8_t read_retrace_status() {
    int64_t frame = clock::now_ns() / frame_ns;
    if (frame != last_retrace_frame) {
        last_retrace_frame = frame;
        return 0x09;  // bit 3 vertical retrace, bit 0 display disabled
    }
    // Nothing can change before the next frame starts: wait for it instead of spinning.
    clock::wait_until((frame + 1) * frame_ns, false);
    return 0x00;
}

uint8_t& dac_component_ref(rgb6& c, uint8_t component) { return component == 0 ? c.r : component == 1 ? c.g : c.b; }

// One byte to the DAC's data port: the next component of the register being written.
void dac_data_write(uint8_t value) {
    auto& m = the_machine;
    dac_component_ref(m.dac[m.dac_write_index], m.dac_component) = value & 63;
    if (++m.dac_component == 3) {
        m.dac_component = 0;
        ++m.dac_write_index;  // wraps at 256 like the DAC's index register
    }
}

}  // namespace

machine_state& machine() { return the_machine; }
uint8_t* text_memory() { return the_machine.text.data(); }
uint8_t* vga_memory() { return the_machine.vga.data(); }
void mark_screen_written() { ++the_machine.generation; }
int screen_rows() { return screen_rows(the_machine); }
const std::array<rgb6, 256>& default_palette() { return the_default_palette; }

void fill_text_cells(int first, int count, uint8_t ch, uint8_t attr) {
    const int cells = text_columns * screen_rows();
    const int end = std::clamp(first + std::max(count, 0), 0, cells);
    first = std::clamp(first, 0, cells);
    count = end - first;
    if (count <= 0) return;
    ++the_machine.generation;
    uint8_t* const start = the_machine.text.data() + 2 * first;
    start[0] = ch;
    start[1] = attr;
    // Doubling copies of what is filled already: a dozen block moves for a whole screen.
    for (int done = 1; done < count;) {
        const int n = std::min(done, count - done);
        std::memcpy(start + 2 * done, start, static_cast<size_t>(2 * n));
        done += n;
    }
}

std::optional<scan_lines> cursor_lines(uint16_t shape) {
    const auto stretch = [](int line) { return line < 4 ? line : line + 7; };  // CGA line into the cell
    if (shape & 0x2000) return std::nullopt;  // bit 5 of the start line: the cursor is off
    int first = (shape >> 8) & 0x1F;
    int last = shape & 0x1F;
    if (first > last) return std::nullopt;
    if (last < 8) {
        first = stretch(first);
        last = stretch(last);
    }
    if (first >= char_height) return std::nullopt;  // below the cell: nothing shows
    return scan_lines{first, std::min(last, char_height - 1)};
}

bool cursor_visible() { return cursor_visible(the_machine.cursor_shape); }

std::optional<scan_lines> cursor_lines(const machine_state& m) {
    if (m.video_mode != mode_text || m.cursor_col >= text_columns || m.cursor_row >= screen_rows(m))
        return std::nullopt;
    return cursor_lines(m.cursor_shape);
}

void set_video_mode(uint8_t mode) {
    mode &= 0x7F;
    if (mode != mode_text && mode != mode_13h) return;
    auto& m = the_machine;
    m.video_mode = mode;
    m.bios_rows = text_rows - 1;
    fill_text_cells(0, text_columns * text_rows, ' ', 0x07);
    // The rows past the 25th too, so that a screen of 50 rows shown later starts clear.
    for (size_t at = text_bytes; at < m.text.size(); at += 2) {
        m.text[at] = ' ';
        m.text[at + 1] = 0x07;
    }
    m.vga.fill(0);
    std::vector<uint8_t>().swap(m.svga);  // out of a VESA mode: its memory is not kept
    m.vesa_window = 0;
    m.dac = the_default_palette;
    m.cursor_col = m.cursor_row = 0;
    m.cursor_shape = cursor_normal;
    m.look = text_look{};  // the BIOS reloads the attribute controller and sequencer
    // ... and the ROM 8x16 font, one character map.
    const uint32_t font_generation = m.font.generation;
    m.font = char_generator{};
    m.font.generation = font_generation + 1;
    fill_from_rom(m.font);
    ++m.generation;
}

uint8_t get_video_mode() { return static_cast<uint8_t>(the_machine.video_mode); }

std::optional<graphics_screen> graphics_of(const machine_state& m) {
    if (m.video_mode == mode_13h) return graphics_screen{vga_width, vga_height, m.vga};
    const vesa_mode* v = find_vesa_mode(m.video_mode);
    if (!v || m.svga.size() < size_t{v->width} * v->height) return std::nullopt;
    return graphics_screen{v->width, v->height, std::span<const uint8_t>(m.svga).first(size_t{v->width} * v->height)};
}

void set_cursor_shape(uint16_t cx) {
    the_machine.cursor_shape = cx;
    ++the_machine.generation;
}

void set_cursor_position(int col, int row) {
    the_machine.cursor_col = static_cast<uint8_t>(std::clamp(col, 0, text_columns - 1));
    the_machine.cursor_row = static_cast<uint8_t>(std::clamp(row, 0, screen_rows() - 1));
    ++the_machine.generation;
}

void toggle_blink(uint8_t bl) {
    if (bl > 1) return;
    the_machine.look.blink_enabled = bl == 1;
    ++the_machine.generation;
}

void set_char_width(int dots) {
    if (dots != 8 && dots != 9) return;
    the_machine.look.char_width = static_cast<uint8_t>(dots);
    ++the_machine.generation;
}

void hold_rom_font(int height, std::span<const uint8_t> glyphs) {
    std::vector<uint8_t>* slot = rom_font(height);
    const size_t size = static_cast<size_t>(height) * glyphs_per_map;
    if (!slot || glyphs.size() < size) return;
    slot->assign(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(size));
    if (height == 16 && !the_machine.font.user_font) fill_from_rom(the_machine.font);
}

bool has_rom_font(int height) {
    const std::vector<uint8_t>* slot = rom_font(height);
    return slot && !slot->empty();
}

void load_user_font(const font_load& load, bool recalculate) {
    if (load.bytes_per_char < 1 || load.bytes_per_char > glyph_slot_bytes) return;
    if (load.block < 0 || load.block >= font_maps || load.first < 0 || load.first >= glyphs_per_map) return;
    auto& g = the_machine.font;
    const size_t per = static_cast<size_t>(load.bytes_per_char);
    const size_t count = std::min({static_cast<size_t>(std::max(load.count, 0)), load.glyphs.size() / per,
                                   static_cast<size_t>(glyphs_per_map - load.first)});
    uint8_t* map = g.ram.data() + load.block * map_bytes;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* slot = map + (static_cast<size_t>(load.first) + i) * glyph_slot_bytes;
        std::copy_n(load.glyphs.data() + i * per, per, slot);
        std::fill(slot + per, slot + glyph_slot_bytes, uint8_t{0});
    }
    g.user_font = true;
    g.rom_glyphs = false;
    if (recalculate) g.height = static_cast<uint8_t>(load.bytes_per_char);
    font_changed();
}

void load_rom_font(int height, int block) {
    const std::vector<uint8_t>* rom = rom_font(height);
    if (!rom || block < 0 || block >= font_maps) return;
    auto& g = the_machine.font;
    g.height = static_cast<uint8_t>(height);
    the_machine.bios_rows = static_cast<uint8_t>(std::min(scan_lines_shown / height, max_text_rows) - 1);
    if (the_machine.cursor_row > the_machine.bios_rows) the_machine.cursor_row = the_machine.bios_rows;
    if (!rom->empty()) {
        uint8_t* map = g.ram.data() + block * map_bytes;
        for (size_t c = 0; c < glyphs_per_map; ++c) {
            uint8_t* slot = map + c * glyph_slot_bytes;
            std::copy_n(rom->data() + c * static_cast<size_t>(height), static_cast<size_t>(height), slot);
            std::fill(slot + height, slot + glyph_slot_bytes, uint8_t{0});
        }
    }
    // The displays' own font is this one: with it in the map every cell uses, nothing is the program's.
    const bool every_cell = block == 0 && !two_maps(g.map_select) && map_b_of(g.map_select) == 0;
    g.rom_glyphs = every_cell && height != 16 && !rom->empty();
    if (height == 16 && every_cell)
        g.user_font = false;
    else if (!rom->empty())
        g.user_font = true;
    font_changed();
}

void set_char_map_select(uint8_t bl) {
    the_machine.font.map_select = bl & 0x3F;
    if (two_maps(the_machine.font.map_select) || map_b_of(the_machine.font.map_select) != 0) {
        the_machine.font.user_font = true;
        the_machine.font.rom_glyphs = false;
    }
    font_changed();
}

void set_dac_block(int first, int count, std::span<const uint8_t> rgb) {
    for (int i = 0; i < count; ++i) {
        int reg = first + i;
        size_t at = static_cast<size_t>(i) * 3;
        if (reg < 0 || reg > 255 || at + 3 > rgb.size()) break;
        the_machine.dac[static_cast<size_t>(reg)] = {static_cast<uint8_t>(rgb[at] & 63),
                                                     static_cast<uint8_t>(rgb[at + 1] & 63),
                                                     static_cast<uint8_t>(rgb[at + 2] & 63)};
    }
    ++the_machine.generation;
}

void outportb(uint16_t port, uint8_t value) {
    auto& m = the_machine;
    switch (port) {
    case 0x3C4: sequencer_index = value; break;
    case 0x3C5:
        // Clocking mode bit 0 set: 8-dot cells; clear: 9-dot.
        if (sequencer_index == 1) set_char_width(value & 0x01 ? 8 : 9);
        if (sequencer_index == 3) set_char_map_select(value);
        break;
    case 0x3C7:
        dac_read_index = value;
        dac_read_component = 0;
        break;
    case 0x3C8:
        m.dac_write_index = value;
        m.dac_component = 0;
        break;
    case 0x3C9:
        dac_data_write(value);
        ++m.generation;
        break;
    case 0x43:
        if ((value & 0xC0) != 0) break;  // only channel 0 is modelled
        if ((value & 0x30) == 0) {       // counter latch command
            m.pit_latched = true;
            m.pit_latch_value = pit_current_count();
        } else {
            m.pit_control = value;
            m.pit_latched = false;
        }
        m.pit_read_high = false;
        break;
    case 0x40: break;  // reload value: the machine keeps the BIOS rate, a count of 65,536
    default: break;
    }
}

void outportsb(uint16_t port, std::span<const uint8_t> bytes) {
    if (port != 0x3C9) {
        for (uint8_t b : bytes) outportb(port, b);
        return;
    }
    // The DAC's data port, the one a palette load streams to, without a dispatch a byte.
    for (uint8_t b : bytes) dac_data_write(b);
    the_machine.generation += static_cast<uint32_t>(bytes.size());
}

uint8_t inportb(uint16_t port) {
    auto& m = the_machine;
    switch (port) {
    case 0x3DA: clock::poll_step(); return read_retrace_status();
    case 0x3C5:
        if (sequencer_index == 3) return m.font.map_select;
        return sequencer_index == 1 ? (m.look.char_width == 8 ? 0x01 : 0x00) : 0xFF;
    case 0x3C9: {
        uint8_t v = dac_component_ref(m.dac[dac_read_index], dac_read_component);
        if (++dac_read_component == 3) {
            dac_read_component = 0;
            ++dac_read_index;
        }
        return v;
    }
    case 0x40: {
        clock::poll_step();
        clock::spin_pause();
        uint16_t count = m.pit_latched ? m.pit_latch_value : pit_current_count();
        if (!m.pit_read_high) {
            m.pit_read_high = true;
            return static_cast<uint8_t>(count & 0xFF);
        }
        m.pit_read_high = false;
        m.pit_latched = false;
        return static_cast<uint8_t>(count >> 8);
    }
    default: return 0xFF;
    }
}

void set_code_page(int code_page) {
    if (!known_code_page(code_page) || the_machine.code_page == code_page) return;
    the_machine.code_page = static_cast<uint16_t>(code_page);
    mark_screen_written();
}

void reset_machine() {
    the_machine = machine_state{};
    fill_from_rom(the_machine.font);
    set_video_mode(mode_text);
    the_machine.cursor_shape = cursor_normal;
    dac_read_index = dac_read_component = 0;
    sequencer_index = 0;
    last_retrace_frame = -1;
}

}  // namespace pc
