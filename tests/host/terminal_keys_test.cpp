// The terminal host's key decoder: what terminals send, against the key words a PC gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/host/terminal/term_keys.h"
#include "platform/pc/keyboard.h"

namespace {

using namespace pc::host::term;
namespace key = pc::key;

// Nanoseconds in one millisecond. Every time handed to the decoder counts in nanoseconds, so a
// test writes 100 * ms and can add the decoder's own _ns timeouts to it directly.
constexpr int64_t ms = 1'000'000;

// Turns key words into text so that a failed comparison prints them in hex: {0x1E61, 0x3062} gives
// "1E61 3062 ", and no keys give an empty string. Four digits, a space and the terminating null
// take six of the eight bytes in the buffer.
std::string hex(const std::vector<uint16_t>& keys) {
    std::string s;
    for (uint16_t k : keys) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X ", k);
        s += b;
    }
    return s;
}

// The span only borrows the string's bytes. Passing a temporary works because it lives until the
// end of the full expression, that is, until the decode call returns; a span kept longer would
// dangle.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Feed `input` in pieces of `piece` bytes, 1 ms apart, then let any timeout pass.
std::vector<uint16_t> decode(const std::string& input, size_t piece = 0, key_flavour flavour = key_flavour::standard) {
    key_decoder d;
    d.flavour = flavour;
    decoded_input out;
    // Zero means one read for the whole input. Size plus one is past the end and never zero, so
    // the loop below always advances. With piece 2, "\x1b[A" is read as "\x1b[" at 0 ms and "A" at
    // 1 ms, and the timeout then runs at 1002 ms.
    if (piece == 0) piece = input.size() + 1;
    int64_t now = 0;
    for (size_t at = 0; at < input.size(); at += piece, now += ms)
        decode_bytes(d, bytes_of(input.substr(at, piece)), now, out);
    decode_timeout(d, now + 1000 * ms, out);
    // No bytes may still be held once the timeout has passed, so every table case also checks that
    // its input leaves nothing behind to spoil the next key.
    EXPECT_EQ(d.count, 0u);
    return out.keys;
}

// One row of the table: the bytes a terminal sends and the exact key words due, in order. A key
// word holds the scan code in its high byte and the character in its low byte, so 0x1E61 is scan
// code 1E with 'a'.
struct key_case {
    const char* what;
    std::string bytes;
    // Empty where the bytes must be swallowed without giving a key, as for focus reports.
    std::vector<uint16_t> want;
};

// Key word of function key n, for n from 1 to 12. F1 to F10 have consecutive scan codes in the
// high byte, so f(3) is key::f1 + 0x0200; F11 and F12 do not continue that run and need their own
// constants. Nothing checks the range: any n above 11 gives F12.
constexpr uint16_t f(int n) {
    return n <= 10 ? static_cast<uint16_t>(key::f1 + ((n - 1) << 8)) : n == 11 ? key::f11 : key::f12;
}

