// Playing FLI files through DOS: statuses for damaged and cut files, files and blocks given back
// on every path, and the pacing of frames on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"
#include "support/fli_writer.h"
#include "support/frame_times.h"
#include "support/process.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

namespace fli = testing_support::fli;
using fli::bytes;

// One time unit of the fine clock (256 timer clocks) in nanoseconds.
constexpr double unit_ns = 256.0 * 1e9 / 1'193'182.0;

// A frame that sets pixel `at` to `value`.
bytes dot_frame(int at, uint8_t value) {
    return fli::frame(
        {fli::lc_chunk(static_cast<uint16_t>(at / 320), 1, {1, static_cast<uint8_t>(at % 320), 1, value})});
}

std::vector<bytes> dots(int n) {
    std::vector<bytes> frames;
    for (int i = 0; i < n; ++i) frames.push_back(dot_frame(i, static_cast<uint8_t>(i + 1)));
    return frames;
}

struct outcome {
    int16_t status = 99;
    int open_files = -1;
    uint32_t heap = 1;
    size_t frames_done = 0;
    std::vector<int64_t> starts, ends;
    std::vector<uint8_t> screen;
};

struct play_setup {
    bool pacing = false;
    std::optional<uint32_t> heap_limit;
    std::optional<int64_t> time_of_day_ns;
};

outcome play_bytes(const bytes& file, const play_setup& setup = {}) {
    testing_support::temp_dir dir;
    fli::write(dir / "ANIM.FLI", file);
    outcome o;
    pc::run_headless("", [&] {
        tamblo::reset();
        tamblo::playback::pacing = setup.pacing;
        const testing_support::frame_times times;
        if (setup.heap_limit) pc::set_heap_limit(*setup.heap_limit);
        if (setup.time_of_day_ns) pc::clock::set_start_time_of_day_ns(*setup.time_of_day_ns);
        std::string name = pc::dos_path_of(dir / "ANIM.FLI");
        o.status = tamblo::play_fli(name.c_str());
        o.open_files = pc::open_handle_count();
        o.heap = pc::heap_in_use();
        o.starts = times.starts;
        o.ends = times.ends;
        o.frames_done = o.ends.size();
        o.screen.assign(pc::vga_memory(), pc::vga_memory() + pc::vga_bytes);
        return 0;
    });
    return o;
}

bytes cut(bytes b, size_t size) {
    b.resize(size);
    return b;
}

struct status_case {
    std::string name;
    bytes file;
    int16_t status;
    size_t frames_done;
    std::optional<uint32_t> heap_limit = std::nullopt;
};

