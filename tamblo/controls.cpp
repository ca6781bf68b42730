/*
 * Maps key words to player actions and keeps a signed speed step. The delay is worked out from the
 * header's value on each call, so going faster and then slower loses nothing to rounding.
 */
#include "tamblo/controls.h"

#include <algorithm>

#include "platform/pc/keyboard.h"
#include "tamblo/fli_file.h"

namespace tamblo::controls {

namespace {

constexpr uint8_t right_scan = pc::key::right >> 8;
// Grey arrow keys of an enhanced keyboard may come with E0h in the character byte.
constexpr uint8_t enhanced_key = 0xE0;

}  // namespace

action action_of(uint16_t key_word) {
    if (!keys) return loop ? action::stop : action::none;
    const auto ch = static_cast<uint8_t>(key_word & 0xFF);
    const auto scan = static_cast<uint8_t>(key_word >> 8);
    if ((ch == 0 || ch == enhanced_key) && scan == right_scan) return action::step;
    switch (ch) {
    case ' ': return action::pause;
    case '+': return action::faster;
    case '-': return action::slower;
    case 0x1B: return action::stop;
    default: return action::none;
    }
}

// The clamp also bounds the shifts in delay_of to six places.
void change_speed(action a) {
    if (a == action::faster) steps = std::max(steps - 1, -most_steps);
    if (a == action::slower) steps = std::min(steps + 1, most_steps);
}

int32_t delay_of(int32_t header_delay_units) {
    constexpr int64_t longest = units_per_day / 4;
    // Widened first, so six doublings cannot overflow before the cap: 100 at step 2 makes d 400,
    // at step -2 it makes 25.
    const int64_t d = steps >= 0 ? int64_t{header_delay_units} << steps : int64_t{header_delay_units} >> -steps;
    return static_cast<int32_t>(std::min(d, longest));
}

void reset() {
    loop = keys = false;
    steps = 0;
}

}  // namespace tamblo::controls
