// tools/install-deps.sh with Debian's tools replaced by recorders: what running needs and what
// testing needs, each asked for by its own command.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/process.h"

namespace {

using testing_support::temp_dir;

// The packages the script asks apt-get to install, with nothing installed yet.
std::set<std::string> packages_asked(const std::string& which) {
    // A fresh directory for each call keeps one run's recorded packages out of the next.
    temp_dir dir;
    const std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directory(bin);
    const auto tool = [&](const char* name, const std::string& body) {
        testing_support::write_file(bin / name, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    };
    // A failing dpkg-query makes each package look absent, so the script has to ask for its whole
    // list whatever this machine has installed.
    tool("dpkg-query", "exit 1");
    // Runs its arguments as they are, so a command given to sudo still reaches the recorder,
    // without privileges.
    tool("sudo", "exec \"$@\"");
    // Records only calls whose first argument is install; others just succeed. Each install call
    // overwrites the file, so the last one counts.
    tool("apt-get", "[ \"$1\" = install ] && echo \"$@\" > \"" + (dir / "asked").string() + "\"; exit 0");
    const std::string script = (testing_support::source_dir() / "tools" / "install-deps.sh").string();
    // The recorders' directory comes first in PATH and so hides the real tools, while the system
    // directories still supply the shell and ordinary commands.
    auto r = testing_support::run_program({"/usr/bin/env", "PATH=" + bin.string() + ":/usr/bin:/bin", script, which});
    EXPECT_EQ(r.status, 0) << which << ": " << r.err;
    std::istringstream words(testing_support::read_file(dir / "asked"));
    std::set<std::string> out;
    // Drops options and the subcommand: "install -y cmake g++" gives {cmake, g++}.
    for (std::string w; words >> w;)
        if (w[0] != '-' && w != "install") out.insert(w);
    return out;
}

TEST(InstallDeps, RunAsksOnlyForWhatRunningNeedsAndTestForEverything) {
    const std::set<std::string> run = packages_asked("run"), test = packages_asked("test");
    for (const char* needed : {"cmake", "g++", "zlib1g-dev", "libarchive-dev", "libsdl2-dev", "console-data"}) {
        EXPECT_TRUE(run.count(needed)) << "run needs " << needed;
        EXPECT_TRUE(test.count(needed)) << "test needs " << needed;
    }
    for (const char* test_only :
         {"xvfb", "ffmpeg", "ansilove", "openbox", "imagemagick", "clang-format", "tmux", "libgtest-dev", "xdotool",
          "xterm", "kitty", "rxvt-unicode", "shellcheck", "pyflakes3"}) {
        EXPECT_FALSE(run.count(test_only)) << "running needs no " << test_only;
        EXPECT_TRUE(test.count(test_only)) << "testing needs " << test_only;
    }
    EXPECT_EQ(packages_asked(""), test) << "no argument: everything";
}

}  // namespace
