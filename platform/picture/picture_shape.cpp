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
    // A new row covers at most two source rows when it stretches: its colours are then one of
    // 16 x 16 pairs for a picture of text, each worked out once a row, in the same order of sums.
    const bool pairs = out.height >= image.height && image.palette.size() <= 16;
    std::array<uint32_t, 256> pair_colour{};  // 0: not yet worked out, else 0x1RRGGBB
    for (int y = 0; y < out.height; ++y) {
        const float top = edge(y), bottom = edge(y + 1);
        std::array<float, 3> parts{};
        std::array<const uint8_t*, 3> from{};
        int count = 0;
        float covered = 0;
        for (float row = std::floor(top); row < bottom && row < static_cast<float>(image.height); row += 1.0f) {
            float part = 1.0f;
            if (row == std::floor(top))
                part = std::min(1.0f - (top - row), bottom - top);
            else if (row == std::floor(bottom))
                part = bottom - row;
            covered += part;
            if (count < 3) {
                parts[static_cast<size_t>(count)] = part;
                from[static_cast<size_t>(count)] = image.index.data() + static_cast<size_t>(row) * w;
            }
            ++count;
        }
        uint8_t* to = out.rgb.data() + static_cast<size_t>(y) * w * 3;
        const auto mixed = [&](const rgb8 a, const rgb8 b, int n) {
            const auto one = [&](uint8_t va, uint8_t vb) {
                float v = 0.0f;
                v += static_cast<float>(va) * parts[0];
                if (n > 1) v += static_cast<float>(vb) * parts[1];
                return static_cast<uint8_t>(std::min(v / covered + 0.5f, 255.0f));
            };
            return rgb8{one(a.r, b.r), one(a.g, b.g), one(a.b, b.b)};
        };
        if (pairs && count <= 2 && count > 0) {
            pair_colour.fill(0);
            for (size_t x = 0; x < w; ++x) {
                const uint8_t i = from[0][x] & 0x0F, j = count > 1 ? from[1][x] & 0x0F : 0;
                uint32_t& c = pair_colour[static_cast<size_t>(i << 4 | j)];
                if (c == 0) {
                    const rgb8 m = mixed(colour[i], colour[j], count);
                    c = 0x1000000u | uint32_t{m.r} << 16 | uint32_t{m.g} << 8 | m.b;
                }
                to[x * 3] = static_cast<uint8_t>(c >> 16);
                to[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
                to[x * 3 + 2] = static_cast<uint8_t>(c);
            }
            continue;
        }
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (float row = std::floor(top); row < bottom && row < static_cast<float>(image.height); row += 1.0f) {
            float part = 1.0f;
            if (row == std::floor(top))
                part = std::min(1.0f - (top - row), bottom - top);
            else if (row == std::floor(bottom))
                part = bottom - row;
            const uint8_t* src = image.index.data() + static_cast<size_t>(row) * w;
            for (size_t x = 0; x < w; ++x) {
                const rgb8 c = colour[src[x]];
                sum[x * 3] += static_cast<float>(c.r) * part;
                sum[x * 3 + 1] += static_cast<float>(c.g) * part;
                sum[x * 3 + 2] += static_cast<float>(c.b) * part;
            }
        }
        for (size_t i = 0; i < w * 3; ++i) to[i] = static_cast<uint8_t>(std::min(sum[i] / covered + 0.5f, 255.0f));
    }
    return out;
}

shaped_picture shaped(indexed_image image, const picture_shape& shape, int cell_width) {
    const int scale = std::clamp(shape.scale, 1, max_picture_scale);
    if (!shape.dos_aspect) return {scaled(image, scale), std::nullopt};
    rgb_image tall = stretched_rows(image, dos_height(image.height, cell_width));
    // Back to palette indices while the stretch mixed at most 256 colours (a text picture's
    // usually does): scaling and writing one byte a pixel costs less than three.
    if (std::optional<indexed_image> few = to_indexed(tall)) return {scaled(*few, scale), std::nullopt};
    if (scale > 1) tall.rgb = blocks<std::integral_constant<size_t, 3>>(tall.rgb, tall.width, tall.height, scale);
    tall.width *= scale;
    tall.height *= scale;
    return {std::nullopt, std::move(tall)};
}

}  // namespace pc
