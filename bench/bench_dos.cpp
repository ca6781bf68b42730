// DOS text streams: bytes per second through fgetc (the ANSI loader reads files byte by byte) and
// fgets (the streamed playback), on a file of ANSI-like text with CRLF line ends, and the
// directory search over a large directory; what opening a file and changing directory a few levels
// down cost, and opening and searching in a current directory that deep. And a pack of 2,000
// deflated entries, about 50 MB: entering and listing it, the first byte of a 100 KB entry after
// its open, and reading a 32 MiB entry through a handle.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;

// Bytes from 64 values: deflate leaves about three quarters of them, as with busy art.
std::string busy_bytes(size_t n, std::mt19937& rng) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(0xB0 + rng() % 64);
    return out;
}

void add_entry(archive* a, const std::string& name, const std::string& bytes) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
}

// 1,998 entries of 16 KiB in folders of 100, a 32 MiB one and, last, a 100 KB one.
void write_pack(const fs::path& file) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, file.c_str());
    std::mt19937 rng(11);
    for (int i = 0; i < 1998; ++i) {
        add_entry(a, "DIR" + std::to_string(i / 100) + "/entry number " + std::to_string(i) + ".ans",
                  busy_bytes(16384, rng));
    }
    add_entry(a, "BIG.ANS", busy_bytes(32u << 20, rng));
    add_entry(a, "TYPICAL.ANS", busy_bytes(100000, rng));
    archive_write_close(a);
    archive_write_free(a);
}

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
        write_pack(d / "pack.zip");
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

// The same file opened, and its folder searched, from a current directory three levels down: each
// first makes sure the folder is still on the drive.
void open_in_nested_current(benchmark::State& state) {
    use_bench_drive();
    pc::chdir("DEEP\\ER\\EST");
    for (auto _ : state) {
        pc::stream* s = pc::fopen("F.ANS", "r");
        benchmark::DoNotOptimize(s);
        pc::fclose(s);
    }
}
BENCHMARK(open_in_nested_current)->Unit(benchmark::kMicrosecond);

void search_nested_current(benchmark::State& state) {
    use_bench_drive();
    pc::chdir("DEEP\\ER\\EST");
    int64_t found = 0;
    for (auto _ : state) {
        pc::ffblk f;
        for (int r = pc::findfirst("*.*", &f, 0x33); r == 0; r = pc::findnext(&f)) ++found;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(search_nested_current)->Unit(benchmark::kMicrosecond);

// Entering the pack (recognising and listing it) and searching its root, then leaving it.
void pack_listing(benchmark::State& state) {
    use_bench_drive();
    state.counters["pack MB"] = static_cast<double>(fs::file_size(bench_dir() / "pack.zip")) / 1e6;
    int64_t found = 0;
    for (auto _ : state) {
        pc::chdir("PACK.ZIP");
        pc::ffblk f;
        for (int r = pc::findfirst("*.*", &f, 0x33); r == 0; r = pc::findnext(&f)) ++found;
        pc::chdir("..");
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(pack_listing)->Unit(benchmark::kMillisecond);

// Open of the pack's last entry (100 KB) until its first byte, from inside the pack.
void pack_first_byte(benchmark::State& state) {
    use_bench_drive();
    pc::chdir("PACK.ZIP");
    for (auto _ : state) {
        pc::stream* s = pc::fopen("TYPICAL.ANS", "r");
        benchmark::DoNotOptimize(pc::fgetc(s));
        pc::fclose(s);
    }
}
BENCHMARK(pack_first_byte)->Unit(benchmark::kMillisecond);

// A 32 MiB entry from its open to its last byte through a DOS handle.
void pack_read_speed(benchmark::State& state) {
    use_bench_drive();
    pc::chdir("PACK.ZIP");
    std::vector<uint8_t> buffer(49152);
    int64_t bytes = 0;
    for (auto _ : state) {
        uint16_t h = 0, got = 1;
        pc::dos_open("BIG.ANS", &h);
        while (got > 0 && pc::dos_read(h, buffer.data(), static_cast<uint16_t>(buffer.size()), &got)) bytes += got;
        pc::dos_close(h);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(pack_read_speed)->Unit(benchmark::kMillisecond);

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
