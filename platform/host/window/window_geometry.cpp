#include "platform/host/window/window_geometry.h"

#include <algorithm>

namespace pc::host::window_geometry {

extent scaled(extent picture, int scale, bool aspect) {
    const int w = picture.w * scale;
    return {w, aspect ? (w * 3 + 2) / 4 : picture.h * scale};
}

int best_scale(extent picture, extent space, bool aspect) {
    int scale = 1;
    while (scale < max_scale) {
        const extent next = scaled(picture, scale + 1, aspect);
        if (next.w > space.w || next.h > space.h) break;
        ++scale;
    }
    return scale;
}

int opening_scale(int fixed, extent desktop, bool aspect) {
    if (fixed > 0) return std::min(fixed, max_scale);
    return std::max(2, best_scale(text_picture, desktop, aspect));
}

area placement(extent picture, extent space, bool aspect) {
    const extent size = scaled(picture, best_scale(picture, space, aspect), aspect);
    // Halving the difference keeps the picture centred; when it is larger than the space
    // (a window below the smallest scale) the offsets go negative and both edges are cut alike.
    return {(space.w - size.w) / 2, (space.h - size.h) / 2, size.w, size.h};
}

area fitted_placement(extent picture, extent space, bool aspect) {
    const extent one = scaled(picture, 1, aspect);
    if ((one.w <= space.w && one.h <= space.h) || one.w <= 0 || one.h <= 0) return placement(picture, space, aspect);
    // The larger of the two shrinks decides; the other side keeps the shape.
    const double shrink = std::min(static_cast<double>(space.w) / one.w, static_cast<double>(space.h) / one.h);
    const int w = std::max(1, static_cast<int>(one.w * shrink));
    const int h = std::max(1, static_cast<int>(one.h * shrink));
    return {(space.w - w) / 2, (space.h - h) / 2, w, h};
}

}  // namespace pc::host::window_geometry
