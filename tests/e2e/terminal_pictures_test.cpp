// Mode 13h (and with --graphics-text, text mode) as pixels in real terminals on an X server of the
// test's own: xterm as a VT340 (sixel) and kitty (its graphics protocol, on Mesa's software
// OpenGL). With the default --graphics=auto each finds its protocol by asking; the picture on
// screen equals the headless snapshot pixel for pixel (in xterm, as its sixel percents show the
// colours) at the largest whole scale that fits or the one asked for; at the end it is gone.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/xvfb_session.h"
#include "platform/host/terminal/term_kitty.h"
#include "platform/host/terminal/term_sixel.h"
#include "support/fli_writer.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

using namespace std::chrono_literals;
using testing_support::temp_dir;
using testing_support::write_file;
namespace fli = testing_support::fli;

constexpr uint8_t bg_r = 0x12, bg_g = 0x34, bg_b = 0x56;  // no DAC colour gives these

enum class which { xterm, kitty, urxvt };

struct terminal_kind {
    which kind;
    const char* path;
    const char* title;
};
constexpr terminal_kind xterm_kind{which::xterm, "/usr/bin/xterm", "pixels-xterm"};
constexpr terminal_kind kitty_kind{which::kitty, "/usr/bin/kitty", "pixels-kitty"};
constexpr terminal_kind urxvt_kind{which::urxvt, "/usr/bin/urxvt", "colours-urxvt"};

std::string name_of(const terminal_kind& t) {
    return t.kind == which::xterm ? "xterm" : t.kind == which::kitty ? "kitty" : "urxvt";
}
void PrintTo(const terminal_kind& t, std::ostream* os) { *os << name_of(t); }

// The terminal's command line running `shell` (sh -c), its window titled `t.title` whatever the
// programs ask (the window is found by it).
std::vector<std::string> terminal_args(const terminal_kind& t, const std::string& shell) {
    if (t.kind == which::xterm)
        return {t.path,
                "-ti",
                "vt340",
                "-bg",
                "#123456",
                "-fg",
                "white",
                "-geometry",
                "120x40+0+0",
                "-xrm",
                "*allowTitleOps: false",
                "-title",
                t.title,
                "-e",
                "sh",
                "-c",
                shell};
    // The server's own font, which every X server has.
    if (t.kind == which::urxvt)
        return {t.path,       "-fn",    "fixed", "-bg", "#123456", "-fg", "white", "-geometry",
                "120x40+0+0", "-title", t.title, "-e",  "sh",      "-c",  shell};
    return {t.path,
            "--config",
            "NONE",
            "-o",
            "background=#123456",
            "-o",
            "remember_window_size=no",
            "-o",
            "initial_window_width=1000",
            "-o",
            "initial_window_height=700",
            "-o",
            "cursor_blink_interval=0",
            "--title",
            t.title,
            "sh",
            "-c",
            shell};
}

// What the terminal shows for an 8-bit channel: kitty takes it as it is; a sixel register holds
// percent.
uint8_t shown_channel(which kind, uint8_t v) {
    return kind == which::kitty ? v : pc::host::term::shown_from_percent(pc::host::term::percent_of(v));
}

bool is_bg(const pc::rgb_image& img, size_t p) {
    return img.rgb[p * 3] == bg_r && img.rgb[p * 3 + 1] == bg_g && img.rgb[p * 3 + 2] == bg_b;
}

// Which 8-bit value on screen stands for which in the picture: rule[want][got].
using channel_rule = std::array<std::array<bool, 256>, 256>;
channel_rule exact_rule() {
    channel_rule r{};
    for (size_t v = 0; v < 256; ++v) r[v][v] = true;
    return r;
}

// Where `want` appears in `shot` (each channel as `rule` allows): its top-left, or nothing.
std::optional<std::pair<int, int>> find_picture(const pc::rgb_image& shot, const pc::rgb_image& want,
                                                const channel_rule& rule = exact_rule()) {
    auto same = [&](int ox, int oy, int x, int y) {
        const size_t s = (static_cast<size_t>(oy + y) * shot.width + (ox + x)) * 3;
        const size_t w = (static_cast<size_t>(y) * want.width + x) * 3;
        return rule[want.rgb[w]][shot.rgb[s]] && rule[want.rgb[w + 1]][shot.rgb[s + 1]] &&
               rule[want.rgb[w + 2]][shot.rgb[s + 2]];
    };
    for (int oy = 0; oy + want.height <= shot.height; ++oy) {
        for (int ox = 0; ox + want.width <= shot.width; ++ox) {
            bool all = true;
            for (int k = 0; k < 16 && all; ++k) all = same(ox, oy, want.width * k / 16, want.height * k / 16);
            for (int y = 0; y < want.height && all; ++y)
                for (int x = 0; x < want.width && all; ++x) all = same(ox, oy, x, y);
            if (all) return std::make_pair(ox, oy);
        }
    }
    return std::nullopt;
}

