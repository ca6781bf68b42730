/*
 * Collects the options of one headless run through chained setters, then builds the command line,
 * runs the program and gathers its output and snapshot into one result. The setters only store and
 * return *this. Nothing is written or started before run(), or before command() in the case of the
 * key script.
 */
#include "support/headless.h"

namespace testing_support {

headless& headless::keys(std::string script) {
    keys_ = std::move(script);
    return *this;
}

headless& headless::snapshot(std::filesystem::path file) {
    snapshot_ = std::move(file);
    return *this;
}

headless& headless::args(std::vector<std::string> more) {
    args_.insert(args_.end(), more.begin(), more.end());
    return *this;
}

headless& headless::in(std::filesystem::path cwd) {
    cwd_ = std::move(cwd);
    return *this;
}

headless& headless::timeout(int seconds) {
    timeout_s_ = seconds;
    return *this;
}

std::vector<std::string> headless::command(const std::filesystem::path& dir) const {
    std::vector<std::string> argv = {program_, "--display=headless"};
    if (keys_) {
        write_file(dir / "keys.txt", *keys_);
        argv.push_back("--keys=" + (dir / "keys.txt").string());
    }
    // An absolute snapshot_ replaces `dir` in this join, so such a file outlives the temporary
    // folder.
    if (!snapshot_.empty()) argv.push_back("--snapshot=" + (dir / snapshot_).string());
    argv.insert(argv.end(), args_.begin(), args_.end());
    return argv;
}

headless_result headless::run() const {
    headless_result r;
    if (!keys_ && snapshot_.empty()) {  // nothing to keep: no folder of its own
        static_cast<run_result&>(r) = run_program(command({}), cwd_, timeout_s_);
        return r;
    }
    // Must live until the snapshot has been read: its destructor removes the folder and the files
    // in it.
    const temp_dir dir;
    static_cast<run_result&>(r) = run_program(command(dir.path()), cwd_, timeout_s_);
    if (snapshot_.empty()) return r;
    const std::filesystem::path file = dir.path() / snapshot_;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {  // never read a device given as the snapshot
        r.snapshot_error = "no snapshot file at " + file.string();
        return r;
    }
    r.snapshot_bytes = read_file(file);
    // A picture is not parsed into cells: only snapshot_bytes is filled.
    if (file.extension() == ".png") return r;
    if (std::optional<testing_support::snapshot> shot = read_snapshot(file, &r.snapshot_error))
        r.shot = std::move(*shot);
    return r;
}

}  // namespace testing_support
