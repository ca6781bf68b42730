// libFuzzer target: arbitrary bytes as a file of ArtWorx: version, EGA palette, font, 80-column cells.
#include "fuzz_piece.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::read_one_piece(marl::ansi::art_format::adf, data, size);
}
