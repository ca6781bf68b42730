// PNG output: the zlib settings, and the programs that write pictures against a peer.
//   settings/PICTURE/L/S/F  one picture encoded at zlib level L, strategy S (default, filtered,
//                           rle, huffman) and filter type F: time and bytes;
//   libdeflate/PICTURE/L/F  the same by libdeflate, whole, at its level L; rgb_before/PICTURE
//                           is the form pictures were written in before palettes (8-bit RGB,
//                           zlib's default level, no filter), for comparison; own/PICTURE
//                           the writer's own deflate, the chosen setting;
//   render/FILE             whole-process `marlview --render=OUT.png` against `ansilove -o
//                           OUT.png` on the same file, run in turns: each one's mean wall time
//                           and ratio = ansilove / marlview, and bytes = marlview's file size /
//                           ansilove's (target: at most 1.0);
//   frames/FILE             each frame of an FLI as a PNG, in the old RGB form and the palette
//                           form: ms a frame and ratio = old / new;
//   dump_frames/FILE        whole-process `tamblo --dump-frames` of the file.
// PICTURE is text:FILE (the whole rendered buffer of an ANSI file) or 13h:FILE (frames of an FLI).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"
#include "tamblo/decode.h"
#include "tamblo/fli_file.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr const char* ansilove = "/usr/bin/ansilove";
// Pieces of about 500 lines and, for scale, a shorter and a longer one.
constexpr const char* text_pieces[] = {"BF-TUTOR.ANS", "ZO-CHICK.ANS", "IC-CS.ANS", "M0-CCCP.ASC"};
constexpr const char* fli_pieces[] = {"A.FLI", "OCTAHEDR.FLI"};

fs::path corpus(const char* name) { return fs::path(MARL_CORPUS_DIR) / name; }

// The rendered buffer of an ANSI file as marlview --render draws it.
pc::indexed_image text_picture(const fs::path& file) {
    pc::host::set_backend(nullptr);
    pc::reset_dos();
    pc::reset_machine();
    pc::stream* in = pc::fopen(pc::dos_path_of(fs::absolute(file)).c_str(), "r");
    if (!in) return {};
    marl::ansi::screen_top = 0;
    marl::ansi::screen_length = 25;
    marl::ansi::load_stream(in, false);
    const size_t lines = static_cast<size_t>(marl::ansi::screen_top) + 25;
    const pc::vga_font* font = pc::load_vga_font();
    if (!font) return {};
    return pc::render_text({marl::ansi::ansi_buf.data(), lines * marl::ansi::line_bytes}, static_cast<int>(lines),
                           *font, pc::default_palette());
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Every frame of an FLI as the screen shows it, decoded in memory.
std::vector<pc::indexed_image> fli_frames(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<pc::indexed_image> frames;
    if (bytes.size() < 128) return frames;
    pc::host::set_backend(nullptr);
    pc::reset_machine();
    tamblo::reset_decoder();
    const int count = le16(bytes, 6);
    for (size_t at = 128, k = 0; k < static_cast<size_t>(count) && at + 16 <= bytes.size(); ++k) {
        const auto h = tamblo::parse_frame_header(std::span<const uint8_t, 16>(bytes.data() + at, 16));
        if (h.size < 16 || h.size > bytes.size() - at) break;
        tamblo::decode_chunks(tamblo::vga_screen, h.chunks, {bytes.data() + at + 16, h.size - 16});
        at += h.size;
        const pc::machine_state& m = pc::machine();
        frames.push_back(pc::render_13h(m.vga, m.dac));
    }
    return frames;
}

// The pictures the settings are tried on: every 24th frame of an FLI stands for it.
std::vector<pc::indexed_image> pictures_of(const std::string& name) {
    if (name.starts_with("text:")) return {text_picture(corpus(name.c_str() + 5))};
    std::vector<pc::indexed_image> all = fli_frames(corpus(name.c_str() + 4)), some;
    for (size_t k = 0; k < all.size(); k += 24) some.push_back(all[k]);
    return some;
}

void bm_settings(benchmark::State& state, const std::string& name, pc::png_compression how, bool rgb_before) {
    const std::vector<pc::indexed_image> pictures = pictures_of(name);
    std::vector<pc::rgb_image> rgb;
    if (rgb_before)
        for (const auto& p : pictures) rgb.push_back(pc::to_rgb(p));
    if (pictures.empty() || pictures[0].index.empty()) {
        state.SkipWithError("the picture could not be made (corpus, VGA font)");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (size_t k = 0; k < pictures.size(); ++k)
            bytes += (rgb_before ? pc::encode_rgb_png(rgb[k], how) : pc::encode_png(pictures[k], how)).size();
    }
    state.counters["kbytes"] = static_cast<double>(bytes) / 1024.0;
}

// Runs a program with its output thrown away; its wall time in ms, or -1 when it fails.
double run_ms(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto began = clock_type::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(clock_type::now() - began).count();
}

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("marl-bench-png-" + std::to_string(::getpid()) + "-" + name);
}

