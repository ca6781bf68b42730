// libFuzzer target: arbitrary bytes as an art file loaded at another width than 80 (--columns):
// the first byte chooses the width. The grid keeps its size, and the fast paths and the general
// path alone leave the same grid, buffer and state.
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_ansi.h"
#include "marlview/ansi/piece.h"

namespace {
constexpr std::array<int16_t, 8> widths{1, 7, 79, 81, 132, 160, 255, marl::ansi::max_columns};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace a = marl::ansi;
    static fuzz::machine_started machine;
    if (size == 0) return 0;
    a::load_columns = widths[data[0] % widths.size()];
    const std::span<const uint8_t> text = fuzz::text_form(data + 1, size - 1);
    const fuzz::load_result fast = fuzz::load_checked(text);
    const a::art_piece wide = a::loaded_piece;
    fuzz::check(wide.width == a::load_columns && wide.height >= 1);
    fuzz::check(wide.cells.size() == static_cast<size_t>(wide.width) * static_cast<size_t>(wide.height) * 2);
    const std::vector<uint8_t> fast_buf(a::ansi_buf.begin(), a::ansi_buf.begin() + a::buf_bytes());
    a::general_path_only = true;
    const fuzz::load_result general = fuzz::load_checked(text);
    a::general_path_only = false;
    fuzz::check(fast == general);
    fuzz::check(a::loaded_piece.cells == wide.cells);
    fuzz::check(std::equal(fast_buf.begin(), fast_buf.end(), a::ansi_buf.begin()));
    a::load_columns = 80;
    return 0;
}
