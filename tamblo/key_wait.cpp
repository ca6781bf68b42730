#include "tamblo/key_wait.h"

#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"

namespace tamblo {

namespace {

constexpr uint8_t character_waiting = 0xFF;

bool key_waiting() { return pc::dos_input_status() == character_waiting; }

// Ticks from `start` to `now`; a count below the start means midnight has passed.
int32_t ticks_since(uint32_t start, uint32_t now) {
    if (now < start) now += pc::ticks_per_day;
    return static_cast<int32_t>(now - start);
}

}  // namespace

uint32_t tick_count() {
    // The platform reads the two words of the count as one value, with the timer shut out.
    return pc::bios_tick_count();
}

uint16_t read_key() { return pc::bios_read_key(); }

int16_t wait_ticks(int16_t ticks) {
    uint32_t start = tick_count();
    // Keys typed before the pause do not end it; an extended key goes as two characters.
    while (key_waiting()) pc::dos_read_char();
    for (;;) {
        if (key_waiting()) return static_cast<int16_t>(read_key() & 0xFF);
        // A count of 0 or below has run out whatever the tick count says: it is not read then.
        if (ticks <= 0 || ticks_since(start, tick_count()) >= ticks) return -1;
    }
}

}  // namespace tamblo
