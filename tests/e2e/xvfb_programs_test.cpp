// marlview and tamblo in a window on an X server of the test's own: what the window shows after
// each key equals, pixel for pixel at scale 1, the snapshot of the same keys run headless.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/xvfb_session.h"
#include "support/fli_writer.h"
#include "support/process.h"

#if MARL_HAVE_SDL2

namespace {

using namespace std::chrono_literals;
using testing_support::temp_dir;
using testing_support::write_file;
namespace fli = testing_support::fli;

// One step of a window test: keys typed in the window with xdotool, every key so far as a
// headless key script, and what the screen then is.
struct step_keys {
    std::vector<std::string> typed;
    const char* script;
    const char* what;
};

class ProgramsInAWindow : public xvfb::window_test {
protected:
    bool wait_until_idle() {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!testing_support::waits_without_deadline(program_->pid())) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(ProgramsInAWindow, MarlviewBrowserAndViewerLookAsHeadless) {
    temp_dir art;
    write_file(art / "HELLO.ANS",
               "\x1b[1;33mHello\x1b[0m, \x1b[44;37m window \x1b[0m\r\n\x1b[31m\xdb\xdb\xb2\xb1\xb0 red\r\n");
    write_file(art / "PLAIN.ANS", "plain text\r\n");
    std::filesystem::create_directory(art / "SUB");
    struct step {
        std::vector<std::string> typed;  // in the window, with xdotool
        const char* script;              // every key so far, as a headless key script
        const char* what;
    };
    const step steps[] = {
        {{}, "", "the browser: list and status bar"},
        {{"Down", "Down", "Down"}, "<Down> <Down> <Down>", "the highlight on HELLO.ANS"},
        {{"Return"}, "<Down> <Down> <Down> <Enter>", "HELLO.ANS viewed"},
        {{"Escape"}, "<Down> <Down> <Down> <Enter> <Esc>", "back in the browser"},
    };
    ASSERT_NO_FATAL_FAILURE(start({MARLVIEW_EXE, "--scale=1"}, "marlview", art.path()));
    for (const step& s : steps) {
        if (!s.typed.empty()) {
            // The viewer's scroll-in takes a key that arrives while its last step is on screen:
            // type only once the program waits for a key, so each lands where the script's does.
            ASSERT_TRUE(wait_until_idle()) << "marlview never came to wait for a key before " << s.what;
            ASSERT_TRUE(xvfb::type_keys(window_, s.typed));
        }
        expect_picture(xvfb::headless_picture(dir_, {MARLVIEW_EXE}, s.script, art.path()), s.what);
    }
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    EXPECT_EQ(program_->wait(10s), 0) << program_->error_output();
}

// --font=80x50: the viewer's 50 rows of the 8x8 font in the same 640x400 as the browser's 25, a
// page up by 50 rows, and the browser's own font back after.
TEST_F(ProgramsInAWindow, FiftyRowsOfTheEightLineFontLookAsHeadless) {
    temp_dir art;
    std::string lines;
    for (int n = 1; n <= 70; ++n)
        lines += "\x1b[1;3" + std::to_string(n % 7 + 1) + "mLine " + std::to_string(n) + "\r\n";
    write_file(art / "TALL.ANS", lines);
    const step_keys steps[] = {
        {{"Down", "Down", "Down", "Return"}, "<Down> <Down> <Down> <Enter>", "TALL.ANS on 50 rows"},
        {{"Prior"}, "<Down> <Down> <Down> <Enter> <wait 1000> <PgUp>", "a page up: its first 50 rows"},
        {{"Escape"}, "<Down> <Down> <Down> <Enter> <wait 1000> <PgUp> <Esc>", "back in the browser"},
    };
    ASSERT_NO_FATAL_FAILURE(start({MARLVIEW_EXE, "--scale=1", "--font=80x50"}, "marlview", art.path()));
    for (const step_keys& s : steps) {
        ASSERT_TRUE(wait_until_idle()) << "marlview never came to wait for a key before " << s.what;
        ASSERT_TRUE(xvfb::type_keys(window_, s.typed));
        expect_picture(xvfb::headless_picture(dir_, {MARLVIEW_EXE, "--font=80x50"}, s.script, art.path()), s.what);
    }
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    EXPECT_EQ(program_->wait(10s), 0) << program_->error_output();
}

// A piece in 9-dot cells is 720 pixels wide; the window, opened for 640, widens to show all of
// it at the window's scale: --scale=1's own, or the opening scale stepped down to what the test's
// 1280-wide screen holds. (Snapshots are drawn in 8-dot cells, so the picture is checked at its edges.)
class NineDotsInAWindow : public ProgramsInAWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(NineDotsInAWindow, TheWholePictureShowsAtOneScale) {
    temp_dir art;
    // Full blocks in yellow at the first cell of row 1 and the last of row 2.
    write_file(art / "WIDE.ANS", "\x1b[1;33m\xdb\r\n\x1b[79C\xdb\r\n");
    std::vector<std::string> args{MARLVIEW_EXE, "--letter-spacing=9", "WIDE.ANS"};
    if (*GetParam()) args.insert(args.begin() + 1, GetParam());
    ASSERT_NO_FATAL_FAILURE(start(args, "marlview", art.path()));
    const auto whole = xvfb::wait_for_geometry(
        window_, [](const xvfb::geometry& g) { return g.w == 720 && g.h == 400; }, 10s);
    ASSERT_TRUE(whole && whole->w == 720 && whole->h == 400) << xvfb::to_string(whole);
    const std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
    ASSERT_TRUE(shot && shot->width == 720 && shot->height == 400);
    const auto yellow = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * shot->width + x) * 3;
        return shot->rgb[at] == 0xFF && shot->rgb[at + 1] == 0xFF && shot->rgb[at + 2] == 0x55;
    };
    EXPECT_TRUE(yellow(0, 0) && yellow(8, 15)) << "the first cell";
    EXPECT_TRUE(yellow(711, 16) && yellow(719, 31)) << "the 80th cell, its 9th column too";
    // The first Escape leaves the piece for the closing help, the second ends the run.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(wait_until_idle());
        ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    }
    EXPECT_EQ(program_->wait(10s), 0) << program_->error_output();
}