class PicturesInATerminal : public ::testing::TestWithParam<terminal_kind> {
protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = xvfb::missing_tool())
            return testing_support::missing(*tool + " is not installed (tools/install-deps.sh installs it)");
        if (!std::filesystem::exists(GetParam().path))
            return testing_support::missing(std::string(GetParam().path) + " is not installed (tools/install-deps.sh)");
        if (!pc::load_vga_font()) GTEST_SKIP() << "the VGA font of console-data is not installed";
        server_ = std::make_unique<xvfb::server>();
        ASSERT_TRUE(server_->running()) << server_->failure();
    }

    // Run `command` (a shell line) in the terminal in `cwd`; the window stays after it ends,
    // its status in dir_/status.
    void start(const std::string& command, const std::filesystem::path& cwd) {
        const std::string shell = "cd '" + cwd.string() + "' || exit; " + command + "; echo $? > '" +
                                  (dir_ / "status").string() + "'; sleep 60";
        program_ = std::make_unique<xvfb::program>(terminal_args(GetParam(), shell),
                                                   std::vector<std::string>{"LIBGL_ALWAYS_SOFTWARE=1"}, dir_.path());
        const std::optional<std::string> id = xvfb::find_window("^" + std::string(GetParam().title), 20s);
        ASSERT_TRUE(id.has_value()) << "no window; the terminal said: " << program_->error_output();
        window_ = *id;
    }

    // `command` (a program and its arguments, no quotes) as a shell line that leaves the
    // program's process id in dir_/pid.
    std::string with_pid(const std::string& command) const {
        return "sh -c 'echo $$ > \"" + (dir_ / "pid").string() + "\"; exec " + command + "'";
    }
    // That process id, once the file holds it.
    int program_pid() const {
        std::string pid;
        testing_support::wait_until([&] { return !(pid = testing_support::read_file(dir_ / "pid")).empty(); }, 10s);
        return pid.empty() ? -1 : std::stoi(pid);
    }

    // Type `key` into the program of `pid` and wait until it has taken it and waits for the next.
    void type_and_wait(int pid, const std::string& key) {
        const uint64_t read_before = testing_support::bytes_read(pid);
        ASSERT_TRUE(xvfb::type_keys(window_, {key}));
        ASSERT_TRUE(testing_support::wait_until_idle(pid, read_before, 15s)) << key << " was not taken";
    }

    // End tamblo's pause with a key once what was to be seen has been. A key that comes before the
    // pause begins is dropped with the type-ahead, so one is typed until `ended` appears (dir_/status
    // when nothing else is said).
    void end_pause(const std::string& what, const std::string& ended = "status") {
        const bool done = testing_support::wait_until(
            [&] {
                if (std::filesystem::exists(dir_ / ended)) return true;
                xvfb::type_keys(window_, {"space"});
                return false;
            },
            30s, 300ms);
        ASSERT_TRUE(done) << what << ": a key did not end the pause";
    }

    // The first screenshot in which `picture` (as the terminal shows its colours) is found, and
    // where; nothing after `limit`.
    std::optional<std::pair<int, int>> wait_for_any(const std::vector<pc::rgb_image>& pictures,
                                                    std::chrono::milliseconds limit) {
        std::optional<std::pair<int, int>> at;
        testing_support::wait_until(
            [&] {
                if (const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path()))
                    for (const pc::rgb_image& p : pictures)
                        if (!at) at = find_picture(*shot, p);
                return at.has_value();
            },
            limit, 100ms);
        return at;
    }

    // The window shows `picture` (as the headless snapshot) as the terminal shows its colours, at the
    // largest whole scale that fits in the area the program blacked out, or at `scale` when given.
    // With `rule`, the picture's own colours on screen as it allows instead.
    void expect_picture(const pc::rgb_image& picture, const std::string& what, int wanted_scale = 0,
                        const std::optional<channel_rule>& rule = std::nullopt, std::chrono::milliseconds limit = 15s) {
        pc::rgb_image want = picture;
        if (!rule)
            for (uint8_t& v : want.rgb) v = shown_channel(GetParam().kind, v);
        std::string last = "no screenshot";
        for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(100ms)) {
            const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
            if (!shot) continue;
            for (int scale = 6; scale >= 1; --scale) {
                const pc::rgb_image big = xvfb::enlarged(want, scale);
                if (big.width > shot->width || big.height > shot->height) continue;
                if (!find_picture(*shot, big, rule ? *rule : exact_rule())) continue;
                picture_ = big;
                if (wanted_scale > 0) {
                    EXPECT_EQ(scale, wanted_scale) << what;
                    return;
                }
                // The next scale up does not fit the window.
                EXPECT_TRUE((scale + 1) * want.width > shot->width || (scale + 1) * want.height > shot->height)
                    << what << ": scale " << scale << " in " << shot->width << "x" << shot->height;
                return;
            }
            last = "not found in " + std::to_string(shot->width) + "x" + std::to_string(shot->height);
        }
        ADD_FAILURE() << what << ": the picture is " << last;
    }

    // The program has ended: its status, and the screen holds no picture (only the background
    // and the shell's cursor).
    void expect_ended_and_gone(int status, const std::string& what, bool leaves_text = false) {
        if (!leaves_text) picture_.reset();
        std::string got;
        testing_support::wait_until([&] { return !(got = testing_support::read_file(dir_ / "status")).empty(); }, 15s,
                                    100ms);
        EXPECT_EQ(got, std::to_string(status) + "\n") << what;
        // The terminal takes the picture away once it has drawn the program's last bytes.
        std::string stays = "no screenshot";
        testing_support::wait_until(
            [&] {
                const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
                if (shot) stays = what_stays(*shot);
                return shot && stays.empty();
            },
            10s, 100ms);
        EXPECT_EQ(stays, "") << what;
    }

    // What of the picture stays in `shot`, "" when nothing does.
    std::string what_stays(const pc::rgb_image& shot) const {
        // A program that leaves its last text screen: the picture at least is gone.
        if (picture_) return find_picture(shot, *picture_) ? "the picture stayed on screen" : "";
        size_t other = 0;
        // Inside xterm's one-pixel black border; a text cursor is at most a cell of about 10x20.
        for (int y = 1; y + 1 < shot.height; ++y)
            for (int x = 1; x + 1 < shot.width; ++x) other += !is_bg(shot, static_cast<size_t>(y) * shot.width + x);
        return other < 400 ? "" : "the picture stayed on screen: " + std::to_string(other) + " pixels not background";
    }

    temp_dir dir_;
    std::unique_ptr<xvfb::server> server_;
    std::unique_ptr<xvfb::program> program_;
    std::string window_;
    std::optional<pc::rgb_image> picture_;  // as last found on screen
};

