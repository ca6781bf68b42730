// Playing FLI files through DOS: statuses for damaged and cut files, files and blocks given back
// on every path, and the pacing of frames on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "support/fli_writer.h"
#include "support/frame_times.h"
#include "support/process.h"
#include "tamblo/controls.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

namespace fli = testing_support::fli;
using fli::bytes;

// One time unit of the fine clock (256 timer clocks) in nanoseconds.
constexpr double unit_ns = 256.0 * 1e9 / 1'193'182.0;

// A frame that sets pixel `at` to `value`.
bytes dot_frame(int at, uint8_t value) {
    // One line with one packet: skip to the column, then copy one byte. Pixel 100 is row 0, column
    // 100. The skip is a single byte, so the column must be at most 255.
    return fli::frame(
        {fli::lc_chunk(static_cast<uint16_t>(at / 320), 1, {1, static_cast<uint8_t>(at % 320), 1, value})});
}

// Frame i sets pixel i to i + 1, never 0 for the short files used here, so the screen at the end
// tells which frames were drawn.
std::vector<bytes> dots(int n) {
    std::vector<bytes> frames;
    for (int i = 0; i < n; ++i) frames.push_back(dot_frame(i, static_cast<uint8_t>(i + 1)));
    return frames;
}

// What one run left behind. The status, handle count and heap start at values the cleanup checks
// reject, so a run that never filled them in cannot pass.
struct outcome {
    int16_t status = 99;
    int open_files = -1;
    uint32_t heap = 1;
    size_t frames_done = 0;
    // Virtual clock times in nanoseconds. A read that fails has a start but no end, so starts can
    // be one longer than ends.
    std::vector<int64_t> starts, ends;
    std::vector<uint8_t> screen;  // what the mode shows at the end
    uint16_t mode = 0;
    std::string detail;
    std::vector<uint8_t> markers;  // pixel `marker_at` of the screen as each frame was drawn
    int keys_left = 0;
};

// An empty optional leaves the machine's own heap limit or time of day alone. Pacing is off by
// default, so cases that look only at statuses don't wait between frames.
struct play_setup {
    bool pacing = false;
    std::optional<uint32_t> heap_limit;
    std::optional<int64_t> time_of_day_ns;
    std::string keys;  // a key script typed while it plays
    bool loop = false, controls = false;
};

// The pixel the lap tests' frames mark with their number.
constexpr size_t marker_at = 100;
std::vector<uint8_t>* marker_log = nullptr;
// The observer is a plain function pointer and can capture nothing, so the log and the observer it
// passes on to are kept here. Both are set by play_bytes for the length of one run.
void (*timing_observer)(tamblo::playback::frame_moment) = nullptr;
// Times the frames as frame_times does and notes each one's marker.
void note_marker(tamblo::playback::frame_moment moment) {
    // Passed on first and for every moment, not only the drawn one, or the start and end times
    // would be missing.
    if (timing_observer) timing_observer(moment);
    if (moment != tamblo::playback::frame_moment::drawn || !marker_log) return;
    const auto shown = pc::graphics_of(pc::machine());
    // Without a graphics mode a 0 is logged, which keeps one entry for each frame drawn.
    marker_log->push_back(shown ? shown->pixels[marker_at] : 0);
}

