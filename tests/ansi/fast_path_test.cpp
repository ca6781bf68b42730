// The loader's fast paths (runs found a word at a time, line feeds, plain colour changes and moves
// to the right taken inside a run) against its general path (every byte through add_char, every sequence through
// collect and apply_sequence): the same bytes, loaded both ways through a DOS file, must leave
// the same buffer, cursor, window, attribute, flags and screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "load_fixture.h"
#include "marlview/ansi/ansi.h"
#include "support/process.h"
#include "support/requirement.h"

namespace ansi_tests {
namespace {

namespace a = marl::ansi;
namespace fs = std::filesystem;

constexpr size_t stream_read = 32768;  // what one read of a text stream takes from the file

loaded load_general(const std::string& bytes, std::string_view keys) {
    a::general_path_only = true;
    loaded l = load_bytes(bytes, keys);
    a::general_path_only = false;
    return l;
}

void expect_same_both_ways(const std::string& bytes, std::string_view keys = "") {
    const loaded fast = load_bytes(bytes, keys);
    const loaded general = load_general(bytes, keys);
    EXPECT_EQ(fast.cur_x, general.cur_x);
    EXPECT_EQ(fast.cur_y, general.cur_y);
    EXPECT_EQ(fast.screen_top, general.screen_top);
    EXPECT_EQ(fast.cattr, general.cattr);
    EXPECT_EQ(fast.scrollable, general.scrollable);
    EXPECT_EQ(fast.esc_pressed, general.esc_pressed);
    EXPECT_EQ(fast.screen, general.screen);
    ASSERT_EQ(fast.buf.size(), general.buf.size());
    for (size_t i = 0; i < fast.buf.size(); ++i) {
        if (fast.buf[i] != general.buf[i]) {
            ADD_FAILURE() << "first differing byte at line " << i / 160 + 1 << " offset " << i % 160;
            break;
        }
    }
}

const std::string esc = "\x1b";

std::string sgr(const std::string& params) { return esc + "[" + params + "m"; }

// Colour changes with every kind of parameter between runs of block characters, cursor moves,
// line ends and backspaces, from a fixed seed.
std::string dense_art(uint32_t seed, size_t size) {
    std::mt19937 rng(seed);
    constexpr int codes[] = {0,  1,  2,  4,  5,  7,  8,  22, 25, 27, 30, 31, 32, 33, 34,
                             35, 36, 37, 39, 40, 41, 42, 43, 44, 45, 46, 47, 49, 90, 97};
    const std::string glyphs = "\xb0\xb1\xb2\xdb\xdc\xdf A";
    std::string text;
    while (text.size() < size) {
        std::string params;
        for (uint32_t k = static_cast<uint32_t>(rng() % 6); k > 0; --k) {
            const uint32_t kind = static_cast<uint32_t>(rng() % 20);
            if (kind == 0) {
                // an empty parameter
            } else if (kind == 1) {
                params += std::to_string(rng() % 1'000'000'000);  // mostly past 16 bits
            } else {
                params += std::to_string(codes[rng() % std::size(codes)]);
            }
            if (k > 1) params += ';';
        }
        text += sgr(params);
        for (uint32_t n = static_cast<uint32_t>(rng() % 12); n > 0; --n) text += glyphs[rng() % glyphs.size()];
        switch (rng() % 40) {
        case 0:
        case 1:
        case 2:
        case 3: text += "\r\n"; break;
        case 4:
        case 5: text += esc + "[" + std::to_string(rng() % 100) + "C"; break;
        case 6: text += '\b'; break;
        case 7: text += esc + "[" + std::to_string(rng() % 30) + ";" + std::to_string(rng() % 90) + "H"; break;
        case 8: text += '\n'; break;
        default: break;
        }
    }
    return text;
}

TEST(FastPaths, ColourChangesOfEveryShapeAsTheGeneralPathAppliesThem) {
    struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"empty parameters", "a" + sgr("1;31") + "b" + sgr("") + "c" + sgr(";") + "d" + sgr(";;1") + "e" + sgr("1;;") +
                                 "f" + sgr("0;1;37;40") + "g" + sgr("5;;44") + "h"},
        {"values past 16 bits and past int", sgr("1;33") + "a" + sgr("65541") + "b" + sgr("32768") + "c" +
                                                 sgr("32767") + "d" + sgr("100000;1") + "e" + sgr("4294967297") + "f" +
                                                 sgr("99999999999999999999") + "g" + sgr("65535") + "h"},
        {"leading zeros", sgr("0000000000000000000000000031") + "a" + sgr("1;000000000000000000000044") + "b" +
                              sgr("00000000000000000000000000000000035") + "c"},
        {"bytes other than digits and ';'", sgr("=1") + "a" + sgr("?1") + "b" + sgr(" 1") + "c" + sgr("+1") + "d" +
                                                sgr("-1") + "e" + sgr("1:2") + "f" + sgr("1 ;32") + "g" + sgr("1;!31") +
                                                "h" + sgr("\n31") + "i"},
        {"another ESC inside", sgr("1;" + esc + "[31") + "a" + esc + "[" + esc + "[32m" + "b"},
        {"an ESC not followed by '['", esc + "(1;31m" + "a" + esc + "31m" + "b" + esc + "m" + "c"},
        {"a colour change at the very end", "abc" + sgr("1;31")},
        {"a colour change cut by the end", "abc" + esc + "[1;3"},
        {"an ESC last", "abc" + esc},
        {"other sequences beside", sgr("1;33") + "ab" + esc + "[3Ccd" + esc + "[5;10Hef" + sgr("0;1;37;40") +
                                       std::string(100, '\xdb') + "\n\bx" + esc + "[sx" + esc + "[uy" + esc + "[2Jz" +
                                       esc + "[K" + sgr("44") + "\x07\x09\x0c"},
        {"CR bytes dropped inside a colour change", esc + "[1;\r31m" + "a" + esc + "\r[32m" + "b"},
        {"a 1Ah inside a colour change", "a" + esc + "[1;3\x1a" + "1mb"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        expect_same_both_ways(r.bytes);
    }
}

TEST(FastPaths, CursorMovesRightAsTheGeneralPathMovesIt) {
    const std::string c = esc + "[";
    struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"counts", "a" + c + "Cb" + c + "0Cc" + c + "1Cd" + c + "7Ce" + c + "00012Cf"},
        {"to column 80 and past it",
         "a" + c + "79Cb" + c + "80Cc\n" + c + "77Cxyz" + c + "5Cw\n" + c + "999999999999Cv"},
        {"more than digits", "a" + c + "5;7Cb" + c + "-3Cc" + c + " 3Cd" + c + "+2Ce" + c + "2;Cf" + c + "?4Cg"},
        {"past the kept length", "a" + c + std::string(26, '0') + "5Cb" + c + std::string(27, '0') + "5Cc" + c +
                                     std::string(28, '0') + "5Cd" + c + std::string(30, '0') + "65Ce"},
        {"between colour changes", sgr("1;31") + "a" + c + "3C" + sgr("44") + c + "2C" + "b" + c + "C" + c + "C\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        expect_same_both_ways(r.bytes);
    }
}

TEST(FastPaths, SequencesAroundTheLengthTheLoaderKeeps) {
    // 29 bytes from the '[' on are kept: a change that ends at or past that is cut, which the fast
    // path must leave to the general one.
    for (int n = 18; n <= 34; ++n) {
        SCOPED_TRACE(n);
        const std::string padded(static_cast<size_t>(n), '0');
        expect_same_both_ways(sgr(padded + "35") + "a" + sgr("1;" + padded + "44") + "b" + sgr(padded + ";" + "31") +
                              "c");
        std::string ones;
        for (int i = 0; i < n / 2; ++i) ones += "1;";
        expect_same_both_ways(sgr(ones + "31") + "d" + sgr("0"));
    }
}

TEST(FastPaths, ColourChangesAndRunsSplitByAStreamRead) {
    // Every split of a colour change, its ESC and the runs beside it between two reads.
    const std::string tail = sgr("1;31;44") + "B" + std::string(10, 'c') + sgr("0") + "D\nE" + sgr("") + "F";
    for (size_t before = stream_read - 14; before <= stream_read + 2; ++before) {
        SCOPED_TRACE(before);
        expect_same_both_ways(std::string(before, 'a') + tail);
    }
}

TEST(FastPaths, LinesWrapAndStayAsTheGeneralPathWrapsThem) {
    struct modern_on {
        modern_on() { a::modern = true; }
        ~modern_on() { a::modern = false; }
    } on;
    std::string runs;
    for (int len = 70; len < 250; len += 7)
        runs += sgr(std::to_string(30 + len % 8)) + std::string(static_cast<size_t>(len), 'x');
    expect_same_both_ways(runs);
    expect_same_both_ways(esc + "[?7l" + runs + "\n" + runs + esc + "[?7h" + runs);
    // Past the buffer's last line the cursor stays on it.
    std::string lines;
    for (int i = 0; i < 900; ++i) lines += sgr(std::to_string(i % 50)) + "line " + std::to_string(i) + "\r\n";
    expect_same_both_ways(lines);
}

TEST(FastPaths, EscapeAtAKeyPollStopsBothAtTheSameByte) {
    for (const std::string& unit :
         {std::string("abcdefghi\n"), sgr("1;31") + "abcdefgh\n", sgr("0") + "ab", std::string(150, 'x') + sgr("0")}) {
        std::string text;
        while (text.size() < 5000) text += unit;
        expect_same_both_ways(text, "<Esc>");
    }
}

TEST(FastPaths, GeneratedDenseArt) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        expect_same_both_ways(dense_art(seed, 3 * stream_read));
    }
}

// Every art and text file, and the animations as bytes that are no art (archives would be opened
// as folders, so they are left out).
TEST(FastPaths, SampleAndCorpusFiles) {
    std::vector<fs::path> files;
    auto add_files_of = [&files](const fs::path& folder) {
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            const std::string ext = e.path().extension().string();
            for (const char* taken : {".ANS", ".ASC", ".NFO", ".TXT", ".DIZ", ".LIT", ".FLI", ".FLC"})
                if (ext == taken && e.is_regular_file()) files.push_back(e.path());
        }
    };
    add_files_of(testing_support::source_dir() / "samples");
    const fs::path corpus = testing_support::corpus_dir();
    if (!corpus.empty()) add_files_of(corpus);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        expect_same_both_ways(testing_support::read_file(file));
    }
    if (corpus.empty()) return testing_support::missing("the shared corpus");
}

}  // namespace
}  // namespace ansi_tests
