// Headless playback against ffmpeg's decode, whole process, in turns:
//   headless/FILE   `tamblo --display=headless FILE 0` (every frame drawn on the virtual clock, no
//                   pause at the end) against `ffmpeg -v quiet -i FILE -f null -`, on every 320x200
//                   FLI and every FLC of the corpus and the samples; the medians of the turns and the
//                   ratio tamblo / ffmpeg. Target: at most 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ffmpeg = "/usr/bin/ffmpeg";
constexpr int turns = 30;

// An FLI header (magic AF11h) giving 320x200, or an FLC (AF12h) that a video mode holds; damaged
// ones included, as long as both play them.
bool is_played_alike(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> h(12);
    in.read(reinterpret_cast<char*>(h.data()), 12);
    auto le16 = [&](size_t at) { return h[at] | (h[at + 1] << 8); };
    if (in.gcount() != 12) return false;
    if (le16(4) == 0xAF12) return le16(8) <= 1280 && le16(10) <= 1024;
    return le16(4) == 0xAF11 && le16(8) == 320 && le16(10) == 200;
}

void bm_headless(benchmark::State& state, const fs::path& file) {
    if (!fs::exists(ffmpeg)) {
        state.SkipWithError("ffmpeg is not installed (tools/install-deps.sh)");
        return;
    }
    const std::vector<std::string> ours = {TAMBLO_EXE, "--display=headless", file.string(), "0"};
    const std::vector<std::string> theirs = {ffmpeg, "-v", "quiet", "-i", file.string(), "-f", "null", "-"};
    std::vector<double> our_s, their_s;
    for (auto _ : state) {
        for (int k = 0; k < turns; ++k) {
            const auto a = whole_process::run(ours);
            const auto b = whole_process::run(theirs);
            if (a.status != 0 || b.status != 0) {
                state.SkipWithError("a run failed");
                return;
            }
            our_s.push_back(a.seconds);
            their_s.push_back(b.seconds);
        }
    }
    state.counters["tamblo_ms"] = whole_process::median(our_s) * 1e3;
    state.counters["ffmpeg_ms"] = whole_process::median(their_s) * 1e3;
    state.counters["ratio"] = whole_process::median(our_s) / whole_process::median(their_s);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (const fs::path& dir : {fs::path(MARL_CORPUS_DIR), fs::path(MARL_SOURCE_DIR) / "samples"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file() && is_played_alike(e.path())) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files)
        benchmark::RegisterBenchmark(("headless/" + f.filename().string()).c_str(), bm_headless, f)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
