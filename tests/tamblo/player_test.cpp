// The player's command line, failure messages with their pause, the final pause, and frames out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/headless.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"
#include "support/fli_writer.h"
#include "support/machine_screen.h"
#include "support/process.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

namespace fli = testing_support::fli;
using fli::bytes;

// One tick is 65536 counts of the PC timer's 1,193,182 Hz clock, about 54.9 ms, so a "second" of
// eighteen ticks lasts slightly less than a real one.
constexpr double tick_ns = 65536 * 1e9 / 1'193'182.0;

TEST(error_text, gives_the_message_of_each_code) {
    // Zero and positive codes share the success text, and codes outside -10 to -1 fall back to the
    // internal error text. The text for -6 ends in a blank, which must stay.
    const std::vector<std::pair<int16_t, const char*>> rows = {
        {0, "Everything seems ok"},
        {5, "Everything seems ok"},
        {-1, "Internal error"},
        {-2, "Insufficient memory"},
        {-3, "File not found"},
        {-4, "Can't make file (disk write-protected?)"},
        {-5, "Invalid FLI file"},
        {-6, "Damaged FLI file "},
        {-7, "Incorrect resolution, must be 320x200"},
        {-8, "File too short"},
        {-9, "Unable to write all of file"},
        {-10, "Error during seek"},
        {-11, "Internal error"},
        {INT16_MIN, "Internal error"},
    };
    for (auto [code, text] : rows) EXPECT_STREQ(tamblo::error_text(code), text) << code;
}

TEST(pause_ticks, reads_seconds_as_eighteen_ticks_each) {
    // Results saturate at the int16_t limits: 1820 * 18 = 32760 still fits, 1821 * 18 = 32778
    // becomes 32767. 65540 guards against wrapping, since cut to 16 bits it would be 4 and give
    // 72. Blanks and tabs may come first, but a newline, or a blank after the sign, gives 0.
    // Digits count up to the first other character, so "5x" reads as 5.
    const std::vector<std::pair<const char*, int16_t>> rows = {
        {"3", 54},
        {"0", 0},
        {" \t+2", 36},
        {"-1", -18},
        {"abc", 0},
        {"", 0},
        {"5x", 90},
        {"1820", 32760},
        {"1821", 32767},
        {"65540", 32767},
        {"99999999999999", 32767},
        {"-99999", -32768},
        {"- 4", 0},
        {"\n7", 0},
    };
    for (auto [text, ticks] : rows) EXPECT_EQ(tamblo::pause_ticks(text), ticks) << '"' << text << '"';
}

// What one run leaves behind. The status is what run_headless returns; the other fields are filled
// inside the machine once player_main is back, and keep these defaults if that point is never
// reached.
struct run_outcome {
    int status = -1;
    std::string first_row;
    uint8_t mode = 0;
    double elapsed_ns = 0;
    bool switched = false;  // mode 13h was set at some point
};

// Runs the player's main on `args` (the program name first) in a headless machine. An argument
// "@NAME" stands for the DOS name of host file `dir`/NAME.
run_outcome run_player(const std::filesystem::path& dir, std::vector<std::string> args, const std::string& script = "",
                       const pc::headless_settings& base = {}, uint32_t heap_limit = 0) {
    run_outcome r;
    r.status = pc::run_headless(
        script,
        [&] {
            // The limit has to be in place before the player allocates anything; 0 leaves the heap
            // as it is.
            if (heap_limit) pc::set_heap_limit(heap_limit);
            for (auto& a : args)
                if (a.starts_with("@")) a = pc::dos_path_of(dir / a.substr(1));
            // The pointers are gathered only after each "@" name is replaced, because assigning to
            // a string may move its buffer. args must not change from here until player_main
            // returns.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // The array ends in a null pointer, as for any C main, and the count passed below
            // leaves it out.
            argv.push_back(nullptr);
            // Taken before the player starts and compared afterwards. The final mode alone can't
            // show a switch, since the player goes back to text mode before it returns.
            uint32_t generation = pc::machine().generation;
            // Measured on the machine's clock around player_main alone, so setting up the machine
            // and converting names don't count towards the time limits in the tests.
            int64_t before = pc::clock::now_ns();
            int status = tamblo::player_main(static_cast<int>(args.size()), argv.data());
            r.elapsed_ns = static_cast<double>(pc::clock::now_ns() - before);
            r.mode = pc::get_video_mode();
            r.first_row = testing_support::shown.line(1);
            r.switched = pc::machine().generation != generation;
            return status;
        },
        base);
    return r;
}

// GoogleTest builds a new fixture for each test, so each has its own directory and no file carries
// over from one test to another.
class player : public ::testing::Test {
protected:
    void write(const char* file, const bytes& b) { fli::write(dir / file, b); }
    testing_support::temp_dir dir;
};

