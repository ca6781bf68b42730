// Pictures of text cells reshaped: scaled into sharp blocks, rows stretched as a 4:3 monitor showed them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/picture/picture.h"

namespace pc {
namespace {

// The rows of text mode and what they fill on a 4:3 monitor, in square pixels of the mode's width.
constexpr int mode_lines = 400;
int monitor_lines(int cell_width) { return (text_columns * cell_width * 3) / 4; }  // 480 or 540

size_t pixels_of(int width, int height) {
    return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
}

// Rows of `width` bytes a pixel each grown into `scale` x `scale` blocks.
template <typename pixel_bytes>
std::vector<uint8_t> blocks(const std::vector<uint8_t>& from, int width, int height, int scale) {
    constexpr size_t bytes = pixel_bytes::value;
    const size_t in_row = static_cast<size_t>(width) * bytes, out_row = in_row * static_cast<size_t>(scale);
    std::vector<uint8_t> out(out_row * static_cast<size_t>(height) * static_cast<size_t>(scale));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint8_t* src = from.data() + y * in_row;
        uint8_t* dst = out.data() + y * static_cast<size_t>(scale) * out_row;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x)
            for (int k = 0; k < scale; ++k, dst += bytes) std::memcpy(dst, src + x * bytes, bytes);
        for (int k = 1; k < scale; ++k) std::memcpy(dst + (k - 1) * out_row, dst - out_row, out_row);
    }
    return out;
}

}  // namespace

int dos_height(int height, int cell_width) {
    const int64_t h = int64_t{std::max(height, 0)} * monitor_lines(cell_width == 9 ? 9 : 8) / mode_lines;
    return static_cast<int>(h);
}

indexed_image scaled(const indexed_image& image, int scale) {
    scale = std::clamp(scale, 1, max_picture_scale);
    if (scale == 1 || image.index.size() < pixels_of(image.width, image.height)) return image;
    return {image.width * scale, image.height * scale,
            blocks<std::integral_constant<size_t, 1>>(image.index, image.width, image.height, scale), image.palette};
}

rgb_image stretched_rows(const indexed_image& image, int height) {
    rgb_image out{image.width, std::max(height, 0), {}};
    const size_t w = static_cast<size_t>(std::max(image.width, 0));
    out.rgb.assign(pixels_of(out.width, out.height) * 3, 0);
    if (image.height <= 0 || out.height == 0 || image.index.size() < pixels_of(image.width, image.height)) return out;
    std::array<rgb8, 256> colour{};
    std::copy_n(image.palette.begin(), std::min<size_t>(image.palette.size(), 256), colour.begin());
    // The source rows new row y covers, [y * ratio, (y + 1) * ratio), each weighted by the part of
    // it covered. Worked in single precision in this order, so that where the exact average is a
    // half the rounding falls as common resamplers let it fall, and pictures match theirs.
    const auto edge = [&](int y) {
        return static_cast<float>(int64_t{y} * image.height) / static_cast<float>(out.height);
    };
    std::vector<float> sum(w * 3);
    for (int y = 0; y < out.height; ++y) {
        const float top = edge(y), bottom = edge(y + 1);
        std::fill(sum.begin(), sum.end(), 0.0f);
        float covered = 0;
        for (float row = std::floor(top); row < bottom && row < static_cast<float>(image.height); row += 1.0f) {
            float part = 1.0f;
            if (row == std::floor(top))
                part = std::min(1.0f - (top - row), bottom - top);
            else if (row == std::floor(bottom))
                part = bottom - row;
            covered += part;
            const uint8_t* from = image.index.data() + static_cast<size_t>(row) * w;
            for (size_t x = 0; x < w; ++x) {
                const rgb8 c = colour[from[x]];
                sum[x * 3] += static_cast<float>(c.r) * part;
                sum[x * 3 + 1] += static_cast<float>(c.g) * part;
                sum[x * 3 + 2] += static_cast<float>(c.b) * part;
            }
        }
        uint8_t* to = out.rgb.data() + static_cast<size_t>(y) * w * 3;
        for (size_t i = 0; i < w * 3; ++i) to[i] = static_cast<uint8_t>(std::min(sum[i] / covered + 0.5f, 255.0f));
    }
    return out;
}

shaped_picture shaped(indexed_image image, const picture_shape& shape, int cell_width) {
    const int scale = std::clamp(shape.scale, 1, max_picture_scale);
    if (!shape.dos_aspect) return {scaled(image, scale), std::nullopt};
    rgb_image tall = stretched_rows(image, dos_height(image.height, cell_width));
    if (scale > 1) tall.rgb = blocks<std::integral_constant<size_t, 3>>(tall.rgb, tall.width, tall.height, scale);
    tall.width *= scale;
    tall.height *= scale;
    return {std::nullopt, std::move(tall)};
}

}  // namespace pc
