/*
 * Leaves a run's counters and times as one line of text, quietly giving up when the file cannot be
 * opened.
 */
#include "platform/host/terminal/term_stats.h"

#include <cstdio>

namespace pc::host::term {

void write_stats(const terminal_stats& s) {
    if (s.file.empty()) return;
    // "w" empties an existing file, so it holds the latest run only.
    FILE* f = std::fopen(s.file.c_str(), "w");
    if (!f) return;
    // A time still at -1 means that event never came.
    std::fprintf(f, "presented %llu skipped %llu pictures %llu bytes %llu first_ns %lld last_ns %lld closed_ns %lld\n",
                 static_cast<unsigned long long>(s.presented), static_cast<unsigned long long>(s.skipped),
                 static_cast<unsigned long long>(s.pictures), static_cast<unsigned long long>(s.bytes),
                 static_cast<long long>(s.first_picture_ns), static_cast<long long>(s.last_picture_ns),
                 static_cast<long long>(s.closed_ns));
    std::fclose(f);
}

}  // namespace pc::host::term
