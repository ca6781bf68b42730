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