TEST_F(player, wrong_argument_counts_print_the_usage_only) {
    // One, two and four arguments, the program name included; exactly three are accepted. The
    // usage text is no failure: the status is 0, the screen stays in text mode and there is no
    // pause, hence the limit of 1 ms.
    for (auto args : {std::vector<std::string>{"tamblo"}, {"tamblo", "a.fli"}, {"tamblo", "a", "1", "x"}}) {
        run_outcome r = run_player(dir.path(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.first_row, "tamblo <filename.fli> <seconds to pause>");
        EXPECT_EQ(r.mode, pc::mode_text);
        EXPECT_LT(r.elapsed_ns, 1e6);
    }
}

TEST_F(player, each_failure_shows_its_message_and_pauses_ten_ticks) {
    bytes good = fli::file({fli::frame({fli::black_chunk()})});
    // One byte short at the very end, so the header and nearly all of the frame are still there
    // when the data runs out.
    bytes cut = good;
    cut.resize(cut.size() - 1);
    fli::file_options af12;
    af12.magic = 0xAF12;
    // The expected status is the error code without its sign: "File not found" is -3 in error_text
    // and 3 here.
    struct failure {
        const char* name;
        bytes file;  // empty: no file at all
        const char* message;
        int status;
        uint32_t heap_limit = 0;
    };
    // The last case holds a chunk of 4000 bytes against a heap limited to 2000, so memory must run
    // out before the contents of the frame are judged.
    const std::vector<failure> failures = {
        {"missing", {}, "File not found", 3},
        {"wrong magic", fli::file({}, af12), "Invalid FLI file", 5},
        {"no frames", fli::file({}), "Invalid FLI file", 5},
        {"bad frame", fli::file({fli::raw_frame(0, {}, 0x1234)}), "Damaged FLI file", 6},
        {"cut short", cut, "File too short", 8},
        {"big frame", fli::file({fli::frame({fli::chunk(14, bytes(4000, 0))})}), "Insufficient memory", 2, 2000},
    };
    for (const failure& f : failures) {
        // The first three characters differ between the cases, so none overwrites another's file.
        // The missing case gets a name too, but nothing is written under it.
        std::string file = std::string(f.name).substr(0, 3) + ".FLI";
        if (!f.file.empty()) write(file.c_str(), f.file);
        // The message ends with the pause; the trailing blank of "Damaged FLI file " is dropped here.
        run_outcome r = run_player(dir.path(), {"tamblo", "@" + file, "5"}, "", {}, f.heap_limit);
        SCOPED_TRACE(f.name);
        EXPECT_EQ(r.status, f.status);
        EXPECT_EQ(r.first_row, f.message);
        EXPECT_EQ(r.mode, pc::mode_text) << "the previous mode is back";
        EXPECT_TRUE(r.switched);
        // The pause starts somewhere within a tick, so ten ticks last between nine and ten full
        // ones, about 494 to 549 ms. The 5 seconds on the command line would be 90 ticks and must
        // play no part here.
        EXPECT_GE(r.elapsed_ns, 9 * tick_ns);
        EXPECT_LE(r.elapsed_ns, 10 * tick_ns + 1e6);
    }
}

TEST_F(player, a_key_cuts_the_failure_pause_short) {
    // Without the key the pause would last at least nine ticks, about 494 ms. Ending between 100
    // and 110 ms shows that Escape ended it.
    run_outcome r = run_player(dir.path(), {"tamblo", "C:\\NO\\SUCH.FLI", "5"}, "<wait 100> <Esc>");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.first_row, "File not found");
    EXPECT_GE(r.elapsed_ns, 100e6);
    EXPECT_LT(r.elapsed_ns, 110e6);
}

// A short animation: a picture, then two small changes, at speed 2 (about 28 ms a frame).
bytes small_animation() {
    fli::file_options o;
    o.speed = 2;
    // Both changes touch one row, starting at row 0. Their bytes are the packet count, the pixels
    // to skip, the pixels to copy and the colour: {1, 0, 1, 4} sets pixel 0 to 4, and {1, 1, 1, 5}
    // sets pixel 1 to 5.
    return fli::file({fli::frame({fli::black_chunk()}), fli::frame({fli::lc_chunk(0, 1, {1, 0, 1, 4})}),
                      fli::frame({fli::lc_chunk(0, 1, {1, 1, 1, 5})})},
                     o);
}

