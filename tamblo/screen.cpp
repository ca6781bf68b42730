/*
 * Picks a video mode for a picture and copies the picture's rows into video memory.
 * open_picture_screen() must come first, with the size show_rows() is given later: it works out
 * the centring and leaves it in flc_screen with the mode's line and window sizes. Mode 13h is
 * written directly. A VESA mode is reached through a window moved along as the address grows, its
 * position kept in flc_screen so that the BIOS is called only when it changes.
 */
#include "tamblo/screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/pc/machine.h"
#include "tamblo/byte_reader.h"
#include "tamblo/fli_file.h"

namespace tamblo {

namespace {

// What the player needs of a mode (ModeInfoBlock): supported, colour and graphics; window A
// present and writable at A000h; one plane of 8-bit packed pixels.
constexpr uint16_t needed_attributes = 0x0019;
constexpr uint8_t needed_window = 0x05;
constexpr uint8_t packed_pixels = 4;
// The longest mode list read; a list without its 0FFFFh end stops here.
constexpr size_t most_modes = 128;

struct usable_mode {
    uint16_t number = 0;
    int width = 0, height = 0;
    uint32_t bytes_per_line = 0, step_bytes = 0, window_bytes = 0;
};

// The block is read at fixed byte offsets, so the reads must keep their order. nullopt stands both
// for a mode the BIOS does not describe and for one the player cannot draw in.
std::optional<usable_mode> mode_of(uint16_t number) {
    std::array<uint8_t, pc::vbe_mode_info_bytes> block{};
    if (pc::vbe_mode_info(number, block) != pc::vbe_ok) return std::nullopt;
    byte_reader r{block};
    const uint16_t attributes = r.u16();
    const uint8_t window = r.u8();
    r.u8();  // window B: not used
    const uint32_t granularity_kb = r.u16(), size_kb = r.u16();
    const uint16_t segment = r.u16();
    r.pos = 16;
    // Braces evaluate left to right: the line length at offset 16 is taken here, before the width
    // and height that follow it.
    usable_mode m{number, 0, 0, r.u16(), granularity_kb * 1024, size_kb * 1024};
    m.width = r.u16();
    m.height = r.u16();
    r.pos = 24;
    const uint8_t planes = r.u8(), bits = r.u8();
    r.pos = 27;
    const uint8_t model = r.u8();
    // A step of 0 would divide by zero in to_video_memory(), and lines shorter than the mode's
    // width would let rows overlap.
    if ((attributes & needed_attributes) != needed_attributes || (window & needed_window) != needed_window ||
        segment != pc::vesa_window_segment || planes != 1 || bits != 8 || model != packed_pixels || m.step_bytes == 0 ||
        m.window_bytes == 0 || m.bytes_per_line < static_cast<uint32_t>(m.width))
        return std::nullopt;
    return m;
}

// The modes the VESA BIOS lists that the player can draw in; nullopt when there is no VESA BIOS.
std::optional<std::vector<usable_mode>> vesa_modes() {
    std::array<uint8_t, pc::vbe_info_bytes> info{};
    if (pc::vbe_controller_info(info) != pc::vbe_ok || std::memcmp(info.data(), "VESA", 4) != 0) return std::nullopt;
    byte_reader r{info};
    r.pos = 14;
    std::array<uint8_t, 2 * most_modes> list{};
    pc::read_far(r.u32(), list);
    std::vector<usable_mode> out;
    for (size_t at = 0; at + 1 < list.size(); at += 2) {
        const auto number = static_cast<uint16_t>(list[at] | list[at + 1] << 8);
        if (number == 0xFFFF) break;
        if (const std::optional<usable_mode> m = mode_of(number)) out.push_back(*m);
    }
    return out;
}

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// Bytes from `source` into video memory from `address` on, moving the window as it goes.
void to_video_memory(picture_screen& s, uint32_t address, const uint8_t* source, size_t n) {
    // With a step and window of 64 KB, 640 bytes for address 65,280 go in two parts: 256 up to the
    // window's end, then 384 from the start of step 1.
    while (n > 0) {
        const auto step = static_cast<uint16_t>(address / s.step_bytes);
        const uint32_t within = address - step * s.step_bytes;
        if (s.window_at != step) {
            uint16_t dx = step;
            if (pc::vbe_window(0, 0, dx) != pc::vbe_ok) return;
            // Noted only once the BIOS has moved the window, so a refused move is tried again at
            // the next call.
            s.window_at = step;
        }
        uint8_t* window = pc::vesa_window_memory();
        // With steps larger than the window, an address can fall in a gap that no position shows.
        // The subtraction below would wrap round there, so the remaining bytes are dropped.
        if (!window || within >= s.window_bytes) return;
        const size_t part = std::min<size_t>(n, s.window_bytes - within);
        std::memcpy(window + within, source, part);
        address += static_cast<uint32_t>(part);
        source += part;
        n -= part;
    }
}

}  // namespace

int16_t open_picture_screen(int width, int height, std::string& detail) {
    picture_screen s;
    if (width <= pc::vga_width && height <= pc::vga_height) {
        s = {pc::mode_13h, pc::vga_width, pc::vga_height, 0, 0, pc::vga_width, 0, 0, -1};
    } else {
        const std::optional<std::vector<usable_mode>> modes = vesa_modes();
        if (!modes || modes->empty()) return status::resolution;
        const usable_mode* best = nullptr;
        const usable_mode* largest = &modes->front();
        // The smallest area among the modes both wide and high enough wins, the first listed on a
        // tie. A 700 x 300 picture passes over 640 x 480, which is too narrow.
        for (const usable_mode& m : *modes) {
            if (int64_t{m.width} * m.height > int64_t{largest->width} * largest->height) largest = &m;
            if (m.width < width || m.height < height) continue;
            if (!best || int64_t{m.width} * m.height < int64_t{best->width} * best->height) best = &m;
        }
        if (!best) {
            detail = "The picture is " + size_text(width, height) + ", larger than every video mode (" +
                     size_text(largest->width, largest->height) + " at most)";
            return status::invalid;
        }
        // The mode counts as set only when the BIOS reports the same number back. On any failure
        // flc_screen keeps its former value.
        uint16_t now = 0;
        if (pc::vbe_set_mode(best->number) != pc::vbe_ok || pc::vbe_current_mode(now) != pc::vbe_ok ||
            now != best->number)
            return status::resolution;
        s = {best->number,         best->width,      best->height,       0, 0,
             best->bytes_per_line, best->step_bytes, best->window_bytes, -1};
    }
    // A 640 x 350 picture in a 640 x 400 mode gets top 25.
    s.left = (s.width - width) / 2;
    s.top = (s.height - height) / 2;
    flc_screen = s;
    return status::ok;
}

void show_rows(const flc_picture& p, int first, int last) {
    picture_screen& s = flc_screen;
    first = std::max(first, 0);
    last = std::min(last, p.height - 1);
    if (first > last || p.width <= 0) return;
    const auto width = static_cast<size_t>(p.width);
    if (s.mode == pc::mode_13h) {
        uint8_t* screen = pc::vga_memory();
        for (int y = first; y <= last; ++y)
            std::memcpy(screen + (s.top + y) * pc::vga_width + s.left, p.pixels.data() + y * width, width);
    } else if (s.left == 0 && width == s.bytes_per_line) {
        // Rows that follow each other in video memory go in one piece.
        to_video_memory(s, static_cast<uint32_t>(s.top + first) * s.bytes_per_line, p.pixels.data() + first * width,
                        width * static_cast<size_t>(last - first + 1));
    } else {
        // Row by row also when left is 0 but the mode's lines are longer than the picture's: in
        // one piece, each row would start where the one before ended.
        for (int y = first; y <= last; ++y)
            to_video_memory(s, static_cast<uint32_t>(s.top + y) * s.bytes_per_line + static_cast<uint32_t>(s.left),
                            p.pixels.data() + y * width, width);
    }
    pc::mark_screen_written();
}

}  // namespace tamblo
