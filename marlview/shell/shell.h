// The frame of marlview: start-up, the key loop and its dispatch, and the two exits.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace marl::shell {

// The start directory, drive letter first ("C:\ART"), as the exits restore it.
inline std::array<char, 80> init_dir{};
// The whole start directory when it is longer than init_dir holds; empty otherwise.
inline std::string init_dir_long;

// The process entry: host options (--render=OUT FILE among them), then the DOS program.
int program_entry(int argc, char** argv);

// The DOS program: records the start directory, draws the browser and runs the key loop for
// ever. Never returns.
[[noreturn]] void main();
// Reads one key and hands it on.
void main_loop();
// Gives the focus back to the list if a status field has it.
void check_where();
// Escape: back to the start drive and directory, the goodbye screen, status 0.
[[noreturn]] void done();
// A failure the browser cannot handle: back to the start drive and directory, "Fatal Error!" on
// the error output, status 1.
[[noreturn]] void fatal_error();

// Records the current drive and directory as the start directory.
void record_start_dir();
// Start values of the shell's state (tests).
void reset_shell();

}  // namespace marl::shell