TEST_F(player, the_pause_follows_the_animation) {
    write("ANIM.FLI", small_animation());
    // Three frames have two gaps between them. Each is speed 2 times 65 * 256 timer counts, about
    // 27.9 ms, which makes roughly 55.8 ms in all.
    const double playing = 2 * 2 * 65 * 256 * 1e9 / 1'193'182.0;  // two periods after frame 1
    struct pause_case {
        const char* seconds;
        const char* script;
        double at_least_ns, at_most_ns;
    };
    // A pause of n ticks lasts between n - 1 and n full ones, so "3", 54 ticks, is allowed 53 to
    // 54. Zero, negative and unreadable values add no pause at all. In the last case the key comes
    // 300 ms after the start, well after the animation's 55.8 ms, so the limits there don't
    // include the playing time.
    const std::vector<pause_case> cases = {
        {"3", "", playing + 53 * tick_ns, playing + 54 * tick_ns + 2e6},
        {"0", "", playing, playing + 2e6},
        {"-4", "", playing, playing + 2e6},
        {"soon", "", playing, playing + 2e6},
        // Keys typed while the animation plays do not shorten the pause...
        {"1", "<burst> a b <Enter> </burst>", playing + 17 * tick_ns, playing + 18 * tick_ns + 2e6},
        // ...one typed during it ends it at once.
        {"10", "<wait 300> x", 300e6, 302e6},
    };
    for (const pause_case& c : cases) {
        run_outcome r = run_player(dir.path(), {"tamblo", "@ANIM.FLI", c.seconds}, c.script);
        SCOPED_TRACE(std::string("pause ") + c.seconds + ", keys " + c.script);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.mode, pc::mode_text);
        EXPECT_GE(r.elapsed_ns, c.at_least_ns);
        EXPECT_LE(r.elapsed_ns, c.at_most_ns);
    }
}

// Names typed on the host's command line: a DOS name is taken as it stands; a host path whose
// directories or file have long names reaches the file through the short names DOS shows.
TEST_F(player, host_file_names_reach_the_file) {
    std::filesystem::create_directories(dir / "My Animations");
    write("My Animations/orbit_with_a_long_name.fli", small_animation());
    write("ANIM.FLI", small_animation());
    const std::string long_path = (dir / "My Animations" / "orbit_with_a_long_name.fli").string();
    // Only the "@" row is turned into a DOS name by run_player; the others reach the player as
    // typed. A directory and an empty name end like a missing file, with status 3.
    const std::vector<std::pair<std::string, int>> rows = {
        {long_path, 0},
        {"@ANIM.FLI", 0},
        {(dir / "ANIM.FLI").string(), 0},
        {(dir / "My Animations" / "missing.fli").string(), 3},
        {(dir / "My Animations").string(), 3},
        {"", 3},
    };
    for (const auto& [name, status] : rows) {
        run_outcome r = run_player(dir.path(), {"tamblo", name, "0"});
        EXPECT_EQ(r.status, status) << '"' << name << '"';
    }
}

TEST_F(player, frames_out_go_to_the_directory_one_pair_a_frame) {
    bytes anim = small_animation();
    // Insert an empty frame: it is written too.
    fli::file_options o;
    o.speed = 2;
    bytes palette;
    // Each component stays within the six bits of the VGA palette, 0 to 63. The three follow
    // different patterns, so swapped components would show up in the comparison.
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64)});
    fli::picture pic(fli::pixels);
    // The largest value is 199 + 319 / 8 = 238, so the sum fits a byte without wrapping.
    for (int i = 0; i < fli::pixels; ++i) pic[i] = static_cast<uint8_t>(i / 320 + i % 320 / 8);
    write("ANIM.FLI", fli::file({fli::frame({fli::palette_chunk(palette), fli::brun_encode(pic)}), fli::frame({}),
                                 fli::frame({fli::lc_chunk(0, 1, {1, 0, 1, 4})})},
                                o));
    pc::headless_settings base;
    base.options.add("dump-frames", {(dir / "out").string()});
    run_outcome r = run_player(dir.path(), {"tamblo", "@ANIM.FLI", "9"}, "", base);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.mode, pc::mode_text);
    EXPECT_LT(r.elapsed_ns, 60e6) << "neither pacing nor the pause";

    std::array<pc::rgb6, 256> dac{};
    for (int i = 0; i < 256; ++i) dac[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    for (int n = 1; n <= 3; ++n) {
        char stem[8];
        std::snprintf(stem, sizeof stem, "%04d", n);
        SCOPED_TRACE(stem);
        std::string raw = testing_support::read_file(dir / "out" / (std::string(stem) + ".raw"));
        // The 320x200 pixels come first, one byte each, then 256 palette entries of three bytes.
        // The size is asserted because the comparisons below read that many bytes.
        ASSERT_EQ(raw.size(), 64000u + 768u);
        fli::picture want = pic;
        // Frame 2 is empty and repeats frame 1, so only the third differs, in pixel 0, which goes
        // from 0 to 4.
        if (n == 3) want[0] = 4;
        EXPECT_EQ(std::memcmp(raw.data(), want.data(), 64000), 0);
        EXPECT_EQ(std::memcmp(raw.data() + 64000, palette.data(), 768), 0);
        auto png = pc::read_png(dir / "out" / (std::string(stem) + ".png"));
        ASSERT_TRUE(png.has_value());
        // The picture file is checked by its final colours: the expected pixels go through the
        // same palette and the machine's own mode 13h rendering.
        EXPECT_EQ(png->rgb, pc::to_rgb(pc::render_13h(want, dac)).rgb);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "0004.raw"));
}

