// libFuzzer target: arbitrary bytes as an art file, loaded from memory through the loader's fast
// paths and again by its general path alone; the two must leave the same buffer and state.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "fuzz_ansi.h"

namespace {

// The buffers are copied and compared whole at every run, a word at a time (a line is 160 bytes).
// These two loops over the harness's own copy carry no sanitizer checks and no comparison
// tracing, which took about a tenth of each run; the loader's own accesses are still checked.
static_assert(marl::ansi::line_bytes % 8 == 0);

__attribute__((no_sanitize("address", "undefined", "coverage"))) void copy_words(const uint8_t* from, uint8_t* to,
                                                                                 size_t size) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t x;
        std::memcpy(&x, from + i, 8);
        std::memcpy(to + i, &x, 8);
    }
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) bool same_words(const uint8_t* a, const uint8_t* b,
                                                                                 size_t size) {
    uint64_t differ = 0;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        differ |= x ^ y;
    }
    return differ == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace a = marl::ansi;
    static fuzz::machine_started machine;
    static std::array<uint8_t, a::buf_capacity> fast_buf;
    const std::span<const uint8_t> text = fuzz::text_form(data, size);
    const fuzz::load_result fast = fuzz::load_checked(text);
    const auto bytes = static_cast<size_t>(a::buf_bytes());
    copy_words(a::ansi_buf.data(), fast_buf.data(), bytes);
    a::general_path_only = true;
    const fuzz::load_result general = fuzz::load_checked(text);
    a::general_path_only = false;
    fuzz::check(fast == general);
    fuzz::check(same_words(fast_buf.data(), a::ansi_buf.data(), bytes));
    return 0;
}