TEST_P(PicturesInATerminal, TamblosLastFrameIsItsDumpAndGoesAtTheEnd) {
    temp_dir anim;
    fli::write(anim / "ANIM.FLI", fli::two_frames());
    const pc::rgb_image last = xvfb::dumped_last_frame(dir_, TAMBLO_EXE, anim.path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_NO_FATAL_FAILURE(start(std::string(TAMBLO_EXE) + " ANIM.FLI 4", anim.path()));
    expect_picture(last, "tamblo's last frame");
    expect_ended_and_gone(0, "tamblo after its pause");
}

// --graphics-scale: a smaller scale than fits is kept; one larger than fits is the largest that does.
TEST_P(PicturesInATerminal, GraphicsScaleIsTheScaleAskedForWhereItFits) {
    temp_dir anim;
    fli::write(anim / "ANIM.FLI", fli::two_frames());
    const pc::rgb_image last = xvfb::dumped_last_frame(dir_, TAMBLO_EXE, anim.path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    // The first ends by a signal once seen, so that no key meant for it can reach the second.
    ASSERT_NO_FATAL_FAILURE(start(with_pid(std::string(TAMBLO_EXE) + " --graphics-scale=1 ANIM.FLI 60") +
                                      "; touch first_ended; " + TAMBLO_EXE + " --graphics-scale=9 ANIM.FLI 60",
                                  anim.path()));
    expect_picture(last, "--graphics-scale=1", 1);
    ASSERT_TRUE(picture_.has_value());
    const int first = program_pid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    ASSERT_TRUE(testing_support::wait_until([&] { return std::filesystem::exists(anim / "first_ended"); }, 15s));
    // The second picture is looked for once the first has gone from the screen.
    std::string stays;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
            return shot && (stays = what_stays(*shot)).empty();
        },
        10s, 100ms))
        << "--graphics-scale=1: " << stays;
    expect_picture(last, "--graphics-scale=9, larger than fits");
    end_pause("--graphics-scale=9");
    expect_ended_and_gone(0, "tamblo after its pause");
}

