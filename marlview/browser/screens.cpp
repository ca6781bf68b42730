#include "marlview/browser/screens.h"

#include <algorithm>

#include "platform/console.h"

namespace marl::browser {

namespace {

constexpr size_t row_bytes = 160;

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
        if (b <= 15) {
            d.attr = static_cast<uint8_t>((d.attr & 0xF0) | b);
        } else if (b <= 23) {
            d.attr = static_cast<uint8_t>((d.attr & 0x8F) | ((b - 16) << 4));
        } else if (b == 24) {
            d.row_start += row_bytes;
            d.pos = d.row_start;
        } else if (b == 25) {
            if (i + 1 >= end) return;
            d.run(source[i + 1] + 1u, ' ');
            i += 2;
            continue;
        } else if (b == 26) {
            if (i + 2 >= end) return;
            d.run(source[i + 1] + 1u, source[i + 2]);
            i += 3;
            continue;
        } else if (b == 27) {
            d.attr ^= 0x80;
        } else if (b >= 32) {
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