TEST(play_fli, statuses_and_cleanup) {
    const bytes three = fli::file(dots(3));
    const size_t second = fli::frame_offsets(three)[1];
    fli::file_options af12;
    af12.magic = 0xAF12;
    auto count = [](int16_t n) {
        fli::file_options o;
        o.frame_count = n;
        return o;
    };
    fli::file_options vga_hi;
    vga_hi.width = 640;
    vga_hi.height = 480;
    const bytes big_body = fli::frame({fli::chunk(14, bytes(2000, 0)), fli::lc_chunk(0, 1, {1, 0, 1, 1})});

    const std::vector<status_case> cases = {
        {"a complete file", three, 0, 3},
        {"one frame", fli::file(dots(1)), 0, 1},
        {"header cut short", cut(three, 127), tamblo::status::invalid, 0},
        {"empty file", bytes{}, tamblo::status::invalid, 0},
        {"wrong file magic", fli::file(dots(2), af12), tamblo::status::invalid, 0},
        {"frame count 0", fli::file(dots(2), count(0)), tamblo::status::invalid, 0},
        {"negative frame count", fli::file(dots(2), count(-1)), tamblo::status::invalid, 0},
        {"frame count 32768", fli::file(dots(2), count(INT16_MIN)), tamblo::status::invalid, 0},
        {"frame header cut short", cut(three, second + 10), tamblo::status::too_short, 1},
        {"file ends where a frame should begin", fli::file(dots(2), count(3)), tamblo::status::too_short, 2},
        {"frame body cut short", cut(three, three.size() - 1), tamblo::status::too_short, 2},
        {"wrong frame magic", fli::file({dot_frame(0, 1), fli::raw_frame(0, {}, 0xF1FB)}), tamblo::status::damaged, 1},
        {"frame size below its own header", fli::file({dot_frame(0, 1), fli::raw_frame(0, bytes(8, 0), 0xF1FA, 8)}),
         tamblo::status::damaged, 1},
        {"frame body of 64 KiB", fli::file({fli::raw_frame(1, bytes(100, 0), 0xF1FA, 65552)}), tamblo::status::damaged,
         0},
        {"frame size of 2 GiB", fli::file({fli::raw_frame(1, {}, 0xF1FA, 0x80000000u)}), tamblo::status::damaged, 0},
        {"the ring frame and what follows are never read",
         fli::file({dot_frame(0, 1), dot_frame(1, 2), fli::raw_frame(0, {}, 0xDEAD)}, count(2)), 0, 2},
        {"a header claiming 640 x 480 plays as 320 x 200", fli::file(dots(2), vga_hi), 0, 2},
        {"no memory for a frame body", fli::file({dot_frame(0, 1), big_body}), tamblo::status::no_memory, 1, 1500},
    };
    for (const status_case& c : cases) {
        play_setup setup;
        setup.heap_limit = c.heap_limit;
        outcome o = play_bytes(c.file, setup);
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(o.frames_done, c.frames_done) << c.name;
        EXPECT_EQ(o.open_files, 0) << c.name << ": the file is closed";
        EXPECT_EQ(o.heap, 0u) << c.name << ": every block is freed";
    }
}

TEST(play_fli, missing_file) {
    outcome o;
    pc::run_headless("", [&] {
        tamblo::reset();
        o.status = tamblo::play_fli("C:\\NO\\SUCH\\FILE.FLI");
        o.open_files = pc::open_handle_count();
        return 0;
    });
    EXPECT_EQ(o.status, tamblo::status::not_found);
    EXPECT_EQ(o.open_files, 0);
}

// Frame k (from 2) starts speed x 65 units after the fine clock reading taken once frame 1 was
// on screen, whatever frames 2 to k-1 were; nothing drifts.
void expect_on_schedule(const outcome& o, int speed, size_t frames) {
    ASSERT_EQ(o.starts.size(), frames);
    const double period = speed * 65 * unit_ns;
    // The reading after frame 1 comes a few polls after its end, and stands up to a unit behind.
    double first = static_cast<double>(o.starts[1] - o.ends[0]);
    EXPECT_GE(first, period - unit_ns);
    EXPECT_LE(first, period + unit_ns);
    for (size_t k = 2; k < frames; ++k) {
        double ideal = static_cast<double>(o.starts[1]) + static_cast<double>(k - 1) * period;
        EXPECT_LE(std::abs(static_cast<double>(o.starts[k]) - ideal), unit_ns) << "frame " << k + 1;
    }
}

TEST(fine_clock, rises_through_every_tick_without_stepping_back) {
    pc::run_headless("", [] {
        tamblo::start_fine_clock();
        EXPECT_EQ(pc::machine().pit_control, 0x34) << "channel 0 as a rate generator";
        int32_t previous = tamblo::read_fine_clock();
        const int32_t first = previous;
        // Readings a few tens of microseconds apart over several ticks, so that every unit of
        // each tick is seen, the last one included.
        int steps_back = 0, jumps = 0;
        while (previous - first < 5 * 256) {
            int32_t now = tamblo::read_fine_clock();
            if (now < previous) ++steps_back;
            if (now - previous > 1) ++jumps;  // readings this close are one unit apart at most
            previous = now;
        }
        EXPECT_EQ(steps_back, 0);
        EXPECT_EQ(jumps, 0);
        return 0;
    });
}

TEST(pacing, frames_land_on_the_schedule_of_the_header_speed) {
    for (int speed : {1, 5, 40}) {
        fli::file_options options;
        options.speed = static_cast<uint16_t>(speed);
        std::vector<bytes> frames = dots(5);
        frames.insert(frames.begin() + 2, fli::frame({}));  // an empty frame takes its period too
        play_setup setup;
        setup.pacing = true;
        outcome o = play_bytes(fli::file(frames, options), setup);
        EXPECT_EQ(o.status, 0);
        SCOPED_TRACE("speed " + std::to_string(speed));
        expect_on_schedule(o, speed, 6);
    }
}

