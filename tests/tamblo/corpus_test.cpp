// Real FLI files of the shared corpus: each plays to its status, and a real file cut at many
// offsets always ends with the status of its cut, every earlier frame drawn, nothing left open.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/headless.h"
#include "support/fli_writer.h"
#include "support/frame_times.h"
#include "support/process.h"
#include "support/requirement.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

namespace fs = std::filesystem;
namespace fli = testing_support::fli;

struct played {
    int16_t status = 99;
    size_t frames_done = 0;
    int open_files = -1;
    uint32_t heap = 1;
};

// Plays without pacing: the statuses and the frames drawn do not depend on it.
played play_file(const fs::path& file) {
    played p;
    pc::run_headless("", [&] {
        tamblo::reset();
        tamblo::playback::pacing = false;
        const testing_support::frame_times times;
        std::string name = pc::dos_path_of(file);
        p.status = tamblo::play_fli(name.c_str());
        p.frames_done = times.ends.size();
        p.open_files = pc::open_handle_count();
        p.heap = pc::heap_in_use();
        return 0;
    });
    return p;
}

TEST(corpus, every_fli_file_plays_to_its_status) {
    fs::path corpus = testing_support::corpus_dir();
    if (corpus.empty()) return testing_support::missing("the shared corpus is absent");
    struct row {
        const char* file;
        int16_t status;
        const char* why;
    };
    const std::vector<row> rows = {
        {"A.FLI", 0, "real animation with 211 empty frames"},
        {"APACHE.FLI", 0, "real animation"},
        {"OCTAHEDR.FLI", 0, "real animation at speed 0"},
        {"UNTITLED.F", 0, "real animation, palette chunk in every frame"},
        {"LEATHER.FLC", 0, "AF11 file of 1x2 pixels: played as 320x200, chunk type 4 passed over"},
        {"NUM3.FLI", 0, "an FLC of 640x480 under an FLI name, in mode 101h"},
        {"PZOVERFL.FLI", tamblo::status::invalid, "an FLC of 4096x3: no video mode holds it"},
        {"PZ02R00.FLI", tamblo::status::too_short, "first frame cut short"},
        {"PZ04R00.FLI", tamblo::status::too_short, "first frame cut short"},
        {"PZ05R00.FLI", tamblo::status::too_short, "first frame cut short"},
        {"PZ06R00.FLI", tamblo::status::too_short, "first frame cut short"},
        {"PZTMOBFF.FLI", tamblo::status::damaged, "frame size of 16 MiB"},
    };
    for (const row& r : rows) {
        if (!fs::exists(corpus / r.file)) {
            ADD_FAILURE() << r.file << " is not in the corpus";
            continue;
        }
        played p = play_file(corpus / r.file);
        EXPECT_EQ(p.status, r.status) << r.file << ": " << r.why;
        EXPECT_EQ(p.open_files, 0) << r.file;
        EXPECT_EQ(p.heap, 0u) << r.file;
    }
}

// `file` (N frames in its header, its ring frame after them) cut in the header, around every
// seventh frame start (so in frame headers and at their edges), and spread through the bodies.
void expect_cuts_end_with_their_status(const fs::path& file, size_t n) {
    const fli::bytes whole = fli::read_bytes(file);
    const std::vector<size_t> frames = fli::frame_offsets(whole);
    ASSERT_GT(frames.size(), n);
    std::set<size_t> cuts = {0, 1, 4, 6, 127, 128, 129, 143, 144, whole.size() - 1, whole.size()};
    for (size_t k = 0; k <= n; k += 7) {
        for (long d : {-1L, 0L, 1L, 8L, 15L, 16L, 17L})
            cuts.insert(static_cast<size_t>(static_cast<long>(frames[k]) + d));
    }
    for (size_t at = 300; at < whole.size(); at += 2111) cuts.insert(at);

    testing_support::temp_dir dir;
    for (size_t cut : cuts) {
        fli::bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        fli::write(dir / "CUT.FLI", part);
        played p = play_file(dir / "CUT.FLI");
        size_t complete = 0;
        while (complete < n && frames[complete + 1] <= cut) ++complete;  // frame k ends where k+1 starts
        int16_t want = cut < 128 ? tamblo::status::invalid : complete == n ? 0 : tamblo::status::too_short;
        SCOPED_TRACE(file.filename().string() + " cut at " + std::to_string(cut));
        EXPECT_EQ(p.status, want);
        EXPECT_EQ(p.frames_done, cut < 128 ? 0 : complete);
        EXPECT_EQ(p.open_files, 0);
        EXPECT_EQ(p.heap, 0u);
    }
}

TEST(corpus, a_real_file_cut_anywhere_ends_with_its_status) {
    fs::path corpus = testing_support::corpus_dir();
    if (corpus.empty() || !fs::exists(corpus / "A.FLI")) return testing_support::missing("the shared corpus is absent");
    expect_cuts_end_with_their_status(corpus / "A.FLI", 384);
    // An FLC: frames of 32-bit sizes read into memory of the player's own, in a VESA mode.
    if (!fs::exists(corpus / "NUM3.FLI")) return testing_support::missing("NUM3.FLI is not in the corpus");
    expect_cuts_end_with_their_status(corpus / "NUM3.FLI", 6);
}

}  // namespace
