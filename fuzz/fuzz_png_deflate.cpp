// libFuzzer target: the PNG writer's own deflate on arbitrary rows. The first byte chooses the
// row length; whatever the bytes, the stream inflates back to them exactly.
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_machine.h"
#include "platform/picture/png_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t line = 1 + data[0] % 200;
    const std::span<const uint8_t> rows(data + 1, size - 1);
    const std::vector<uint8_t> stream = pc::png::deflate_rows(rows, line);
    fuzz::check(!stream.empty());
    std::vector<uint8_t> back(rows.size() + 1);
    uLongf length = static_cast<uLongf>(back.size());
    const int status = uncompress(back.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    fuzz::check(status == Z_OK);
    fuzz::check(length == rows.size() && std::equal(rows.begin(), rows.end(), back.begin()));
    return 0;
}
