// Pictures in kitty's graphics protocol: zlib-compressed RGB in base64, sent in chunks as one
// image id that each new frame replaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/terminal/term_graphics.h"
#include "platform/picture/picture.h"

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
// Where `after` differs from `before` (the same size): bands of rows, each as wide as its changes,
// bands less than a few rows apart joined. Empty when nothing changed.
struct pixel_rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const pixel_rect&, const pixel_rect&) = default;
};
std::vector<pixel_rect> changed_bands(const rgb_image& before, const rgb_image& after);
// Only the changes from `before` (what image `id` shows, placed at `at`) to `after`: each changed
// band, scaled and compressed, written over the image's pixels in place (frame editing of its
// root frame), so the placement stays; each edit one command of at most one chunk. Empty when the
// bands cover most of the picture (the whole picture then costs about as much), or a single row
// does not fit a chunk: then encode_kitty sends the whole picture.
std::string encode_kitty_change(const rgb_image& before, const rgb_image& after, const pixel_placement& at,
                                uint32_t id = kitty_image_id);
// Delete image `id` and free its data.
std::string kitty_delete(uint32_t id = kitty_image_id);

}  // namespace pc::host::term
