// The window host's scale and aspect arithmetic.
#if MARL_HAVE_SDL2

#include <gtest/gtest.h>

#include "platform/host/window/window_geometry.h"

namespace {

using namespace pc::host::window_geometry;

TEST(WindowGeometry, ScaledPictures) {
    EXPECT_EQ(scaled(text_picture, 1, false), (extent{640, 400}));
    EXPECT_EQ(scaled(text_picture, 3, false), (extent{1920, 1200}));
    // 4:3: 400 lines shown 480 high, 200 lines 240 high, at every scale.
    EXPECT_EQ(scaled(text_picture, 1, true), (extent{640, 480}));
    EXPECT_EQ(scaled(text_picture, 2, true), (extent{1280, 960}));
    EXPECT_EQ(scaled(vga_picture, 1, true), (extent{320, 240}));
    EXPECT_EQ(scaled(vga_picture, 4, true), (extent{1280, 960}));
}

TEST(WindowGeometry, BestScaleIsTheLargestThatFits) {
    struct fit_case {
        extent picture, space;
        bool aspect;
        int want;
    };
    const fit_case cases[] = {
        {text_picture, {640, 400}, false, 1},
        {text_picture, {1280, 800}, false, 2},
        {text_picture, {1279, 800}, false, 1},   // one pixel short in width
        {text_picture, {1280, 799}, false, 1},   // ... or in height
        {text_picture, {1920, 1080}, false, 2},  // height decides
        {text_picture, {1920, 1440}, true, 3},
        {text_picture, {1920, 1439}, true, 2},
        {text_picture, {100, 50}, false, 1},  // smaller than the picture: still 1
        {text_picture, {0, 0}, false, 1},
        {vga_picture, {640, 400}, false, 2},  // mode 13h fills the text-sized window
        {vga_picture, {640, 480}, true, 2},
        {vga_picture, {1000000, 1000000}, false, max_scale},
    };
    for (const fit_case& c : cases)
        EXPECT_EQ(best_scale(c.picture, c.space, c.aspect), c.want)
            << c.picture.w << "x" << c.picture.h << " in " << c.space.w << "x" << c.space.h << (c.aspect ? " 4:3" : "");
}

TEST(WindowGeometry, OpeningScale) {
    // A fixed scale holds whatever the desktop is.
    EXPECT_EQ(opening_scale(1, {3840, 2160}, false), 1);
    EXPECT_EQ(opening_scale(5, {800, 600}, false), 5);
    EXPECT_EQ(opening_scale(99, {800, 600}, false), max_scale);
    // Otherwise the largest that fits, at least 2.
    EXPECT_EQ(opening_scale(0, {2560, 1440}, false), 3);
    EXPECT_EQ(opening_scale(0, {2560, 1440}, true), 3);
    EXPECT_EQ(opening_scale(0, {3840, 2160}, true), 4);
    EXPECT_EQ(opening_scale(0, {1024, 768}, false), 2);
    EXPECT_EQ(opening_scale(0, {0, 0}, false), 2);  // desktop unknown
}

TEST(WindowGeometry, PlacementIsCentredWithBlackAround) {
    EXPECT_EQ(placement(text_picture, {640, 400}, false), (area{0, 0, 640, 400}));
    EXPECT_EQ(placement(text_picture, {800, 600}, false), (area{80, 100, 640, 400}));
    EXPECT_EQ(placement(text_picture, {800, 600}, true), (area{80, 60, 640, 480}));
    // Full screen 1920x1080: mode 13h at 5 (1600x1000), text at 2.
    EXPECT_EQ(placement(vga_picture, {1920, 1080}, false), (area{160, 40, 1600, 1000}));
    EXPECT_EQ(placement(text_picture, {1920, 1080}, false), (area{320, 140, 1280, 800}));
    // Odd leftovers put the extra pixel on the right and below.
    EXPECT_EQ(placement(text_picture, {641, 401}, false), (area{0, 0, 640, 400}));
    // A window below the smallest scale cuts both edges alike.
    EXPECT_EQ(placement(text_picture, {600, 300}, false), (area{-20, -50, 640, 400}));
}

TEST(WindowGeometry, FittedPlacementShrinksOnlyWhatScale1CannotHold) {
    // A VESA picture that fits keeps its whole scale; a larger one shrinks, keeping its shape.
    EXPECT_EQ(fitted_placement({640, 480}, {1280, 800}, false), (area{320, 160, 640, 480}));
    EXPECT_EQ(fitted_placement({640, 480}, {1280, 960}, false), (area{0, 0, 1280, 960}));
    EXPECT_EQ(fitted_placement({1280, 1024}, {1280, 800}, false), (area{140, 0, 1000, 800}));
    EXPECT_EQ(fitted_placement({1280, 1024}, {1280, 800}, true), (area{107, 0, 1066, 800}));
    EXPECT_EQ(fitted_placement({1024, 768}, {512, 600}, false), (area{0, 108, 512, 384}));
    EXPECT_EQ(fitted_placement(text_picture, {600, 300}, false), (area{60, 0, 480, 300}));
}

}  // namespace

#endif  // MARL_HAVE_SDL2
