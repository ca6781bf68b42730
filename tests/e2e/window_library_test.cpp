// libSDL2 is loaded only by the window display: headless runs never load it, a window run does,
// and where it cannot be loaded a window run says what to install and ends with the status of a
// display that cannot be opened, while the other displays go on working.
#if MARL_HAVE_SDL2

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

constexpr int display_failed_status = 2;

// The file the dynamic loader finds for SDL's soname, or "" when there is none.
fs::path installed_sdl() {
    void* library = ::dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return {};
    Dl_info info{};
    const bool found = ::dladdr(::dlsym(library, "SDL_GetError"), &info) != 0 && info.dli_fname;
    std::error_code ec;
    const fs::path path = found ? fs::canonical(info.dli_fname, ec) : fs::path();
    ::dlclose(library);
    return ec ? fs::path() : path;
}

struct run_case {
    const char* name;
    std::vector<std::string> args;
};

std::vector<run_case> headless_runs(const temp_dir& dir) {
    write_file(dir / "ART.ANS", "\x1b[1;33mhello\r\n");
    return {
        {"marlview browser", testing_support::headless(MARLVIEW_EXE).keys("<Esc>").command(dir.path())},
        {"marlview --render", {MARLVIEW_EXE, "--render=" + (dir / "a.png").string(), (dir / "ART.ANS").string()}},
        {"tamblo usage", testing_support::headless(TAMBLO_EXE).command(dir.path())},
    };
}

std::vector<std::string> with_env(const std::vector<std::string>& env, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/env"};
    all.insert(all.end(), env.begin(), env.end());
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

TEST(WindowLibrary, OnlyAWindowRunLoadsSdl) {
    temp_dir dir;
    for (const run_case& c : headless_runs(dir)) {
        const auto r = run_program(with_env({"LD_DEBUG=libs"}, c.args), dir.path());
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("libz.so"), std::string::npos) << c.name << ": the loader's trace is missing";
        EXPECT_EQ(r.err.find("libSDL2"), std::string::npos) << c.name << " loaded SDL";
    }
    // tamblo's usage line in a window on SDL's dummy driver: the library comes in with the window.
    const auto window =
        run_program(with_env({"LD_DEBUG=libs", "SDL_VIDEODRIVER=dummy"}, {TAMBLO_EXE, "--display=window"}), dir.path());
    EXPECT_EQ(window.status, 0) << window.err;
    EXPECT_NE(window.err.find("libSDL2"), std::string::npos) << "the window run did not load SDL";
}

// With no display to reach, a window run ends at once with the display's failure status and says
// why, instead of running on unseen; SDL's dummy driver asked for by name still opens.
TEST(WindowLibrary, WithoutADisplayAWindowRunFailsAtOnce) {
    if (installed_sdl().empty()) return testing_support::missing("libSDL2 is not installed (tools/install-deps.sh)");
    temp_dir dir;
    write_file(dir / "ART.ANS", "hello\r\n");
    const std::vector<std::string> no_display = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    for (const char* program : {MARLVIEW_EXE, TAMBLO_EXE}) {
        const auto r = run_program(with_env(no_display, {program, "--display=window", (dir / "ART.ANS").string()}),
                                   dir.path(), 20);
        EXPECT_EQ(r.status, display_failed_status) << program << ": " << r.err;
        EXPECT_NE(r.err.find("there is no display to show it on"), std::string::npos) << program << ": " << r.err;
    }
}

// In a mount namespace of its own, SDL's file is covered by an empty one, as if the package were
// not installed.
TEST(WindowLibrary, WithoutSdlAWindowRunSaysWhatToInstall) {
    if (!fs::exists("/usr/bin/unshare")) return testing_support::missing("unshare is not installed (util-linux)");
    const fs::path sdl = installed_sdl();
    if (sdl.empty()) return testing_support::missing("libSDL2 is not installed (tools/install-deps.sh)");
    if (run_program({"/usr/bin/unshare", "-m", "-r", "true"}).status != 0)
        GTEST_SKIP() << "no mount namespace may be made here";
    temp_dir dir;
    auto hidden = [&](const std::vector<std::string>& args) {
        std::string command = "mount --bind /dev/null '" + sdl.string() + "' && exec";
        for (const std::string& a : args) command += " '" + a + "'";
        return run_program({"/usr/bin/unshare", "-m", "-r", "/bin/sh", "-c", command}, dir.path());
    };
    for (const char* program : {MARLVIEW_EXE, TAMBLO_EXE}) {
        const auto r = hidden({"/usr/bin/env", "SDL_VIDEODRIVER=dummy", program, "--display=window"});
        EXPECT_EQ(r.status, display_failed_status) << program << ": " << r.err;
        for (const char* part : {"needs SDL2", "install the libsdl2-2.0-0 package", "--display=terminal"})
            EXPECT_NE(r.err.find(part), std::string::npos) << program << ": " << r.err;
    }
    for (const run_case& c : headless_runs(dir)) EXPECT_EQ(hidden(c.args).status, 0) << c.name;
}

}  // namespace

#endif  // MARL_HAVE_SDL2
