// The loader's endings, the Escape poll, the animation hint and the streamed mode's clear-only load.
#include <gtest/gtest.h>

#include <string>

#include "load_fixture.h"
#include "marlview/ansi/ansi.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/pc/headless.h"
#include "platform/pc/machine.h"
#include "platform/picture/picture.h"

namespace ansi_tests {
namespace {

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

int stored_chars(const loaded& l) {
    int n = 0;
    for (size_t i = 0; i < l.buf.size(); i += 2) n += l.buf[i] != 0;
    return n;
}

std::string saves(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\x1b[s";
    return s;
}

const std::string hint = "(Perhaps this is an animated ansi.. maybe 80x25f would be a better mode?)";

TEST(Loader, HintAfterTheHundredthSaveIsPrintedOnce) {
    struct {
        int saves;
        int hints;
    } rows[] = {{99, 0}, {100, 1}, {250, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.saves);
        const loaded l = load_bytes(saves(r.saves) + "abc");
        EXPECT_EQ(count_of(l.screen, hint), r.hints);
        EXPECT_EQ(l.scrollable, 1);
    }
}

TEST(Loader, HintComesOnTheByteAfterTheHundredthSave) {
    // The hundredth save is the last thing in the file: the read that finds the end still prints it.
    EXPECT_EQ(count_of(load_bytes(saves(100)).screen, hint), 1);
}

TEST(Loader, EscapeAtAKeyPollAbortsTheLoad) {
    const loaded l = load_bytes(std::string(5000, 'a'), "<Esc>");
    EXPECT_EQ(l.esc_pressed, 1);
    EXPECT_EQ(l.scrollable, 1);
    EXPECT_EQ(l.open_handles, 0);
    const int stored = stored_chars(l);
    EXPECT_LT(stored, 5000);
    // Keys are looked at once every 100 bytes: the load stops just before a multiple of 100.
    EXPECT_EQ((stored + 1) % 100, 0);
}

TEST(Loader, KeyPollsCountBytesOutsideSequencesOnly) {
    // Escape is typed once the first poll has found no key, so the second poll, on the 200th byte
    // read outside escape sequences, ends the load: 199 bytes are interpreted and the 200th is
    // not. CR bytes are never read; an ESC counts, the rest of its sequence does not.
    struct {
        const char* what;
        std::string unit;  // repeated to fill the file
        int stored;        // characters in the buffer when the load stopped
    } rows[] = {
        {"plain characters", "a", 199},
        {"lines of nine", "abcdefghi\n", 180},
        {"CRLF lines of nine", "abcdefghi\r\n", 180},
        {"a colour and eight", "\x1b[1;31mabcdefgh\n", 160},
        {"backspaces, one in column 1", "abcd\bef\b", 102},
        {"runs longer than a line", std::string(150, 'x') + "\x1b[0m", 198},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::string text;
        while (text.size() < 5000) text += r.unit;
        const loaded l = load_bytes(text, "<Esc>");
        EXPECT_EQ(l.esc_pressed, 1);
        EXPECT_EQ(stored_chars(l), r.stored);
    }
}

TEST(Loader, OtherKeysDuringTheLoadAreLost) {
    const loaded l = load_bytes(std::string(5000, 'a'), "x y");
    EXPECT_EQ(l.esc_pressed, 0);
    EXPECT_EQ(stored_chars(l), 5000);
    EXPECT_EQ(l.keys_left, 0);
}

TEST(Loader, StreamedModeOnlyClearsTheBuffer) {
    marl::ansi::ansi_buf.fill(0x55);
    const loaded l = load_bytes("abc\x1b[6n", "", true);
    EXPECT_EQ(stored_chars(l), 0);
    EXPECT_EQ(l.buf[1], 0);
    EXPECT_EQ(l.scrollable, 1);
    EXPECT_EQ(l.esc_pressed, 0);
    EXPECT_EQ(l.open_handles, 0);
}

TEST(Loader, UnopenableFileEndsTheProgramWithStatus1) {
    int handles = -1;
    const int status = pc::run_headless("", [&] {
        pc::textattr(0x1E);
        marl::ansi::open_ansi("C:\\NO\\SUCH\\FILE.ANS", false);
        return 0;
    });
    handles = pc::open_handle_count();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(handles, 0);
    const std::string screen = pc::text_snapshot(pc::machine());
    EXPECT_EQ(screen.rfind("ERROR: Unable to open file \"C:\\NO\\SUCH\\FILE.ANS\"!", 0), 0u) << screen;
    // The screen was cleared in attribute 7 first.
    EXPECT_EQ(pc::machine().text[160 * 24 + 1], 0x07);
}

}  // namespace
}  // namespace ansi_tests
