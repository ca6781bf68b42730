// The player's controls, asked for with --loop and --controls: what each key does while an
// animation plays, and the delay between frames as + and - change it.
#pragma once

#include <cstdint>

namespace tamblo::controls {

// Whether they were asked for. With neither, the keyboard is not looked at while playing.
inline bool loop = false;  // --loop: the ring frame leads on into the next lap, until a key
inline bool keys = false;  // --controls: Space, Right, +, - and Escape act while playing
inline bool consulted() { return loop || keys; }

enum class action : uint8_t { none, stop, pause, step, faster, slower };

// What a key word does. Under --controls: Space pauses and resumes, Right steps one frame while
// paused, + halves the delay between frames, - doubles it, Escape stops; other keys nothing.
// Under --loop alone every key stops.
action action_of(uint16_t key_word);

// The steps of + and - from the header's delay, each halving or doubling it, at most this far.
constexpr int most_steps = 6;
inline int steps = 0;  // below 0 faster, above 0 slower
void change_speed(action a);
// The header's delay (time units) as the steps make it, held below a quarter of a day so that the
// pacing's midnight rule still tells the two apart.
int32_t delay_of(int32_t header_delay_units);

void reset();

}  // namespace tamblo::controls