TEST(pacing, frames_before_a_fault_are_shown_at_their_pace_and_stay) {
    fli::file_options options;
    options.speed = 3;
    bytes file = fli::file(dots(4), options);
    play_setup setup;
    setup.pacing = true;
    outcome o = play_bytes(cut(file, file.size() - 2), setup);
    EXPECT_EQ(o.status, tamblo::status::too_short);
    EXPECT_EQ(o.frames_done, 3u);
    expect_on_schedule(o, 3, 4);  // the fourth start is the read that found the cut
    EXPECT_EQ(o.screen[0], 1);
    EXPECT_EQ(o.screen[1], 2);
    EXPECT_EQ(o.screen[2], 3);
    EXPECT_EQ(o.screen[3], 0) << "the cut frame draws nothing";
}

TEST(pacing, speed_0_follows_each_frame_at_once) {
    fli::file_options options;
    options.speed = 0;
    play_setup setup;
    setup.pacing = true;
    outcome o = play_bytes(fli::file(dots(4), options), setup);
    ASSERT_EQ(o.starts.size(), 4u);
    for (size_t k = 1; k < 4; ++k) EXPECT_LE(o.starts[k] - o.ends[k - 1], unit_ns) << "frame " << k + 1;
}

TEST(pacing, a_frame_that_takes_longer_is_followed_at_once) {
    // At speed 1 (13.95 ms) each frame waits for the display's retrace (every 14.27 ms), and
    // sooner or later a frame takes longer than its period.
    fli::file_options options;
    options.speed = 1;
    play_setup setup;
    setup.pacing = true;
    outcome o = play_bytes(fli::file(dots(80), options), setup);
    ASSERT_EQ(o.starts.size(), 80u);
    const double period = 65 * unit_ns;
    int late = 0;
    for (size_t k = 2; k < 80; ++k) {
        double took = static_cast<double>(o.ends[k - 1] - o.starts[k - 1]);
        double want = std::max(static_cast<double>(o.starts[k - 1]) + period, static_cast<double>(o.ends[k - 1]));
        if (took > period) ++late;
        EXPECT_GE(static_cast<double>(o.starts[k]), want - unit_ns) << "frame " << k + 1;
        EXPECT_LE(static_cast<double>(o.starts[k]), want + unit_ns) << "frame " << k + 1;
    }
    EXPECT_GT(late, 0) << "no frame took longer than its period: the case is not exercised";
}

TEST(pacing, a_schedule_across_midnight_goes_on) {
    fli::file_options options;
    options.speed = 10;
    play_setup setup;
    setup.pacing = true;
    setup.time_of_day_ns = 86'400 * pc::ns_per_s - 300'000'000;  // 0.3 s before midnight
    outcome o = play_bytes(fli::file(dots(8), options), setup);
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.starts.size(), 8u);
    // The day is not a whole number of ticks: the machine holds the count's last value of the day
    // for up to two and a half ticks more. One frame may come that much late, none early, and the
    // schedule goes on.
    const double period = 10 * 65 * unit_ns, late_by = 3 * 65536 * 1e9 / 1'193'182.0;
    for (size_t k = 2; k < 8; ++k) {
        double gap = static_cast<double>(o.starts[k] - o.starts[k - 1]);
        EXPECT_GE(gap, period - unit_ns) << "frame " << k + 1;
        EXPECT_LE(gap, period + late_by) << "frame " << k + 1;
    }
}

TEST(pacing, speeds_above_504_keep_their_length) {
    fli::file_options options;
    options.speed = 505;  // 32,825 units, beyond a 16-bit signed count
    play_setup setup;
    setup.pacing = true;
    outcome o = play_bytes(fli::file(dots(2), options), setup);
    EXPECT_EQ(o.status, 0);
    expect_on_schedule(o, 505, 2);
}

}  // namespace
