// Running marlview's DOS program in process on a fresh headless machine, in a temporary tree
// mounted as drive D:.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/machine_screen.h"
#include "support/marlview_list.h"
#include "support/process.h"

namespace shell_tests {

class tree {
public:
    // A file (its parent directories made as needed) or, for a name ending in '/', a directory.
    void add(const std::string& name, std::string_view bytes = "x");
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    testing_support::temp_dir dir_;
};

struct run_options {
    std::string start = "D:\\";     // the DOS directory the program starts in (on drive D:)
    std::filesystem::path drive_e;  // mounted as E: too when given
};

// Runs marlview's main with `keys` typed, from `options.start` on D: = `d`. Returns the exit
// status: 0 after Escape, 1 after a fatal error, 124 when the keys ran out while it waited.
int run_marlview(std::string_view keys, const tree& d, const run_options& options = {});
// Runs `body` on the same fresh machine instead of main (for steps main cannot be stopped between).
int run_in(const tree& d, const std::function<int()>& body, std::string_view keys = "");

// What the program drew: text memory, and the file list window on it.
using testing_support::list_bar;
using testing_support::list_name;
using testing_support::list_names;
using testing_support::shown;

// The DOS current directory of the current drive.
std::string current_dir();

}  // namespace shell_tests