// Noise that compresses badly, then 90 frames each moving a small square of colour 255 a little,
// with colour 255 itself changed halfway: every frame after the first changes a small region.
fli::bytes small_deltas() {
    fli::bytes rgb(768);
    for (int i = 0; i < 256; ++i) {
        rgb[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(i % 64);
        rgb[static_cast<size_t>(i) * 3 + 1] = static_cast<uint8_t>((i * 7) % 64);
        rgb[static_cast<size_t>(i) * 3 + 2] = static_cast<uint8_t>(63 - i / 4);
    }
    fli::picture base(fli::pixels);
    uint32_t seed = 12345;
    for (uint8_t& p : base) seed = seed * 1103515245 + 12345, p = static_cast<uint8_t>((seed >> 16) % 255);
    std::vector<fli::bytes> frames = {fli::frame({fli::palette_chunk(rgb), fli::copy_chunk(base)})};
    fli::picture shown = base;
    for (int f = 1; f <= 90; ++f) {
        fli::picture next = base;
        const int x0 = 20 + f * 3, y0 = 30 + f;
        for (int y = y0; y < y0 + 10; ++y)
            for (int x = x0; x < x0 + 10; ++x) next[static_cast<size_t>(y * fli::width + x)] = 255;
        std::vector<fli::bytes> chunks = {fli::lc_encode(shown, next).value()};
        if (f == 45) chunks.push_back(fli::color_chunk({{255, 1, {63, 63, 0}}}));
        frames.push_back(fli::frame(chunks));
        shown = next;
    }
    fli::file_options options;
    options.speed = 2;
    return fli::file(frames, options);
}

// Partial updates, many of them, leave the picture exactly the last frame; in kitty only the
// changed regions were sent (all the pictures together cost less than three whole ones).
TEST_P(PicturesInATerminal, ManySmallChangesEndAsTheLastFrame) {
    temp_dir anim;
    fli::write(anim / "ANIM.FLI", small_deltas());
    const auto dump = testing_support::run_program(
        {TAMBLO_EXE, "--dump-frames=" + (dir_ / "frames").string(), "ANIM.FLI", "0"}, anim.path());
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::optional<pc::rgb_image> last = pc::read_png(dir_ / "frames" / "0091.png");
    ASSERT_TRUE(last.has_value());
    const std::string stats = (dir_ / "stats").string();
    ASSERT_NO_FATAL_FAILURE(
        start("MARL_TERMINAL_STATS='" + stats + "' " + std::string(TAMBLO_EXE) + " ANIM.FLI 60", anim.path()));
    expect_picture(*last, "the last of 91 frames");
    const int scale = picture_ ? picture_->width / 320 : 0;
    end_pause("the last of 91 frames");
    expect_ended_and_gone(0, "tamblo after its pause");
    if (GetParam().kind != which::kitty || scale == 0) return;
    std::istringstream in(testing_support::read_file(stats));
    std::string key;
    uint64_t presented = 0, skipped = 0, pictures = 0, bytes = 0;
    in >> key >> presented >> key >> skipped >> key >> pictures >> key >> bytes;
    const size_t whole = pc::host::term::encode_kitty(*last, {scale, 0, 0, 0, 0}).size();
    EXPECT_GE(pictures, 10u) << testing_support::read_file(stats);
    EXPECT_LT(bytes, 3 * whole) << pictures << " pictures";
}

// A real animation of many small deltas (a turning solid on a still background) ends on screen as
// its last frame.
TEST_P(PicturesInATerminal, ARealAnimationEndsAsItsLastFrame) {
    const std::filesystem::path corpus = testing_support::corpus_dir();
    if (corpus.empty() || !std::filesystem::exists(corpus / "OCTAHEDR.FLI"))
        return testing_support::missing("the corpus (OCTAHEDR.FLI) is not there");
    const auto dump = testing_support::run_program(
        {TAMBLO_EXE, "--dump-frames=" + (dir_ / "frames").string(), "OCTAHEDR.FLI", "0"}, corpus);
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::filesystem::path last_png;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "frames"))
        if (e.path().extension() == ".png" && e.path() > last_png) last_png = e.path();
    const std::optional<pc::rgb_image> last = pc::read_png(last_png);
    ASSERT_TRUE(last.has_value()) << last_png;
    ASSERT_NO_FATAL_FAILURE(start(std::string(TAMBLO_EXE) + " OCTAHEDR.FLI 60", corpus));
    // It plays for about five seconds, as fast as its frames are shown (its speed is 0); no
    // earlier frame is the last one.
    expect_picture(*last, "OCTAHEDR.FLI's last frame, " + last_png.filename().string(), 0, std::nullopt, 60s);
    end_pause("OCTAHEDR.FLI's last frame");
    expect_ended_and_gone(0, "tamblo after its pause");
}

