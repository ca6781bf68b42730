// The host presents a changed screen however it was changed: through the console, the ANSI driver,
// cell fills, DAC ports and blocks, mode switches, cursor and look services, and direct writes to
// video memory, marked or not. An unchanged screen is not presented again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/hosting.h"
#include "platform/pc/machine.h"

namespace {

// Counts presents and keeps the last machine state presented.
class present_recorder final : public pc::host::backend {
public:
    present_recorder(int& presents, pc::machine_state& last) : presents_(presents), last_(last) {}
    void present(const pc::machine_state& m, int64_t) override {
        ++presents_;
        last_ = m;
    }
    void poll_input(int64_t timeout_ns, bool) override {
        if (timeout_ns != INT64_MAX) pc::clock::advance_ns(timeout_ns);
    }
    void bell() override {}
    void close(const pc::machine_state&, const pc::host::exit_info&) override {}

private:
    int& presents_;
    pc::machine_state& last_;
};

// Poll steps after a change by which it must be presented: one frame's worth, and one more.
constexpr int64_t steps_in_a_frame = pc::frame_ns / pc::clock::virtual_poll_step_ns + 1;

struct write_case {
    const char* what;
    bool graphics;                                         // start in mode 13h
    std::function<void()> write;                           // the change
    std::function<bool(const pc::machine_state&)> landed;  // the presented state shows it
    int64_t within_steps;                                  // poll steps allowed before the present
};

bool text_cell_is(const pc::machine_state& m, int cell, uint8_t ch) { return m.text[2 * cell] == ch; }

const write_case write_cases[] = {
    {"putch", false, [] { pc::putch('Q'); }, [](const pc::machine_state& m) { return text_cell_is(m, 0, 'Q'); }, 1},
    {"cputs", false, [] { pc::cputs("Hi"); }, [](const pc::machine_state& m) { return text_cell_is(m, 1, 'i'); }, 1},
    {"the ANSI driver", false, [] { pc::printf("\x1b[2;3HZ"); },
     [](const pc::machine_state& m) { return text_cell_is(m, 82, 'Z'); }, 1},
    {"a cell fill", false, [] { pc::fill_text_cells(100, 5, 'F', 0x1F); },
     [](const pc::machine_state& m) { return text_cell_is(m, 104, 'F'); }, 1},
    {"the DAC ports", false,
     [] {
         pc::outportb(0x3C8, 7);
         for (const uint8_t v : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) pc::outportb(0x3C9, v);
     },
     [](const pc::machine_state& m) {
         return m.dac[7] == pc::rgb6{1, 2, 3};
     },
     1},
    {"a DAC block", true,
     [] {
         const std::array<uint8_t, 3> rgb = {9, 8, 7};
         pc::set_dac_block(200, 1, rgb);
     },
     [](const pc::machine_state& m) {
         return m.dac[200] == pc::rgb6{9, 8, 7};
     },
     1},
    {"a mode switch", false, [] { pc::set_video_mode(pc::mode_13h); },
     [](const pc::machine_state& m) { return m.video_mode == pc::mode_13h; }, 1},
    {"the cursor position", false, [] { pc::set_cursor_position(10, 12); },
     [](const pc::machine_state& m) { return m.cursor_col == 10 && m.cursor_row == 12; }, 1},
    {"the cursor shape", false, [] { pc::set_cursor_shape(pc::cursor_hidden); },
     [](const pc::machine_state& m) { return m.cursor_shape == pc::cursor_hidden; }, 1},
    {"the blink toggle", false, [] { pc::toggle_blink(0); },
     [](const pc::machine_state& m) { return !m.look.blink_enabled; }, 1},
    {"the sequencer ports", false,
     [] {
         pc::outportb(0x3C4, 1);
         pc::outportb(0x3C5, 0);
     },
     [](const pc::machine_state& m) { return m.look.char_width == 9; }, 1},
    {"marked text memory", false,
     [] {
         pc::text_memory()[2 * 1999] = 'M';
         pc::mark_screen_written();
     },
     [](const pc::machine_state& m) { return text_cell_is(m, 1999, 'M'); }, 1},
    {"marked mode-13h memory", true,
     [] {
         pc::vga_memory()[pc::vga_bytes - 1] = 5;
         pc::mark_screen_written();
     },
     [](const pc::machine_state& m) { return m.vga[pc::vga_bytes - 1] == 5; }, 1},
    {"unmarked text memory", false, [] { pc::text_memory()[2 * 40] = 'U'; },
     [](const pc::machine_state& m) { return text_cell_is(m, 40, 'U'); }, steps_in_a_frame},
    {"unmarked mode-13h memory", true, [] { pc::vga_memory()[32'000] = 9; },
     [](const pc::machine_state& m) { return m.vga[32'000] == 9; }, steps_in_a_frame},
};

// Runs `body` on a machine shown by a present recorder, its first screen already presented and
// more than a frame gone since, so only a change can cause the next present. (The end of the run
// presents once more: counts are taken inside `body`.)
void with_presented_screen(bool graphics, int& presents, pc::machine_state& last, const std::function<void()>& body) {
    pc::host::run_headless("", [&] {
        pc::host::set_backend(std::make_unique<present_recorder>(presents, last));
        if (graphics) pc::set_video_mode(pc::mode_13h);
        pc::hosting::pump();
        EXPECT_EQ(presents, 1);
        pc::clock::advance_ns(2 * pc::frame_ns);
        pc::hosting::pump();
        EXPECT_EQ(presents, 1) << "nothing changed, nothing presented";
        body();
        return 0;
    });
}

TEST(Present, EveryWayOfWritingIsPresentedOnThePolls) {
    for (const write_case& c : write_cases) {
        int presents = 0;
        pc::machine_state last;
        int64_t steps = 0;
        with_presented_screen(c.graphics, presents, last, [&] {
            c.write();
            while (presents == 1 && steps < c.within_steps + 5) {
                pc::clock::poll_step();
                ++steps;
            }
            EXPECT_EQ(presents, 2) << c.what << ": never presented";
            EXPECT_LE(steps, c.within_steps) << c.what;
            EXPECT_TRUE(c.landed(last)) << c.what << ": the present did not show the change";
        });
    }
}

TEST(Present, EveryWayOfWritingIsPresentedByTheNextWait) {
    for (const write_case& c : write_cases) {
        int presents = 0;
        pc::machine_state last;
        with_presented_screen(c.graphics, presents, last, [&] {
            c.write();
            pc::clock::wait_until(pc::clock::now_ns() + 1'000, false);
            EXPECT_EQ(presents, 2) << c.what;
            EXPECT_TRUE(c.landed(last)) << c.what << ": the present did not show the change";
        });
    }
}

// A VESA mode set is presented at once; memory written through its window, in the window's last
// position too, as mode-13h memory is: at once when marked, within a frame when not.
TEST(Present, VesaModesAndTheirWindowArePresented) {
    for (bool marked : {true, false}) {
        int presents = 0;
        pc::machine_state last;
        with_presented_screen(true, presents, last, [&] {
            ASSERT_EQ(pc::vbe_set_mode(0x103), pc::vbe_ok);
            pc::clock::poll_step();
            EXPECT_EQ(presents, 2);
            EXPECT_EQ(last.video_mode, 0x103);
            pc::clock::advance_ns(2 * pc::frame_ns);
            pc::hosting::pump();
            EXPECT_EQ(presents, 2) << "nothing changed, nothing presented";
            uint16_t window = 7;  // 800x600 ends in window 7
            ASSERT_EQ(pc::vbe_window(0, 0, window), pc::vbe_ok);
            pc::vesa_window_memory()[800 * 600 - 1 - 7 * 65536] = 33;
            if (marked) pc::mark_screen_written();
            int64_t steps = 0;
            while (presents == 2 && steps < steps_in_a_frame + 5) {
                pc::clock::poll_step();
                ++steps;
            }
            EXPECT_EQ(presents, 3) << marked;
            EXPECT_LE(steps, marked ? 1 : steps_in_a_frame) << marked;
            ASSERT_EQ(last.svga.size(), pc::vesa_memory_bytes);
            EXPECT_EQ(last.svga[800 * 600 - 1], 33) << marked;
            // Memory past the screen is not shown: writing it presents nothing.
            pc::vesa_window_memory()[800 * 600 - 7 * 65536] = 44;
            pc::mark_screen_written();
            for (int64_t i = 0; i < 2 * steps_in_a_frame; ++i) pc::clock::poll_step();
            EXPECT_EQ(presents, 3) << marked;
        });
    }
}

TEST(Present, AMarkWithNothingChangedPresentsNothing) {
    int presents = 0;
    pc::machine_state last;
    with_presented_screen(true, presents, last, [&] {
        pc::mark_screen_written();
        pc::set_cursor_position(0, 0);  // where it is already
        for (int64_t i = 0; i < 2 * steps_in_a_frame; ++i) pc::clock::poll_step();
        pc::clock::wait_until(pc::clock::now_ns() + 1'000, false);
        EXPECT_EQ(presents, 1);
    });
}

TEST(Present, ChangesCloserThanAFrameArePresentedOnceTheFrameHasPassed) {
    int presents = 0;
    pc::machine_state last;
    with_presented_screen(false, presents, last, [&] {
        pc::putch('A');
        pc::clock::poll_step();
        EXPECT_EQ(presents, 2);
        pc::putch('B');
        int64_t steps = 0;
        while (presents == 2 && steps < 2 * steps_in_a_frame) {
            pc::clock::poll_step();
            ++steps;
        }
        EXPECT_EQ(presents, 3);
        EXPECT_GE(steps * pc::clock::virtual_poll_step_ns, pc::frame_ns - pc::clock::virtual_poll_step_ns);
        EXPECT_TRUE(text_cell_is(last, 1, 'B'));
    });
}

}  // namespace
