// The window display end to end: the demo program in a real window on an X server of the test's
// own, typed at with xdotool and photographed with xwd, against headless runs of the same keys.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#if __has_include(<X11/Xlib.h>) && __has_include(<X11/Xproto.h>)
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/xvfb_session.h"
#include "platform/host/window/window_x_errors.h"
#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"
#include "support/snapshot.h"

namespace {

using namespace std::chrono_literals;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

#if MARL_HAVE_SDL2

// The screen pc_demo shows headless after `keys`, as its .png snapshot.
pc::rgb_image headless_picture(const temp_dir& dir, const std::string& keys) {
    return xvfb::headless_picture(dir, {PC_DEMO_EXE}, keys);
}

class WindowDisplay : public xvfb::window_test {
protected:
    void start(const std::vector<std::string>& options) {
        std::vector<std::string> args = {PC_DEMO_EXE};
        args.insert(args.end(), options.begin(), options.end());
        window_test::start(args, "pc_demo$");
    }
};

TEST_F(WindowDisplay, TextAndMode13hLookAsTheHeadlessSnapshotPixelForPixel) {
    const pc::rgb_image start_screen = headless_picture(dir_, "");
    const pc::rgb_image after_a = headless_picture(dir_, "a");
    // Mode 13h fills the same 640x400 monitor: each of its pixels is 2x2 at scale 1.
    const pc::rgb_image picture = xvfb::enlarged(headless_picture(dir_, "a g"), 2);
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1"}));
    expect_picture(start_screen, "start");
    ASSERT_TRUE(xvfb::type_keys(window_, {"a"}));
    expect_picture(after_a, "a");
    ASSERT_TRUE(xvfb::type_keys(window_, {"g"}));
    expect_picture(picture, "g");
    // Any key leaves the picture; Escape then ends the program by itself.
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    expect_picture(headless_picture(dir_, "a g <Esc>"), "g Escape");
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    EXPECT_EQ(program_->wait(10s), 0) << program_->error_output();
}

TEST_F(WindowDisplay, KeysTypedInTheWindowGiveThePcKeyWords) {
    struct typed {
        const char* xdotool;  // what the user presses
        const char* script;   // the same key in a headless key script
    };
    const typed keys[] = {
        {"Up", "<Up>"},
        {"End", "<End>"},
        {"Next", "<PgDn>"},
        {"Delete", "<Del>"},
        {"F1", "<F1>"},
        {"F12", "<F12>"},
        {"Return", "<Enter>"},
        {"BackSpace", "<Bksp>"},
        {"Tab", "<Tab>"},
        {"shift+a", "A"},
        {"shift+1", "!"},
        {"shift+apostrophe", "\""},
        {"bracketleft", "["},
        {"KP_Add", "<Grey+>"},
        {"KP_Subtract", "<Grey->"},
        // xdotool names keys by what they give without Num Lock: KP_Up is the keypad's 8.
        {"KP_Up", "<Up>"},
    };
    const std::string snapshot = (dir_ / "s.txt").string();
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1", "--snapshot=" + snapshot}));
    for (const typed& k : keys) {
        ASSERT_TRUE(xvfb::type_keys(window_, {k.xdotool}));
        expect_picture(headless_picture(dir_, k.script), std::string(k.xdotool) + " for " + k.script);
    }
    // With Num Lock on, the keypad's 8 types '8' with its own scan code (48h), which no key
    // script names; pc_demo's last screen shows it ('x' ends the program, status 3).
    ASSERT_TRUE(xvfb::type_keys(window_, {"Num_Lock", "KP_Up", "x"}));
    EXPECT_EQ(program_->wait(10s), 3);
    std::string error;
    const std::optional<testing_support::snapshot> last = testing_support::read_snapshot(snapshot, &error);
    ASSERT_TRUE(last.has_value()) << error;
    EXPECT_EQ(last->screen().row(25).substr(0, 8), "KEY 4838");
}

TEST_F(WindowDisplay, BlinkingTextBlinks) {
    const pc::rgb_image on = headless_picture(dir_, "");
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1"}));
    expect_picture(on, "start");
    // pc_demo writes "BLINK" in blinking yellow on black at row 17, columns 3-7.
    const int left = 2 * 8, right = 7 * 8, top = 16 * 16, bottom = 17 * 16;
    std::optional<pc::rgb_image> off;
    for (int i = 0; i < 100 && !off; ++i) {
        std::optional<pc::rgb_image> shot = xvfb::screenshot(window_, dir_.path());
        if (shot && !xvfb::difference(on, *shot).empty()) off = std::move(shot);
    }
    ASSERT_TRUE(off.has_value()) << "the screen never changed";
    ASSERT_EQ(off->width, on.width);
    for (int y = 0; y < on.height; ++y) {
        for (int x = 0; x < on.width; ++x) {
            const size_t at = (static_cast<size_t>(y) * on.width + x) * 3;
            const bool in_blink = x >= left && x < right && y >= top && y < bottom;
            const bool black = off->rgb[at] == 0 && off->rgb[at + 1] == 0 && off->rgb[at + 2] == 0;
            const bool same =
                off->rgb[at] == on.rgb[at] && off->rgb[at + 1] == on.rgb[at + 1] && off->rgb[at + 2] == on.rgb[at + 2];
            ASSERT_TRUE(in_blink ? black : same) << "(" << x << ", " << y << ")";
        }
    }
}

TEST_F(WindowDisplay, ScaleAndAspect) {
    const pc::rgb_image screen = headless_picture(dir_, "");
    ASSERT_NO_FATAL_FAILURE(start({"--scale=2"}));
    expect_picture(xvfb::enlarged(screen, 2), "start at scale 2");
    ASSERT_TRUE(xvfb::type_keys(window_, {"Escape"}));
    ASSERT_EQ(program_->wait(10s), 0);

    // 4:3: 400 lines shown on 480, each screen row one of the source rows in order, give or take
    // the rounding of the stretch.
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1", "--aspect"}));
    const size_t row_bytes = 640 * 3;
    std::optional<pc::rgb_image> shot;
    auto same_row = [&](int shot_row, int screen_row) {
        if (screen_row < 0 || screen_row >= 400) return false;
        const auto from = shot->rgb.begin() + static_cast<std::ptrdiff_t>(shot_row * row_bytes);
        return std::equal(from, from + static_cast<std::ptrdiff_t>(row_bytes),
                          screen.rgb.begin() + static_cast<std::ptrdiff_t>(screen_row * row_bytes));
    };
    // Until the first picture is up: the top and bottom rows are the screen's.
    for (int i = 0; i < 100; ++i) {
        shot = xvfb::screenshot(window_, dir_.path());
        if (shot && shot->width == 640 && shot->height == 480 && same_row(0, 0) && same_row(479, 399)) break;
    }
    ASSERT_TRUE(shot.has_value());
    ASSERT_EQ(shot->width, 640);
    ASSERT_EQ(shot->height, 480);
    for (int y = 0; y < 480; ++y) {
        const int source = y * 400 / 480;
        EXPECT_TRUE(same_row(y, source) || same_row(y, source - 1) || same_row(y, source + 1)) << "row " << y;
    }
}

// `picture` in the middle of a black area of `w` x `h`.
pc::rgb_image framed(const pc::rgb_image& picture, int w, int h) {
    pc::rgb_image out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3, 0)};
    const int left = (w - picture.width) / 2, top = (h - picture.height) / 2;
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.rgb.begin() + static_cast<std::ptrdiff_t>(y) * picture.width * 3, picture.width * 3,
                    out.rgb.begin() + (static_cast<std::ptrdiff_t>(top + y) * w + left) * 3);
    return out;
}