void bm_render(benchmark::State& state, const fs::path& file) {
    const std::string ours = scratch("ours.png").string(), theirs = scratch("theirs.png").string();
    double ours_ms = 0, theirs_ms = 0;
    for (auto _ : state) {
        const double a = run_ms({MARLVIEW_EXE, "--render=" + ours, file.string()});
        const double b = run_ms({ansilove, "-q", "-o", theirs, file.string()});
        if (a < 0 || b < 0) {
            state.SkipWithError("marlview or ansilove failed (tools/install-deps.sh)");
            break;
        }
        ours_ms += a;
        theirs_ms += b;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["marlview_ms"] = ours_ms / n;
    state.counters["ansilove_ms"] = theirs_ms / n;
    state.counters["ratio"] = ours_ms > 0 ? theirs_ms / ours_ms : 0;
    std::error_code ec;
    const auto theirs_bytes = fs::file_size(theirs, ec);
    if (!ec && theirs_bytes > 0)
        state.counters["bytes"] = static_cast<double>(fs::file_size(ours, ec)) / static_cast<double>(theirs_bytes);
    fs::remove(ours);
    fs::remove(theirs);
}

double encode_all_ms(const std::vector<pc::indexed_image>& frames, bool old_form) {
    const auto began = clock_type::now();
    size_t bytes = 0;
    for (const auto& f : frames)
        bytes += old_form ? pc::encode_rgb_png(pc::to_rgb(f), {Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, 0}).size()
                          : pc::encode_png(f).size();
    benchmark::DoNotOptimize(bytes);
    return std::chrono::duration<double, std::milli>(clock_type::now() - began).count();
}

void bm_frames(benchmark::State& state, const fs::path& file) {
    const std::vector<pc::indexed_image> frames = fli_frames(file);
    if (frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    double old_ms = 0, new_ms = 0;
    for (auto _ : state) {
        old_ms += encode_all_ms(frames, true);
        new_ms += encode_all_ms(frames, false);
    }
    const double n = static_cast<double>(state.iterations() * frames.size());
    state.counters["old_ms_a_frame"] = old_ms / n;
    state.counters["new_ms_a_frame"] = new_ms / n;
    state.counters["ratio"] = new_ms > 0 ? old_ms / new_ms : 0;
}

void bm_dump_frames(benchmark::State& state, const fs::path& file) {
    const fs::path dir = scratch("frames");
    double ms = 0;
    for (auto _ : state) {
        fs::remove_all(dir);
        const std::string frames_to = "--dump-frames=" + dir.string();
        const double t = run_ms({TAMBLO_EXE, "--display=headless", frames_to, file.string(), "0"});
        if (t < 0) {
            state.SkipWithError("tamblo failed");
            break;
        }
        ms += t;
    }
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
    fs::remove_all(dir);
}

struct strategy {
    const char* name;
    int value;
};
constexpr strategy strategies[] = {
    {"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"rle", Z_RLE}, {"huffman", Z_HUFFMAN_ONLY}};

void register_settings(const std::string& picture) {
    benchmark::RegisterBenchmark(("rgb_before/" + picture).c_str(), bm_settings, picture,
                                 pc::png_compression{Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, 0}, true)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
    for (int mem : {1, 4, 9}) {
        const std::string name = "settings/" + picture + "/1/default/0/mem" + std::to_string(mem);
        benchmark::RegisterBenchmark(name.c_str(), bm_settings, picture,
                                     pc::png_compression{1, Z_DEFAULT_STRATEGY, 0, mem}, false)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
    }
    benchmark::RegisterBenchmark(("own/" + picture).c_str(), bm_settings, picture, pc::png_chosen, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
    for (int level : {1, 4, 6, 7, 8, 9, 12})
        for (const uint8_t filter : {uint8_t{0}, uint8_t{2}}) {
            const std::string name =
                "libdeflate/" + picture + "/" + std::to_string(level) + "/" + std::to_string(filter);
            benchmark::RegisterBenchmark(name.c_str(), bm_settings, picture,
                                         pc::png_compression{level, 0, filter, 8, pc::png_deflater::libdeflate}, false)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
        }
    for (int level : {0, 1, 2, 3, 6, 9})
        for (const strategy& s : strategies)
            for (const uint8_t filter : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{4}}) {
                if (s.value == Z_FILTERED && filter == 0) continue;    // without a filter it is the default
                if (s.value == Z_HUFFMAN_ONLY && level > 1) continue;  // the level makes no difference
                if (s.value == Z_RLE && level > 1) continue;
                const std::string name =
                    "settings/" + picture + "/" + std::to_string(level) + "/" + s.name + "/" + std::to_string(filter);
                benchmark::RegisterBenchmark(name.c_str(), bm_settings, picture,
                                             pc::png_compression{level, s.value, filter}, false)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2);
            }
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* piece : text_pieces) {
        register_settings(std::string("text:") + piece);
        benchmark::RegisterBenchmark((std::string("render/") + piece).c_str(), bm_render, corpus(piece))
            ->Iterations(20)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* piece : fli_pieces) {
        register_settings(std::string("13h:") + piece);
        benchmark::RegisterBenchmark((std::string("frames/") + piece).c_str(), bm_frames, corpus(piece))
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("dump_frames/") + piece).c_str(), bm_dump_frames, corpus(piece))
            ->Iterations(5)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