// Twelve frames, frame k drawing pixel k of the top row in colour k.
bytes counting_animation() {
    std::vector<bytes> frames;
    // Changes add up, as each frame draws over the one before: frame 7 shows pixels 1 to 7. That
    // lets a written frame be recognised by its last coloured pixel.
    for (uint8_t k = 1; k <= 12; ++k) frames.push_back(fli::frame({fli::lc_chunk(0, 1, {1, k, 1, k})}));
    fli::file_options o;
    o.speed = 2;
    return fli::file(frames, o);
}

TEST_F(player, frames_out_follow_one_another_without_the_retrace) {
    write("ANIM.FLI", counting_animation());
    pc::headless_settings base;
    base.options.add("dump-frames", {(dir / "out").string()});
    run_outcome r = run_player(dir.path(), {"tamblo", "@ANIM.FLI", "0"}, "", base);
    EXPECT_EQ(r.status, 0);
    // Waiting for the retrace once per frame would take about twelve display frames; the whole run
    // has to fit into less than one.
    EXPECT_LT(r.elapsed_ns, pc::frame_ns) << "twelve frames, not a display frame for each";
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "0012.raw"));
}

// Frames are made side by side, but come under their names in order: the run ends at the frame
// that cannot be written, with the frames before it whole and none after it.
TEST_F(player, frames_out_end_at_the_first_that_cannot_be_written) {
    write("ANIM.FLI", counting_animation());
    std::filesystem::create_directories(dir / "out");
    // A named pipe already holds the name of frame 7's picture, so that frame can't be put there
    // as a regular file. The checks below also expect the pipe to be left in place.
    ASSERT_EQ(::mkfifo((dir / "out" / "0007.png").c_str(), 0600), 0);
    pc::headless_settings base;
    base.options.add("dump-frames", {(dir / "out").string()});
    run_outcome r = run_player(dir.path(), {"tamblo", "@ANIM.FLI", "0"}, "", base);
    EXPECT_EQ(r.status, 9);
    for (int n = 1; n <= 12; ++n) {
        char stem[8];
        std::snprintf(stem, sizeof stem, "%04d", n);
        // This asks for the type without opening the entry, as opening a pipe to read could block
        // the test. An absent file gives not_found.
        const auto png = std::filesystem::symlink_status(dir / "out" / (std::string(stem) + ".png")).type();
        const bool raw = std::filesystem::exists(dir / "out" / (std::string(stem) + ".raw"));
        EXPECT_EQ(png, n < 7    ? std::filesystem::file_type::regular
                       : n == 7 ? std::filesystem::file_type::fifo
                                : std::filesystem::file_type::not_found)
            << stem;
        // Frame 7 must not leave its raw half behind either, although only the name of its picture
        // is taken.
        EXPECT_EQ(raw, n < 7) << stem;
        if (n < 7) {
            const std::string screen = testing_support::read_file(dir / "out" / (std::string(stem) + ".raw"));
            ASSERT_EQ(screen.size(), 64768u) << stem;
            // Pixel n is set and pixel n + 1 is still 0, so the file holds frame n and not a
            // neighbour made at the same time. For n = 6, pixel 6 is 6 and pixel 7 is 0.
            EXPECT_EQ(screen[static_cast<size_t>(n)], n) << stem << " is its own frame";
            EXPECT_EQ(screen[static_cast<size_t>(n + 1)], 0) << stem << " is its own frame";
        }
    }
}

TEST_F(player, frames_out_to_a_place_that_cannot_hold_them) {
    write("ANIM.FLI", small_animation());
    testing_support::write_file(dir / "plain", "a file, not a directory");
    // Below a plain file, and no directory at all (--dump-frames= with nothing after it).
    for (const std::string& place : {(dir / "plain" / "out").string(), std::string()}) {
        pc::headless_settings base;
        base.options.add("dump-frames", {place});
        run_outcome r = run_player(dir.path(), {"tamblo", "@ANIM.FLI", "0"}, "", base);
        EXPECT_EQ(r.status, 9) << '"' << place << '"';
        // The message appears on the machine's screen even when frames are being written out.
        EXPECT_EQ(r.first_row, "Unable to write all of file") << '"' << place << '"';
    }
}

}  // namespace
