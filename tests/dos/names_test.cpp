// 8.3 names and search patterns, as pure rules over bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/dos/names.h"

namespace {

using pc::dos_names::fitting_name;
using pc::dos_names::short_names;

struct fit_case {
    const char* host;
    const char* shown;  // "" when the name does not fit 8.3
};

TEST(DosNames, FittingNamesKeepThemselvesUpperCased) {
    const fit_case cases[] = {
        {"readme", "README"},
        {"a.ans", "A.ANS"},
        {"AbCdEfGh.TxT", "ABCDEFGH.TXT"},
        {"!#$%&'()", "!#$%&'()"},
        {"-@^_`{}~.x1", "-@^_`{}~.X1"},
        {"abcdefghi.txt", ""},  // nine name characters
        {"a.ansi", ""},         // four extension characters
        {"a.", ""},             // a dot with no extension
        {".profile", ""},       // dot-file
        {"a.b.c", ""},
        {"my art.ans", ""},
        {"a+b.txt", ""},
        {"a[1].txt", ""},
        {"caf\xc3\xa9.ans", ""},
        {"tab\t.txt", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fitting_name(c.host), c.shown) << "host name " << c.host;
}

struct naming_case {
    std::vector<std::string> host;  // sorted by bytes, as a listing hands them over
    std::vector<std::string> shown;
};

TEST(DosNames, OthersGetNumberedShortNames) {
    const naming_case cases[] = {
        {{"longfilename.ans"}, {"LONGFI~1.ANS"}},
        {{"my art.ans"}, {"MYART~1.ANS"}},
        {{"x.ansi"}, {"X~1.ANS"}},
        {{"a.tar.gz"}, {"ATAR~1.GZ"}},  // the last dot starts the extension
        {{".bashrc"}, {"BASHRC~1"}},
        {{".hidden.ans"}, {"HIDDEN~1.ANS"}},
        {{"caf\xc3\xa9.ans"}, {"CAF~1.ANS"}},
        {{"\xe6\x97\xa5.\xe6\x97\xa5"}, {"~1"}},  // nothing DOS can show
        {{"\x1b[31mred\x07.txt"}, {"31MRED~1.TXT"}},
        {{"..."}, {"~1"}},
        // Both members of a pair that collides once upper-cased are renamed, in byte order.
        {{"A.ANS", "a.ans"}, {"A~1.ANS", "A~2.ANS"}},
        {{"Read.Me", "b.txt", "read.me"}, {"READ~1.ME", "B.TXT", "READ~2.ME"}},
        // A generated name steps over a name a host entry already has.
        {{"LONGFI~1.ANS", "longfilename.ans"}, {"LONGFI~1.ANS", "LONGFI~2.ANS"}},
        {{"longfilename.ans", "longfi~1.ans"}, {"LONGFI~2.ANS", "LONGFI~1.ANS"}},
        // Same base, other extension: numbered separately.
        {{"longfilename.ans", "longfilename.txt"}, {"LONGFI~1.ANS", "LONGFI~1.TXT"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_names(c.host), c.shown) << "first host name " << c.host.front();
    }
}

TEST(DosNames, NumbersPastNineShortenTheBase) {
    std::vector<std::string> host;
    for (int i = 1; i <= 12; ++i) {
        host.push_back("longname" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ans");
    }
    const auto shown = short_names(host);
    EXPECT_EQ(shown[0], "LONGNA~1.ANS");
    EXPECT_EQ(shown[8], "LONGNA~9.ANS");
    EXPECT_EQ(shown[9], "LONGN~10.ANS");
    EXPECT_EQ(shown[11], "LONGN~12.ANS");
}

std::string random_name(std::mt19937& rng) {
    const std::string alphabet = "aAbB.~1 +\xc3\xa9\x1b\x7f_";
    std::string name;
    const int length = 1 + static_cast<int>(rng() % 14);
    for (int j = 0; j < length; ++j) name += alphabet[rng() % alphabet.size()];
    return name == "." || name == ".." ? "x" : name;
}

// Any set of host names, odd bytes included: every entry gets a distinct name that is itself a
// valid 8.3 name, and the same set always gives the same names.
TEST(DosNames, EveryDirectoryGetsDistinctValidNames) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::set<std::string> unique;
        const int count = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) unique.insert(random_name(rng));
        const std::vector<std::string> host(unique.begin(), unique.end());
        const auto shown = short_names(host);
        ASSERT_EQ(shown.size(), host.size());
        std::set<std::string> distinct;
        for (size_t i = 0; i < shown.size(); ++i) {
            ASSERT_EQ(fitting_name(shown[i]), shown[i]) << "for host name " << host[i];
            distinct.insert(shown[i]);
        }
        EXPECT_EQ(distinct.size(), shown.size());
        EXPECT_EQ(short_names(host), shown);
    }
}

// A directory that keeps changing: names stay distinct and valid, an entry that stays keeps its
// name, and a generated name never passes to another host entry.
TEST(DosNames, RememberedNamesStayWithTheirEntries) {
    std::mt19937 rng(99);
    pc::dos_names::name_memory memory;
    std::set<std::string> present;
    std::map<std::string, std::string> shown_as, generated_for;
    for (int round = 0; round < 300; ++round) {
        for (int i = static_cast<int>(rng() % 4); i > 0 && !present.empty(); --i) {
            present.erase(std::next(present.begin(), static_cast<long>(rng() % present.size())));
        }
        for (int i = static_cast<int>(rng() % 5); i > 0; --i) present.insert(random_name(rng));
        const std::vector<std::string> host(present.begin(), present.end());
        const auto shown = short_names(host, memory);
        std::set<std::string> distinct(shown.begin(), shown.end());
        ASSERT_EQ(distinct.size(), shown.size()) << "round " << round;
        std::map<std::string, std::string> now;
        for (size_t i = 0; i < host.size(); ++i) {
            ASSERT_EQ(fitting_name(shown[i]), shown[i]);
            if (shown_as.contains(host[i])) {
                EXPECT_EQ(shown[i], shown_as[host[i]]) << host[i] << " moved in round " << round;
            }
            if (shown[i] != fitting_name(host[i])) {
                const auto [it, fresh] = generated_for.emplace(shown[i], host[i]);
                EXPECT_EQ(it->second, host[i]) << shown[i] << " passed on in round " << round;
            }
            now[host[i]] = shown[i];
        }
        shown_as = now;
    }
}

TEST(DosNames, MemoryRules) {
    struct memory_case {
        const char* what;
        pc::dos_names::name_memory before;
        std::vector<std::string> host;
        std::vector<std::string> shown;
    };
    const memory_case cases[] = {
        {"a kept name passes to whoever has it now", {{"A.ANS", "A.ANS"}}, {"a.ans"}, {"A.ANS"}},
        {"a newcomer colliding with a remembered name is renamed, the old entry is not",
         {{"A.ANS", "A.ANS"}},
         {"A.ANS", "a.ans"},
         {"A.ANS", "A~1.ANS"}},
        {"a host name equal to a name generated earlier gets another",
         {{"long name.ans", "LONGNA~1.ANS"}},
         {"LONGNA~1.ANS", "long name.ans"},
         {"LONGNA~2.ANS", "LONGNA~1.ANS"}},
        {"a gone entry's generated name stays taken",
         {{"long name 1.ans", "LONGNA~1.ANS"}},
         {"long name 2.ans"},
         {"LONGNA~2.ANS"}},
    };
    for (const auto& c : cases) {
        auto memory = c.before;
        EXPECT_EQ(short_names(c.host, memory), c.shown) << c.what;
    }
}

TEST(DosNames, MemoryForgetsGoneEntriesOnlyWhenTheyPileUp) {
    pc::dos_names::name_memory memory;
    short_names({"long name 1.ans", "long name 2.ans"}, memory);
    short_names({"long name 2.ans"}, memory);
    EXPECT_EQ(memory.size(), 2u);  // the gone one still holds its name
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) many.push_back("file number " + std::to_string(10000 + i));
    short_names(many, memory);
    short_names({"long name 2.ans"}, memory);
    EXPECT_EQ(memory.size(), 1u);
}

