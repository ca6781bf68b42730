// The tamblo program end to end: host options, relative names in the start directory, exit
// statuses and what is left on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc/version.h"
#include "support/fli_writer.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

namespace fli = testing_support::fli;
using fli::bytes;

TEST(tamblo_program, runs_headless_from_its_start_directory) {
    testing_support::temp_dir dir;
    fli::write(dir / "ANIM.FLI", fli::file({fli::frame({fli::black_chunk()}), fli::frame({})}));
    fli::write(dir / "BAD.FLI", fli::file({fli::raw_frame(0, {}, 0x0BAD)}));
    struct run_case {
        std::vector<std::string> args;
        int status;
        const char* screen;  // first line of the screen at the end
    };
    const std::vector<run_case> cases = {
        {{"ANIM.FLI"}, 0, "tamblo <filename.fli> <seconds to pause>"},
        {{"ANIM.FLI", "0"}, 0, ""},
        {{"anim.fli", "1"}, 0, ""},
        {{"MISSING.FLI", "0"}, 3, "File not found"},
        {{"BAD.FLI", "0"}, 6, "Damaged FLI file"},
        {{"--dump-frames=out", "ANIM.FLI", "30"}, 0, ""},
    };
    for (const run_case& c : cases) {
        const auto r =
            testing_support::headless(TAMBLO_EXE).snapshot("screen.txt").args(c.args).in(dir.path()).timeout(20).run();
        std::string what = c.args.back();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_EQ(r.snapshot_error, "") << what;
        EXPECT_EQ(r.screen().line(1), c.screen) << what;
    }
    EXPECT_EQ(testing_support::read_file(dir / "out" / "0002.raw").size(), 64768u);
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "0001.png"));
}

TEST(tamblo_program, frames_out_tells_its_failure_on_the_hosts_error_output) {
    testing_support::temp_dir dir;
    fli::write(dir / "BAD.FLI", fli::file({fli::raw_frame(0, {}, 0x0BAD)}));
    auto r = testing_support::run_program({TAMBLO_EXE, "--dump-frames=out", "BAD.FLI", "0"}, dir.path(), 20);
    EXPECT_EQ(r.status, 6);
    // Here the message keeps its trailing blank before the newline, unlike on the screen lines,
    // where first_line drops it.
    EXPECT_EQ(r.err, "tamblo: Damaged FLI file \n");
}

// An FLC end to end: the frames of its VESA mode written, one lap of --loop with its ring frame,
// --controls' Escape, and a picture no mode holds told in two lines on the screen left behind.
TEST(tamblo_program, plays_flc_in_laps_and_with_keys) {
    namespace flc = testing_support::fli::flc;
    testing_support::temp_dir dir;
    flc::file_options o;
    o.width = 640;
    o.height = 480;
    // Five frames, a and b by turns, and the ring frame from a back to a.
    const flc::image a = flc::blank(640, 480, 3), b = flc::blank(640, 480, 4);
    const bytes to_b = fli::frame({*flc::delta_flc_encode(a, b)}), to_a = fli::frame({*flc::delta_flc_encode(b, a)});
    fli::write(dir / "ANIM.FLC",
               flc::file({fli::frame({flc::byte_run_encode(a)}), to_b, to_a, to_b, to_a, fli::frame({})}, o));
    o.width = 1300;
    o.ring = false;
    fli::write(dir / "WIDE.FLC", flc::file({fli::frame({})}, o));
    testing_support::write_file(dir / "esc.keys", "<Esc>");
    struct run_case {
        std::vector<std::string> args;
        int status;
        int frames;          // written to out/
        std::string screen;  // the screen left at the end
    };
    const std::vector<run_case> cases = {
        {{"--dump-frames=out", "ANIM.FLC", "0"}, 0, 5, ""},
        {{"--dump-frames=out", "--loop", "ANIM.FLC", "0"}, 0, 6, ""},
        // The key is typed once the player has looked for one and found none, after frame 2.
        {{"--dump-frames=out", "--controls", "--keys=esc.keys", "ANIM.FLC", "0"}, 0, 2, ""},
        {{"WIDE.FLC", "0"},
         5,
         0,
         "Invalid FLI file\nThe picture is 1300x480, larger than every video mode (1280x1024 at most)"},
    };
    for (const run_case& c : cases) {
        std::filesystem::remove_all(dir / "out");
        std::vector<std::string> args = {TAMBLO_EXE, "--display=headless", "--snapshot=screen.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = testing_support::run_program(args, dir.path(), 20);
        const std::string what = c.args[c.args.size() - 2] + (c.args.size() > 2 ? " after " + c.args.front() : "");
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        std::string screen = testing_support::read_file(dir / "screen.txt");
        std::string lines;
        for (size_t at = 0; at < screen.size();) {
            const size_t end = screen.find('\n', at);
            std::string line = screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty()) lines += (lines.empty() ? "" : "\n") + line;
            at = end == std::string::npos ? screen.size() : end + 1;
        }
        EXPECT_EQ(lines, c.screen) << what;
        int written = 0;
        while (std::filesystem::exists(dir / "out" / (std::to_string(10001 + written).substr(1) + ".raw"))) ++written;
        EXPECT_EQ(written, c.frames) << what;
        if (written > 0) {
            EXPECT_EQ(std::filesystem::file_size(dir / "out" / "0001.raw"), 640u * 480u + 768u) << what;
        }
    }
}

TEST(tamblo_program, version_is_the_projects) {
    auto r = testing_support::run_program({TAMBLO_EXE, "--version"}, {}, 20);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tamblo ") + pc::version + "\n");
    // The check above compares pc::version with itself as printed, so an empty version would pass
    // there; the dot rules that out.
    EXPECT_NE(std::string(pc::version).find('.'), std::string::npos) << "the version comes from CMakeLists.txt";
}

}  // namespace
