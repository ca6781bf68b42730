// libFuzzer target: arbitrary bytes as a file of PCBoard: @X colours, @CLS@, @POS:n@ and controls.
#include "fuzz_piece.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::read_one_piece(marl::ansi::art_format::pcboard, data, size);
}
