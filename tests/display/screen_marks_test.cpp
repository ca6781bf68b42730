// The views copy the art into video memory themselves; each copy marks the screen written, so the
// host shows it at the next poll instead of finding it by comparing memory.
#include <gtest/gtest.h>

#include <cstdint>

#include "marlview/ansi/ansi.h"
#include "marlview/display/display.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"

namespace display_tests {
namespace {

TEST(ScreenMarks, EveryViewModeMarksItsCopyIntoVideoMemory) {
    struct mark_case {
        const char* what;
        int16_t view_mode;
        uint8_t video_mode;
    };
    const mark_case cases[] = {
        {"80x25", 0, pc::mode_text},
        {"80x25F", 1, pc::mode_text},
        {"320x200", 2, pc::mode_13h},
    };
    for (const mark_case& c : cases) {
        marl::ansi::reset();
        marl::ansi::ansi_buf[0] = 'A';
        bool marked = false;
        pc::run_headless("", [&] {
            pc::set_video_mode(c.video_mode);
            marl::display::view_mode = c.view_mode;
            const uint32_t before = pc::machine().generation;
            marl::display::print_ansi_buf();
            marked = pc::machine().generation != before;
            marl::display::view_mode = 0;
            return 0;
        });
        EXPECT_TRUE(marked) << c.what;
    }
}

}  // namespace
}  // namespace display_tests
