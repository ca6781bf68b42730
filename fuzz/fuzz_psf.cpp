// libFuzzer target: arbitrary bytes as a PSF console font (version 1 or 2, with or without a
// Unicode table). A font is either refused with a reason or accepted whole.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_machine.h"
#include "platform/picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto font = pc::parse_psf_font(std::span<const uint8_t>(data, size), error);
    fuzz::check(font.has_value() == error.empty());
    return 0;
}
