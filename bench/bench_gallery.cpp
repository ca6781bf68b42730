// marlview --gallery=DIR/ over the corpus and the samples' pack, on four cores (the benchmark
// holds itself, and so marlview, to the first four of its cores, as `taskset -c 0-3` does), whole
// process:
//   gallery/corpus/four_cores   seconds for the whole site made afresh (the median of the rounds),
//                               its pieces, files and bytes, and peak memory. Target: under 2 s.
//   gallery/rerun/four_cores    the same site made again with nothing changed (files_written: how
//                               many files of the site changed, 0 wanted), then with one piece
//                               touched (changed_written: that piece's three outputs; its page
//                               holds the same bytes and stays).
// The built web page (build-web/site, tools/web.sh) is copied in as the viewer where it is built.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "on_cores.h"
#include "whole_process.h"

namespace {

namespace fs = std::filesystem;

struct site_files {
    size_t files = 0;
    uintmax_t bytes = 0;
    std::map<std::string, fs::file_time_type> times;
};

site_files files_of(const fs::path& site) {
    site_files out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(site, ec)) {
        if (!e.is_regular_file()) continue;
        ++out.files;
        out.bytes += e.file_size();
        out.times[e.path().string()] = e.last_write_time();
    }
    return out;
}

size_t changed_between(const site_files& before, const site_files& after) {
    size_t changed = 0;
    for (const auto& [name, when] : after.times) {
        const auto was = before.times.find(name);
        changed += was == before.times.end() || was->second != when;
    }
    return changed;
}

// The corpus copied, so that a piece of it can be changed, and the samples' pack.
struct gallery_input {
    fs::path work = fs::temp_directory_path() / ("marl-bench-gallery-" + std::to_string(::getpid()));
    fs::path corpus = work / "corpus", site = work / "site";
    std::vector<std::string> args;
    bool ok = false;
    gallery_input() {
        std::error_code ec;
        fs::create_directories(work, ec);
        fs::copy(MARL_CORPUS_DIR, corpus, fs::copy_options::recursive, ec);
        ok = !ec && !fs::is_empty(corpus, ec);
        args = {MARLVIEW_EXE, "--gallery=" + site.string() + "/"};
        const fs::path page = fs::path(MARL_SOURCE_DIR) / "build-web/site";
        if (fs::exists(page / "marlview.wasm", ec)) args.push_back("--gallery-viewer=" + page.string());
        args.push_back(corpus.string());
        args.push_back((fs::path(MARL_SOURCE_DIR) / "samples/THEPACK.ZIP").string());
    }
    ~gallery_input() {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    whole_process::timed_run make() const { return whole_process::run(args); }
};

bool prepared(benchmark::State& state, const gallery_input& in, const bench_support::on_cores& cores) {
    if (!in.ok) state.SkipWithError("needs the corpus (MARL_CORPUS_DIR)");
    if (in.ok && !cores.ok()) state.SkipWithError("needs four cores");
    return in.ok && cores.ok();
}

void bm_corpus(benchmark::State& state) {
    const bench_support::on_cores cores(4);
    const gallery_input in;
    if (!prepared(state, in, cores)) return;
    std::vector<double> seconds, peaks;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(in.site, ec);
        const auto r = in.make();
        if (r.status != 0) state.SkipWithError("the gallery run failed");
        seconds.push_back(r.seconds);
        peaks.push_back(r.peak_rss_mib);
    }
    const site_files made = files_of(in.site);
    size_t thumbs = 0;
    for (const auto& [name, when] : made.times) thumbs += name.find("/thumb/") != std::string::npos;
    state.counters["marlview_s"] = whole_process::median(seconds);
    state.counters["target_s"] = 2;
    state.counters["pieces"] = static_cast<double>(thumbs);
    state.counters["files"] = static_cast<double>(made.files);
    state.counters["site_mib"] = static_cast<double>(made.bytes) / (1 << 20);
    state.counters["peak_rss_mib"] = whole_process::median(peaks);
}

void bm_rerun(benchmark::State& state) {
    const bench_support::on_cores cores(4);
    const gallery_input in;
    if (!prepared(state, in, cores)) return;
    if (in.make().status != 0) {
        state.SkipWithError("the first gallery run failed");
        return;
    }
    std::vector<double> seconds;
    size_t written = 0;
    for (auto _ : state) {
        const site_files before = files_of(in.site);
        const auto r = in.make();
        if (r.status != 0) state.SkipWithError("a rerun failed");
        seconds.push_back(r.seconds);
        written += changed_between(before, files_of(in.site));
    }
    // One piece changed: only its outputs and its page are written again.
    fs::path piece;
    for (const auto& e : fs::directory_iterator(in.corpus))
        if (e.path().extension() == ".ANS" && (piece.empty() || e.path() < piece)) piece = e.path();
    const site_files before = files_of(in.site);
    fs::last_write_time(piece, fs::file_time_type::clock::now());
    const auto changed = in.make();
    if (changed.status != 0) state.SkipWithError("the run after a change failed");
    state.counters["rerun_s"] = whole_process::median(seconds);
    state.counters["files_written"] = static_cast<double>(written);
    state.counters["changed_s"] = changed.seconds;
    state.counters["changed_written"] = static_cast<double>(changed_between(before, files_of(in.site)));
}

}  // namespace

BENCHMARK(bm_corpus)->Name("gallery/corpus/four_cores")->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_rerun)->Name("gallery/rerun/four_cores")->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