// Writes the file to a temporary directory, plays it on a headless machine and gathers the outcome
// while that machine is still running. The handle and heap figures are taken right after play_fli
// returns, before anything else could close or free what it left.
outcome play_bytes(const bytes& file, const play_setup& setup = {}) {
    testing_support::temp_dir dir;
    fli::write(dir / "ANIM.FLI", file);
    outcome o;
    pc::run_headless(setup.keys, [&] {
        // The reset comes before the settings, so that the case's own values are the ones in force
        // when playing starts.
        tamblo::reset();
        tamblo::playback::pacing = setup.pacing;
        tamblo::controls::loop = setup.loop;
        tamblo::controls::keys = setup.controls;
        const testing_support::frame_times times;
        // Building frame_times has put its own observer in place; it is saved here and note_marker
        // takes its seat, calling it in turn. Saved any earlier, it would not be the one that
        // fills times.
        timing_observer = tamblo::playback::frame_observer;
        marker_log = &o.markers;
        tamblo::playback::frame_observer = note_marker;
        if (setup.heap_limit) pc::set_heap_limit(*setup.heap_limit);
        if (setup.time_of_day_ns) pc::clock::set_start_time_of_day_ns(*setup.time_of_day_ns);
        std::string name = pc::dos_path_of(dir / "ANIM.FLI");
        pc::set_video_mode(pc::mode_13h);  // as the player sets it before playing
        o.status = tamblo::play_fli(name.c_str());
        o.open_files = pc::open_handle_count();
        o.heap = pc::heap_in_use();
        o.starts = times.starts;
        o.ends = times.ends;
        // Counted by ends, so the read that finds a damaged or cut frame is not taken for a frame
        // shown.
        o.frames_done = o.ends.size();
        const auto shown = pc::graphics_of(pc::machine());
        if (shown) o.screen.assign(shown->pixels.begin(), shown->pixels.end());
        o.mode = pc::machine().video_mode;
        o.detail = tamblo::failure_detail;
        o.keys_left = pc::keys_waiting();
        // The observer goes back to the one frame_times installed before that object leaves scope,
        // and the log pointer is cleared because it points into this call's outcome.
        tamblo::playback::frame_observer = timing_observer;
        marker_log = nullptr;
        return 0;
    });
    return o;
}

// Drops the tail, as a file cut off at `size` bytes. A size beyond the end would pad with zeros
// instead.
bytes cut(bytes b, size_t size) {
    b.resize(size);
    return b;
}

// The heap limit is last and defaults to none, so only the case that runs out of memory names one.
struct status_case {
    std::string name;
    bytes file;
    int16_t status;
    size_t frames_done;
    std::optional<uint32_t> heap_limit = std::nullopt;
};

TEST(play_fli, statuses_and_cleanup) {
    const bytes three = fli::file(dots(3));
    // Ten bytes past this offset lies inside the second frame's 16-byte header, so that cut must
    // leave exactly one frame shown.
    const size_t second = fli::frame_offsets(three)[1];
    fli::file_options af13;
    af13.magic = 0xAF13;
    fli::file_options af12;
    af12.magic = 0xAF12;
    // The count field is signed: INT16_MIN is the bit pattern of 32768 and must be refused just
    // like -1.
    auto count = [](int16_t n) {
        fli::file_options o;
        o.frame_count = n;
        return o;
    };
    fli::file_options vga_hi;
    vga_hi.width = 640;
    vga_hi.height = 480;
    // The 2000 bytes cannot fit under the case's heap limit of 1500, while the small frame before
    // it can, so the failure comes at the second frame with one already shown.
    const bytes big_body = fli::frame({fli::chunk(14, bytes(2000, 0)), fli::lc_chunk(0, 1, {1, 0, 1, 1})});

    // frames_done places each failure: what was read whole before the bad frame must have been
    // shown. The sizes sit at the edges: 127 is one byte short of the file header, and 65552 is a
    // 16-byte frame header with a body of exactly 65,536.
    const std::vector<status_case> cases = {
        {"a complete file", three, 0, 3},
        {"one frame", fli::file(dots(1)), 0, 1},
        {"header cut short", cut(three, 127), tamblo::status::invalid, 0},
        {"empty file", bytes{}, tamblo::status::invalid, 0},
        {"wrong file magic", fli::file(dots(2), af13), tamblo::status::invalid, 0},
        {"magic AF12: an FLC of 320 x 200", fli::file(dots(2), af12), 0, 2},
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
        // Asked of every case, failures included, since each status leaves the player by a path
        // that has its own things to give back.
        EXPECT_EQ(o.open_files, 0) << c.name << ": the file is closed";
        EXPECT_EQ(o.heap, 0u) << c.name << ": every block is freed";
    }
}

