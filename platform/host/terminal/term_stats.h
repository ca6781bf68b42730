// What the terminal display did in a run, for measuring it: frames handed to it, frames skipped
// while the terminal was behind, pictures sent and bytes written. Written at the end of a run to
// the file MARL_TERMINAL_STATS names, when it names one.
#pragma once

#include <cstdint>
#include <string>

namespace pc::host::term {

struct terminal_stats {
    std::string file;
    uint64_t presented = 0, skipped = 0, pictures = 0, bytes = 0;
    int64_t first_picture_ns = -1, last_picture_ns = -1;  // clock::now_ns of the first and last picture sent
    int64_t closed_ns = -1;                               // and of the end of the run
};

// One line of "name value" pairs; nothing when `s.file` is empty or cannot be written.
void write_stats(const terminal_stats& s);

}  // namespace pc::host::term