TEST_P(PicturesInATerminal, MarlviewsPictureViewIsTheHeadlessOne) {
    temp_dir art;
    write_file(art / "PIC.ANS",
               "\x1b[1;33mHello\x1b[0m, \x1b[44;37m pixels \x1b[0m\r\n\x1b[31m\xdb\xdb\xb2\xb1\xb0 red\r\n");
    // Focus to the viewing mode, 320x200, focus back to the list, down to PIC.ANS, view it.
    const std::vector<std::string> typed = {"Right", "Up", "Right", "Right", "Right", "Down", "Down", "Return"};
    const std::string script = "<Right> <Up> <Right> <Right> <Right> <Down> <Down> <Enter>";
    const pc::rgb_image want = xvfb::headless_picture(dir_, {MARLVIEW_EXE}, script, art.path());
    ASSERT_EQ(want.width, 320) << "the headless run is not in the picture view";
    ASSERT_NO_FATAL_FAILURE(start(with_pid(MARLVIEW_EXE), art.path()));
    // Each key once marlview waits for one: past the start-up questions, and each key taken
    // where the script's is.
    const int pid = program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testing_support::wait_until_idle(pid, 0, 15s)) << "marlview never came to wait for a key";
    for (const std::string& key : typed) ASSERT_NO_FATAL_FAILURE(type_and_wait(pid, key));
    expect_picture(want, "marlview's 320x200 view");
    // Back to the list, which is text again, then out with the picture gone.
    ASSERT_NO_FATAL_FAILURE(type_and_wait(pid, "Escape"));
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    expect_ended_and_gone(0, "marlview after Escape", true);
}

