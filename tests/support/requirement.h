// Tests that need something outside the tree: tmux, Xvfb, ffmpeg, ansilove, the shared corpus.
// On a developer machine a test whose tool is missing skips; under CI=true it fails, so that a
// runner lacking a tool cannot pass by running nothing.
#pragma once

#include <string_view>

namespace testing_support {

bool on_ci();  // CI=true in the environment

// Skip the running test because `what` is missing, or fail it under CI. A fatal result either way:
// call it as `return missing("tmux is not installed");` from the test or its SetUp.
void missing(std::string_view what);

}  // namespace testing_support
