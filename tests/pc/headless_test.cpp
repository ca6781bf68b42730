// The core's own headless run, the one the programs' tests run them in: keys from a script, the
// drives and options of its settings, watchers of the screen and the bell, and no host left behind.
#include "platform/pc/headless.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/program.h"
#include "support/process.h"

namespace {

// The body's loop has no end of its own: the third getch finds the script used up and the run ends
// from inside that call. The return is never reached, but it makes the lambda's return type int.
TEST(CoreHeadless, TypesTheScriptAndEndsWhenAKeyIsWaitedForInVain) {
    std::string typed;
    const int status = pc::run_headless("a <wait 500> b", [&] {
        for (;;) typed.push_back(static_cast<char>(pc::getch()));
        return 0;
    });
    EXPECT_EQ(status, pc::exit_status::keys_used_up);
    EXPECT_EQ(typed, "ab");
    EXPECT_GE(pc::clock::now_ns(), 500'000'000) << "the wait was on the virtual clock";
}

// A body may return its status or leave through pc::exit, and the caller sees no difference. The
// second lambda spells out int because it has no return statement to deduce it from. A script that
// can't be read gives bad_usage, not the body's 0.
TEST(CoreHeadless, GivesTheBodysStatusOrItsExit) {
    EXPECT_EQ(pc::run_headless("", [] { return 5; }), 5);
    EXPECT_EQ(pc::run_headless("", []() -> int { pc::exit(7); }), 7);
    EXPECT_EQ(pc::run_headless("<Nope>", [] { return 0; }), pc::exit_status::bad_usage);
}

TEST(CoreHeadless, MountsItsDrivesAndGivesItsOptions) {
    testing_support::temp_dir dir;
    testing_support::write_file(dir / "ART.ANS", "x");
    pc::headless_settings settings;
    settings.drives.emplace_back('D', dir.path().string());
    settings.options.add("lines", {"2000", 2000});
    bool found = false;
    int32_t lines = 0;
    const int status = pc::run_headless(
        "",
        [&] {
            found = !pc::host_path_of("D:\\ART.ANS").empty();
            if (const pc::option_value* v = pc::given_option("lines")) lines = v->number;
            // An option that was not given comes back as null, so a stray "ice" would show as
            // status 1.
            return pc::given_option("ice") ? 1 : 0;
        },
        settings);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(lines, 2000);
    EXPECT_EQ(pc::given_option("lines"), nullptr) << "the run's options end with it";

    // The settings still hold the valid D, so the missing directory behind E alone makes the run
    // fail, and it does so before the body starts.
    settings.drives.emplace_back('E', (dir / "missing").string());
    bool ran = false;
    EXPECT_EQ(pc::run_headless(
                  "", [&] { return ran = true, 0; }, settings),
              pc::exit_status::bad_usage);
    EXPECT_FALSE(ran);
}

TEST(CoreHeadless, WatchersSeeEveryLookAndEveryBell) {
    pc::headless_settings settings;
    // The watchers capture these by reference, so they have to outlive the run.
    int looks = 0, bells = 0;
    settings.on_look = [&] { ++looks; };
    settings.on_bell = [&] { ++bells; };
    pc::run_headless(
        "x",
        [] {
            pc::putch('\a');
            pc::putch('\a');
            pc::delay(10);
            return pc::getch();
        },
        settings);
    EXPECT_EQ(bells, 2) << "the host, not the core, holds bells apart";
    EXPECT_GE(looks, 2);  // the delay and the wait for the key
}

}  // namespace