TEST_P(PicturesInATerminal, ASignalWhilePlayingTakesThePictureAway) {
    temp_dir anim;
    fli::write(anim / "ANIM.FLI", fli::two_frames());
    ASSERT_NO_FATAL_FAILURE(start(std::string(TAMBLO_EXE) + " ANIM.FLI 30 & echo $! > pid; wait $!", anim.path()));
    std::string pid;
    ASSERT_TRUE(testing_support::wait_until([&] { return !(pid = testing_support::read_file(anim / "pid")).empty(); },
                                            10s, 50ms));
    const pc::rgb_image last = xvfb::dumped_last_frame(dir_, TAMBLO_EXE, anim.path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    expect_picture(last, "before the signal");
    ASSERT_EQ(::kill(std::stoi(pid), SIGTERM), 0);
    expect_ended_and_gone(128 + SIGTERM, "tamblo after SIGTERM");
}

// Text mode in pixels: marlview's first screen is the headless snapshot's picture.
TEST_P(PicturesInATerminal, MarlviewsFirstScreenAsTextInPixelsIsTheHeadlessOne) {
    temp_dir art;
    write_file(art / "PIC.ANS", "\x1b[1;33mHello\x1b[0m\r\n");
    const pc::rgb_image want = xvfb::headless_picture(dir_, {MARLVIEW_EXE}, "", art.path());
    ASSERT_EQ(want.width, 640) << "the headless run is not in text mode";
    ASSERT_NO_FATAL_FAILURE(start(std::string(MARLVIEW_EXE) + " --graphics-text", art.path()));
    expect_picture(want, "marlview's first screen");
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    expect_ended_and_gone(0, "marlview after Escape", true);
}

// Blinking characters and the cursor in pixels: in screenshots the screen is one of the four
// pictures the two phases make, and each phase is seen both ways.
TEST_P(PicturesInATerminal, TextInPixelsBlinksAndShowsTheCursor) {
    const pc::rgb_image base = xvfb::headless_picture(dir_, {PC_DEMO_EXE}, "u", dir_.path());
    ASSERT_EQ(base.width, 640);
    const pc::rgb_image first_screen = xvfb::headless_picture(dir_, {PC_DEMO_EXE}, "", dir_.path());
    const testing_support::headless_result cells =
        testing_support::headless(PC_DEMO_EXE).keys("u").snapshot("screen.json").run();
    ASSERT_EQ(cells.status, 124);
    // Where the BLINK cells and the cursor are: from the snapshot's cells, not from the host.
    const testing_support::snapshot_cursor cursor = cells.shot.cursor;
    ASSERT_TRUE(cursor.col == 9 && cursor.row == 25 && cursor.shape == 1543) << cells.snapshot_bytes.substr(0, 200);
    auto paint_cell = [](pc::rgb_image& p, int col, int row, int first_line, int last_line, const uint8_t* rgb) {
        for (int y = row * 16 + first_line; y <= row * 16 + last_line; ++y)
            for (int x = col * 8; x < col * 8 + 8; ++x)
                std::copy_n(rgb, 3, &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3]);
    };
    // pc_demo writes BLINK in blinking yellow on black at column 3 of row 17; the cursor is the
    // underline (lines 13-14) at column 9 of row 25 in white, the foreground of the blue screen.
    pc::rgb_image blink_off = base, first_blink_off = first_screen;
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    for (int col = 2; col < 7; ++col) paint_cell(blink_off, col, 16, 0, 15, black);
    for (int col = 2; col < 7; ++col) paint_cell(first_blink_off, col, 16, 0, 15, black);
    ASSERT_NE(blink_off.rgb, base.rgb) << "no blinking characters where pc_demo puts them";
    std::array<pc::rgb_image, 4> phases = {base, blink_off, base, blink_off};  // index: cursor * 2 + blink off
    paint_cell(phases[2], 8, 24, 13, 14, white);
    paint_cell(phases[3], 8, 24, 13, 14, white);
    std::vector<pc::rgb_image> before_u = {first_screen, first_blink_off};
    for (std::span<pc::rgb_image> pictures : {std::span<pc::rgb_image>(phases), std::span<pc::rgb_image>(before_u)})
        for (pc::rgb_image& p : pictures)
            for (uint8_t& v : p.rgb) v = shown_channel(GetParam().kind, v);

    ASSERT_NO_FATAL_FAILURE(start(std::string(PC_DEMO_EXE) + " --graphics-text", dir_.path()));
    // Past the start-up questions once the first screen is drawn.
    ASSERT_TRUE(wait_for_any(before_u, 15s)) << "the first screen is not on screen in either blink phase";
    ASSERT_TRUE(xvfb::type_keys(window_, {"u"}));
    const std::optional<std::pair<int, int>> at =
        wait_for_any(std::vector<pc::rgb_image>(phases.begin(), phases.end()), 15s);
    ASSERT_TRUE(at.has_value()) << "the text screen is not on screen in any phase";
    std::array<int, 4> seen{};
    int other = 0;
    // Screenshots until each phase has been seen both ways in ten or more of them, most in a phase.
    auto settled = [&] {
        const int known = seen[0] + seen[1] + seen[2] + seen[3];
        return seen[0] + seen[2] > 0 && seen[1] + seen[3] > 0 && seen[2] + seen[3] > 0 && seen[0] + seen[1] > 0 &&
               known + other >= 10 && other < known;
    };
    for (auto until = std::chrono::steady_clock::now() + 20s; !settled() && std::chrono::steady_clock::now() < until;) {
        const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
        if (!shot) continue;
        if (at->first + 640 > shot->width || at->second + 400 > shot->height) continue;
        std::vector<uint8_t> part(640 * 400 * 3);
        for (int y = 0; y < 400; ++y)
            std::copy_n(&shot->rgb[(static_cast<size_t>(at->second + y) * shot->width + at->first) * 3], 640 * 3,
                        &part[static_cast<size_t>(y) * 640 * 3]);
        bool known = false;
        for (size_t k = 0; k < phases.size() && !known; ++k)
            if (part == phases[k].rgb) ++seen[k], known = true;
        other += !known;
    }
    EXPECT_GT(seen[0] + seen[2], 0) << "blinking characters never shown";
    EXPECT_GT(seen[1] + seen[3], 0) << "blinking characters never hidden";
    EXPECT_GT(seen[2] + seen[3], 0) << "the cursor never shown";
    EXPECT_GT(seen[0] + seen[1], 0) << "the cursor never hidden";
    // A screenshot taken while the terminal draws may show half of two phases; most do not.
    EXPECT_LT(other, seen[0] + seen[1] + seen[2] + seen[3]) << other << " screenshots in no phase";
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    picture_ = phases[0];  // pc_demo leaves "Goodbye" in cells
    expect_ended_and_gone(0, "pc_demo after Escape", true);
}

