// libFuzzer target: arbitrary bytes as a file of iCE Draw: header, cells and runs, the font and palette at its end.
#include "fuzz_piece.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::read_one_piece(marl::ansi::art_format::idf, data, size);
}
