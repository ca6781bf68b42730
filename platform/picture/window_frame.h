// Window host frames: the screen as the window's texture holds it (32-bit pixels), with blink and
// the BIOS cursor, and which rows changed since the last frame. No SDL here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"

namespace pc::window_frame {

constexpr int64_t blink_half_period_ns = blink_phase_ns;
constexpr int64_t cursor_half_period_ns = cursor_blink_phase_ns;

// Whether blinking characters, and the cursor, are in their visible phase at `now_ns`.
bool blink_visible(int64_t now_ns);
bool cursor_phase_visible(int64_t now_ns);

struct frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xFFRRGGBB, rows top to bottom
};

// True when some cell of the text screen has its blink bit set.
bool has_blinking_cells(const machine_state& m);

// Draws the screen: text mode 640x400 (720x400 in 9-dot cells; its 25 or 50 rows) in the glyphs the machine shows
// (its font RAM once a program loaded glyphs, else `font`) and the colours of DAC registers 0-15,
// blinking cells as `blink_on` says and the cursor (in its cell's foreground colour) when visible
// and `cursor_on`; mode 13h 320x200 and the VESA modes at their size from the DAC. The text pictures of both blink
// phases are kept while the cells and colours stay the same, so that a blink or cursor toggle draws nothing anew.
class drawer {
public:
    void draw(const machine_state& m, const vga_font& font, bool blink_on, bool cursor_on, frame& out);

private:
    struct kept_text {
        bool valid = false;
        const vga_font* font = nullptr;
        uint32_t font_generation = 0;  // the machine's character generator's
        text_look look{};
        std::array<uint8_t, text_memory_bytes> cells{};
        uint8_t bios_rows = 0;
        std::array<rgb6, 16> colours{};
        frame picture;
    };
    std::array<kept_text, 2> phases_;  // index: blink_on
};

// The band of rows in which `after` differs from `before` (all of it when their sizes differ),
// or nothing when they are the same.
struct row_band {
    int first, count;
    friend bool operator==(const row_band&, const row_band&) = default;
};
std::optional<row_band> changed_rows(const frame& before, const frame& after);

// When the picture must be drawn again although nothing changed: the next blink or cursor
// toggle after `now_ns` for a screen that has them, else never (INT64_MAX).
int64_t next_toggle_ns(const machine_state& m, int64_t now_ns);

}  // namespace pc::window_frame
