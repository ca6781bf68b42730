// Pictures in kitty's graphics protocol: zlib-compressed RGB in base64, sent in chunks as one
// image id that each new frame replaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/picture.h"
#include "platform/host/terminal/term_graphics.h"

namespace pc::host::term {

// The one image id the host uses (and its one placement).
constexpr uint32_t kitty_image_id = 1;
// Base64 bytes a chunk carries, as the protocol asks.
constexpr size_t kitty_chunk_bytes = 4096;

// `picture` with each pixel repeated `scale` times across and down.
rgb_image scaled_picture(const rgb_image& picture, int scale);
std::string base64(const std::vector<uint8_t>& bytes);

// The cursor moved to the placement's cell, then the picture at `scale`, compressed, replacing
// image `id` and its placement, the cursor left where it was, no reply asked for.
std::string encode_kitty(const rgb_image& picture, const pixel_placement& at, uint32_t id = kitty_image_id);
// Delete image `id` and free its data.
std::string kitty_delete(uint32_t id = kitty_image_id);

}  // namespace pc::host::term