// What xterm, VTE, Konsole, kitty, tmux, rxvt and the Linux console send.
const std::vector<key_case> standard_cases = {
    {"printable", "a", {0x1E61}},
    {"capital", "Q", {0x1051}},
    {"Enter sends CR", "\r", {key::enter}},
    {"Ctrl-J", "\n", {0x1C0A}},
    {"Backspace as DEL", "\x7f", {key::backspace}},
    {"Backspace as BS", "\b", {key::backspace}},
    {"Tab", "\t", {key::tab}},
    {"Shift-Tab", "\x1b[Z", {0x0F00}},
    {"Ctrl-A", "\x01", {0x1E01}},
    {"Ctrl-C", "\x03", {ctrl_c}},
    {"space", " ", {key::space}},
    {"arrows, normal cursor mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::up, key::down, key::right, key::left}},
    {"arrows, application cursor mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {key::up, key::down, key::right, key::left}},
    {"arrows with modifiers (xterm)", "\x1b[1;5A\x1b[1;2D", {key::up, key::left}},
    {"arrows with Shift (rxvt)", "\x1b[a\x1b[d", {key::up, key::left}},
    {"arrows with Ctrl (rxvt)", "\x1bOa\x1bOc", {key::up, key::right}},
    {"Home and End (xterm, VTE)", "\x1b[H\x1b[F\x1bOH\x1bOF", {key::home, key::end, key::home, key::end}},
    {"Home and End (VT220, tmux, Linux)", "\x1b[1~\x1b[4~", {key::home, key::end}},
    {"Home and End (rxvt)", "\x1b[7~\x1b[8~\x1b[7$\x1b[8^", {key::home, key::end, key::home, key::end}},
    {"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::insert, key::del, key::page_up, key::page_down}},
    {"Delete with Ctrl", "\x1b[3;5~", {key::del}},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {f(1), f(2), f(3), f(4)}},
    {"F1-F4 with Shift (xterm)", "\x1b[1;2P\x1b[1;2S", {f(1), f(4)}},
    {"F1-F5 (rxvt)", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {f(1), f(2), f(3), f(4), f(5)}},
    {"F1-F5 (Linux console)", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {f(1), f(2), f(3), f(4), f(5)}},
    {"F6-F12",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {f(6), f(7), f(8), f(9), f(10), f(11), f(12)}},
    {"keypad + and - in numeric mode", "+-", {0x0D2B, 0x0C2D}},
    {"keypad + and - in application mode", "\x1bOk\x1bOm", {key::grey_plus, key::grey_minus}},
    {"keypad + as VT220 comma", "\x1bOl", {key::grey_plus}},
    {"keypad digits in application mode", "\x1bOp\x1bOq\x1bOx\x1bOy", {0x5230, 0x4F31, 0x4838, 0x4939}},
    {"keypad . * / Enter =", "\x1bOn\x1bOj\x1bOo\x1bOM\x1bOX", {0x532E, 0x372A, 0xE02F, key::keypad_enter, 0x0D3D}},
    {"kitty CSI u", "\x1b[27u\x1b[13u\x1b[97;5u\x1b[57413u", {key::escape, key::enter, 0x1E61, key::grey_plus}},
    {"xterm modifyOtherKeys", "\x1b[27;5;9~", {key::tab}},
    {"Alt-letter and Alt-digit",
     "\x1bx\x1b"
     "1\x1bX",
     {0x2D00, 0x7800, 0x2D00}},
    {"Alt with punctuation is the key", "\x1b.", {0x342E}},
    {"UTF-8 to CP437", "\xc3\xa9\xe2\x96\x91\xc2\xa3", {0x0082, 0x00B0, 0x009C}},
    {"UTF-8 glyph of a control code", "\xe2\x98\xba", {0x0001}},
    {"character CP437 lacks", "\xe2\x82\xac", {}},
    {"stray and overlong bytes",
     "\xff\x80\xc0\xaf"
     "a",
     {0x1E61}},
    {"surrogate in UTF-8",
     "\xed\xa0\x80"
     "b",
     {0x3062}},
    {"broken UTF-8 then ASCII",
     "\xc3"
     "a",
     {0x1E61}},
    {"focus reports", "\x1b[I\x1b[O", {}},
    {"private replies", "\x1b[?1;2c\x1b[>0;95;0c", {}},
    {"bracketed paste marks", "\x1b[200~x\x1b[201~", {0x2D78}},
    {"mixed", "ab\x1b[Ac", {0x1E61, 0x3062, key::up, 0x2E63}},
    {"sequence broken by a control byte", "\x1b[1\ra", {key::enter, 0x1E61}},
};

TEST(TerminalKeys, SequencesGiveTheirKeyWords) {
    for (const key_case& c : standard_cases) EXPECT_EQ(hex(decode(c.bytes)), hex(c.want)) << c.what;
}

// Bytes held between reads must decode as if they had come together. One byte a read splits at
// every boundary, inside UTF-8 characters too; two and three also give reads that finish one
// sequence and start the next. "\x1b[1;5A" in threes is "\x1b[1" and then ";5A".
TEST(TerminalKeys, ReadsSplitAnywhereGiveTheSameKeys) {
    for (const key_case& c : standard_cases) {
        for (size_t piece = 1; piece <= 3; ++piece)
            EXPECT_EQ(hex(decode(c.bytes, piece)), hex(c.want)) << c.what << ", " << piece << " bytes a read";
    }
}

// The same four sequences that are F1 to F4 in the standard flavour are keypad keys here. Four go
// in and three key words come out: the one ending in P gives no key, and Q, R and S give /, * and
// -.
TEST(TerminalKeys, LinuxConsoleKeypadTopRow) {
    EXPECT_EQ(hex(decode("\x1bOP\x1bOQ\x1bOR\x1bOS", 0, key_flavour::linux_console)),
              hex({0xE02F, 0x372A, key::grey_minus}));
    // A second '[' is all that tells this console's F1 from the Up arrow, so it must not be taken
    // for the end of the sequence.
    EXPECT_EQ(hex(decode("\x1b[[A\x1b[A", 0, key_flavour::linux_console)), hex({f(1), key::up}));
}

// An ESC byte may be the Escape key or the start of a sequence, and only time can tell. The key
// must be absent one nanosecond before the deadline and present exactly on it, so a caller that
// sleeps until decode_deadline and then calls decode_timeout gets it without a second wait.
TEST(TerminalKeys, LoneEscapeAfterItsTimeoutOnly) {
    key_decoder d;
    decoded_input out;
    decode_bytes(d, bytes_of("\x1b"), 100 * ms, out);
    EXPECT_TRUE(out.keys.empty());
    EXPECT_EQ(decode_deadline(d), 100 * ms + escape_timeout_ns);
    EXPECT_LE(escape_timeout_ns, 50 * ms);
    decode_timeout(d, 100 * ms + escape_timeout_ns - 1, out);
    EXPECT_TRUE(out.keys.empty());
    decode_timeout(d, 100 * ms + escape_timeout_ns, out);
    EXPECT_EQ(hex(out.keys), hex({key::escape}));
    // With nothing held there is no deadline, and INT64_MAX stands for that.
    EXPECT_EQ(decode_deadline(d), INT64_MAX);
}

// While answers to the host's questions are due, a lone ESC waits longer, since it may begin one;
// once the last answer has come, or long after the questions, Escape is as prompt as ever.
TEST(TerminalKeys, LoneEscapeWaitsLongerOnlyWhileAnswersAreDue) {
    struct escape_case {
        const char* what;
        // The answer that comes last; its arrival ends the longer wait, while any other answer
        // leaves it in force.
        last_answer asked;
        std::string before;  // the terminal's bytes before the ESC, whole
        int64_t escape_at;
        int64_t wait;  // from the ESC to the Escape key
    };
    // The questions are put at time 0, so escape_at is also the time since asking. In "long after
    // asking" the ESC comes exactly at answers_due_max_ns, which pins that limit as already too
    // late for the longer wait.
    const escape_case cases[] = {
        {"nothing asked", last_answer::none, "", 100 * ms, escape_timeout_ns},
        {"device attributes due", last_answer::device_attributes, "", 100 * ms, late_answer_escape_ns},
        {"they came", last_answer::device_attributes, "\x1b[?62;c", 100 * ms, escape_timeout_ns},
        {"another answer came", last_answer::device_attributes, "\x1b[6;18;9t", 100 * ms, late_answer_escape_ns},
        {"long after asking", last_answer::device_attributes, "", answers_due_max_ns, escape_timeout_ns},
        {"the cursor report due", last_answer::cursor_report, "", 100 * ms, late_answer_escape_ns},
        {"it came", last_answer::cursor_report, "\x1b[24;80R", 100 * ms, escape_timeout_ns},
    };
    for (const escape_case& c : cases) {
        key_decoder d;
        expect_answers(d, c.asked, 0);
        decoded_input out;
        decode_bytes(d, bytes_of(c.before), 50 * ms, out);
        decode_bytes(d, bytes_of("\x1b"), c.escape_at, out);
        EXPECT_EQ(decode_deadline(d), c.escape_at + c.wait) << c.what;
        decode_timeout(d, c.escape_at + c.wait - 1, out);
        EXPECT_TRUE(out.keys.empty()) << c.what;
        decode_timeout(d, c.escape_at + c.wait, out);
        EXPECT_EQ(hex(out.keys), hex({key::escape})) << c.what;
        // The cursor report in the last case ends the wait but is not delivered: expect_answers
        // alone does not make the decoder hand out reports.
        EXPECT_TRUE(out.reports.empty()) << c.what;
    }
    EXPECT_LE(late_answer_escape_ns, 500 * ms);  // Escape at start is still quick enough to quit
}

// The answer to the cursor question after the host stopped waiting for it: split after its ESC,
// even reporting row 1 (Ctrl+F3's form), it is no key.
TEST(TerminalKeys, LateCursorReportSplitAfterItsEscapeIsNoKey) {
    for (const char* rest : {"[24;80R", "[1;5R"}) {
        key_decoder d;
        expect_answers(d, last_answer::cursor_report, 0);
        decoded_input out;
        decode_bytes(d, bytes_of("\x1b"), 400 * ms, out);
        // The ordinary timeout passes here while the answer is still due. Were the ESC released
        // now, the rest arriving at 500 ms would be read as typed characters.
        decode_timeout(d, 400 * ms + escape_timeout_ns, out);
        decode_bytes(d, bytes_of(rest), 500 * ms, out);
        decode_timeout(d, 500 * ms + sequence_timeout_ns, out);
        EXPECT_EQ(hex(out.keys), "") << rest;
        // The report, though late, is the last answer asked for, so it must also end the waiting.
        EXPECT_EQ(d.due, last_answer::none) << rest;
    }
    EXPECT_EQ(hex(decode("\x1b[1;5R")), hex({f(3)}));  // unasked, the key it is
}

// The timeout call at 10 ms must leave the ESC held, which needs escape_timeout_ns to be above 10
// ms. The final byte then completes the sequence at once, so the key is checked with no further
// timeout.
TEST(TerminalKeys, EscapeThenTheRestOfASequenceInTime) {
    key_decoder d;
    decoded_input out;
    decode_bytes(d, bytes_of("\x1b"), 0, out);
    decode_timeout(d, 10 * ms, out);
    decode_bytes(d, bytes_of("[B"), 10 * ms, out);
    EXPECT_EQ(hex(out.keys), hex({key::down}));
}

// A status string (the answer to the colour question) and a palette colour are no keys, in any
// pieces, and carry what follows "$r" or "4;"; ESC P or ESC ] followed by anything else is Alt+P or
// Alt+] and its keys. A palette colour cut off by an ESC, or longer than is kept, is not taken.
TEST(TerminalKeys, StatusStringsAndPaletteColoursAreRepliesNotKeys) {
    // One input with the keys and the reply it must give. The fields ok, text and kind are
    // compared only when a reply is expected.
    struct status_case {
        std::string bytes;
        std::vector<uint16_t> keys;
        int replies;  // status strings or palette colours
        bool ok;
        std::string text;
        reply_kind kind = reply_kind::status_string;
    };
    constexpr reply_kind colour = reply_kind::palette_colour;
    const status_case cases[] = {
        {"\x1bP1$r0;38;2;1;2;3m\x1b\\", {}, 1, true, "0;38;2;1;2;3m"},
        {"\x1bP1$r0;38:2::1:2:3m\a", {}, 1, true, "0;38:2::1:2:3m"},
        {"\x1bP0$r\x1b\\", {}, 1, false, ""},
        {"a\x1bP1$rm\x1b\\b", {0x1E61, 0x3062}, 1, true, "m"},
        {"\x1bP1$r" + std::string(200, '9') + "m\x1b\\c", {0x2E63}, 1, true, std::string(62, '9')},
        {"\x1bPx", {0x1900, 0x2D78}, 0, false, ""},
        {"\x1bP2$", {0x1900, 0x0332, 0x0524}, 0, false, ""},
        {"\x1b]4;3;rgb:cdcd/cdcd/0000\a", {}, 1, true, "3;rgb:cdcd/cdcd/0000", colour},
        {"\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\a", {0x1E61}, 1, true, "15;rgb:ffff/ffff/ffff", colour},
        {"\x1b]4;3;rgb:cdcd/cdcd/0000\x1b"
         "b",
         {0x3062},
         1,
         false,
         "",
         colour},
        {"\x1b]4;" + std::string(200, '9') + "\a", {}, 1, false, "", colour},
        {"\x1b]x", {0x1B5D, 0x2D78}, 0, false, ""},
        {"\x1b]5;", {0x1B5D, 0x0635, 0x273B}, 0, false, ""},
    };
    for (const status_case& c : cases) {
        for (size_t piece : {size_t{0}, size_t{1}, size_t{3}}) {
            key_decoder d;
            decoded_input out;
            int64_t now = 0;
            // A piece of 0 takes the whole string in one step, as substr with npos does. Otherwise
            // each read comes 1 ms after the last, and substr shortens the final one.
            for (size_t at = 0; at < c.bytes.size(); at += piece ? piece : c.bytes.size())
                decode_bytes(d, bytes_of(c.bytes.substr(at, piece ? piece : std::string::npos)), now += ms, out);
            decode_timeout(d, now + sequence_timeout_ns, out);
            // PrintToString escapes control bytes, so a failure message does not send a raw ESC to
            // the terminal showing it.
            const std::string what = testing::PrintToString(c.bytes) + ", " + std::to_string(piece) + " a read";
            EXPECT_EQ(hex(out.keys), hex(c.keys)) << what;
            // This must stop the test on a mismatch, because the checks below index replies[0].
            ASSERT_EQ(static_cast<int>(out.replies.size()), c.replies) << what;
            if (c.replies == 0) continue;
            EXPECT_EQ(out.replies[0].kind, c.kind) << what;
            EXPECT_EQ(out.replies[0].ok, c.ok) << what;
            EXPECT_EQ(out.replies[0].text, c.text) << what;
        }
    }
    // Late, after its ESC was held for it, it is still no key.
    key_decoder d;
    expect_answers(d, last_answer::device_attributes, 0);
    decoded_input out;
    decode_bytes(d, bytes_of("\x1b"), 100 * ms, out);
    decode_timeout(d, 100 * ms + escape_timeout_ns, out);
    decode_bytes(d, bytes_of("P1$r0;38;2;1;2;3m\x1b\\"), 200 * ms, out);
    EXPECT_EQ(hex(out.keys), "");
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_TRUE(out.replies[0].ok);
}

// A second ESC settles the first as a key and starts afresh, so ESC ESC [ A is Escape and then Up,
// not one key with Alt.
TEST(TerminalKeys, TwoEscapesAreTwoKeys) {
    EXPECT_EQ(hex(decode("\x1b\x1b")), hex({key::escape, key::escape}));
    EXPECT_EQ(hex(decode("\x1b\x1b[A")), hex({key::escape, key::up}));
}

// Once more than the ESC has come, the longer sequence timeout applies. The four bytes ESC [ 1 ;
// are still held after escape_timeout_ns and gone after sequence_timeout_ns. They give no keys of
// their own, and the z that follows is not taken for their final byte.
TEST(TerminalKeys, UnfinishedSequenceIsDroppedAfterItsTimeout) {
    key_decoder d;
    decoded_input out;
    decode_bytes(d, bytes_of("\x1b[1;"), 0, out);
    decode_timeout(d, escape_timeout_ns, out);  // longer than a lone Escape is given
    EXPECT_EQ(d.count, 4u);
    decode_timeout(d, sequence_timeout_ns, out);
    EXPECT_EQ(d.count, 0u);
    decode_bytes(d, bytes_of("z"), sequence_timeout_ns, out);
    EXPECT_EQ(hex(out.keys), hex({0x2C7A}));
}

// After the decoder gives up on a sequence it must go on skipping up to the '~', or the remaining
// digits would come out as typed keys. Reads of seven bytes show that the skipping carries over
// from one read to the next; only the q is a key.
TEST(TerminalKeys, OverlongSequenceIsDroppedToItsFinalByte) {
    std::string digits(500, '7');
    EXPECT_EQ(hex(decode("\x1b[" + digits + "~q")), hex({0x1071}));
    EXPECT_EQ(hex(decode("\x1b[" + digits + "~q", 7)), hex({0x1071}));
}

TEST(TerminalKeys, CursorReportOnlyWhenAsked) {
    key_decoder d;
    // The flag covers a single report: the first one that arrives is delivered and clears it.
    d.awaiting_report = true;
    decoded_input out;
    decode_bytes(d, bytes_of("\x1b[50;132R"), 0, out);
    ASSERT_EQ(out.reports.size(), 1u);
    EXPECT_EQ(out.reports[0].row, 50);
    EXPECT_EQ(out.reports[0].col, 132);
    EXPECT_FALSE(d.awaiting_report);
    EXPECT_TRUE(out.keys.empty());
    // Unasked, the same form with row 1 is F3 with a modifier; huge numbers stay bounded.
    EXPECT_EQ(hex(decode("\x1b[1;5R")), hex({f(3)}));
    // Eleven nines do not fit in 32 bits, so the number has to be limited while its digits are
    // read.
    key_decoder big;
    big.awaiting_report = true;
    decoded_input o2;
    decode_bytes(big, bytes_of("\x1b[99999999999;99999999999R"), 0, o2);
    ASSERT_EQ(o2.reports.size(), 1u);
    EXPECT_LE(o2.reports[0].row, 1'000'000);
}

// Checks invariants, not particular keys: the held bytes never exceed max_sequence_bytes, and a
// full sequence timeout empties the decoder from whatever state it reached. The fixed seed repeats
// the same bytes on every run with a given standard library.
TEST(TerminalKeys, RandomBytesStayWithinBounds) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), piece(1, 40);
    std::string alphabet = "\x1b[O;0123456789~ABCDPu\x7f\r";
    for (int round = 0; round < 200; ++round) {
        key_decoder d;
        decoded_input out;
        int64_t now = 0;
        for (int k = 0; k < 20; ++k) {
            std::string chunk;
            for (int i = piece(rng); i > 0; --i) {
                int b = byte(rng);
                // About half the bytes come from the alphabet, so that real sequences start, nest
                // and break off: 30 % 23 is 7, which picks '3'. The rest are raw values from 128
                // up, which exercise broken UTF-8.
                chunk.push_back(b < 128 ? alphabet[static_cast<size_t>(b) % alphabet.size()] : static_cast<char>(b));
            }
            decode_bytes(d, bytes_of(chunk), now, out);
            ASSERT_LE(d.count, max_sequence_bytes);
            // Five milliseconds pass between reads, so a sequence may be continued by the next
            // chunk or run into a timeout over several rounds.
            now += 5 * ms;
            decode_timeout(d, now, out);
        }
        decode_timeout(d, now + sequence_timeout_ns, out);
        EXPECT_EQ(d.count, 0u);
    }
}

}  // namespace
