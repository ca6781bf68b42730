// Window host geometry: how big the window opens and where the picture goes inside it.
// Pure arithmetic, no SDL, so it can be tested on its own.
#pragma once

namespace pc::host::window_geometry {

struct extent {
    int w = 0, h = 0;
    friend bool operator==(const extent&, const extent&) = default;
};
struct area {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const area&, const area&) = default;
};

// The pictures a VGA puts on the monitor: text 640x400, mode 13h 320x200. Both fill the same
// monitor, so the window is sized from the text picture and a mode-13h pixel is two text pixels.
constexpr extent text_picture{640, 400};
// Text in 9-dot cells: a monitor shows its 720 columns across the same width as 640.
constexpr extent text9_picture{720, 400};
constexpr extent vga_picture{320, 200};

// The largest scale a fixed --scale may ask for: a 640x400 picture at 16 is 10240 pixels wide,
// past any display, and still within what SDL's renderers take.
constexpr int max_scale = 16;

// `picture` at integer `scale`; with `aspect` its height is three quarters of its width (rounded),
// as a 4:3 monitor shows every mode: 320x200 and 640x400 1.2 times taller, 720x400 1.35 times.
extent scaled(extent picture, int scale, bool aspect);

// The largest integer scale at which `picture` fits inside `space`, at least 1 (a window smaller
// than the picture shows it at 1, centred and clipped) and at most max_scale.
int best_scale(extent picture, extent space, bool aspect);

// The scale the window opens at: `fixed` when it is given (1 to max_scale), otherwise the largest
// at which the text picture fits `desktop`, but never below 2.
int opening_scale(int fixed, extent desktop, bool aspect);

// Where `picture` goes at the best scale for `space`: centred, with black around it.
area placement(extent picture, extent space, bool aspect);
// As placement, but a picture that does not fit `space` at scale 1 (a large VESA mode) is made
// smaller to fit, keeping its shape, instead of being cut.
area fitted_placement(extent picture, extent space, bool aspect);

}  // namespace pc::host::window_geometry
