// Pictures of the screen: the VGA font, text and mode-13h rendering, PNG files, snapshots.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc {

// The 8x16 VGA font of Debian's console-data package, read at run time; glyph index = CP437 code,
// 16 bytes a glyph, bit 7 the leftmost pixel.
using vga_font = std::array<uint8_t, 256 * 16>;
constexpr const char* default_font_path = "/usr/share/consolefonts/default8x16.psf.gz";
// nullptr when the font cannot be read (not installed, damaged); `error` then says why.
const vga_font* load_vga_font(std::string* error = nullptr);

struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// Text cells (character, attribute pairs, 80 a row) drawn as a VGA shows them: 8x16 pixels a cell, the attribute's colours from `palette` registers 0-15, blinking cells in
// their visible phase when `blink_on`.
rgb_image render_text(std::span<const uint8_t> cells, int rows, const vga_font& font,
                      const std::array<rgb6, 256>& palette, bool blink_on = true);
// A mode-13h picture with the DAC's colours.
rgb_image render_13h(std::span<const uint8_t> pixels, const std::array<rgb6, 256>& dac);
// The screen as it is now: text mode 640x400, mode 13h 320x200.
std::optional<rgb_image> render_screen(const machine_state& m, std::string* error = nullptr);

bool write_png(const std::filesystem::path& file, const rgb_image& image);
std::optional<rgb_image> read_png(const std::filesystem::path& file);  // 8-bit RGB/RGBA PNGs

// The screen as text: 25 lines of 80 characters in UTF-8, CP437 shown as Unicode.
std::string text_snapshot(const machine_state& m);
// The screen as JSON: {"mode": 3, "cursor": {"col": 1-80, "row": 1-25, "shape": N, "visible": B},
// "chars": [[80 codes] x 25], "attrs": [[80 attributes] x 25]} in text mode; in mode 13h
// {"mode": 19, "cursor": ..., "pixels": [64000 indices], "dac": [[r, g, b] x 256]}.
std::string json_snapshot(const machine_state& m);
// Write the snapshot the file's extension asks for (.txt, .json, .png). false with `error` set.
bool write_snapshot(const std::filesystem::path& file, const machine_state& m, std::string& error);

}  // namespace pc
