// tamblo playing corpus animations as pixels in real terminals on an X server of the benchmark's
// own: xterm as a VT340 (sixel) and kitty (its graphics protocol, Mesa's software OpenGL). From
// the terminal display's own counts (MARL_TERMINAL_STATS): bytes per picture sent, pictures sent
// per second, frames skipped while the terminal was behind, and the pacing error: how far the
// time from the first picture to the end of play is from the FLI's own schedule (frames times
// speed; a speed of 0 has no schedule: it plays as fast as frames can be shown).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env, int keep_fd = -1) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    (void)keep_fd;
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

void end(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Xvfb on a display it picks; the display's name, or "".
std::string start_xvfb(pid_t& pid) {
    int fds[2];
    if (::pipe(fds) != 0) return "";
    pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string got;
    pollfd p{fds[0], POLLIN, 0};
    while (got.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
        char buf[32];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (got.find('\n') == std::string::npos) return "";
    return ":" + got.substr(0, got.find('\n'));
}

bool whole_line_in(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return !text.empty() && text.back() == '\n';
}

struct fli_schedule {
    int frames = 0;
    double frame_s = 0;
};

// Frame count and period from the FLI header; a speed unit is 65 x 256 timer clocks.
fli_schedule schedule_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[18] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    return {h[6] | h[7] << 8, (h[16] | h[17] << 8) * 65.0 * 256.0 / 1193182.0};
}

std::vector<std::string> terminal_args(bool kitty, const std::string& shell) {
    if (kitty)
        return {"/usr/bin/kitty",
                "--config",
                "NONE",
                "-o",
                "remember_window_size=no",
                "-o",
                "initial_window_width=1000",
                "-o",
                "initial_window_height=700",
                "sh",
                "-c",
                shell};
    return {"/usr/bin/xterm", "-ti", "vt340", "-geometry", "120x40+0+0", "-e", "sh", "-c", shell};
}

void playing_in_a_terminal(benchmark::State& state, bool kitty, const char* name) {
    const fs::path file = fs::path(MARL_CORPUS_DIR) / name;
    const char* term = kitty ? "/usr/bin/kitty" : "/usr/bin/xterm";
    if (!fs::exists(file) || ::access(term, X_OK) != 0 || ::access("/usr/bin/Xvfb", X_OK) != 0) {
        state.SkipWithError("needs the corpus, Xvfb and the terminal");
        return;
    }
    const fs::path stats = fs::temp_directory_path() / ("marl-bench-pictures-" + std::to_string(::getpid()));
    for (auto _ : state) {
        fs::remove(stats);
        pid_t xvfb = -1;
        const std::string display = start_xvfb(xvfb);
        if (display.empty()) {
            state.SkipWithError("Xvfb did not start");
            end(xvfb);
            return;
        }
        const std::string shell = "cd '" + file.parent_path().string() + "' && MARL_TERMINAL_STATS='" + stats.string() +
                                  "' exec " TAMBLO_EXE " " + name + " 0";
        pid_t t = spawn(terminal_args(kitty, shell), {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1"});
        // The counts are written in one line as the run ends: wait until the whole line is there.
        for (auto until = std::chrono::steady_clock::now() + 180s;
             !whole_line_in(stats) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(100ms);
        end(t);
        end(xvfb);
    }
    std::ifstream in(stats);
    std::string k;
    double presented = 0, skipped = 0, pictures = 0, bytes = 0, first = 0, last = 0, closed = 0;
    in >> k >> presented >> k >> skipped >> k >> pictures >> k >> bytes >> k >> first >> k >> last >> k >> closed;
    fs::remove(stats);
    if (pictures < 2) {
        state.SkipWithError("no pictures were sent (no stats)");
        return;
    }
    const fli_schedule s = schedule_of(file);
    const double played_s = (closed - first) / 1e9, planned_s = s.frames * s.frame_s;
    state.counters["bytes_per_picture"] = bytes / pictures;
    state.counters["pictures_per_s"] = pictures / played_s;
    state.counters["fli_frames_per_s"] = s.frames / played_s;
    state.counters["present_calls"] = presented;
    state.counters["presents_while_behind"] = skipped;
    if (s.frame_s > 0) state.counters["pacing_error_ms"] = (played_s - planned_s) * 1000.0;
}

BENCHMARK_CAPTURE(playing_in_a_terminal, xterm_A, false, "A.FLI")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(playing_in_a_terminal, xterm_OCTAHEDR, false, "OCTAHEDR.FLI")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(playing_in_a_terminal, kitty_A, true, "A.FLI")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(playing_in_a_terminal, kitty_OCTAHEDR, true, "OCTAHEDR.FLI")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
