// The core reaches its host only through the installed table: every wait, poll, bell and error
// message goes there, and with no host the core still runs (time passes, nothing is shown).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/hosting.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/program.h"

namespace {

struct wait_call {
    int64_t deadline_ns;
    bool wake_on_input, blocking;
    bool operator==(const wait_call&) const = default;
};

// What the fake host was asked to do.
struct host_record {
    int pumps = 0, bells = 0;
    std::vector<wait_call> waits;
    std::string error_output;
    std::vector<std::string> titles;
    std::vector<std::string> options_asked;
};
host_record seen;

void fake_pump() { ++seen.pumps; }
// A wait for a key is answered by the user typing one; a timed wait lets its time pass.
void fake_wait(int64_t deadline_ns, bool wake_on_input, bool blocking) {
    seen.waits.push_back({deadline_ns, wake_on_input, blocking});
    if (deadline_ns == INT64_MAX)
        pc::push_key(pc::key::for_ascii('k'));
    else
        pc::clock::advance_ns(deadline_ns - pc::clock::now_ns());
}
void fake_bell() { ++seen.bells; }
void fake_error_output(std::string_view bytes) { seen.error_output += bytes; }
void fake_title(std::string_view detail) { seen.titles.emplace_back(detail); }
// The host was given --lines=2000 and nothing else.
const pc::option_value lines_given{"2000", 2000};
const pc::option_value* fake_option(std::string_view name) {
    seen.options_asked.emplace_back(name);
    return name == "lines" ? &lines_given : nullptr;
}

constexpr pc::hosting::calls fake_host{fake_pump, fake_wait, fake_bell, fake_error_output, fake_title, fake_option};

class HostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::clock::use_virtual();
        pc::reset_machine();
        pc::reset_console();
        pc::clear_keys();
        seen = {};
        pc::hosting::install(fake_host);
    }
    void TearDown() override { pc::hosting::uninstall(); }
};

TEST_F(HostingTest, WaitsAndPollsGoToTheHost) {
    const int64_t start = pc::clock::now_ns();
    pc::delay(5);
    ASSERT_EQ(seen.waits.size(), 1u);
    EXPECT_EQ(seen.waits[0], (wait_call{start + 5'000'000, false, false}));

    pc::clock::poll_step();
    EXPECT_EQ(seen.pumps, 1);

    seen.waits.clear();
    EXPECT_EQ(pc::getch(), 'k');  // only a key can end this wait, and the host is told so
    EXPECT_EQ(seen.waits, (std::vector<wait_call>{{INT64_MAX, true, true}}));
}

TEST_F(HostingTest, BellsAndErrorOutputGoToTheHost) {
    pc::putch(7);
    pc::write_stdout("\a");
    EXPECT_EQ(seen.bells, 2);  // conio and the console driver both ring it
    EXPECT_EQ(seen.error_output, "");

    pc::write_stderr("cannot open\n");
    EXPECT_EQ(seen.error_output, "cannot open\n");
    EXPECT_EQ(pc::wherey(), 2);  // the screen shows it as well
}

TEST_F(HostingTest, TitlesAndOptionsComeFromTheHost) {
    pc::set_title("ART.ANS: Skyline");
    pc::set_title("");
    EXPECT_EQ(seen.titles, (std::vector<std::string>{"ART.ANS: Skyline", ""}));
    const pc::option_value* lines = pc::given_option("lines");
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->number, 2000);
    EXPECT_EQ(pc::given_option("ice"), nullptr);
    EXPECT_EQ(seen.options_asked, (std::vector<std::string>{"lines", "ice"}));

    pc::hosting::uninstall();
    EXPECT_EQ(pc::given_option("lines"), nullptr);  // no host, no options
    pc::set_title("nobody sees this");
    EXPECT_EQ(seen.titles.size(), 2u);
}

TEST_F(HostingTest, WithNoHostTimePassesAndAKeyWaitEndsTheProgram) {
    pc::hosting::uninstall();
    const int64_t start = pc::clock::now_ns();
    pc::delay(5);
    pc::clock::poll_step();
    pc::putch(7);
    pc::write_stderr("x");
    EXPECT_GE(pc::clock::now_ns(), start + 5'000'000);
    EXPECT_TRUE(seen.waits.empty());
    EXPECT_EQ(seen.pumps + seen.bells, 0);
    EXPECT_EQ(seen.error_output, "");
    try {
        pc::getch();
        FAIL() << "getch returned with no host to type a key";
    } catch (const pc::program_exit& e) {
        EXPECT_EQ(e.status, 124);
    }
}

}  // namespace
