// Start-up, whole process, in turns with ansilove:
//   startup/headless   marlview to its first screen and out (the browser drawn, then Escape from a
//                      key script), against ansilove drawing a 12-byte file; the medians of many
//                      runs and the ratio marlview / ansilove. Target: at most 0.5.
//   libraries          the libraries marlview links (ldd) and loads (LD_DEBUG=libs) in a headless
//                      run, and those a window run loads once SDL2 comes in (on SDL's dummy
//                      driver, tamblo's usage line).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ansilove = "/usr/bin/ansilove";

struct scratch {
    fs::path dir = fs::temp_directory_path() / ("marl-bench-startup-" + std::to_string(::getpid()));
    scratch() {
        fs::create_directories(dir);
        std::ofstream(dir / "esc.keys") << "<Esc>";
        std::ofstream(dir / "HELLO.TXT") << "hello world\n";  // 12 bytes
    }
    ~scratch() { fs::remove_all(dir); }
};

void bm_startup(benchmark::State& state) {
    if (!fs::exists(ansilove)) {
        state.SkipWithError("ansilove is not installed (tools/install-deps.sh)");
        return;
    }
    scratch s;
    const std::vector<std::string> ours = {MARLVIEW_EXE, "--display=headless",
                                           "--keys=" + (s.dir / "esc.keys").string()};
    const std::vector<std::string> theirs = {ansilove, "-q", (s.dir / "HELLO.TXT").string(), "-o",
                                             (s.dir / "HELLO.png").string()};
    std::vector<double> our_s, their_s;
    for (auto _ : state) {
        const auto a = whole_process::run(ours);
        const auto b = whole_process::run(theirs);
        if (a.status != 0 || b.status != 0) state.SkipWithError("a run failed");
        our_s.push_back(a.seconds);
        their_s.push_back(b.seconds);
    }
    state.counters["marlview_ms"] = whole_process::median(our_s) * 1e3;
    state.counters["ansilove_ms"] = whole_process::median(their_s) * 1e3;
    state.counters["ratio"] = whole_process::median(our_s) / whole_process::median(their_s);
}

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The objects the dynamic loader initialised in a run of `command` (its "calling init" lines).
size_t loaded(const std::string& command) {
    const std::string trace = output_of("LD_DEBUG=libs " + command + " 2>&1 >/dev/null");
    std::set<std::string> objects;
    for (size_t at = trace.find("calling init: "); at != std::string::npos; at = trace.find("calling init: ", at + 1))
        objects.insert(trace.substr(at + 14, trace.find('\n', at) - at - 14));
    return objects.size();
}

void bm_libraries(benchmark::State& state) {
    scratch s;
    size_t linked = 0, headless = 0, window = 0;
    for (auto _ : state) {
        const std::string ldd = output_of(std::string("ldd ") + MARLVIEW_EXE);
        linked = 0;
        for (char c : ldd) linked += c == '\n';
        headless = loaded(std::string(MARLVIEW_EXE) + " --display=headless --keys=" + (s.dir / "esc.keys").string());
        window = loaded(std::string("SDL_VIDEODRIVER=dummy ") + TAMBLO_EXE + " --display=window");
    }
    state.counters["ldd_lines"] = static_cast<double>(linked);
    state.counters["loaded_headless"] = static_cast<double>(headless);
    state.counters["loaded_window"] = static_cast<double>(window);
}

}  // namespace

BENCHMARK(bm_startup)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_libraries)->Iterations(1);
BENCHMARK_MAIN();
