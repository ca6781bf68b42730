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
    EXPECT_EQ(r.err, "tamblo: Damaged FLI file \n");
}

TEST(tamblo_program, version_is_the_projects) {
    auto r = testing_support::run_program({TAMBLO_EXE, "--version"}, {}, 20);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tamblo ") + pc::version + "\n");
    EXPECT_NE(std::string(pc::version).find('.'), std::string::npos) << "the version comes from CMakeLists.txt";
}

}  // namespace
