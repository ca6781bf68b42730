// libFuzzer target: arbitrary bytes as a PNG file. A picture is refused with a reason or read
// whole, 3 bytes a pixel; a small one read is written again and reads back the same.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_machine.h"
#include "platform/picture/picture.h"

namespace {
constexpr int round_trip_pixels = 64 * 64;  // beyond this, writing again would only slow the run
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto image = pc::decode_png(std::span<const uint8_t>(data, size), &error);
    fuzz::check(image.has_value() == error.empty());
    if (!image) return 0;
    fuzz::check(image->width > 0 && image->height > 0);
    fuzz::check(image->rgb.size() == static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 3);
    if (image->width * image->height > round_trip_pixels) return 0;
    const auto again = pc::decode_png(pc::encode_png(*image), &error);
    fuzz::check(again && again->width == image->width && again->height == image->height && again->rgb == image->rgb);
    return 0;
}