// Sixel colours in xterm, measured: a picture of all 101 percents shows the 8-bit values our
// percent table is built from; then each of the 64 DAC levels of every channel comes out at most 1
// off, and exact wherever some percent shows it exactly.
class SixelColours : public PicturesInATerminal {};

// The 101 percents as grey bars 3 pixels wide and 12 high, from the top left of the screen.
std::string percent_bars() {
    std::string out = "\x1b[?25l\x1b[2J\x1b[H\x1bP9;1q\"1;1;303;12";
    for (int p = 0; p <= 100; ++p)
        out += "#" + std::to_string(p) + ";2;" + std::to_string(p) + ";" + std::to_string(p) + ";" + std::to_string(p);
    for (int band = 0; band < 2; ++band) {
        for (int p = 0; p <= 100; ++p)
            out += (p > 0 ? "$#" : "#") + std::to_string(p) + (p > 0 ? "!" + std::to_string(3 * p) + "?" : "") + "~~~";
        out += "-";
    }
    return out + "\x1b\\";
}

// The bars' grey levels as the screenshot shows them: the first place they are all found.
std::optional<std::array<int, 101>> read_percent_bars(const pc::rgb_image& shot) {
    auto at = [&](int x, int y) { return &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3]; };
    for (int oy = 0; oy + 12 <= std::min(shot.height, 60); ++oy) {
        for (int ox = 0; ox + 303 <= std::min(shot.width, 360); ++ox) {
            std::array<int, 101> got{};
            bool ok = true;
            for (int p = 0; p <= 100 && ok; ++p) {
                const uint8_t* first = at(ox + 3 * p, oy);
                got[static_cast<size_t>(p)] = first[0];
                ok = first[0] == first[1] && first[1] == first[2] && (p == 0 ? first[0] == 0 : first[0] > got[p - 1]);
                for (int y = 0; y < 12 && ok; ++y)
                    for (int x = 0; x < 3 && ok; ++x) ok = std::equal(first, first + 3, at(ox + 3 * p + x, oy + y));
            }
            if (ok && got[100] == 255) return got;
        }
    }
    return std::nullopt;
}

// Four ramps of the 64 DAC levels: grey, red, green, blue; each level a column or two wide.
fli::bytes dac_ramps() {
    fli::bytes rgb(768);
    for (int i = 0; i < 256; ++i) {
        const uint8_t level = static_cast<uint8_t>(i % 64);
        for (int k = 0; k < 3; ++k)
            rgb[static_cast<size_t>(i * 3 + k)] = i < 64 || i / 64 - 1 == k ? level : uint8_t{0};
    }
    fli::picture ramps(fli::pixels);
    for (int y = 0; y < fli::height; ++y)
        for (int x = 0; x < fli::width; ++x)
            ramps[static_cast<size_t>(y * fli::width + x)] =
                static_cast<uint8_t>(y < 100 ? x * 256 / 320 : 255 - x * 256 / 320);
    return fli::file({fli::frame({fli::palette_chunk(rgb), fli::copy_chunk(ramps)})});
}

TEST_P(SixelColours, EveryDacLevelAtMostOneOffAndExactWhereAPercentIs) {
    write_file(dir_ / "bars", percent_bars());
    temp_dir anim;
    fli::write(anim / "RAMPS.FLI", dac_ramps());
    const auto dump = testing_support::run_program(
        {TAMBLO_EXE, "--dump-frames=" + (dir_ / "frames").string(), "RAMPS.FLI", "0"}, anim.path());
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::optional<pc::rgb_image> ramps = pc::read_png(dir_ / "frames" / "0001.png");
    ASSERT_TRUE(ramps.has_value());
    // The bars stay until they have been read (the file go), then tamblo shows the ramps.
    const std::string go = (dir_ / "go").string();
    ASSERT_NO_FATAL_FAILURE(start("cat '" + (dir_ / "bars").string() + "'; while [ ! -e '" + go +
                                      "' ]; do sleep 0.05; done; printf '\\033[2J'; " + TAMBLO_EXE + " RAMPS.FLI 60",
                                  anim.path()));
    std::optional<std::array<int, 101>> shown;
    testing_support::wait_until(
        [&] {
            if (const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path()))
                shown = read_percent_bars(*shot);
            return shown.has_value();
        },
        15s, 100ms);
    write_file(go, "");
    ASSERT_TRUE(shown.has_value()) << "the percent bars are not on screen";
    channel_rule rule{};
    std::array<bool, 256> exact_somewhere{};
    for (int p = 0; p <= 100; ++p) {
        EXPECT_EQ((*shown)[static_cast<size_t>(p)], pc::host::term::shown_from_percent(p)) << p << "%";
        exact_somewhere[static_cast<size_t>((*shown)[static_cast<size_t>(p)])] = true;
    }
    for (int d = 0; d < 64; ++d) {
        const int v = pc::dac_to_8bit(static_cast<uint8_t>(d));
        for (int got = std::max(0, v - 1); got <= std::min(255, v + 1); ++got)
            rule[static_cast<size_t>(v)][static_cast<size_t>(got)] =
                got == v || !exact_somewhere[static_cast<size_t>(v)];
    }
    expect_picture(*ramps, "the DAC ramps", 0, rule);
    end_pause("the DAC ramps");
    expect_ended_and_gone(0, "tamblo after its pause");
}

