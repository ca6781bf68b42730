// libFuzzer target: arbitrary bytes as an art file, given from memory to the real loader as a
// text stream gives them. The cursor, the window and the flags must stay in their ranges. (The
// display target loads its files through DOS streams; fuzz_ansi_paths compares the loader's fast
// paths with its general one.)
#include <cstdint>

#include "fuzz_ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::machine_started machine;
    fuzz::load_checked(fuzz::text_form(data, size));
    return 0;
}
