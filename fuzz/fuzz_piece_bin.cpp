// libFuzzer target: arbitrary bytes as a file of binary text (BIN), as wide as its SAUCE says.
#include "fuzz_piece.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::read_one_piece(marl::ansi::art_format::bin, data, size);
}
