// Running browser operations on a fresh headless machine, with a drive and keys to type (what
// they drew is read through testing_support::shown).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace browser_tests {

// Bells rung during the last run().
inline int bells = 0;

// Runs `body` headless with the key script `keys`; when `drive_d` is given it is mounted as D:
// and made current. The browser's state starts fresh. Returns the body's result, or the exit
// status when the program ended (124: the keys ran out while it waited).
int run(std::string_view keys, const std::filesystem::path& drive_d, const std::function<int()>& body);

// Start values of the file list, the window and the status fields.
void reset_browser();

}  // namespace browser_tests
