#include "marlview/browser/screens.h"

#include <algorithm>

#include "platform/pc/console.h"

namespace marl::browser {

namespace {

constexpr size_t row_bytes = 160;
// The codes of the image format (screens.h): foregrounds below first_background, then backgrounds
// up to new_line, the four operations, and characters from first_character on.
constexpr uint8_t first_background = 16, new_line = 24, space_run = 25, byte_run = 26, blink_flip = 27;
constexpr uint8_t first_character = 32;

struct decoder {
    std::span<uint8_t> dest;
    size_t pos = 0;  // write position, a byte offset into dest
    size_t row_start = 0;
    uint8_t attr = 0;

    void put(uint8_t ch) {
        // The image format never clips at column 80; only the end of the destination stops it.
        if (pos + 1 < dest.size()) {
            dest[pos] = ch;
            dest[pos + 1] = attr;
        }
        pos += 2;
    }
    void run(size_t count, uint8_t ch) {
        for (size_t i = 0; i < count; ++i) put(ch);
    }
};

}  // namespace

void uncrunch(std::span<const uint8_t> source, std::span<uint8_t> destination, uint16_t length) {
    const size_t end = std::min<size_t>(length, source.size());
    decoder d{destination};
    size_t i = 0;
    while (i < end) {
        const uint8_t b = source[i];
        if (b < first_background) {
            d.attr = static_cast<uint8_t>((d.attr & 0xF0) | b);
        } else if (b < new_line) {
            d.attr = static_cast<uint8_t>((d.attr & 0x8F) | ((b - first_background) << 4));
        } else if (b == new_line) {
            d.row_start += row_bytes;
            d.pos = d.row_start;
        } else if (b == space_run) {
            if (i + 1 >= end) return;
            d.run(source[i + 1] + 1u, ' ');
            i += 2;
            continue;
        } else if (b == byte_run) {
            if (i + 2 >= end) return;
            d.run(source[i + 1] + 1u, source[i + 2]);
            i += 3;
            continue;
        } else if (b == blink_flip) {
            d.attr ^= 0x80;
        } else if (b >= first_character) {
            d.put(b);
        }
        ++i;
    }
}

void load_main() {
    pc::clrscr();
    uncrunch(MAIN_MNU, screenaddr, static_cast<uint16_t>(MAIN_MNU.size()));
    pc::mark_screen_written();
}

void load_byebye() {
    pc::clrscr();
    uncrunch(BYEBYE_MNU, screenaddr, static_cast<uint16_t>(BYEBYE_MNU.size()));
    pc::mark_screen_written();
}

}  // namespace marl::browser