struct pattern_case {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(DosPatterns, MatchAsDosDoes) {
    const pattern_case cases[] = {
        {"*.*", "README", true},
        {"*.*", "A.ANS", true},
        {"*.*", "..", true},
        {"*", "README", true},
        {"*", "A.ANS", false},  // no extension in the pattern: names without one
        {"*.", "README", true},
        {"*.", "A.ANS", false},
        {"*.ANS", "LONGNA~1.ANS", true},
        {"*.ANS", "A.TXT", false},
        {"*.ANS", ".", false},
        {"*.ans", "A.ANS", true},  // the pattern is upper-cased
        {"A*.AN?", "ABC.ANS", true},
        {"A*.AN?", "A.AN", true},  // '?' matches the padding
        {"A*.AN?", "B.ANS", false},
        {"?.ANS", "A.ANS", true},
        {"?.ANS", "AB.ANS", false},
        {"*A.ANS", "B.ANS", true},                    // what follows a star in its part counts for nothing
        {"LONGFILENAME.ANSI", "LONGFILE.ANS", true},  // overlong parts are cut to 8.3
        {"12345678.123", "12345678.123", true},
        {"12345678.123", "A.ANS", false},
        {".", ".", true},
        {".", "..", false},
    };
    for (const auto& c : cases) {
        pc::dos_names::fcb_name pattern;
        ASSERT_TRUE(pc::dos_names::pattern_form(c.pattern, pattern)) << c.pattern;
        EXPECT_EQ(pc::dos_names::matches(pattern, pc::dos_names::name_form(c.name)), c.match)
            << c.pattern << " against " << c.name;
    }
}

TEST(DosPatterns, DrivesDirectoriesAndOddCharactersAreRefused) {
    for (const char* p : {"", "C:*.*", "D:X.ANS", "ART\\*.*", "ART/*.*", "..\\*.*", "\\*.*", "A.B.C", "A B", "A+B.ANS",
                          "\x1b[2J", "caf\xc3\xa9"}) {
        pc::dos_names::fcb_name pattern;
        EXPECT_FALSE(pc::dos_names::pattern_form(p, pattern)) << p;
    }
}

}  // namespace
