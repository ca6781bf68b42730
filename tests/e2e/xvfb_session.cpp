/*
 * Runs programs in windows on a private X server and compares what they show, pixel by pixel, with
 * expected pictures. The server has to come first: it puts the display number it reads from Xvfb
 * into DISPLAY, and programs started later get a copy of this process's environment. Windows are
 * known by the decimal id xdotool prints, and the queries, keystrokes and screenshots are runs of
 * command-line tools. The waiting functions poll until a deadline, most of them handing back the
 * last thing seen so that a failure can say what was there. The fixture ties this together: check
 * the tools, start the server, start the program, find its window, compare pictures.
 */
#include "e2e/xvfb_session.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
// Left undefined without the header; the #if further down then reads it as 0 and picks the
// close_window that returns false.
#define XVFB_HAVE_XLIB 1
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/headless.h"
#include "support/process.h"
#include "support/requirement.h"

extern char** environ;

namespace xvfb {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr const char* xvfb_path = "/usr/bin/Xvfb";

// Looks in three fixed directories, in this order, and not in PATH, so the caller's PATH has no
// say in which tool runs.
std::optional<std::string> path_of(const std::string& tool) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::filesystem::path p = std::filesystem::path(dir) / tool;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return std::nullopt;
}

testing_support::run_result tool(const std::string& name, std::vector<std::string> args) {
    const std::optional<std::string> path = path_of(name);
    if (!path) return {};
    args.insert(args.begin(), *path);
    return testing_support::run_program(args, {}, 20);
}

// The pointers lead into `strings`, which must outlive the result and stay unchanged until the
// spawn. The closing null is how posix_spawn finds the end of argv and envp.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Follows the shell's convention: exit code 3 gives 3, an end by SIGTERM (15) gives 128 + 15 =
// 143.
int status_of(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus); }

// Read the display number Xvfb writes to `fd` once it is ready.
std::optional<std::string> read_display_number(int fd, std::chrono::milliseconds limit) {
    std::string got;
    const steady::time_point deadline = steady::now() + limit;
    while (got.find('\n') == std::string::npos) {
        // Worked out anew each round, since the number may arrive in pieces and all reads together
        // share the one limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
        if (left <= 0ms) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // Zero is a timeout and a negative value an interrupted or failed poll; either way the top
        // of the loop decides whether time is left.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return std::nullopt;  // the server ended
        got.append(buf, static_cast<size_t>(n));
    }
    // Drops the newline and whatever follows it, leaving the bare number for DISPLAY.
    got.resize(got.find('\n'));
    return got;
}

}  // namespace

std::optional<std::string> missing_tool() {
    if (::access(xvfb_path, X_OK) != 0) return std::string("Xvfb");
    for (const char* t : {"xdotool", "xwd", "convert"})
        if (!path_of(t)) return std::string(t);
    return std::nullopt;
}

