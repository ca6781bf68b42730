// Internal to the PNG writer: a deflate compressor made for pictures of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::png {

// The zlib stream of PNG image data whose rows (filter byte included) are `line` bytes long. A
// text picture repeats itself at a few distances: a cell along its row, the row above, the same
// row of a text line above. Those are tried at every byte besides two small hash tables, which a
// general compressor finds only by searching long chains; the file comes out smaller than
// libdeflate's level 7 in about its time. Never empty: any input compresses.
std::vector<uint8_t> deflate_rows(std::span<const uint8_t> data, size_t line);

}  // namespace pc::png
