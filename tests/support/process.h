// Test helpers: temporary directory trees, files, and running the real programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with everything in it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);
// The bytes of `text` as the picture and archive readers take them.
inline std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct run_result {
    int status = -1;  // exit status, or 128 + signal number
    bool timed_out = false;
    std::string out, err;  // what the program wrote to the host's standard output and error
};
// Run a program with `args` (args[0] is the program path) in `cwd`, with standard input from
// /dev/null, killed after `timeout_s` seconds.
run_result run_program(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}, int timeout_s = 60);

// The trash Delete moves files into during the tests ($XDG_DATA_HOME/Trash, a temporary folder
// of the test process, set before any test runs).
std::filesystem::path test_trash();

// The shared corpus of real files, or "" when it is absent (tests then skip).
std::filesystem::path corpus_dir();
std::filesystem::path source_dir();

// Whether the main thread of process `pid` sleeps in poll() or ppoll() with no time limit: it
// waits for input and has nothing else to do (no frame to draw, no timer running).
bool waits_without_deadline(int pid);
// Bytes process `pid` has read so far, from any descriptor (/proc's rchar); 0 once it is gone.
uint64_t bytes_read(int pid);
// Until process `pid` has read more than `read_before` bytes and then waits for input with no
// deadline: it has taken what was typed and drawn what it did. false after `limit`.
bool wait_until_idle(int pid, uint64_t read_before, std::chrono::milliseconds limit);

// Asks `ok` every `step` until it holds (true) or `limit` has passed (false).
bool wait_until(const std::function<bool()>& ok, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = std::chrono::milliseconds(20));

}  // namespace testing_support
