// CPU that the viewer takes while it waits for a key in a terminal: marlview on the bundled samples
// in an 80x25 tmux pane, its user and system time read from /proc over ten seconds. The browser
// has blinking indicators, so this includes the blink redraws. Target: under 1% of a core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// utime + stime of a process, in clock ticks; -1 when it is gone.
long cpu_ticks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    return utime + stime;
}

void marlview_waiting_for_a_key(benchmark::State& state) {
    if (::access("/usr/bin/tmux", X_OK) != 0) {
        state.SkipWithError("tmux is not installed");
        return;
    }
    fs::path dir = fs::temp_directory_path() / ("marl-bench-idle-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string tmux = "/usr/bin/tmux -S " + quoted((dir / "sock").string());
    std::ofstream(dir / "tmux.conf") << "set -g status off\n";
    std::string start = tmux + " -f " + quoted((dir / "tmux.conf").string()) + " new-session -d -s b -x 80 -y 25 -c " +
                        quoted(std::string(MARL_SOURCE_DIR) + "/samples") + " " +
                        quoted(std::string("exec ") + MARLVIEW_EXE) + " < /dev/null > /dev/null 2>&1";
    if (std::system(start.c_str()) != 0) {
        state.SkipWithError("tmux did not start");
        return;
    }
    int pid = std::atoi(command_output(tmux + " display -p -t b '#{pane_pid}'").c_str());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // drawn and waiting
    const auto span = std::chrono::seconds(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        long before = cpu_ticks(pid);
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(span);
        long after = cpu_ticks(pid);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (before < 0 || after < 0) {
            state.SkipWithError("marlview ended while it was measured");
            break;
        }
        state.counters["cpu_percent"] =
            100.0 * static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall;
    }
    std::system((tmux + " kill-server > /dev/null 2>&1").c_str());
    fs::remove_all(dir);
}

BENCHMARK(marlview_waiting_for_a_key)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
