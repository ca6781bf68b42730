// The two ways marlview ends, and the start directory both bring the user back to.
#pragma once

#include <array>
#include <string>

namespace marl::browser {

// The start directory, drive letter first ("C:\ART"), as the exits restore it.
inline std::array<char, 80> init_dir{};
// The whole start directory when it is longer than init_dir holds; empty otherwise.
inline std::string init_dir_long;

// Records the current drive and directory as the start directory.
void record_start_dir();
// Escape: back to the start drive and directory, the goodbye screen, status 0.
[[noreturn]] void done();
// A failure the browser cannot handle: back to the start drive and directory, "Fatal Error!" on
// the error output, status 1.
[[noreturn]] void fatal_error();

// Start values of the start directory (tests).
void reset_start_dir();

}  // namespace marl::browser
