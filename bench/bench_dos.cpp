// DOS text streams: bytes per second through fgetc (the ANSI loader reads files byte by byte) and
// fgets (the streamed playback), on a file of ANSI-like text with CRLF line ends, and the
// directory search over a large directory; what opening a file and changing directory a few levels
// down cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/dos.h"

namespace {

namespace fs = std::filesystem;

const fs::path& bench_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("marl-bench-dos-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::string text;
        std::mt19937 rng(7);
        while (text.size() < (32u << 20)) {
            text += "\x1b[1;3" + std::to_string(rng() % 8) + "m";
            for (int i = 0; i < 70; ++i) text += static_cast<char>(0xB0 + rng() % 4);
            text += "\r\n";
        }
        std::ofstream(d / "art.ans", std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        fs::create_directories(d / "many");
        for (int i = 0; i < 2000; ++i) {
            std::ofstream(d / "many" / ("a long file name " + std::to_string(i) + ".ans")) << "x";
        }
        fs::create_directories(d / "deep" / "er" / "est");
        std::ofstream(d / "deep" / "er" / "est" / "f.ans") << "x";
        return d;
    }();
    return dir;
}

void use_bench_drive() {
    pc::reset_dos();
    pc::mount_drive('D', bench_dir());
    pc::setdisk(3);
}

void fgetc_throughput(benchmark::State& state) {
    use_bench_drive();
    int64_t bytes = 0;
    for (auto _ : state) {
        pc::stream* s = pc::fopen("ART.ANS", "r");
        uint32_t sum = 0;
        for (int c = pc::fgetc(s); c >= 0; c = pc::fgetc(s)) {
            sum += static_cast<uint32_t>(c);
            ++bytes;
        }
        benchmark::DoNotOptimize(sum);
        pc::fclose(s);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(fgetc_throughput)->Unit(benchmark::kMillisecond);

void fgets_throughput(benchmark::State& state) {
    use_bench_drive();
    int64_t lines = 0;
    char piece[200];
    for (auto _ : state) {
        pc::stream* s = pc::fopen("ART.ANS", "r");
        while (pc::fgets(piece, sizeof piece, s)) ++lines;
        pc::fclose(s);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(fgets_throughput)->Unit(benchmark::kMillisecond);

void search_large_directory(benchmark::State& state) {
    use_bench_drive();
    pc::chdir("MANY");
    int64_t found = 0;
    for (auto _ : state) {
        pc::ffblk f;
        for (int r = pc::findfirst("*.*", &f, 0x33); r == 0; r = pc::findnext(&f)) ++found;
    }
    state.counters["entries/s"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kIsRate);
}
BENCHMARK(search_large_directory)->Unit(benchmark::kMillisecond);

// What a DOS path costs to resolve: an open and close three directories down, and a chdir there
// and back.
void open_nested_file(benchmark::State& state) {
    use_bench_drive();
    for (auto _ : state) {
        pc::stream* s = pc::fopen("DEEP\\ER\\EST\\F.ANS", "r");
        benchmark::DoNotOptimize(s);
        pc::fclose(s);
    }
}
BENCHMARK(open_nested_file)->Unit(benchmark::kMicrosecond);

void chdir_nested(benchmark::State& state) {
    use_bench_drive();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pc::chdir("DEEP\\ER\\EST"));
        benchmark::DoNotOptimize(pc::chdir("\\"));
    }
}
BENCHMARK(chdir_nested)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pc::reset_dos();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
