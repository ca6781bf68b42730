#include "platform/host/terminal/term_stats.h"

#include <cstdio>
#include <string>

#include "platform/dos/output_folder.h"

namespace pc::host::term {

void write_stats(const terminal_stats& s) {
    if (s.file.empty()) return;
    char line[256];
    const int n = std::snprintf(
        line, sizeof line,
        "presented %llu skipped %llu pictures %llu bytes %llu first_ns %lld last_ns %lld closed_ns %lld\n",
        static_cast<unsigned long long>(s.presented), static_cast<unsigned long long>(s.skipped),
        static_cast<unsigned long long>(s.pictures), static_cast<unsigned long long>(s.bytes),
        static_cast<long long>(s.first_picture_ns), static_cast<long long>(s.last_picture_ns),
        static_cast<long long>(s.closed_ns));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof line) return;
    // Written as every output is, whole, so that the benchmark reading it never sees half a line.
    std::string error;
    pc::write_output_file(s.file, {reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(n)}, error);
}

}  // namespace pc::host::term
