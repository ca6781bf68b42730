// The screen of an FLC: the mode each picture size gets (the smallest that holds it, found through
// the VESA BIOS), where the picture goes in it, and its rows reaching video memory through the
// window wherever they fall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/headless.h"
#include "platform/pc/machine.h"
#include "tamblo/flc_decode.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"
#include "tamblo/screen.h"

namespace {

struct mode_case {
    int width, height;
    int16_t status;
    uint16_t mode;
    int left, top;
};

TEST(picture_screen, the_smallest_mode_that_holds_the_picture_centred) {
    const mode_case cases[] = {
        {1, 1, 0, 0x13, 159, 99},
        {320, 200, 0, 0x13, 0, 0},
        {101, 77, 0, 0x13, 109, 61},
        {321, 200, 0, 0x100, 159, 100},
        {320, 201, 0, 0x100, 160, 99},
        {640, 400, 0, 0x100, 0, 0},
        {640, 401, 0, 0x101, 0, 39},
        {640, 480, 0, 0x101, 0, 0},
        {641, 480, 0, 0x103, 79, 60},
        {800, 600, 0, 0x103, 0, 0},
        {801, 2, 0, 0x105, 111, 383},
        {1024, 768, 0, 0x105, 0, 0},
        {1025, 768, 0, 0x107, 127, 128},
        {1280, 1024, 0, 0x107, 0, 0},
        {1281, 1024, tamblo::status::invalid, 0, 0, 0},
        {1280, 1025, tamblo::status::invalid, 0, 0, 0},
        {4096, 3, tamblo::status::invalid, 0, 0, 0},
    };
    for (const mode_case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        pc::run_headless("", [&] {
            tamblo::reset();
            pc::set_video_mode(pc::mode_13h);
            std::string detail;
            EXPECT_EQ(tamblo::open_picture_screen(c.width, c.height, detail), c.status) << size;
            if (c.status < 0) {
                EXPECT_EQ(detail, "The picture is " + size + ", larger than every video mode (1280x1024 at most)");
                EXPECT_EQ(pc::machine().video_mode, pc::mode_13h) << size << ": no mode was set";
                return 0;
            }
            EXPECT_EQ(detail, "") << size;
            EXPECT_EQ(pc::machine().video_mode, c.mode) << size;
            EXPECT_EQ(tamblo::flc_screen.mode, c.mode) << size;
            EXPECT_EQ(tamblo::flc_screen.left, c.left) << size;
            EXPECT_EQ(tamblo::flc_screen.top, c.top) << size;
            return 0;
        });
    }
}

// A picture whose every pixel tells where it is, shown and read back from the screen.
void expect_shown_in_place(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    pc::run_headless("", [&] {
        tamblo::reset();
        pc::set_video_mode(pc::mode_13h);
        std::string detail;
        EXPECT_EQ(tamblo::open_picture_screen(width, height, detail), 0) << size;
        tamblo::flc_picture p;
        tamblo::reset_picture(p, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p.row(y)[x] = static_cast<uint8_t>(1 + (x * 7 + y * 13) % 251);
        // Two bands, the second crossing more than one step of the window.
        const uint32_t generation = pc::machine().generation;
        tamblo::show_rows(p, height / 3, height - 1);
        EXPECT_NE(pc::machine().generation, generation) << size << ": the screen is marked written";
        tamblo::show_rows(p, 0, height / 3 - 1);
        const auto screen = pc::graphics_of(pc::machine());
        EXPECT_TRUE(screen.has_value());
        const tamblo::picture_screen& s = tamblo::flc_screen;
        int wrong = 0, outside = 0;
        for (int y = 0; y < screen->height; ++y) {
            for (int x = 0; x < screen->width; ++x) {
                const uint8_t shown = screen->pixels[static_cast<size_t>(y * screen->width + x)];
                const int px = x - s.left, py = y - s.top;
                if (px >= 0 && py >= 0 && px < width && py < height)
                    wrong += shown != p.row(py)[px];
                else
                    outside += shown != 0;
            }
        }
        EXPECT_EQ(wrong, 0) << size;
        EXPECT_EQ(outside, 0) << size << ": pixels outside the picture";
        return 0;
    });
}

TEST(picture_screen, rows_reach_video_memory_through_the_window) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{
             {101, 77}, {320, 200}, {640, 480}, {641, 479}, {800, 600}, {1000, 700}, {1280, 1024}})
        expect_shown_in_place(w, h);
}

}  // namespace
