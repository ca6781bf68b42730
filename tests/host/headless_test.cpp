/*
 * Exercises key scripts, scripted runs without a display, and the host's command line. A script is
 * parsed into key words with holds and burst flags; a headless run then feeds those keys to the
 * program body as it asks for input, and ends it when the keys run out. Time in these runs is
 * virtual, so delays of seconds are checked by exact or narrow clock readings. The option tests
 * pass argument vectors to the parser and check both the index it returns and the settings it
 * fills.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/key_script.h"
#include "platform/pc/keyboard.h"

namespace {

// Keeps only the key words, dropping holds and burst flags. A parse failure is recorded without
// stopping, so the caller's comparison still runs on whatever was parsed.
std::vector<uint16_t> words(const std::string& script) {
    std::vector<pc::script_key> keys;
    std::string error;
    EXPECT_TRUE(pc::parse_key_script(script, keys, error)) << error;
    std::vector<uint16_t> out;
    for (auto& k : keys) out.push_back(k.key_word);
    return out;
}

TEST(KeyScript, TokensGiveThePcKeyWords) {
    // A key word holds the scan code in its high byte and the character in its low byte: 'a' is
    // 0x1E and 0x61. Keys without a character, such as the arrows, have a low byte of 0.
    EXPECT_EQ(words("a <Enter> <Esc> <Space>"), (std::vector<uint16_t>{0x1E61, 0x1C0D, 0x011B, 0x3920}));
    EXPECT_EQ(words("<Up> <Down> <Left> <Right>"), (std::vector<uint16_t>{0x4800, 0x5000, 0x4B00, 0x4D00}));
    EXPECT_EQ(words("<Home> <End> <PgUp> <PgDn> <Ins> <Del>"),
              (std::vector<uint16_t>{0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}));
    // The grey keys give the same characters as the main keys but their own scan codes, so a
    // program can tell them apart.
    EXPECT_EQ(words("<Grey+> <Grey-> <Tab> <Bksp>"), (std::vector<uint16_t>{0x4E2B, 0x4A2D, 0x0F09, 0x0E08}));
    EXPECT_EQ(words("<F1> <F10> <F11> <F12>"), (std::vector<uint16_t>{0x3B00, 0x4400, 0x8500, 0x8600}));
    // Quoted text becomes one key per character, the space included. Capital B keeps the scan code
    // of its key, 0x30, and changes only the character.
    EXPECT_EQ(words("\"a B\""), (std::vector<uint16_t>{0x1E61, 0x3920, 0x3042}));
    // Standing alone, an angle bracket or a quote is an ordinary key and opens no token.
    EXPECT_EQ(words("< > \" ."), (std::vector<uint16_t>{0x333C, 0x343E, 0x2822, 0x342E}));
    EXPECT_EQ(words("  \n\t "), std::vector<uint16_t>{});
}

TEST(KeyScript, WaitsAndBurstsAreRecorded) {
    std::vector<pc::script_key> keys;
    std::string error;
    ASSERT_TRUE(pc::parse_key_script("<wait 250> a <wait 1> <wait 2> b <burst> c d </burst> e", keys, error));
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].hold_ns, 250'000'000);
    // Waits in a row add up on the next key: 1 ms and 2 ms before b make 3,000,000 ns.
    EXPECT_EQ(keys[1].hold_ns, 3'000'000);
    EXPECT_FALSE(keys[1].burst);
    EXPECT_TRUE(keys[2].burst);
    EXPECT_TRUE(keys[3].burst);
    EXPECT_FALSE(keys[4].burst);
}

TEST(KeyScript, BadTokensAreRefused) {
    // Several bare characters need quotes, so "ab" is refused. The last wait is refused for its
    // size, though as nanoseconds it would still fit in 64 bits.
    for (const char* bad : {"<Nope>", "ab", "\"open", "<wait x>", "<wait 1", "<wait 99999999999>"}) {
        std::vector<pc::script_key> keys;
        std::string error;
        EXPECT_FALSE(pc::parse_key_script(bad, keys, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Headless, KeysComeOneAtATimeAndTheRunEndsWhenTheyRunOut) {
    std::string got;
    int status = pc::host::run_headless("a b c", [&] {
        // The loop has no exit of its own: the fourth read finds the script used up, and the host
        // ends the run with status 124. The return below only gives the lambda its type.
        for (;;) got.push_back(static_cast<char>(pc::getch()));
        return 0;
    });
    EXPECT_EQ(status, 124);
    EXPECT_EQ(got, "abc");
}

TEST(Headless, AKeyIsTypedOnlyAfterTheProgramLookedAndFoundNone) {
    int drained = -1;
    int later = 0;
    int status = pc::host::run_headless("a", [&] {
        // Starting from -1, a final 0 proves that the body ran and that the draining loop found
        // nothing.
        drained = 0;
        while (pc::kbhit()) {
            pc::getch();
            ++drained;
        }  // keys typed before now: none
        later = pc::getch();
        return 5;
    });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(drained, 0);
    EXPECT_EQ(later, 'a');
}

TEST(Headless, BurstKeysAreTypedAheadTogether) {
    int waiting = 0;
    pc::host::run_headless("<burst> a b c </burst> d", [&] {
        // Virtual time must pass before the count, so that the burst can be typed. The d lies
        // outside the burst and is not yet waiting, hence 3.
        pc::delay(1);
        waiting = pc::keys_waiting();
        return 0;
    });
    EXPECT_EQ(waiting, 3);
}

TEST(Headless, WaitHoldsTheNextKeyOnTheVirtualClock) {
    int64_t elapsed = 0;
    pc::host::run_headless("<wait 1500> x", [&] {
        int64_t t0 = pc::clock::now_ns();
        EXPECT_EQ(pc::getch(), 'x');
        elapsed = pc::clock::now_ns() - t0;
        return 0;
    });
    EXPECT_GE(elapsed, 1'500'000'000);
    // The upper bound leaves 100 ms for polling, so a hold applied twice would fail.
    EXPECT_LT(elapsed, 1'600'000'000);
}

TEST(Headless, PollingForeverAfterTheScriptEndsStops) {
    int status = pc::host::run_headless("", [] {
        for (;;) {
            // With an empty script no key is ever reported, so this program never blocks in a
            // read; the run must also end for one that only polls.
            if (pc::kbhit()) pc::getch();
            pc::delay(100);
        }
        return 0;
    });
    EXPECT_EQ(status, 124);
}

TEST(Headless, ExitStatusAndDelayKeepTime) {
    int64_t t = 0;
    // The return type is spelled out because the body has no return statement and would otherwise
    // be deduced as void.
    int status = pc::host::run_headless("", [&]() -> int {
        pc::delay(10'000);
        t = pc::clock::now_ns();
        pc::exit(7);
    });
    EXPECT_EQ(status, 7);
    // This is an absolute reading, not a difference, so it also requires the run's clock to start
    // at zero: 10,000 ms are 10,000,000,000 ns.
    EXPECT_EQ(t, 10'000'000'000);
}

// Counts the bells that reach the display.
class bell_counter final : public pc::host::backend {
public:
    // The count is held by reference because the backend is handed over to the host; the caller's
    // integer must outlive it.
    explicit bell_counter(int& bells) : bells_(bells) {}
    void present(const pc::machine_state&, int64_t) override {}
    void poll_input(int64_t timeout_ns, bool) override {
        // Moving the clock by the timeout stands in for waiting. INT64_MAX is left out, since
        // adding it to a positive time would overflow.
        if (timeout_ns != INT64_MAX) pc::clock::advance_ns(timeout_ns);
    }
    void bell() override { ++bells_; }
    void close(const pc::machine_state&, const pc::host::exit_info&) override {}

private:
    int& bells_;
};

TEST(Headless, BellsReachTheDisplayAtMostOncePerTenthOfASecond) {
    struct bell_case {
        const char* what;
        int rings;
        unsigned gap_ms;  // of the machine's clock between two
        int heard;
    };
    // The tenth of a second runs from the last bell heard. At 60 ms apart the rings fall at 0 to
    // 540 ms, and those at 0, 120, 240, 360 and 480 get through, which makes 5.
    const bell_case cases[] = {
        {"a file full of BEL bytes", 5000, 0, 1},
        {"one every 60 ms", 10, 60, 5},
        {"one every 150 ms", 10, 150, 10},
        {"a single bell", 1, 0, 1},
    };
    for (const bell_case& c : cases) {
        int bells = 0;
        pc::host::run_headless("", [&] {
            pc::host::set_backend(std::make_unique<bell_counter>(bells));
            for (int i = 0; i < c.rings; ++i) {
                if (i > 0 && c.gap_ms > 0) pc::delay(c.gap_ms);
                pc::putch('\a');
            }
            return 0;
        });
        EXPECT_EQ(bells, c.heard) << c.what;
    }
}

pc::host::program_info test_info() {
    // The table is static so that its rows outlive this call.
    static constexpr pc::option_row extra[] = {
        {.name = "render", .kind = pc::option_kind::text, .help = "render", .implies_headless = true}};
    return {"prog", "ARGS", extra, nullptr};
}

TEST(HostOptions, AreReadBeforeTheProgramsArguments) {
    std::vector<std::string> args = {"prog",           "--display=headless", "--keys=k.txt", "--snapshot=s.png",
                                     "--drive=d=/tmp", "--render=o.json",    "FILE",         "--display=window"};
    // These pointers lead into the strings of args, which must not be resized or reassigned while
    // argv is in use.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    pc::host::options o;
    std::string error;
    int first = pc::host::parse_options(static_cast<int>(argv.size()), argv.data(), test_info(), o, error);
    // Parsing stops at FILE, index 6, so the later --display=window is left to the program and the
    // display stays headless.
    ASSERT_EQ(first, 6) << error;
    EXPECT_EQ(o.display, pc::host::display_kind::headless);
    EXPECT_EQ(o.keys_file, "k.txt");
    EXPECT_EQ(o.snapshot_file, "s.png");
    ASSERT_EQ(o.drives.size(), 1u);
    // The drive letter is stored in upper case, though it was given as d.
    EXPECT_EQ(o.drives[0].first, 'D');
    ASSERT_NE(o.given.find("render"), nullptr);
    EXPECT_EQ(o.given.find("render")->text, "o.json");
}

TEST(HostOptions, DoubleDashEndsThemAndBadOnesAreRefused) {
    std::vector<std::string> args = {"prog", "--", "--display=window"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    pc::host::options o;
    std::string error;
    // The result is the index after the double dash, so --display=window is not read and the
    // default display remains.
    EXPECT_EQ(pc::host::parse_options(3, argv.data(), test_info(), o, error), 2);
    EXPECT_EQ(o.display, pc::host::display_kind::terminal);
    // Besides unknown names, these cover numbers out of range, numbers with trailing letters, an
    // empty value, a value in the wrong case, and a value given to a plain switch.
    for (const char* bad : {"--display=tv", "--drive=1", "--nope", "--scale=0", "--scale=3abc", "--colors=8",
                            "--graphics-scale=0", "--graphics-scale=17", "--graphics-scale=2x",
                            "--graphics-scale=", "--graphics=Sixel", "--archives=yes", "--read-only=yes"}) {
        std::vector<std::string> a2 = {"prog", bad};
        std::vector<char*> v2;
        for (auto& a : a2) v2.push_back(a.data());
        pc::host::options o2;
        std::string e2;
        EXPECT_EQ(pc::host::parse_options(2, v2.data(), test_info(), o2, e2), -1) << bad;
        EXPECT_FALSE(e2.empty()) << bad;
    }
}

// Each value is read once, into the setting the display takes.
TEST(HostOptions, AreReadIntoTypedSettings) {
    std::vector<std::string> args = {"prog",      "--colours=256",  "--placement=center", "--graphics=off",
                                     "--scale=3", "--archives=off", "--read-only",        "--drive=e=/srv",
                                     "--title",   "--aspect",       "--graphics-text",    "--placement=top-left"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    pc::host::options o;
    std::string error;
    // With no program argument present, the returned index equals the argument count.
    ASSERT_EQ(pc::host::parse_options(static_cast<int>(argv.size()), argv.data(), test_info(), o, error),
              static_cast<int>(argv.size()))
        << error;
    EXPECT_EQ(o.colors, pc::host::term::colour_depth::palette256);
    EXPECT_TRUE(o.top_left) << "the last --placement wins";
    EXPECT_EQ(o.graphics, pc::host::term::graphics_choice::off);
    EXPECT_EQ(o.scale, 3);
    EXPECT_FALSE(o.archives);
    EXPECT_TRUE(o.read_only && o.title == pc::host::term::title_choice::on && o.aspect && o.graphics_text);
    ASSERT_EQ(o.drives.size(), 1u);
    EXPECT_EQ(o.drives[0], (std::pair<char, std::string>{'E', "/srv"}));
    // Lets a default display be told from one that was asked for.
    EXPECT_FALSE(o.display_given);
    EXPECT_EQ(pc::host::options{}.colors, std::nullopt) << "no --colors: the terminal's own depth";
}

TEST(HostOptions, GraphicsScaleIsAutoOrAWholeNumber) {
    const std::pair<const char*, int> rows[] = {{"--graphics-scale=auto", 0},
                                                {"--graphics-scale=1", 1},
                                                {"--graphics-scale=3", 3},
                                                {"--graphics-scale=16", 16}};
    for (const auto& [arg, want] : rows) {
        std::vector<std::string> args = {"prog", arg};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        pc::host::options o;
        // Neither a default nor an expected value, so a 0 for auto proves that the parser wrote
        // it.
        o.graphics_scale = -1;
        std::string error;
        EXPECT_EQ(pc::host::parse_options(2, argv.data(), test_info(), o, error), 2) << arg << ": " << error;
        EXPECT_EQ(o.graphics_scale, want) << arg;
    }
    EXPECT_EQ(pc::host::options{}.graphics_scale, 0);
}

}  // namespace
