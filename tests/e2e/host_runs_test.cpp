// What both programs' hosts do around a run, end to end: the status of a run whose snapshot
// cannot be written, messages that quote names, the help text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

constexpr int snapshot_failed_status = 74;  // as README and docs give it

// Each program headless, in a run that on its own ends with status 0.
std::vector<std::string> quiet_run(const std::string& program, const temp_dir& dir) {
    write_file(dir / "keys.txt", "<Esc>");
    if (program == "marlview") return {MARLVIEW_EXE, "--display=headless", "--keys=" + (dir / "keys.txt").string()};
    return {TAMBLO_EXE, "--display=headless"};  // no arguments: the usage line, status 0
}

TEST(HostRuns, ASnapshotThatCannotBeWrittenFailsTheRun) {
    for (const std::string program : {"marlview", "tamblo"}) {
        temp_dir dir;
        auto fine = quiet_run(program, dir);
        fine.push_back("--snapshot=" + (dir / "s.txt").string());
        EXPECT_EQ(run_program(fine, dir.path()).status, 0) << program;
        for (const std::string target : {"/nonexistent/dir/s.txt", "/dev/full"}) {
            auto args = quiet_run(program, dir);
            args.push_back("--snapshot=" + target);
            auto r = run_program(args, dir.path());
            EXPECT_EQ(r.status, snapshot_failed_status) << program << " " << target;
            EXPECT_NE(r.err.find("snapshot"), std::string::npos) << program << " says why: " << r.err;
            EXPECT_NE(r.err.find(target), std::string::npos) << program << " names the file: " << r.err;
        }
    }
}

}  // namespace