TEST_F(WindowDisplay, AResizedWindowShowsThePictureCentredAtTheBestScale) {
    const pc::rgb_image screen = headless_picture(dir_, "");
    const pc::rgb_image picture = headless_picture(dir_, "g");
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1"}));
    // At the screen's corner, so that xwd sees all of it.
    ASSERT_EQ(xvfb::tool_status({"xdotool", "windowmove", "--sync", window_, "0", "0"}), 0);
    ASSERT_EQ(xvfb::tool_status({"xdotool", "windowsize", "--sync", window_, "1280", "900"}), 0);
    expect_picture(framed(xvfb::enlarged(screen, 2), 1280, 900), "resizing to 1280x900");
    ASSERT_TRUE(xvfb::type_keys(window_, {"g"}));
    expect_picture(framed(xvfb::enlarged(picture, 4), 1280, 900), "g");
    // Mode 13h picks its own best scale: 3 in a window where text would have 1.
    ASSERT_EQ(xvfb::tool_status({"xdotool", "windowsize", "--sync", window_, "960", "640"}), 0);
    expect_picture(framed(xvfb::enlarged(picture, 3), 960, 640), "resizing to 960x640");
}

// The window display under a window manager, as on a desktop.
class WindowOnADesktop : public WindowDisplay {
protected:
    void SetUp() override {
        WindowDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!xvfb::window_manager::installed())
            return testing_support::missing(
                "openbox is not installed (tools/install-deps.sh installs it): "
                "full screen needs a window manager");
        window_manager_ = std::make_unique<xvfb::window_manager>(dir_.path(), 10s);
        ASSERT_TRUE(window_manager_->running()) << "openbox did not start: " << window_manager_->error_output();
    }

    // The window's geometry once `want`, or what it was after a few seconds.
    std::string geometry_becomes(const xvfb::geometry& want) {
        return xvfb::to_string(xvfb::wait_for_geometry(
            window_, [&](const xvfb::geometry& g) { return g == want; }, 10s));
    }

    std::unique_ptr<xvfb::window_manager> window_manager_;
};

