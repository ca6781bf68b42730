// libFuzzer target: arbitrary bytes as a file of TundraDraw: moves and 24-bit colour codes, fitted to 16.
#include "fuzz_piece.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::read_one_piece(marl::ansi::art_format::tundra, data, size);
}