// With TERM=xterm and no COLORTERM the name says 16 colours, whose brown xterm and kitty show as
// olive (#CDCD00) and green as #00CD00; the terminal asked shows the VGA colours exactly. urxvt, with
// its own TERM (256 colours), reads back no 24-bit pen but has its palette set, and put back at the
// end: what the shell prints in brown's entry afterwards is urxvt's olive again.
class TextColours : public PicturesInATerminal {};

TEST_P(TextColours, TheVgaColoursWhereTheNameSaysSixteen) {
    temp_dir art;
    write_file(art / "PIC.ANS", "\x1b[43m          \x1b[42m          \x1b[0m\r\n");
    const bool own_term = GetParam().kind == which::urxvt;
    // Then a run of cells in brown's entry, printed by the shell.
    const std::string after = "; s=$?; printf '\\033[43m%40s\\033[m' ''; (exit $s)";
    ASSERT_NO_FATAL_FAILURE(start("env -u COLORTERM " + std::string(own_term ? "" : "TERM=xterm ") +
                                      std::string(MARLVIEW_EXE) + " --graphics=off PIC.ANS" + after,
                                  art.path()));
    // A cell's worth of each, at least, in its exact colour.
    auto count = [](const pc::rgb_image& shot, uint8_t r, uint8_t g, uint8_t b) {
        size_t n = 0;
        for (size_t p = 0; p + 2 < shot.rgb.size(); p += 3)
            n += shot.rgb[p] == r && shot.rgb[p + 1] == g && shot.rgb[p + 2] == b;
        return n;
    };
    size_t brown = 0, green = 0;
    testing_support::wait_until(
        [&] {
            const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
            if (!shot) return false;
            brown = count(*shot, 0xAA, 0x55, 0x00);
            green = count(*shot, 0x00, 0xAA, 0x00);
            return brown >= 100 && green >= 100;
        },
        15s, 100ms);
    EXPECT_GE(brown, 100u) << "brown cells";
    EXPECT_GE(green, 100u) << "green cells";
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    std::string status;
    testing_support::wait_until([&] { return !(status = testing_support::read_file(dir_ / "status")).empty(); }, 15s,
                                100ms);
    EXPECT_EQ(status, "0\n");
    if (GetParam().kind != which::urxvt) return;  // their palettes were never changed
    // urxvt's own colours are back: the shell's run in brown's entry is its olive.
    size_t own = 0;
    testing_support::wait_until(
        [&] {
            const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
            if (!shot) return false;
            brown = count(*shot, 0xAA, 0x55, 0x00);
            own = count(*shot, 0xCD, 0xCD, 0x00);
            return own >= 400 && brown == 0;
        },
        15s, 100ms);
    EXPECT_GE(own, 400u) << "the terminal's own colour of that entry";
    EXPECT_EQ(brown, 0u) << "brown cells left after the end";
}

INSTANTIATE_TEST_SUITE_P(ThreeTerminals, TextColours, ::testing::Values(xterm_kind, kitty_kind, urxvt_kind),
                         [](const ::testing::TestParamInfo<terminal_kind>& i) { return name_of(i.param); });

INSTANTIATE_TEST_SUITE_P(Xterm, SixelColours, ::testing::Values(xterm_kind),
                         [](const auto& instance) { return name_of(instance.param); });

INSTANTIATE_TEST_SUITE_P(XtermAndKitty, PicturesInATerminal, ::testing::Values(xterm_kind, kitty_kind),
                         [](const auto& instance) { return name_of(instance.param); });

}  // namespace