// The test's X server has a screen of 1280x1024.
constexpr xvfb::geometry whole_screen{0, 0, 1280, 1024};

TEST_F(WindowOnADesktop, AltEnterTogglesFullScreenWithThePictureCentredAtTheBestScale) {
    const pc::rgb_image screen = headless_picture(dir_, "");
    const pc::rgb_image after_a = headless_picture(dir_, "a");
    const pc::rgb_image picture = headless_picture(dir_, "a g");
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1"}));
    expect_picture(screen, "start");
    const std::optional<xvfb::geometry> windowed = xvfb::window_geometry(window_);
    ASSERT_TRUE(windowed.has_value());
    ASSERT_EQ(windowed->w, 640);
    ASSERT_EQ(windowed->h, 400);

    ASSERT_TRUE(xvfb::type_keys(window_, {"alt+Return"}));
    EXPECT_EQ(geometry_becomes(whole_screen), xvfb::to_string(whole_screen)) << "after Alt+Enter";
    // The text at scale 2 is 1280x800, with 112 black lines above and below; scale 3 would not fit.
    expect_picture(framed(xvfb::enlarged(screen, 2), 1280, 1024), "Alt+Enter");
    // Keys still reach the program, and the Alt of Alt+Enter is not left held down: 'a' is 'a'.
    ASSERT_TRUE(xvfb::type_keys(window_, {"a"}));
    expect_picture(framed(xvfb::enlarged(after_a, 2), 1280, 1024), "Alt+Enter a");
    // Mode 13h on the whole screen: 320x200 at 4 is 1280x800 too.
    ASSERT_TRUE(xvfb::type_keys(window_, {"g"}));
    expect_picture(framed(xvfb::enlarged(picture, 4), 1280, 1024), "Alt+Enter a g");

    // Back to the window as it was; the program never saw the Enter (any key would leave the
    // mode-13h picture).
    ASSERT_TRUE(xvfb::type_keys(window_, {"alt+Return"}));
    EXPECT_EQ(geometry_becomes(*windowed), xvfb::to_string(windowed)) << "after Alt+Enter again";
    expect_picture(xvfb::enlarged(picture, 2), "Alt+Enter a g Alt+Enter");

    // The window manager's Alt+F4 closes the window, which ends the run as Ctrl+C does.
    ASSERT_TRUE(xvfb::type_keys(window_, {"alt+F4"}));
    EXPECT_EQ(program_->wait(10s), 130) << program_->error_output();
}

TEST_F(WindowDisplay, ClosingTheWindowEndsTheRunAsCtrlCDoes) {
    const std::string snapshot = (dir_ / "s.txt").string();
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1", "--snapshot=" + snapshot}));
    ASSERT_TRUE(xvfb::type_keys(window_, {"b"}));
    ASSERT_TRUE(xvfb::close_window(window_));
    EXPECT_EQ(program_->wait(10s), 130) << program_->error_output();
    // The host finished in order: the last screen was written.
    const std::optional<testing_support::snapshot> last = testing_support::read_snapshot(snapshot);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->screen().contains("KEY 3062"));
}

TEST_F(WindowDisplay, CtrlCEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(start({"--scale=1"}));
    ASSERT_TRUE(xvfb::type_keys(window_, {"ctrl+c"}));
    EXPECT_EQ(program_->wait(10s), 130) << program_->error_output();
}

// The X server going away, also while the program is closing its window (a logout ends both at
// once), ends the program instead of leaving it spinning on the lost connection.
TEST_F(WindowDisplay, LosingTheXServerEndsTheProgram) {
    for (const bool closing : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(start({"--scale=1"}));
        if (closing) ::kill(program_->pid(), SIGTERM);
        server_->stop();
        const std::optional<int> status = program_->wait(10s);
        ASSERT_TRUE(status.has_value()) << "still running without its display" << (closing ? ", closing" : "");
        EXPECT_NE(*status, 0);
        server_ = std::make_unique<xvfb::server>();
        ASSERT_TRUE(server_->running());
    }
}

