// The FLI player's speed and timing, on the real FLI and FLC files of the corpus and the samples:
//   decode/FILE   frames a second through the chunk decoders (bodies already in memory; an FLC's
//                 picture shown through the VESA window too), with ffmpeg's rate on the same file
//                 (-threads 1 -f null, see ffmpeg_fps) and the ratio of the two (target for FLC:
//                 at least 2);
//   play/FILE     whole unpaced playback through DOS reads, heap blocks and the decoders, on the
//                 virtual clock (the retrace waits cost no time);
//   pacing/FILE   paced runs on the host's real clock (the first 40 frames, three times): each
//                 frame's start against the ideal schedule (frame 1 on screen, then one frame
//                 every speed x 65 time units).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "tamblo/decode.h"
#include "tamblo/flc_decode.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"
#include "tamblo/screen.h"
#include "tests/support/frame_times.h"

namespace {

namespace fs = std::filesystem;

constexpr double unit_ns = 256.0 * 1e9 / 1'193'182.0;
// Frames of a paced run on the real clock, so that one run stays within a few seconds.
constexpr int16_t paced_frames = 40;

struct fli_data {
    std::vector<uint8_t> bytes;
    int16_t frames = 0;
    uint16_t speed = 0;
    bool flc = false;
    int width = 320, height = 200;
    int32_t delay_units = 0;
    std::vector<tamblo::frame_header> headers;
    std::vector<tamblo::payload_bytes> bodies;
};

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

fli_data load(const fs::path& file) {
    fli_data d;
    std::ifstream in(file, std::ios::binary);
    d.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    d.frames = static_cast<int16_t>(le16(d.bytes, 6));
    d.speed = le16(d.bytes, 16);
    d.flc = le16(d.bytes, 4) == tamblo::flc_magic;
    if (d.flc) {
        d.width = le16(d.bytes, 8);
        d.height = le16(d.bytes, 10);
    }
    tamblo::fli_header header;
    std::copy_n(d.bytes.begin(), 128, header.bytes.begin());
    d.delay_units = tamblo::frame_delay_units(header);
    size_t at = 128;
    for (int k = 0; k < d.frames && at + 16 <= d.bytes.size(); ++k) {
        auto h = tamblo::parse_frame_header(std::span<const uint8_t, 16>(d.bytes.data() + at, 16));
        if (h.size < 16 || h.size > d.bytes.size() - at) break;
        if (h.magic == tamblo::prefix_magic) {
            at += h.size;
            --k;
            continue;
        }
        d.headers.push_back(h);
        d.bodies.emplace_back(d.bytes.data() + at + 16, h.size - 16);
        at += h.size;
    }
    return d;
}

// An FLI of 320x200 (as ffmpeg takes it too), or an FLC.
bool is_played_alike(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> h(128);
    in.read(reinterpret_cast<char*>(h.data()), 128);
    if (in.gcount() != 128) return false;
    return (le16(h, 4) == 0xAF11 && le16(h, 8) == 320 && le16(h, 10) == 200) || le16(h, 4) == 0xAF12;
}

// ffmpeg's decoding rate for the file in frames a second, or -1: the file is decoded 20 times
// over (-stream_loop), the frames counted from its progress line and the time taken from its
// -benchmark real time, so that process start-up stays out.
double ffmpeg_fps(const fs::path& file) {
    std::string command = "/usr/bin/ffmpeg -nostdin -hide_banner -benchmark -threads 1 -stream_loop 19 -i '" +
                          file.string() + "' -f null - 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    if (::pclose(p) != 0) return -1;
    size_t frames_at = out.rfind("frame=");
    size_t time_at = out.find("rtime=");
    if (frames_at == std::string::npos || time_at == std::string::npos) return -1;
    double frames = std::atof(out.c_str() + frames_at + 6);
    double seconds = std::atof(out.c_str() + time_at + 6);
    return seconds > 0 ? frames / seconds : -1;
}

void machine_without_display(bool real_clock) {
    pc::host::set_backend(nullptr);
    if (real_clock)
        pc::clock::use_real();
    else
        pc::clock::use_virtual();
    pc::reset_dos();
    pc::reset_machine();
    tamblo::reset();
}

// An FLC's frames as the player draws them: into its picture, then the changed rows to the screen.
void draw_flc_frames(const fli_data& d, tamblo::flc_picture& picture) {
    for (size_t k = 0; k < d.bodies.size(); ++k) {
        tamblo::decode_flc_chunks(picture, d.headers[k].chunks, d.bodies[k]);
        tamblo::show_rows(picture, picture.first_changed, picture.last_changed);
        picture.forget_changes();
    }
}

void bm_decode(benchmark::State& state, const fs::path& file) {
    fli_data d = load(file);
    machine_without_display(false);
    tamblo::flc_picture picture;
    if (d.flc) {
        pc::set_video_mode(pc::mode_13h);
        std::string detail;
        if (tamblo::open_picture_screen(d.width, d.height, detail) != 0) {
            state.SkipWithError("no mode for the picture");
            return;
        }
        tamblo::reset_picture(picture, d.width, d.height);
    }
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (d.flc) {
            draw_flc_frames(d, picture);
        } else {
            for (size_t k = 0; k < d.bodies.size(); ++k) {
                tamblo::decode_chunks(tamblo::vga_screen, d.headers[k].chunks, d.bodies[k]);
            }
        }
        benchmark::DoNotOptimize(pc::vga_memory()[0]);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double frames = static_cast<double>(d.bodies.size());
    const double fps = frames * static_cast<double>(state.iterations()) / seconds;
    state.counters["fps"] = fps;
    double peer = -1;
    for (int i = 0; i < 3; ++i) peer = std::max(peer, ffmpeg_fps(file));
    if (peer <= 0) {
        state.SkipWithError("ffmpeg could not decode the file (tools/install-deps.sh)");
        return;
    }
    state.counters["ffmpeg_fps"] = peer;
    state.counters["ratio"] = fps / peer;
}

void bm_play(benchmark::State& state, const fs::path& file) {
    machine_without_display(false);
    std::string name = pc::dos_path_of(fs::absolute(file));
    int16_t frames = load(file).frames;
    for (auto _ : state) {
        tamblo::reset();
        tamblo::playback::pacing = false;
        if (tamblo::play_fli(name.c_str()) != 0) state.SkipWithError("playback failed");
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

void bm_pacing(benchmark::State& state, const fs::path& file) {
    fli_data d = load(file);
    if (d.delay_units == 0) {
        state.SkipWithError("speed 0: no schedule to keep");
        return;
    }
    // A copy that ends after `paced_frames` frames, so the run is short.
    fs::path copy = fs::temp_directory_path() / ("marl-bench-fli-" + std::to_string(::getpid()) + ".fli");
    std::vector<uint8_t> bytes = d.bytes;
    int16_t frames = std::min(d.frames, paced_frames);
    bytes[6] = static_cast<uint8_t>(frames);
    bytes[7] = static_cast<uint8_t>(frames >> 8);
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    machine_without_display(true);
    std::string name = pc::dos_path_of(copy);
    const double period = d.delay_units * unit_ns;
    // Error against the ideal schedule (frame 1 shown, then a frame each period), and jitter
    // against the schedule the first paced frame sets (the fine clock's reading after frame 1
    // stands up to one time unit, 0.21 ms, behind the moment it was taken).
    double sum = 0, worst = 0, jitter_sum = 0, jitter_worst = 0;
    int counted = 0;
    for (auto _ : state) {
        tamblo::reset();
        const testing_support::frame_times times;
        if (tamblo::play_fli(name.c_str()) != 0) state.SkipWithError("playback failed");
        const auto& starts = times.starts;
        const double shown = static_cast<double>(times.ends.at(0));
        for (size_t k = 1; k < starts.size(); ++k) {
            double at = static_cast<double>(starts[k]);
            double error = std::abs(at - (shown + static_cast<double>(k) * period));
            double jitter = std::abs(at - (static_cast<double>(starts[1]) + static_cast<double>(k - 1) * period));
            sum += error;
            worst = std::max(worst, error);
            jitter_sum += jitter;
            jitter_worst = std::max(jitter_worst, jitter);
            ++counted;
        }
    }
    fs::remove(copy);
    state.counters["mean_error_ms"] = counted ? sum / counted / 1e6 : 0;
    state.counters["worst_error_ms"] = worst / 1e6;
    state.counters["mean_jitter_ms"] = counted ? jitter_sum / counted / 1e6 : 0;
    state.counters["worst_jitter_ms"] = jitter_worst / 1e6;
    state.counters["frames"] = counted;
}

std::vector<fs::path> fli_files() {
    std::vector<fs::path> files;
    for (const fs::path& dir : {fs::path(MARL_CORPUS_DIR), fs::path(MARL_SOURCE_DIR) / "samples"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            // Names starting PZ are damaged on purpose.
            if (e.is_regular_file() && !e.path().filename().string().starts_with("PZ") && is_played_alike(e.path())) {
                files.push_back(e.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    for (const fs::path& f : fli_files()) {
        std::string n = f.filename().string();
        benchmark::RegisterBenchmark(("decode/" + n).c_str(), bm_decode, f)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("play/" + n).c_str(), bm_play, f)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pacing/" + n).c_str(), bm_pacing, f)
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
