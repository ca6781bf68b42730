// The streamed 80x25F playback: the file goes piece by piece to the console's ANSI driver.
#pragma once

#include <cstdint>

namespace marl::display {

// The prompt shown when a playback reaches the end of its file: reset and bright, then the 25
// visible characters, which stand at columns 28-52.
constexpr const char prompt_text[] = "\033[0;1m[Press enter to continue]";

// Plays `path` (a DOS path) to standard output with pause, stop and speed keys, then prompts.
// A file that cannot be opened ends the program with status 1.
void show_animated_ansi(const char* path);
// The animated prompt on a new line; returns the first code of the key that ends it.
int print_wait();

}  // namespace marl::display
