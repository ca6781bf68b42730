// What both programs' hosts do around a run, end to end: the status of a run whose snapshot
// cannot be written, messages that quote names, the help text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/headless.h"
#include "support/process.h"

namespace {

using testing_support::headless;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

constexpr int snapshot_failed_status = 74;  // as README and docs give it

// Each program headless, in a run that on its own ends with status 0.
headless quiet_run(const std::string& program, const temp_dir& dir) {
    if (program == "marlview") return headless(MARLVIEW_EXE).keys("<Esc>").in(dir.path());
    return headless(TAMBLO_EXE).in(dir.path());  // no arguments: the usage line, status 0
}

TEST(HostRuns, ASnapshotThatCannotBeWrittenFailsTheRun) {
    for (const std::string program : {"marlview", "tamblo"}) {
        temp_dir dir;
        EXPECT_EQ(quiet_run(program, dir).snapshot("s.txt").run().status, 0) << program;
        for (const std::string target : {"/nonexistent/dir/s.txt", "/dev/full"}) {
            auto r = quiet_run(program, dir).snapshot(target).run();
            EXPECT_EQ(r.status, snapshot_failed_status) << program << " " << target;
            EXPECT_NE(r.err.find("snapshot"), std::string::npos) << program << " says why: " << r.err;
            EXPECT_NE(r.err.find(target), std::string::npos) << program << " names the file: " << r.err;
        }
    }
}

// --help: each option with its placeholder, every description starting in one column.
TEST(HostRuns, HelpNamesEachOptionsValueInOneColumn) {
    struct help_case {
        const char* program;
        std::string option;
    };
    for (const help_case& c : {help_case{MARLVIEW_EXE, "  --render=OUT        write FILE interpreted as OUT"},
                               help_case{TAMBLO_EXE, "  --dump-frames=DIR   write each frame as DIR/"}}) {
        auto r = run_program({c.program, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\n" + c.option), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n  --keys=FILE         headless"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n  --placement=centre|top-left  terminal:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("VALUE"), std::string::npos) << r.out;
    }
}

// A value an option does not take is refused by the option's own row, a host option as a
// program's: status 2, the row's message and the usage, before the program runs at all.
TEST(HostRuns, ValuesAnOptionDoesNotTakeAreRefusedAlike) {
    struct refusal_case {
        const char* program;
        std::string option;
        std::string says;
    };
    const refusal_case cases[] = {
        {MARLVIEW_EXE, "--scale=3abc", "marlview: --scale takes a whole number from 1 to 16"},
        {MARLVIEW_EXE, "--baud=12abc", "marlview: --baud takes a whole number from 0 to 10000000"},
        {MARLVIEW_EXE, "--graphics-scale=4x", "marlview: --graphics-scale takes auto or a whole number from 1 to 16"},
        {MARLVIEW_EXE, "--lines=900 ", "marlview: --lines takes auto or a whole number from 800 to 10000"},
        {MARLVIEW_EXE, "--ice=yes", "marlview: --ice takes auto, on or off"},
        {TAMBLO_EXE, "--scale=3abc", "tamblo: --scale takes a whole number from 1 to 16"},
        {TAMBLO_EXE, "--colors=8", "tamblo: --colors takes truecolor, 256 or 16"},
    };
    temp_dir dir;
    write_file(dir / "A.ANS", "A");
    for (const refusal_case& c : cases) {
        const std::string out = (dir / "out.json").string();
        std::vector<std::string> args = {c.program, "--display=headless", c.option};
        if (c.program == std::string(MARLVIEW_EXE))
            args.insert(args.end(), {"--render=" + out, (dir / "A.ANS").string()});
        auto r = run_program(args, dir.path());
        EXPECT_EQ(r.status, 2) << c.option;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.says) << c.option;
        EXPECT_NE(r.err.find("\nusage: "), std::string::npos) << c.option << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.option;
    }
}

// Without a terminal the default display says so, and names the displays that need none.
TEST(HostRuns, WithoutATerminalTheMessageNamesTheOtherDisplays) {
    for (const char* program : {MARLVIEW_EXE, TAMBLO_EXE}) {
        auto r = run_program({program});  // run_program starts it without a controlling terminal
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("no terminal"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--display=headless"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--display=window"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A name holding a terminal's title change: every message that quotes it shows its control bytes
// as '?', in one line that starts with the program's name.
TEST(HostRuns, MessagesShowTheControlBytesOfNamesVisibly) {
    temp_dir dir;
    const std::string evil =
        "a\x1b]0;owned\x07"
        "b";
    write_file(dir / "keys.txt", "<Esc>");
    temp_dir bad_keys;  // a key script of its own
    struct message_case {
        const char* what;
        std::vector<std::string> args;
        std::string says;
    };
    const message_case cases[] = {
        {"--render of a missing file", {MARLVIEW_EXE, "--render=out.txt", evil}, "a?]0;owned?b"},
        {"--render to a missing directory",
         {MARLVIEW_EXE, "--render=" + evil + "/out.txt", (dir / "keys.txt").string()},
         "a?]0;owned?b/out.txt"},
        {"a missing key script", headless(MARLVIEW_EXE).args({"--keys=" + evil}).command(dir.path()), "a?]0;owned?b"},
        {"a bad key in the script", headless(TAMBLO_EXE).keys("<" + evil + ">").command(bad_keys.path()),
         "<a?]0;owned?b>"},
        {"a drive that is no directory", headless(TAMBLO_EXE).args({"--drive=Q=" + evil}).command(dir.path()),
         "a?]0;owned?b"},
        {"an unknown option", {TAMBLO_EXE, "--" + evil}, "--a?]0;owned?b"},
        {"an unwritable snapshot", headless(MARLVIEW_EXE).keys("<Esc>").snapshot(evil + "/s.txt").command(dir.path()),
         "a?]0;owned?b/s.txt"},
    };
    for (const message_case& c : cases) {
        auto r = run_program(c.args, dir.path());
        EXPECT_NE(r.status, 0) << c.what;
        const std::string first_line = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first_line.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << c.what << ": " << r.err;
        const std::string program = c.args[0] == MARLVIEW_EXE ? "marlview: " : "tamblo: ";
        if (std::string(c.what) != "--render of a missing file") {  // the DOS program's own message
            EXPECT_EQ(first_line.rfind(program, 0), 0u) << c.what << ": " << r.err;
        }
    }
}

}  // namespace
