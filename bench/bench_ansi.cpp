// The ANSI loader: interpretation throughput on the corpus's art and text files and on
// generated 1 MiB files of block art and of plain text (MB/s, through DOS text streams and the key
// polls, as the viewer loads), and the time from display_ansi to the first frame of the scroll-in for that file. Each
// load includes opening the file by its DOS path, measured alone by open_close, and reading it through a text stream.
// The generated files sit in a folder of their own, mounted as drive D: like a folder of art: where
// they were made, in the shared temporary folder, each open would list that whole folder for 8.3 names,
// a cost that grows with whatever else lies there and has nothing to do with the loader.
// The interpret cases time the interpreter alone: the same files, read and put in text form (CR dropped, cut at 1Ah)
// once beforehand, loaded from memory; their MB/s counts the file's bytes, as the load cases do. A file that stops at
// an unsupported sequence gets no MB/s figure, since most of it is never read. BENCH_ANSI_FILE names one more file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generated_art.h"
#include "marlview/ansi/ansi.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

namespace {

namespace fs = std::filesystem;

// Plain text: words of printable characters in CRLF lines of up to 78 columns, no escapes.
std::string generated_text(size_t size) {
    std::string text;
    std::mt19937 rng(12);
    size_t column = 0;
    while (text.size() < size) {
        const size_t word = 1 + rng() % 10;
        if (column + word + 1 > 78) {
            text += "\r\n";
            column = 0;
        }
        for (size_t i = 0; i < word; ++i) text += static_cast<char>('a' + rng() % 26);
        text += ' ';
        column += word + 1;
    }
    text.resize(size);
    return text;
}

const fs::path& bench_dir() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("marl-bench-ansi-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fs::path written(const char* name, const std::string& text) {
    const fs::path file = bench_dir() / name;
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
}

const fs::path& generated_file() {
    static const fs::path file = written("GEN.ANS", bench_support::generated_art(1u << 20));
    return file;
}

const fs::path& generated_text_file() {
    static const fs::path file = written("GEN.TXT", generated_text(1u << 20));
    return file;
}

// A display that shows nothing and types nothing; it ends a run once the view's first frame
// (line 1 of the buffer in row 1 of the screen) has been drawn.
struct first_frame {};
class quiet_display final : public pc::host::backend {
public:
    bool stop_at_first_frame = false;
    void present(const pc::machine_state&, int64_t) override {}
    void poll_input(int64_t, bool) override {
        if (stop_at_first_frame && std::memcmp(pc::text_memory(), marl::ansi::ansi_buf.data(), 160) == 0)
            throw first_frame{};
    }
    void bell() override {}
    void close(const pc::machine_state&, const pc::host::exit_info&) override {}
};

quiet_display* machine_for_bench() {
    pc::reset_machine();
    pc::reset_dos();
    pc::mount_drive('D', bench_dir());
    pc::clock::use_real();
    auto d = std::make_unique<quiet_display>();
    quiet_display* raw = d.get();
    pc::host::set_backend(std::move(d));
    marl::display::view_mode = 0;
    return raw;
}

// Loads into the buffer over and over with `load_once`; the rate counts the file's bytes.
template <typename Load>
void time_loads(benchmark::State& state, const fs::path& file, const Load& load_once) {
    const auto size = static_cast<int64_t>(fs::file_size(file));
    for (auto _ : state) {
        marl::ansi::screen_top = 0;
        marl::ansi::screen_length = 25;
        load_once();
        benchmark::DoNotOptimize(marl::ansi::ansi_buf.data());
    }
    if (marl::ansi::scrollable) {
        state.SetBytesProcessed(state.iterations() * size);
    } else {
        state.SetLabel("stops at an unsupported sequence");
    }
    pc::host::set_backend(nullptr);
}

void load(benchmark::State& state, const fs::path& file) {
    machine_for_bench();
    const std::string dos = pc::dos_path_of(file);
    time_loads(state, file, [&dos] { marl::ansi::open_ansi(dos.c_str(), false); });
}

// The file's bytes as a text stream gives them: CR dropped, nothing from the first 1Ah on.
std::vector<uint8_t> text_form(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> out;
    for (char c; in.get(c) && c != '\x1a';)
        if (c != '\r') out.push_back(static_cast<uint8_t>(c));
    return out;
}

void interpret(benchmark::State& state, const fs::path& file) {
    machine_for_bench();
    const std::vector<uint8_t> text = text_form(file);
    time_loads(state, file, [&text] { marl::ansi::load_text(text); });
}

// What every load pays before its first byte: resolving the DOS path and opening the stream.
void open_close(benchmark::State& state, const fs::path& file) {
    machine_for_bench();
    const std::string dos = pc::dos_path_of(file);
    for (auto _ : state) pc::fclose(pc::fopen(dos.c_str(), "r"));
    pc::host::set_backend(nullptr);
}

void display_to_first_frame(benchmark::State& state) {
    quiet_display* d = machine_for_bench();
    d->stop_at_first_frame = true;
    const std::string dos = pc::dos_path_of(generated_file());
    for (auto _ : state) {
        try {
            marl::display::display_ansi(dos.c_str());
            state.SkipWithError("the view ended without a first frame");
            break;
        } catch (const first_frame&) {}
    }
    pc::host::set_backend(nullptr);
}

void register_all() {
    benchmark::RegisterBenchmark("load/generated_1MiB", [](benchmark::State& s) {
        load(s, generated_file());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/generated_text_1MiB", [](benchmark::State& s) {
        load(s, generated_text_file());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("interpret/generated_1MiB", [](benchmark::State& s) {
        interpret(s, generated_file());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("interpret/generated_text_1MiB", [](benchmark::State& s) {
        interpret(s, generated_text_file());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("display_ansi_to_first_frame/generated_1MiB", display_to_first_frame)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("open_close/generated_1MiB", [](benchmark::State& s) {
        open_close(s, generated_file());
    })->Unit(benchmark::kMicrosecond);
    std::error_code ec;
    if (const char* extra = std::getenv("BENCH_ANSI_FILE")) {
        const fs::path file = extra;
        benchmark::RegisterBenchmark(("load/" + file.filename().string()).c_str(), [file](benchmark::State& s) {
            load(s, file);
        })->Unit(benchmark::kMicrosecond);
    }
    const fs::path corpus = MARL_CORPUS_DIR;
    if (!fs::is_directory(corpus, ec)) return;
    for (const auto& e : fs::directory_iterator(corpus)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".ANS" && ext != ".ASC" && ext != ".NFO" && ext != ".TXT") continue;
        const fs::path file = e.path();
        benchmark::RegisterBenchmark(("load/" + file.filename().string()).c_str(), [file](benchmark::State& s) {
            load(s, file);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("interpret/" + file.filename().string()).c_str(), [file](benchmark::State& s) {
            interpret(s, file);
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("open_close/corpus_file", [corpus](benchmark::State& s) {
        open_close(s, corpus / "CURSORT.ANS");
    })->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
