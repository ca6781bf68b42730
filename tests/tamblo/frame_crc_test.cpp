// Every frame tamblo draws of the samples, the corpus's animations and the FLI fixtures against
// the committed table of frame checksums (frame_crcs.txt, made from frames ffmpeg decodes alike):
// the pixels and the DAC after each frame, without ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"
#include "support/fli_writer.h"
#include "support/frame_crcs.h"
#include "support/process.h"
#include "support/requirement.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

namespace fli = testing_support::fli;
namespace frame_crcs = testing_support::frame_crcs;

// The checksum of the screen as each frame is drawn.
std::vector<uint32_t>* recording = nullptr;

void note_frame(tamblo::playback::frame_moment moment) {
    if (moment != tamblo::playback::frame_moment::drawn || !recording) return;
    const pc::machine_state& m = pc::machine();
    std::vector<uint8_t> dac;
    for (const pc::rgb6& c : m.dac) dac.insert(dac.end(), {c.r, c.g, c.b});
    recording->push_back(frame_crcs::frame_crc(m.vga, dac));
}

// The frames' checksums as tamblo plays `bytes` unpaced; its status in `status`.
std::vector<uint32_t> played_frames(const fli::bytes& bytes, int16_t& status) {
    testing_support::temp_dir dir;
    fli::write(dir / "ANIM.FLI", bytes);
    std::vector<uint32_t> crcs;
    pc::run_headless("", [&] {
        tamblo::reset();
        tamblo::playback::pacing = false;
        tamblo::playback::frame_observer = note_frame;
        recording = &crcs;
        const std::string name = pc::dos_path_of(dir / "ANIM.FLI");
        status = tamblo::play_fli(name.c_str());
        recording = nullptr;
        tamblo::playback::frame_observer = nullptr;
        return 0;
    });
    return crcs;
}

TEST(FrameChecksums, EveryFrameOfEveryAnimationIsTheTables) {
    std::string error;
    const std::optional<frame_crcs::table> table = frame_crcs::read_table(frame_crcs::table_file(), &error);
    ASSERT_TRUE(table.has_value()) << error;
    const std::vector<frame_crcs::source> sources = frame_crcs::sources();
    bool corpus = false;
    for (const frame_crcs::source& s : sources) {
        corpus |= s.from_corpus();
        const auto want = table->find(s.name);
        if (want == table->end()) {
            ADD_FAILURE() << s.name << " is not in " << frame_crcs::table_file().filename()
                          << " (tools/frame_crcs.sh writes it)";
            continue;
        }
        int16_t status = 99;
        const std::vector<uint32_t> got = played_frames(frame_crcs::bytes_of(s), status);
        EXPECT_EQ(status, tamblo::status::ok) << s.name;
        EXPECT_EQ(got.size(), want->second.size()) << s.name << ": frames drawn";
        EXPECT_EQ(frame_crcs::first_difference(got, want->second), 0u) << s.name << ": the first frame that differs";
    }
    // Every animation the table holds is still one to play.
    for (const auto& [name, crcs] : *table) {
        const bool listed = std::any_of(sources.begin(), sources.end(), [&](const auto& s) { return s.name == name; });
        if (!listed && !(name.starts_with("corpus/") && !corpus))
            ADD_FAILURE() << name << " is in the table but no longer among the animations";
    }
    if (!corpus) return testing_support::missing("the shared corpus is absent (its animations were not played)");
}

}  // namespace
