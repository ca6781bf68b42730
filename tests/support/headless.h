// Headless runs of the real programs (marlview, tamblo, pc_demo), their host options written here
// once: the key script, the snapshot at the end, the options and arguments after them.
//
//   const headless_result r = headless(MARLVIEW_EXE).keys("<Down> <Enter>").snapshot("s.json").in(dir).run();
//   EXPECT_EQ(r.status, 124);                 // the keys ran out while it waited
//   EXPECT_EQ(r.screen().text(1, 1, 5), "Hello");
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/snapshot.h"

namespace testing_support {

struct headless_result : run_result {
    std::string snapshot_bytes;  // the snapshot file as written, "" when there is none
    snapshot shot;               // read from it (the text and JSON forms); empty when it could not be
    std::string snapshot_error;  // why it could not be read, "" when it was
    // The snapshot's cells (none when there is no snapshot), a view that lives as long as this result.
    text_screen screen() const { return shot.screen(); }
};

class headless {
public:
    explicit headless(std::string program) : program_(std::move(program)) {}
    const std::string& program() const { return program_; }
    // --keys: a script of these keys (an empty one too).
    headless& keys(std::string script);
    // --snapshot: a file of this name in the run's folder, whose extension picks the form (.txt,
    // .json or .png); or a path of the test's own.
    headless& snapshot(std::filesystem::path file);
    // Options and arguments after the host options, in order.
    headless& args(std::vector<std::string> more);
    // The folder the program starts in.
    headless& in(std::filesystem::path cwd);
    headless& timeout(int seconds);

    // The command line, the key script written into `dir` (and the snapshot put there).
    std::vector<std::string> command(const std::filesystem::path& dir) const;
    // Run it, its files in a folder of its own, and read the snapshot back.
    headless_result run() const;

private:
    std::string program_;
    std::optional<std::string> keys_;
    std::filesystem::path snapshot_;
    std::vector<std::string> args_;
    std::filesystem::path cwd_;
    int timeout_s_ = 60;
};

}  // namespace testing_support
