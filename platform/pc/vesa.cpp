// The VESA BIOS extension of the emulated adapter (VBE 1.2): controller and mode information, mode
// set, current mode, state save and restore, and the bank window at A000h.
#include <algorithm>
#include <string_view>

#include "platform/pc/machine.h"

namespace pc {

namespace {

// The video BIOS at C000h: the maker's name and the mode list the information block points to.
constexpr uint16_t video_bios_segment = 0xC000;
constexpr uint16_t oem_name_offset = 0x0100, mode_list_offset = 0x0120;
constexpr std::string_view oem_name{"Emulated VGA\0", 13};

constexpr uint32_t far_pointer(uint16_t segment, uint16_t offset) { return uint32_t{segment} << 16 | offset; }

// The bytes of the video BIOS from mode_list_offset on: the mode numbers, then 0FFFFh.
constexpr std::array<uint8_t, 2 * (vesa_modes.size() + 1)> mode_list_bytes = [] {
    std::array<uint8_t, 2 * (vesa_modes.size() + 1)> out{};
    for (size_t i = 0; i < vesa_modes.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(vesa_modes[i].number);
        out[2 * i + 1] = static_cast<uint8_t>(vesa_modes[i].number >> 8);
    }
    out[out.size() - 2] = out[out.size() - 1] = 0xFF;
    return out;
}();

void put16(std::span<uint8_t> at, size_t offset, uint16_t v) {
    at[offset] = static_cast<uint8_t>(v);
    at[offset + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::span<uint8_t> at, size_t offset, uint32_t v) {
    put16(at, offset, static_cast<uint16_t>(v));
    put16(at, offset + 2, static_cast<uint16_t>(v >> 16));
}
uint16_t get16(std::span<const uint8_t> at, size_t offset) {
    return static_cast<uint16_t>(at[offset] | at[offset + 1] << 8);
}

// The BIOS data area at 0040h: of its video fields, the columns (word at 4Ah), the rows less one
// (byte at 84h) and the character height (word at 85h), the ones a program reads to learn the
// screen's size.
constexpr uint16_t bios_data_segment = 0x0040;
void read_bios_data(uint16_t offset, std::span<uint8_t> out) {
    const machine_state& m = machine();
    std::array<uint8_t, 0x100> area{};
    area[0x4A] = text_columns;
    area[0x84] = m.bios_rows;
    area[0x85] = m.font.height;
    for (size_t i = 0; i < out.size(); ++i)
        if (size_t{offset} + i < area.size()) out[i] = area[offset + i];
}

// Mode attributes (ModeInfoBlock offset 0): supported, extended information present, colour,
// graphics; no BIOS text output. Window attributes: present, readable, writable.
constexpr uint16_t mode_attributes = 0x001B;
constexpr uint8_t window_attributes = 0x07;
constexpr uint16_t window_kb = vesa_window_bytes / 1024;
constexpr uint8_t packed_pixel_model = 4;

// The states of AX=4F04h, each in a fixed number of 64-byte blocks, in this order in the buffer.
constexpr size_t state_block = 64;
constexpr std::array<size_t, 4> state_blocks = {1, 1, 13, 1};  // registers, BIOS data, DAC, extension
constexpr uint8_t state_size = 0x00, state_save = 0x01, state_restore = 0x02;

size_t state_bytes(uint16_t cx) {
    size_t n = 0;
    for (size_t bit = 0; bit < state_blocks.size(); ++bit)
        if (cx & (1u << bit)) n += state_blocks[bit] * state_block;
    return n;
}

// The adapter's registers as a mode left them: the mode itself (video memory to its size) and
// the text look.
void save_registers(const machine_state& m, std::span<uint8_t> out) {
    put16(out, 0, m.video_mode);
    out[2] = m.look.blink_enabled ? 1 : 0;
    out[3] = m.look.char_width;
}
void restore_registers(machine_state& m, std::span<const uint8_t> in) {
    const uint16_t mode = get16(in, 0);
    if (find_vesa_mode(mode) && mode == (mode & 0x1FF)) {
        if (m.svga.size() != vesa_memory_bytes) m.svga.assign(vesa_memory_bytes, 0);
        m.video_mode = mode;
    } else if (mode == mode_text || mode == mode_13h) {
        std::vector<uint8_t>().swap(m.svga);
        m.vesa_window = 0;
        m.video_mode = mode;
    }
    m.look.blink_enabled = in[2] != 0;
    if (in[3] == 8 || in[3] == 9) m.look.char_width = in[3];
}
void save_bios_data(const machine_state& m, std::span<uint8_t> out) {
    out[0] = m.cursor_col;
    out[1] = m.cursor_row;
    put16(out, 2, m.cursor_shape);
}
void restore_bios_data(machine_state& m, std::span<const uint8_t> in) {
    m.cursor_col = std::min<uint8_t>(in[0], text_columns - 1);
    m.cursor_row = std::min<uint8_t>(in[1], text_rows - 1);
    m.cursor_shape = get16(in, 2);
}
void save_dac(const machine_state& m, std::span<uint8_t> out) {
    out[0] = m.dac_write_index;
    out[1] = m.dac_component;
    for (size_t i = 0; i < m.dac.size(); ++i) {
        out[2 + 3 * i] = m.dac[i].r;
        out[3 + 3 * i] = m.dac[i].g;
        out[4 + 3 * i] = m.dac[i].b;
    }
}
void restore_dac(machine_state& m, std::span<const uint8_t> in) {
    m.dac_write_index = in[0];
    m.dac_component = in[1] % 3;
    for (size_t i = 0; i < m.dac.size(); ++i)
        m.dac[i] = {static_cast<uint8_t>(in[2 + 3 * i] & 63), static_cast<uint8_t>(in[3 + 3 * i] & 63),
                    static_cast<uint8_t>(in[4 + 3 * i] & 63)};
}
void save_extension(const machine_state& m, std::span<uint8_t> out) { put16(out, 0, m.vesa_window); }
void restore_extension(machine_state& m, std::span<const uint8_t> in) {
    const uint16_t window = get16(in, 0);
    if (!m.svga.empty() && uint32_t{window} * vesa_window_bytes < m.svga.size()) m.vesa_window = window;
}

}  // namespace

const vesa_mode* find_vesa_mode(uint16_t number) {
    number &= 0x1FF;
    for (const vesa_mode& v : vesa_modes)
        if (v.number == number) return &v;
    return nullptr;
}

uint16_t vbe_controller_info(std::span<uint8_t, vbe_info_bytes> block) {
    std::fill(block.begin(), block.end(), uint8_t{0});
    std::copy_n("VESA", 4, block.begin());
    put16(block, 4, 0x0102);
    put32(block, 6, far_pointer(video_bios_segment, oem_name_offset));
    put32(block, 10, 0);  // capabilities: a 6-bit DAC, no other
    put32(block, 14, far_pointer(video_bios_segment, mode_list_offset));
    put16(block, 18, static_cast<uint16_t>(vesa_memory_bytes / vesa_window_bytes));
    return vbe_ok;
}

uint16_t vbe_mode_info(uint16_t number, std::span<uint8_t, vbe_mode_info_bytes> block) {
    const vesa_mode* mode = find_vesa_mode(number);
    if (!mode) return vbe_failed;
    std::fill(block.begin(), block.end(), uint8_t{0});
    put16(block, 0, mode_attributes);
    block[2] = window_attributes;  // window A; window B (byte 3) absent
    put16(block, 4, window_kb);    // granularity
    put16(block, 6, window_kb);    // size
    put16(block, 8, vesa_window_segment);
    put32(block, 12, 0);  // no far call for the window: int 10h AX=4F05h moves it
    put16(block, 16, mode->width);
    put16(block, 18, mode->width);
    put16(block, 20, mode->height);
    block[22] = 8;   // character cell width
    block[23] = 16;  // and height
    block[24] = 1;   // planes
    block[25] = 8;   // bits a pixel
    block[26] = 1;   // banks
    block[27] = packed_pixel_model;
    block[28] = 0;  // bank size (none)
    block[29] = static_cast<uint8_t>(vesa_memory_bytes / (uint32_t{mode->width} * mode->height) - 1);  // more pages
    block[30] = 1;
    return vbe_ok;
}

uint16_t vbe_set_mode(uint16_t bx) {
    constexpr uint16_t keep_memory = 0x8000, linear_buffer = 0x4000;
    if (bx & linear_buffer) return vbe_failed;
    const uint16_t number = bx & 0x1FF;
    if (number < 0x100) {
        if (number != mode_text && number != mode_13h) return vbe_failed;
        set_video_mode(static_cast<uint8_t>(number));
        return vbe_ok;
    }
    if (!find_vesa_mode(number) || (bx & 0x3E00) != 0) return vbe_failed;
    machine_state& m = machine();
    const bool keep = (bx & keep_memory) != 0 && m.svga.size() == vesa_memory_bytes;
    if (!keep) m.svga.assign(vesa_memory_bytes, 0);
    m.video_mode = number;
    m.vesa_window = 0;
    m.vga.fill(0);
    m.dac = default_palette();
    m.cursor_col = m.cursor_row = 0;
    m.cursor_shape = cursor_normal;
    m.look = text_look{};
    mark_screen_written();
    return vbe_ok;
}

uint16_t vbe_current_mode(uint16_t& bx) {
    bx = machine().video_mode;
    return vbe_ok;
}

uint16_t vbe_state(uint8_t dl, uint16_t cx, std::span<uint8_t> buffer, uint16_t& bx) {
    const size_t bytes = state_bytes(cx);
    if (dl == state_size) {
        bx = static_cast<uint16_t>(bytes / state_block);
        return vbe_ok;
    }
    if ((dl != state_save && dl != state_restore) || buffer.size() < bytes) return vbe_failed;
    machine_state& m = machine();
    size_t at = 0;
    for (size_t bit = 0; bit < state_blocks.size(); ++bit) {
        if (!(cx & (1u << bit))) continue;
        const std::span<uint8_t> part = buffer.subspan(at, state_blocks[bit] * state_block);
        at += part.size();
        if (dl == state_save) {
            std::fill(part.begin(), part.end(), uint8_t{0});
            if (bit == 0) save_registers(m, part);
            if (bit == 1) save_bios_data(m, part);
            if (bit == 2) save_dac(m, part);
            if (bit == 3) save_extension(m, part);
        } else {
            if (bit == 0) restore_registers(m, part);
            if (bit == 1) restore_bios_data(m, part);
            if (bit == 2) restore_dac(m, part);
            if (bit == 3) restore_extension(m, part);
        }
    }
    if (dl == state_restore) mark_screen_written();
    return vbe_ok;
}

uint16_t vbe_window(uint8_t bh, uint8_t bl, uint16_t& dx) {
    constexpr uint8_t set_position = 0x00, get_position = 0x01;
    machine_state& m = machine();
    if (m.svga.empty() || bl != 0) return vbe_failed;
    if (bh == get_position) {
        dx = m.vesa_window;
        return vbe_ok;
    }
    if (bh != set_position || uint32_t{dx} * vesa_window_bytes >= m.svga.size()) return vbe_failed;
    m.vesa_window = dx;
    return vbe_ok;
}

uint8_t* vesa_window_memory() {
    machine_state& m = machine();
    if (m.svga.empty()) return nullptr;
    return m.svga.data() + size_t{m.vesa_window} * vesa_window_bytes;
}

void read_far(uint32_t far_pointer, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (far_pointer >> 16 == bios_data_segment) return read_bios_data(static_cast<uint16_t>(far_pointer), out);
    if (far_pointer >> 16 != video_bios_segment) return;
    const auto offset = static_cast<uint16_t>(far_pointer);
    auto copy_from = [&](uint16_t start, std::span<const uint8_t> rom) {
        for (size_t i = 0; i < out.size(); ++i) {
            const size_t at = size_t{offset} + i;
            if (at >= start && at - start < rom.size()) out[i] = rom[at - start];
        }
    };
    copy_from(oem_name_offset, {reinterpret_cast<const uint8_t*>(oem_name.data()), oem_name.size()});
    copy_from(mode_list_offset, mode_list_bytes);
}

}  // namespace pc