TEST(play_fli, missing_file) {
    outcome o;
    // Not through play_bytes, which always writes the file it plays.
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
    // Counts starts, not finished frames, so a caller whose last read fails passes one more than
    // were shown. The assertion leaves only this helper, but it does so before anything is
    // indexed.
    ASSERT_EQ(o.starts.size(), frames);
    // At speed 5 that is 325 units, about 69.7 ms.
    const double period = speed * 65 * unit_ns;
    // The reading after frame 1 comes a few polls after its end, and stands up to a unit behind.
    double first = static_cast<double>(o.starts[1] - o.ends[0]);
    EXPECT_GE(first, period - unit_ns);
    EXPECT_LE(first, period + unit_ns);
    for (size_t k = 2; k < frames; ++k) {
        // Measured from frame 2's start rather than from the frame before, so a small delay
        // repeated in every frame would add up and break the one-unit limit. Index 3, the fourth
        // frame, is due two periods after index 1.
        double ideal = static_cast<double>(o.starts[1]) + static_cast<double>(k - 1) * period;
        EXPECT_LE(std::abs(static_cast<double>(o.starts[k]) - ideal), unit_ns) << "frame " << k + 1;
    }
}

TEST(fine_clock, rises_through_every_tick_without_stepping_back) {
    pc::run_headless("", [] {
        tamblo::start_fine_clock();
        // As a rate generator the channel counts down once through its range in each tick. In
        // square-wave mode it would run through the range twice, and one count would stand for two
        // moments of the tick.
        EXPECT_EQ(pc::machine().pit_control, 0x34) << "channel 0 as a rate generator";
        int32_t previous = tamblo::read_fine_clock();
        const int32_t first = previous;
        // Readings a few tens of microseconds apart over several ticks, so that every unit of
        // each tick is seen, the last one included.
        int steps_back = 0, jumps = 0;
        // A tick is 65,536 timer clocks, that is 256 units, so this spans five ticks. The loop
        // moves on only because the readings themselves take virtual time.
        while (previous - first < 5 * 256) {
            int32_t now = tamblo::read_fine_clock();
            // The risky moment is a tick's edge: a timer count that has wrapped, paired with a
            // tick count from before it, would put the reading back by about 256 units. The
            // opposite mix would jump ahead by as much.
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
    // Periods of 65, 325 and 2600 units, from shorter than one timer tick to about ten.
    for (int speed : {1, 5, 40}) {
        fli::file_options options;
        options.speed = static_cast<uint16_t>(speed);
        std::vector<bytes> frames = dots(5);
        // It becomes the third of six frames. If it were shown without a wait, every later start
        // would come one period early.
        frames.insert(frames.begin() + 2, fli::frame({}));  // an empty frame takes its period too
        play_setup setup;
        setup.pacing = true;
        outcome o = play_bytes(fli::file(frames, options), setup);
        EXPECT_EQ(o.status, 0);
        // Failures inside the helper don't name the speed by themselves.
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
    // Two bytes off the end cut into the fourth frame's body; its header is still whole, so the
    // cut is found only when the body is read.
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
    // The limit is one unit from the previous end, so no minimum delay may slip in when the header
    // asks for none.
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
        // The next frame is due a period after the previous start, or at the previous end if that
        // is later. Lost time is not made up: after a frame that starts at 0 and takes 15 ms, the
        // next comes at 15 and the one after it at 28.95, not at 27.9.
        double want = std::max(static_cast<double>(o.starts[k - 1]) + period, static_cast<double>(o.ends[k - 1]));
        if (took > period) ++late;
        EXPECT_GE(static_cast<double>(o.starts[k]), want - unit_ns) << "frame " << k + 1;
        EXPECT_LE(static_cast<double>(o.starts[k]), want + unit_ns) << "frame " << k + 1;
    }
    // Without a late frame the maximum above would be the plain schedule each time, and the test
    // would prove nothing about lateness.
    EXPECT_GT(late, 0) << "no frame took longer than its period: the case is not exercised";
}

TEST(pacing, a_schedule_across_midnight_goes_on) {
    fli::file_options options;
    options.speed = 10;
    play_setup setup;
    setup.pacing = true;
    // A period is about 139 ms here, so midnight passes after the first few frames and there are
    // more to come on the far side.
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
    // With two frames only the first gap is checked, and that is enough: a period wrapped to 16
    // signed bits would be negative, and the second frame would follow at once instead of after
    // some 7 seconds.
    expect_on_schedule(o, 505, 2);
}

namespace flc = testing_support::fli::flc;

// An FLC frame that sets pixel `x` of row `y` to `value`, through DELTA_FLI.
bytes flc_dot(int x, int y, uint8_t value) {
    // The payload is first line and line count as words, then one packet: skip x, copy one byte.
    // The row has two bytes, but x has one and must stay at or below 255.
    return fli::frame({fli::chunk(flc::delta_fli, {static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), 1, 0, 1,
                                                   static_cast<uint8_t>(x), 1, value})});
}
std::vector<bytes> flc_dots(int n) {
    std::vector<bytes> frames;
    for (int i = 0; i < n; ++i) frames.push_back(flc_dot(i, 0, static_cast<uint8_t>(i + 1)));
    return frames;
}

// The defaults describe the plain case: no failure detail, and the mode play_bytes had set before
// playing. A file that is refused for its header must leave that mode as it was.
struct flc_case {
    std::string name;
    bytes file;
    int16_t status;
    size_t frames_done;
    uint16_t mode = pc::mode_13h;  // the mode once played (or failed)
    std::string detail = "";
    std::optional<uint32_t> heap_limit = std::nullopt;
};

TEST(play_flc, statuses_modes_and_cleanup) {
    // No ring frame, so the file ends with its last counted frame unless a case asks for one.
    auto sized = [](uint16_t w, uint16_t h) {
        flc::file_options o;
        o.width = w;
        o.height = h;
        o.ring = false;
        return o;
    };
    // Starts from a 320 x 200 file and applies the one change, so each case shows only what makes
    // it different.
    auto with = [&](auto change) {
        flc::file_options o = sized(320, 200);
        change(o);
        return o;
    };
    const bytes three = flc::file(flc_dots(3), sized(640, 480));
    const bytes junk(40, 0x5A);
    // 307,200 pixels in a single chunk. Played under a heap limit of 1500, it can succeed only if
    // the frame is not held in the DOS heap.
    const flc::image big = flc::blank(640, 480, 7);
    const std::vector<flc_case> cases = {
        {"640 x 480 in mode 101h", three, 0, 3, 0x101},
        {"every chunk of 32 bits: a COPY frame past 64 KiB, no far heap",
         flc::file({fli::frame({flc::copy_chunk(big)})}, sized(640, 480)), 0, 1, 0x101, "", 1500},
        {"a prefix chunk before frame 1, the header's offset past it",
         flc::file(flc_dots(2),
                   with([](flc::file_options& o) { o.prefix = flc::prefix({fli::chunk(3, bytes(9, 1))}); })),
         0, 2},
        {"a prefix chunk where frame 1 should be, passed over",
         flc::file(flc_dots(2), with([](flc::file_options& o) {
                       o.prefix = flc::prefix({fli::chunk(3, bytes(9, 1))});
                       // Points the header's offset at the prefix chunk, which directly follows
                       // the 128-byte file header. In the case before this one the offset leads
                       // past the prefix, and the player never meets it.
                       o.first_frame = 128;
                   })),
         0, 2},
        {"frame 1 where the header says, after bytes that are no frame",
         flc::file(flc_dots(2), with([&](flc::file_options& o) { o.prefix = junk; })), 0, 2},
        {"depth 0 taken as 8", flc::file(flc_dots(1), with([](flc::file_options& o) { o.depth = 0; })), 0, 1},
        {"depth 16", flc::file(flc_dots(1), with([](flc::file_options& o) { o.depth = 16; })), tamblo::status::invalid,
         0, pc::mode_13h, "Its pixels have 16 bits; 8 are played"},
        {"no width", flc::file(flc_dots(1), sized(0, 480)), tamblo::status::invalid, 0, pc::mode_13h,
         "The picture is 0x480"},
        {"wider than every mode", flc::file(flc_dots(1), sized(1281, 10)), tamblo::status::invalid, 0, pc::mode_13h,
         "The picture is 1281x10, larger than every video mode (1280x1024 at most)"},
        {"a frame claiming more than the file holds",
         flc::file({flc_dot(0, 0, 1), fli::raw_frame(1, bytes(20, 0), 0xF1FA, 1'000'000'000)}, sized(320, 200)),
         tamblo::status::too_short, 1},
        {"a frame header cut short", bytes(three.begin(), three.end() - 3), tamblo::status::too_short, 2, 0x101},
        {"wrong frame magic", flc::file({flc_dot(0, 0, 1), fli::raw_frame(0, {}, 0xF1FB)}, sized(320, 200)),
         tamblo::status::damaged, 1},
        {"a prefix chunk whose size cannot hold its header", flc::file(flc_dots(1), with([](flc::file_options& o) {
                                                                           o.prefix = fli::raw_frame(0, {}, 0xF100, 8);
                                                                           // Needed for the bad size to be seen at all: with an
                                                                           // offset past the prefix, its header would not be
                                                                           // read.
                                                                           o.first_frame = 128;
                                                                       })),
         tamblo::status::damaged, 0},
        {"the ring frame is never read without --loop",
         flc::file({flc_dot(0, 0, 1), fli::raw_frame(0, {}, 0xDEAD)},
                   with([](flc::file_options& o) { o.ring = true; })),
         0, 1},
    };
    for (const flc_case& c : cases) {
        play_setup setup;
        setup.heap_limit = c.heap_limit;
        outcome o = play_bytes(c.file, setup);
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(o.frames_done, c.frames_done) << c.name;
        // Checked after failures as well: once the first frames have been shown in mode 101h, an
        // error further on must not switch the mode back.
        EXPECT_EQ(o.mode, c.mode) << c.name;
        EXPECT_EQ(o.detail, c.detail) << c.name;
        EXPECT_EQ(o.open_files, 0) << c.name << ": the file is closed";
        EXPECT_EQ(o.heap, 0u) << c.name << ": every block is freed";
    }
}

TEST(play_flc, a_small_picture_is_centred_in_mode_13h) {
    flc::file_options o;
    o.width = 100;
    o.height = 50;
    o.ring = false;
    // One dot in each of two opposite corners, so that both the picture's origin and its extent on
    // the screen are pinned down.
    outcome played = play_bytes(flc::file({flc_dot(0, 0, 5), flc_dot(99, 49, 6)}, o));
    ASSERT_EQ(played.status, 0);
    ASSERT_EQ(played.screen.size(), size_t{pc::vga_bytes});
    // The margins are (320 - 100) / 2 = 110 columns and (200 - 50) / 2 = 75 rows.
    EXPECT_EQ(played.screen[75 * 320 + 110], 5);
    EXPECT_EQ(played.screen[(75 + 49) * 320 + 110 + 99], 6);
    // All but the two dots is 0, so neither the border nor the rest of the picture holds anything
    // else.
    EXPECT_EQ(std::count(played.screen.begin(), played.screen.end(), 0), pc::vga_bytes - 2);
}

// Frames that mark pixel marker_at with their number, the last given the ring frame (9).
bytes lap_file(bool is_flc, int frames, bool ring) {
    // The same laps in either format. The mark is 9 for the ring frame and k for frame k, so the
    // log of markers spells out the order of play; `frames` must stay below 9 to keep them apart.
    std::vector<bytes> all;
    for (int k = 1; k <= frames; ++k)
        all.push_back(is_flc ? flc_dot(static_cast<int>(marker_at), 0, static_cast<uint8_t>(k))
                             : dot_frame(static_cast<int>(marker_at), static_cast<uint8_t>(k)));
    if (ring)
        all.push_back(is_flc ? flc_dot(static_cast<int>(marker_at), 0, 9) : dot_frame(static_cast<int>(marker_at), 9));
    if (is_flc) {
        flc::file_options o;
        // Tells the writer that the last frame handed over is the ring frame and not one of the
        // counted ones.
        o.ring = ring;
        o.speed_ms = 70;
        return flc::file(all, o);
    }
    fli::file_options o;
    // The count leaves the ring frame out; otherwise it would be played as an ordinary last frame
    // even without looping.
    o.frame_count = static_cast<int16_t>(frames);
    return fli::file(all, o);
}

TEST(looping, the_ring_frame_leads_on_to_frame_2_until_a_key) {
    struct lap_case {
        std::string name;
        bytes file;
        std::vector<uint8_t> first_markers;  // the start of the frames drawn, in order
    };
    // The ring frame turns the last picture into the first, so it stands in for frame 1 from the
    // second lap on: 1, 2, 3, then 9, 2, 3. With a single frame nothing lies between two ring
    // frames, and 9 repeats.
    const std::vector<lap_case> cases = {
        {"FLI with its ring frame", lap_file(false, 3, true), {1, 2, 3, 9, 2, 3, 9, 2, 3, 9}},
        {"FLC with its ring frame", lap_file(true, 3, true), {1, 2, 3, 9, 2, 3, 9, 2, 3, 9}},
        {"FLI without a ring frame: laps from frame 1", lap_file(false, 3, false), {1, 2, 3, 1, 2, 3, 1, 2}},
        {"FLC without a ring frame: laps from frame 1", lap_file(true, 3, false), {1, 2, 3, 1, 2, 3, 1, 2}},
        {"one frame and its ring frame", lap_file(true, 1, true), {1, 9, 9, 9, 9}},
    };
    for (const lap_case& c : cases) {
        play_setup setup;
        setup.pacing = true;
        setup.loop = true;
        // The controls stay off in this setup, so here an ordinary key is what ends the loop.
        setup.keys = "<wait 1500> x";
        outcome o = play_bytes(c.file, setup);
        EXPECT_EQ(o.status, 0) << c.name;
        // Must stop the case if it fails, because the comparison below takes that many markers
        // from the front of the log.
        ASSERT_GE(o.markers.size(), c.first_markers.size()) << c.name;
        EXPECT_EQ(
            std::vector<uint8_t>(o.markers.begin(), o.markers.begin() + static_cast<long>(c.first_markers.size())),
            c.first_markers)
            << c.name;
        // About 1.5 s of frames 70 ms apart, then the key ends it and is taken.
        EXPECT_GE(o.markers.size(), 20u) << c.name;
        EXPECT_LE(o.markers.size(), 23u) << c.name;
        EXPECT_EQ(o.keys_left, 0) << c.name;
        EXPECT_EQ(o.open_files, 0) << c.name;
    }
    // Without --loop the ring frame is not drawn.
    play_setup plain;
    plain.pacing = true;
    outcome once = play_bytes(lap_file(true, 3, true), plain);
    EXPECT_EQ(once.markers, (std::vector<uint8_t>{1, 2, 3}));
}

// The gaps between frame starts, in milliseconds.
std::vector<double> gaps_ms(const outcome& o) {
    // n starts give n - 1 gaps; entry k lies between frames k + 1 and k + 2, counting frames from
    // 1.
    std::vector<double> out;
    for (size_t k = 1; k < o.starts.size(); ++k)
        out.push_back(static_cast<double>(o.starts[k] - o.starts[k - 1]) / 1e6);
    return out;
}

TEST(controls, keys_act_while_playing) {
    // 30 frames 70 ms apart (an FLC's speed is milliseconds).
    flc::file_options o;
    o.ring = false;
    o.speed_ms = 70;
    const bytes file = flc::file(flc_dots(30), o);
    // The script's waits are in milliseconds. `frames` tells whether playing stopped early, and
    // gaps_ok judges the rhythm and names the gap that is wrong.
    struct control_case {
        std::string name;
        std::string keys;
        size_t frames;                                                   // drawn in all
        std::function<std::string(const std::vector<double>&)> gaps_ok;  // "" when the gaps are right
    };
    // `from` leaves out the gaps before the key takes effect. The values are captured by copy,
    // since the function returned outlives this call.
    auto all_near = [](double ms, size_t from) {
        return [=](const std::vector<double>& g) -> std::string {
            for (size_t k = from; k < g.size(); ++k)
                if (std::abs(g[k] - ms) > 1.0) return "gap " + std::to_string(k) + " is " + std::to_string(g[k]);
            return "";
        };
    };
    // Exactly one gap of at least the given length, and every other one within 1 ms of 70. A pause
    // that also disturbed the pace afterwards would fail the second count.
    auto one_long_gap = [](double at_least_ms) {
        return [=](const std::vector<double>& g) -> std::string {
            const long n = std::count_if(g.begin(), g.end(), [&](double d) { return d >= at_least_ms; });
            const long plain = std::count_if(g.begin(), g.end(), [](double d) { return std::abs(d - 70) <= 1.0; });
            if (n != 1 || plain != static_cast<long>(g.size()) - 1) return "not one long gap among plain ones";
            return "";
        };
    };
    // Frames start at 0, 70, 140, 210 and 280 ms, so a key at 300 ms finds five drawn; two single
    // steps make seven. Eight presses of - would give 256 times the delay, but it stops at 64,
    // about 4.48 s. Four more frames then fit before Escape at 20.3 s, which makes nine.
    const std::vector<control_case> cases = {
        {"other keys do nothing", "<wait 300> x <Right>", 30, all_near(70, 0)},
        {"Space pauses and Space resumes at once", "<wait 300> <Space> <wait 2000> <Space>", 30, one_long_gap(2000)},
        {"Escape stops", "<wait 300> <Esc>", 5, all_near(70, 0)},
        {"Right steps one frame while paused, Escape stops the pause",
         "<wait 300> <Space> <wait 1000> <Right> <wait 1000> <Right> <wait 500> <Esc>", 7,
         [](const std::vector<double>& g) -> std::string {
             if (g.size() != 6 || std::abs(g[5] - 1000) > 20) return "the second step is not a second after the first";
             return "";
         }},
        {"+ halves the delay", "<wait 300> +", 30, all_near(35, 6)},
        {"- doubles it, twice", "<wait 300> - -", 30, all_near(280, 7)},
        {"+ twice", "<wait 300> + +", 30, all_near(17.5, 7)},
        {"- as far as it goes: 64 times the delay", "<wait 300> - - - - - - - - <wait 20000> <Esc>", 9,
         all_near(326 * 64 * unit_ns / 1e6, 4)},  // 70 ms is 326 units of the fine clock
    };
    for (const control_case& c : cases) {
        play_setup setup;
        setup.pacing = true;
        // Looping is off, so a file that is not stopped ends by itself after its 30 frames.
        setup.controls = true;
        setup.keys = c.keys;
        outcome played = play_bytes(file, setup);
        EXPECT_EQ(played.status, 0) << c.name;
        EXPECT_EQ(played.frames_done, c.frames) << c.name;
        EXPECT_EQ(c.gaps_ok(gaps_ms(played)), "") << c.name;
        // Keys that do nothing must be taken as well, or they would be left waiting in the buffer
        // after the player returns.
        EXPECT_EQ(played.keys_left, 0) << c.name << ": every key taken";
    }
}

}  // namespace