INSTANTIATE_TEST_SUITE_P(Scales, NineDotsInAWindow, ::testing::Values("--scale=1", ""));

TEST_F(ProgramsInAWindow, TamblosLastFrameLooksAsItsDumpAndAKeyEndsThePause) {
    temp_dir anim;
    fli::write(anim / "ANIM.FLI", fli::two_frames());
    const pc::rgb_image last = xvfb::dumped_last_frame(dir_, TAMBLO_EXE, anim.path());
    ASSERT_FALSE(::testing::Test::HasFailure());

    ASSERT_NO_FATAL_FAILURE(start({TAMBLO_EXE, "--scale=1", "ANIM.FLI", "30"}, "tamblo", anim.path()));
    // Mode 13h on the 640x400 monitor of scale 1: each pixel 2x2.
    expect_picture(xvfb::enlarged(last, 2), "playing ANIM.FLI");
    EXPECT_EQ(xvfb::window_title(window_), "tamblo - ANIM.FLI");
    // Keys typed before the pause begins are thrown away, and nothing shows when it has begun:
    // type until one ends the 30-second pause, well before it would end by itself.
    std::optional<int> status;
    for (int tries = 0; tries < 10 && !status; ++tries) {
        ASSERT_TRUE(xvfb::type_keys(window_, {"space"}));
        status = program_->wait(1s);
    }
    EXPECT_EQ(status, 0) << program_->error_output();
}

TEST_F(ProgramsInAWindow, AVesaModeLooksAsItsDump) {
    namespace flc = testing_support::fli::flc;
    temp_dir anim;
    // A 640x400 FLC plays in mode 100h, which fills the window of scale 1 pixel for pixel.
    flc::image a = flc::blank(640, 400), b = flc::blank(640, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            a.at(x, y) = static_cast<uint8_t>(x / 40 + y / 25 * 16);
            b.at(x, y) = static_cast<uint8_t>((x + y) / 9);
        }
    flc::file_options o;
    o.width = 640;
    o.height = 400;
    o.ring = false;
    fli::write(anim / "ANIM.FLI",
               flc::file({fli::frame({flc::byte_run_encode(a)}),
                          fli::frame({flc::palette_256_chunk(fli::bytes(768, 200)), *flc::delta_flc_encode(a, b)})},
                         o));
    const pc::rgb_image last = xvfb::dumped_last_frame(dir_, TAMBLO_EXE, anim.path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_EQ(last.width, 640);

    ASSERT_NO_FATAL_FAILURE(start({TAMBLO_EXE, "--scale=1", "ANIM.FLI", "30"}, "tamblo", anim.path()));
    expect_picture(last, "a 640x400 FLC in mode 100h");
    std::optional<int> status;
    for (int tries = 0; tries < 10 && !status; ++tries) {
        ASSERT_TRUE(xvfb::type_keys(window_, {"space"}));
        status = program_->wait(1s);
    }
    EXPECT_EQ(status, 0) << program_->error_output();
}

}  // namespace

#endif  // MARL_HAVE_SDL2