server::server() {
    int fds[2];
    if (::pipe(fds) != 0) {
        failure_ = "no pipe";
        return;
    }
    // With -displayfd Xvfb picks a free display itself and writes its number to the pipe's write
    // end, which the child inherits under the same descriptor number. -noreset keeps the server
    // from resetting when its last client leaves, which would otherwise happen between two
    // short-lived xdotool runs.
    std::vector<std::string> args = {xvfb_path,   "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          "1280x1024x24",
                                     "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv = c_strings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, xvfb_path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end has to be closed before this read: only then does the pipe report its
    // end when Xvfb dies early, instead of the wait lasting the full 10 s.
    const std::optional<std::string> number = rc == 0 ? read_display_number(fds[0], 10s) : std::nullopt;
    ::close(fds[0]);
    if (rc == 0) pid_ = pid;
    if (!number) {
        failure_ = "Xvfb did not start";
        return;
    }
    ::setenv("DISPLAY", (":" + *number).c_str(), 1);
}

server::~server() { stop(); }

void server::stop() {
    // Makes a second call do nothing. When a new server is assigned over a stopped one, the new
    // one is built and sets DISPLAY first; the old one's destructor then must not unset it.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // An X server now and then sits on SIGTERM (seen with a client's connection half closed): it
    // gets 5 s to end, then it is killed, so that a test's end never waits on it.
    int wstatus = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // waitpid gives 0 only while the child still runs; its pid means it has been reaped, and -1 an
    // error, and both leave the loop.
    while (::waitpid(pid_, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    ::unsetenv("DISPLAY");
}

// Builds the environment and the redirections, then spawns without waiting. The file actions run
// in the child in the order they are added.
program::program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::filesystem::path& dir, const std::filesystem::path& cwd)
    : err_file_(dir / "stderr.txt") {
    std::vector<std::string> arg_copy = args;
    std::vector<std::string> env_copy;
    // The variables given replace those of the same name.
    auto given = [&](const std::string& entry) {
        // The name keeps its '=', so that a given "DISPLAY=:5" replaces "DISPLAY=:1" but leaves a
        // variable such as "DISPLAY_X=1" alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& e : env)
            if (e.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!given(*e)) env_copy.emplace_back(*e);
    env_copy.insert(env_copy.end(), env.begin(), env.end());
    std::vector<char*> argv = c_strings(arg_copy);
    std::vector<char*> envp = c_strings(env_copy);
    const std::string out_file = (dir / "stdout.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the opens, so a relative `dir` is still resolved against the test's own
    // directory, where error_output() looks for the file too. A relative program path, however, is
    // resolved after the change.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // no controlling terminal
    // There is no PATH search: argv[0] must be a path. On failure the value left in pid_ can't be
    // relied on, so it is set back to -1, which wait() and the destructor test for.
    if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

program::~program() {
    // Once wait() has reaped the child its pid may belong to another process, so it must not be
    // signalled again.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
    int wstatus = 0;
    ::waitpid(pid_, &wstatus, 0);
}

std::optional<int> program::wait(std::chrono::milliseconds limit) {
    // The status can be collected from the system only once, so later calls answer from status_. A
    // program that never started gives nothing at once, without waiting for `limit`.
    if (status_ || pid_ <= 0) return status_;
    const steady::time_point deadline = steady::now() + limit;
    for (;;) {
        int wstatus = 0;
        if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) {
            status_ = status_of(wstatus);
            return status_;
        }
        // Tested after waitpid, so a limit of 0 ms still makes one check; window_manager relies on
        // that.
        if (steady::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

std::string program::error_output() const { return testing_support::read_file(err_file_); }

std::optional<std::string> window_manager::installed() { return path_of("openbox"); }

window_manager::window_manager(const std::filesystem::path& dir, std::chrono::milliseconds limit) {
    const std::optional<std::string> openbox = installed();
    if (!openbox) return;
    // A directory of its own, because each program writes stdout.txt and stderr.txt into the one
    // it is given, and the program under test uses `dir` itself. It must exist before the spawn
    // opens those files.
    const std::filesystem::path home = dir / "openbox";
    std::filesystem::create_directories(home);
    // Openbox runs the startup command once it manages the screen; the file it makes says so.
    const std::filesystem::path ready = home / "ready";
    program_ = std::make_unique<program>(
        std::vector<std::string>{*openbox, "--sm-disable", "--startup", "touch " + ready.string()},
        std::vector<std::string>{"XDG_CONFIG_HOME=" + (home / "config").string(),
                                 "XDG_CACHE_HOME=" + (home / "cache").string(),
                                 "XDG_DATA_HOME=" + (home / "data").string()},
        home);
    const steady::time_point deadline = steady::now() + limit;
    // The file is looked for first, so it counts even when the deadline has just passed. If
    // openbox ends early or time runs out, ready_ stays false.
    while (!(ready_ = std::filesystem::exists(ready)) && steady::now() < deadline && !program_->wait(0ms))
        std::this_thread::sleep_for(20ms);
}

std::optional<geometry> window_geometry(const std::string& window) {
    const auto r = tool("xdotool", {"getwindowgeometry", "--shell", window});
    if (r.status != 0) return std::nullopt;
    // Lines of NAME=number.
    auto value = [&](const std::string& name) -> std::optional<int> {
        // The leading newline ties the match to the start of a line, so a name can't match inside
        // a longer one. It also means that the very first line is never found; xdotool prints the
        // window id there.
        const size_t at = r.out.find("\n" + name + "=");
        if (at == std::string::npos) return std::nullopt;
        // Skips the newline, the name and the '=': for "X" that is 1 + 2 = 3 characters past `at`.
        return std::atoi(r.out.c_str() + at + name.size() + 2);
    };
    const auto x = value("X"), y = value("Y"), w = value("WIDTH"), h = value("HEIGHT");
    if (!x || !y || !w || !h) return std::nullopt;
    return geometry{*x, *y, *w, *h};
}

std::optional<geometry> wait_for_geometry(const std::string& window, const std::function<bool(const geometry&)>& test,
                                          std::chrono::milliseconds limit) {
    const steady::time_point deadline = steady::now() + limit;
    std::optional<geometry> last;
    // Looks at least once, even with a limit of 0. `last` outlives failed readings, so nothing is
    // returned only if no reading succeeded.
    do {
        if (const std::optional<geometry> now = window_geometry(window)) {
            last = now;
            if (test(*now)) break;
        }
        std::this_thread::sleep_for(20ms);
    } while (steady::now() < deadline);
    return last;
}

std::string to_string(const std::optional<geometry>& g) {
    if (!g) return "no geometry";
    return std::to_string(g->w) + "x" + std::to_string(g->h) + " at (" + std::to_string(g->x) + ", " +
           std::to_string(g->y) + ")";
}

std::optional<std::string> find_window(const std::string& title, std::chrono::milliseconds limit) {
    const steady::time_point deadline = steady::now() + limit;
    while (steady::now() < deadline) {
        const auto r = tool("xdotool", {"search", "--onlyvisible", "--name", title});
        // xdotool prints one id per line; the first is taken when several windows match.
        if (r.status == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// `args` must not be empty: its first entry names the tool and is copied out before the erase
// shifts the rest.
int tool_status(std::vector<std::string> args) {
    const std::string name = args.front();
    args.erase(args.begin());
    return tool(name, args).status;
}

std::string window_title(const std::string& window) {
    std::string name = tool("xdotool", {"getwindowname", window}).out;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

bool type_keys(const std::string& window, const std::vector<std::string>& keys) {
    // Without a window manager the focus must be given by hand; keys then go through XTEST as
    // from a real keyboard.
    if (tool("xdotool", {"windowfocus", "--sync", window}).status != 0) return false;
    std::vector<std::string> args = {"key", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    return tool("xdotool", args).status == 0;
}

// The file names are fixed, so each shot overwrites the one before in `dir`. The "xwd:" and
// "png24:" prefixes tell convert the formats outright.
std::optional<pc::rgb_image> screenshot(const std::string& window, const std::filesystem::path& dir) {
    const std::string xwd = (dir / "shot.xwd").string(), png = (dir / "shot.png").string();
    if (tool("xwd", {"-silent", "-id", window, "-out", xwd}).status != 0) return std::nullopt;
    // png24: plain 8-bit RGB, never a palette, whatever colours the picture has.
    if (tool("convert", {"xwd:" + xwd, "png24:" + png}).status != 0) return std::nullopt;
    return pc::read_png(png);
}

#if XVFB_HAVE_XLIB
bool close_window(const std::string& window) {
    // Xlib is loaded at run time so the tests need no X11 link of their own.
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto open_display = reinterpret_cast<decltype(&XOpenDisplay)>(::dlsym(lib, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<decltype(&XInternAtom)>(::dlsym(lib, "XInternAtom"));
    auto send_event = reinterpret_cast<decltype(&XSendEvent)>(::dlsym(lib, "XSendEvent"));
    auto close_display = reinterpret_cast<decltype(&XCloseDisplay)>(::dlsym(lib, "XCloseDisplay"));
    // Needs all four functions before connecting; a null name makes Xlib use DISPLAY.
    Display* d = open_display && intern_atom && send_event && close_display ? open_display(nullptr) : nullptr;
    if (!d) {
        ::dlclose(lib);
        return false;
    }
    const Window w = std::strtoul(window.c_str(), nullptr, 10);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = intern_atom(d, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as longs: the protocol asked for, then a timestamp.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(intern_atom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. True means
    // only that the event was sent, not that the window has closed.
    const bool sent = send_event(d, w, False, NoEventMask, &e) != 0;
    close_display(d);  // flushes the request
    ::dlclose(lib);
    return sent;
}
#else
bool close_window(const std::string&) { return false; }
#endif

std::string difference(const pc::rgb_image& want, const pc::rgb_image& got) {
    if (want.width != got.width || want.height != got.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", want " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    int count = 0;
    std::string first;
    // Both pictures must hold width * height * 3 bytes. At width 640, i = 1926 is pixel 642, which
    // is (2, 1).
    for (size_t i = 0; i + 2 < want.rgb.size(); i += 3) {
        if (want.rgb[i] == got.rgb[i] && want.rgb[i + 1] == got.rgb[i + 1] && want.rgb[i + 2] == got.rgb[i + 2])
            continue;
        if (count++ == 0) {
            const size_t p = i / 3;
            char s[96];
            std::snprintf(s, sizeof s, "first at (%zu, %zu): %02X%02X%02X, want %02X%02X%02X",
                          p % static_cast<size_t>(want.width), p / static_cast<size_t>(want.width), got.rgb[i],
                          got.rgb[i + 1], got.rgb[i + 2], want.rgb[i], want.rgb[i + 1], want.rgb[i + 2]);
            first = s;
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

// `n` must be at least 1. Integer division finds the source pixel: with n = 2, output pixel (5, 3)
// comes from (2, 1).
pc::rgb_image enlarged(const pc::rgb_image& image, int n) {
    pc::rgb_image out{image.width * n, image.height * n, {}};
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + c] =
                    image.rgb[(static_cast<size_t>(y / n) * image.width + x / n) * 3 + c];
    return out;
}

std::string wait_for_picture(const std::string& window, const pc::rgb_image& want, const std::filesystem::path& dir,
                             std::chrono::milliseconds limit) {
    const steady::time_point deadline = steady::now() + limit;
    // Stays the answer if no screenshot ever succeeds; a failed one later on keeps the last
    // difference.
    std::string last = "no screenshot";
    do {
        if (const std::optional<pc::rgb_image> shot = screenshot(window, dir)) {
            last = difference(want, *shot);
            if (last.empty()) return last;
        }
        std::this_thread::sleep_for(20ms);
    } while (steady::now() < deadline);
    return last;
}

// SDL's software renderer, as on a desktop without a GPU, for every program in a window.
const std::vector<std::string> software_renderer = {"SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0"};

void window_test::SetUp() {
    if (const std::optional<std::string> tool = missing_tool())
        return testing_support::missing(*tool + " is not installed (tools/install-deps.sh installs it)");
    if (!pc::load_vga_font()) GTEST_SKIP() << "the VGA font of console-data is not installed";
    // Has to exist before start(), since the program copies DISPLAY from the environment when it
    // is spawned.
    server_ = std::make_unique<server>();
    ASSERT_TRUE(server_->running()) << server_->failure();
}

void window_test::start(std::vector<std::string> args, const std::string& title, const std::filesystem::path& cwd) {
    // `args` must hold at least the program's path, as the option goes right behind it.
    args.insert(args.begin() + 1, "--display=window");
    // The new program is spawned before the old object is destroyed, and both use the same output
    // files and title. A test that calls start() twice must therefore see the first program end,
    // or find_window may pick its window.
    program_ = std::make_unique<program>(args, software_renderer, dir_.path(), cwd);
    const std::optional<std::string> id = find_window("^" + title, 15s);
    // A failed ASSERT only leaves this function, so callers wrap start() in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(id.has_value()) << "no window; the program said: " << program_->error_output();
    window_ = *id;
}

void window_test::expect_picture(const pc::rgb_image& want, const std::string& after) {
    // Comparing with "" puts the description of the difference into the failure message.
    EXPECT_EQ(wait_for_picture(window_, want, dir_.path(), 10s), "") << "after " << after;
}

pc::rgb_image headless_picture(const testing_support::temp_dir& dir, std::vector<std::string> args,
                               const std::string& keys, const std::filesystem::path& cwd) {
    const std::string program = args.front();
    args.erase(args.begin());
    const testing_support::headless_result r =
        testing_support::headless(program).keys(keys).snapshot(dir / "headless.png").args(args).in(cwd).run();
    // EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value. After a
    // failure the caller gets a default picture and carries on.
    EXPECT_EQ(r.status, 124) << "keys: " << keys << "\n" << r.err;
    std::optional<pc::rgb_image> image = pc::decode_png(testing_support::bytes_of(r.snapshot_bytes));
    EXPECT_TRUE(image.has_value()) << "no snapshot after keys: " << keys;
    return image.value_or(pc::rgb_image{});
}

pc::rgb_image dumped_last_frame(const testing_support::temp_dir& dir, const std::string& tamblo,
                                const std::filesystem::path& cwd) {
    const testing_support::run_result r =
        testing_support::run_program({tamblo, "--dump-frames=" + (dir / "frames").string(), "ANIM.FLI", "0"}, cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    // The name is fixed to the second frame, so it is the last one only for an animation of two.
    std::optional<pc::rgb_image> image = pc::read_png(dir / "frames" / "0002.png");
    EXPECT_TRUE(image.has_value()) << "no last frame in " << (dir / "frames");
    return image.value_or(pc::rgb_image{});
}

}  // namespace xvfb
