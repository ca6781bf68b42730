// The player's entry: command line, video mode switch, failure messages and the final pause.
#pragma once

#include <cstdint>

#include "platform/pc/program.h"

namespace tamblo {

// The program as its executable hands it to the host: name, usage, --dump-frames and the entry.
const pc::program_info& program();
// The DOS program's main (argv[0] is the program name).
int player_main(int argc, char** argv);

// int 10h function 0Fh: the current mode (high byte 0).
uint16_t get_video_mode();
// int 10h function 00h with AX = mode.
void set_video_mode(uint16_t mode);
// The message for a status code.
const char* error_text(int16_t code);
// The pause argument as BIOS ticks: 18 a second, held at 32,767 (about 30 minutes).
int16_t pause_ticks(const char* seconds_text);

// Exit statuses of the program.
namespace exit_status {
constexpr int ok = 0;
constexpr int no_mode_13h = 1;
// A playback failure ends with the negated status code (2, 3, 5, 6, 8, 9).
}  // namespace exit_status

inline uint16_t previous_mode = 0;

// Every piece of the player's state back to its first value.
void reset();

}  // namespace tamblo
