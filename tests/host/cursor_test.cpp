// The BIOS cursor by one rule everywhere: the terminal's cells and pictures, the window's frame
// and the snapshot agree on whether a cursor shape shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/host/terminal/term_frame.h"
#include "platform/host/terminal/term_pixels.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"
#include "platform/picture/window_frame.h"

namespace {

// Runs a table of cursor shapes through the outputs that show a cursor and expects one verdict
// from all of them. One machine state is reused: only its cursor shape changes between cases. Each
// shape goes first to the shared line calculation, then to the terminal cells, the terminal
// pictures, the window frame and the JSON snapshot. The cell frame and the snapshot report
// visibility directly, while the two picture paths are judged by whether any pixel changes.
TEST(Cursor, EveryDisplayAndTheSnapshotAgreeWhetherAShapeShows) {
    const pc::vga_font blank_font{};  // only the cursor lights a pixel
    pc::machine_state m;
    m.dac = pc::default_palette();
    for (size_t i = 0; i < m.text.size(); i += 2) m.text[i] = ' ', m.text[i + 1] = 0x07;
    m.cursor_col = 5, m.cursor_row = 3;
    struct shape_case {
        const char* what;
        uint16_t shape;
        bool shows;
    };
    const shape_case cases[] = {
        {"normal", pc::cursor_normal, true},
        {"the last line of the cell", 0x0F1F, true},
        {"hidden: start below the end", pc::cursor_hidden, false},
        {"hidden: bit 5 of the start line", 0x2607, false},
        {"start line 16: below the cell, nothing to light", 0x1011, false},
        {"start line 31: below the cell", 0x1F1F, false},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.what);
        m.cursor_shape = c.shape;
        ASSERT_EQ(pc::cursor_lines(c.shape).has_value(), c.shows);

        pc::host::term::frame cells;
        pc::host::term::build_text_frame(m, 80, 25, pc::host::term::colour_depth::truecolor, true, cells);
        EXPECT_EQ(cells.cursor_visible, c.shows) << "terminal cells";

        const pc::rgb_image lit = pc::host::term::picture_text(m, blank_font, true, true);
        // The two pictures differ only in the last argument, so unequal bytes mean the cursor lit
        // something.
        EXPECT_EQ(lit.rgb != pc::host::term::picture_text(m, blank_font, true, false).rgb, c.shows)
            << "terminal pictures";

        pc::window_frame::drawer drawer;
        pc::window_frame::frame on, off;
        drawer.draw(m, blank_font, true, true, on);
        drawer.draw(m, blank_font, true, false, off);
        EXPECT_EQ(on.pixels != off.pixels, c.shows) << "window";

        EXPECT_EQ(nlohmann::json::parse(pc::json_snapshot(m))["cursor"]["visible"], c.shows) << "snapshot";
    }
}

}  // namespace
