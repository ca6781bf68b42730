// Test helpers for the window host end to end: an X server of the test's own (Xvfb), a program
// running in it in the background, keys typed with xdotool and screenshots taken with xwd.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "support/process.h"

namespace xvfb {

// The tools these tests drive, or the name of the first one missing.
std::optional<std::string> missing_tool();

// An Xvfb server on a display number it picks itself; DISPLAY is set to it for the test and for
// everything the test starts.
class server {
public:
    server();
    ~server();
    server(const server&) = delete;
    server& operator=(const server&) = delete;
    bool running() const { return pid_ > 0; }
    // End the server now, as a lost connection to a desktop would.
    void stop();
    const std::string& failure() const { return failure_; }

private:
    pid_t pid_ = -1;
    std::string failure_;
};

// A program started in the background with `env` added to the environment; its standard output
// and error go to files in `dir`. Killed when still running at the end of the test.
class program {
public:
    program(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::filesystem::path& dir,
            const std::filesystem::path& cwd = {});
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;
    pid_t pid() const { return pid_; }
    // The exit status (128 + signal when killed), or nothing if it is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);
    std::string error_output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path err_file_;
};

// A window manager (openbox) on the test's server, as on a desktop: it puts frames around
// windows, gives them the screen for full screen and closes them on Alt+F4. Its configuration is
// the system's, never the user's.
class window_manager {
public:
    // Where openbox is installed, or nothing.
    static std::optional<std::string> installed();
    // Started with its files in `dir`; waits up to `limit` for it to manage windows.
    window_manager(const std::filesystem::path& dir, std::chrono::milliseconds limit);
    bool running() const { return ready_; }
    std::string error_output() const { return program_ ? program_->error_output() : ""; }

private:
    std::unique_ptr<program> program_;
    bool ready_ = false;
};

// Where a window is on the screen and how big it is, as xdotool sees it.
struct geometry {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const geometry&, const geometry&) = default;
};
std::optional<geometry> window_geometry(const std::string& window);
// Polls until `test` accepts the window's geometry (returns it) or `limit` passes (returns the
// last one seen).
std::optional<geometry> wait_for_geometry(const std::string& window, const std::function<bool(const geometry&)>& test,
                                          std::chrono::milliseconds limit);
std::string to_string(const std::optional<geometry>& g);

// The first window whose title matches the regular expression `title`, waiting up to `limit`
// for it to be shown.
std::optional<std::string> find_window(const std::string& title, std::chrono::milliseconds limit);
std::string window_title(const std::string& window);
// Run one of the tools (xdotool, xwd, convert) with its arguments; its exit status.
int tool_status(std::vector<std::string> args);
// Type keys (xdotool key names: "a", "shift+a", "Up", "KP_Add") into the focused window.
bool type_keys(const std::string& window, const std::vector<std::string>& keys);
// The window's contents now, as 8-bit RGB.
std::optional<pc::rgb_image> screenshot(const std::string& window, const std::filesystem::path& dir);
// Ask the window to close, as a desktop's close button does (WM_DELETE_WINDOW).
bool close_window(const std::string& window);

// Where two pictures first differ, or "" when they are the same.
std::string difference(const pc::rgb_image& want, const pc::rgb_image& got);
// `image` with each pixel repeated `n` times across and down.
pc::rgb_image enlarged(const pc::rgb_image& image, int n);

// Screenshots of `window` until one equals `want` (returns ""), or the difference of the last
// one after `limit`.
std::string wait_for_picture(const std::string& window, const pc::rgb_image& want, const std::filesystem::path& dir,
                             std::chrono::milliseconds limit);

// A test of a program in a window: an X server of its own, skipped where the tools or the
// VGA font are missing.
class window_test : public ::testing::Test {
protected:
    void SetUp() override;
    // Start `args` (program and options; --display=window is added) in `cwd` and wait for its
    // window, whose title begins with `title`.
    void start(std::vector<std::string> args, const std::string& title, const std::filesystem::path& cwd = {});
    // The window shows `want` within a few seconds; `after` says what came before, for failures.
    void expect_picture(const pc::rgb_image& want, const std::string& after);

    testing_support::temp_dir dir_;
    std::unique_ptr<server> server_;
    std::unique_ptr<program> program_;
    std::string window_;
};

// The .png snapshot of a headless run of `args` (program and options) typing `keys` in `cwd`;
// the run must end by using up its keys (status 124).
pc::rgb_image headless_picture(const testing_support::temp_dir& dir, std::vector<std::string> args,
                               const std::string& keys, const std::filesystem::path& cwd = {});
// The last frame of the two-frame test animation ANIM.FLI in `cwd`, as `tamblo --dump-frames`
// writes it into `dir`/frames.
pc::rgb_image dumped_last_frame(const testing_support::temp_dir& dir, const std::string& tamblo,
                                const std::filesystem::path& cwd);

}  // namespace xvfb
