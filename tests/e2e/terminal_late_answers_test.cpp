// marlview on a terminal of the test's own (a pseudo-terminal) that answers the questions about
// pictures only after marlview has stopped waiting for them, and in two pieces: the ESC alone, the
// rest a tenth of a second later. The answer is never a key: marlview is still at its list, and
// Escape typed afterwards ends it as always.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/fake_terminal.h"

namespace {

using testing_support::fake_terminal;

TEST(TerminalLateAnswers, AnAnswerSplitAfterItsEscapeIsNoKey) {
    struct answer {
        const char* what;
        std::string rest;  // after the ESC
    };
    const answer answers[] = {
        {"device attributes", "[?62;4c"},
        {"kitty's picture query", "_Gi=31;OK\x1b\\"},
        {"the cell size", "[6;18;9t"},
    };
    for (const answer& a : answers) {
        SCOPED_TRACE(a.what);
        testing_support::temp_dir t;
        testing_support::write_file(t / "late.ans", "x");
        fake_terminal term({MARLVIEW_EXE}, t.path(),
                           {"TERM=xterm-256color", "HOME=" + t.path().string(), "PATH=/usr/bin:/bin"});
        ASSERT_TRUE(term.started());
        // The questions end with the device attributes; unanswered, marlview goes on to its list.
        ASSERT_TRUE(term.wrote("\x1b[c"));
        ASSERT_TRUE(term.wrote("LATE.ANS")) << "no list";
        const uint64_t before = term.bytes_read();
        term.type("\x1b");
        // The pieces a tenth of a second apart, more than a lone Escape waits.
        term.read_until([] { return false; }, std::chrono::milliseconds(100));
        ASSERT_FALSE(term.status()) << "ended after the answer's ESC alone";
        term.type(a.rest);
        EXPECT_TRUE(term.wait_until_idle(before + 1)) << "ended by the answer: " << term.status().value_or(-1);
        // Escape typed now ends it at once, with the goodbye screen.
        term.type("\x1b");
        EXPECT_EQ(term.wait_exit(), 0);
    }
}

}  // namespace