#if __has_include(<X11/Xlib.h>) && __has_include(<X11/Xproto.h>)
// Errors seen by the handler that was there before the window host's.
int errors_passed_on = 0;
int count_error(Display*, XErrorEvent*) {
    ++errors_passed_on;
    return 0;
}

// SDL's wakeup message can reach a window the program has just destroyed (when the server reads
// its two connections out of order, as it may under load) and Xlib's own handler would end the
// program with status 1: the window host drops that error, and only that one.
TEST_F(WindowDisplay, AMessageToAWindowThatIsGoneEndsNothingOtherErrorsArePassedOn) {
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(xlib, nullptr);
    auto symbol = [&](const char* name) { return ::dlsym(xlib, name); };
    auto set_handler = reinterpret_cast<decltype(&XSetErrorHandler)>(symbol("XSetErrorHandler"));
    auto open_display = reinterpret_cast<decltype(&XOpenDisplay)>(symbol("XOpenDisplay"));
    auto create = reinterpret_cast<decltype(&XCreateSimpleWindow)>(symbol("XCreateSimpleWindow"));
    auto destroy = reinterpret_cast<decltype(&XDestroyWindow)>(symbol("XDestroyWindow"));
    auto send_event = reinterpret_cast<decltype(&XSendEvent)>(symbol("XSendEvent"));
    auto map = reinterpret_cast<decltype(&XMapWindow)>(symbol("XMapWindow"));
    auto sync = reinterpret_cast<decltype(&XSync)>(symbol("XSync"));
    auto close_display = reinterpret_cast<decltype(&XCloseDisplay)>(symbol("XCloseDisplay"));
    ASSERT_TRUE(set_handler && open_display && create && destroy && send_event && map && sync && close_display);
    const XErrorHandler xlib_own = set_handler(count_error);
    pc::host::window_x_errors::install();
    Display* d = open_display(nullptr);
    ASSERT_NE(d, nullptr);
    const Window gone = create(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    destroy(d, gone);
    errors_passed_on = 0;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.format = 32;
    send_event(d, gone, False, NoEventMask, &e);
    sync(d, False);
    EXPECT_EQ(errors_passed_on, 0) << "a message to a window that is gone";
    map(d, gone);
    sync(d, False);
    EXPECT_EQ(errors_passed_on, 1) << "mapping a window that is gone";
    close_display(d);
    set_handler(xlib_own);  // the window host's handler stays in front, passing on to Xlib's
}
#endif

// SDL's dummy video driver needs no X server: the window host opens, runs and ends in order on a
// signal, as a desktop's logout would end it.
TEST(WindowWithoutX, DummyDriverRunsAndATerminationSignalEndsInOrder) {
    if (!pc::load_vga_font()) GTEST_SKIP() << "the VGA font of console-data is not installed";
    temp_dir dir;
    const std::string snapshot = (dir / "s.txt").string();
    xvfb::program demo({PC_DEMO_EXE, "--display=window", "--snapshot=" + snapshot}, {"SDL_VIDEODRIVER=dummy"},
                       dir.path());
    ASSERT_FALSE(demo.wait(500ms).has_value()) << demo.error_output();
    ::kill(demo.pid(), SIGTERM);
    EXPECT_EQ(demo.wait(10s), 130) << demo.error_output();
    const std::optional<testing_support::snapshot> last = testing_support::read_snapshot(snapshot);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->screen().contains("pc_demo: colour test"));
}

TEST(WindowWithoutX, NoDisplayGivesAClearMessage) {
    temp_dir dir;
    xvfb::program demo({PC_DEMO_EXE, "--display=window"}, {"SDL_VIDEODRIVER=x11", "DISPLAY=:9999"}, dir.path());
    EXPECT_EQ(demo.wait(10s), 2);
    EXPECT_NE(demo.error_output().find("pc_demo: cannot open a window"), std::string::npos) << demo.error_output();
}

#else

TEST(WindowDisplay, WithoutSdlTheWindowDisplaySaysItWasNotBuiltIn) {
    const auto r = run_program({PC_DEMO_EXE, "--display=window"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not built in"), std::string::npos) << r.err;
}

#endif  // MARL_HAVE_SDL2

}  // namespace
