// The option reader: values read once by their row of a table, the refusals and the help text
// made from the same rows.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/pc/options.h"

namespace {

using pc::option_kind;
using pc::option_row;
using pc::option_word;

// The number beside a word is what the reader returns for it; callers never have to compare
// strings.
constexpr std::array<option_word, 3> look_words{{{"auto", 0}, {"on", 1}, {"off", 2}}};
// The false marks a spelling that is accepted but left out of refusals and help. It shares number
// 0 with "centre", so both mean the same.
constexpr std::array<option_word, 3> place_words{{{"centre", 0}, {"center", 0, false}, {"top-left", 1}}};
// A number row may list words as well. Its "auto" gives 0, which lies below zoom's range of 1 to
// 16 and so cannot be confused with a typed number.
constexpr std::array<option_word, 1> auto_word{{{"auto", 0}}};

constexpr option_row look{.name = "look", .kind = option_kind::word, .help = "how", .words = look_words};
constexpr option_row place{.name = "place", .kind = option_kind::word, .help = "where", .words = place_words};
// The noun changes the refusal: the message then names the rejected value instead of the option.
constexpr option_row screen{
    .name = "screen", .kind = option_kind::word, .help = "which", .words = look_words, .noun = "screen"};
constexpr option_row size{.name = "size", .kind = option_kind::number, .help = "how big", .low = 1, .high = 16};
constexpr option_row zoom{
    .name = "zoom", .kind = option_kind::number, .help = "how near", .words = auto_word, .low = 1, .high = 16};
constexpr option_row rate{
    .name = "rate", .kind = option_kind::number, .help = "how fast", .low = 0, .high = 10'000'000};
// A drive row yields two results, the letter in upper case as the number and the directory as the
// text.
constexpr option_row drive{.name = "drive", .kind = option_kind::drive, .help = "a drive", .value_name = "X=DIR"};
constexpr option_row file{.name = "file", .kind = option_kind::text, .help = "a file", .value_name = "FILE"};

// Feeds single values to the rows without a command line. Matching is exact: "On" is not "on", and
// a number is digits alone, with no sign, space or suffix.
TEST(OptionValues, AreReadByTheirRow) {
    struct value_case {
        const option_row* row;
        const char* value;
        bool taken;
        int32_t number;       // when taken
        std::string message;  // when refused
    };
    // The largest rate, 10000000, has eight digits, which is also the most a value may have:
    // "00009600" passes with its leading zeros, and one zero more is refused. 4294967297 is 2^32 +
    // 1, which would look like a valid 1 if it were cut to 32 bits.
    const value_case cases[] = {
        {&look, "on", true, 1, ""},
        {&look, "off", true, 2, ""},
        {&look, "On", false, 0, "--look takes auto, on or off"},
        {&look, "", false, 0, "--look takes auto, on or off"},
        {&place, "center", true, 0, ""},  // taken though never offered
        {&place, "top-left", true, 1, ""},
        {&place, "left", false, 0, "--place takes centre or top-left"},
        {&screen, "tv", false, 0, "unknown screen 'tv' (auto, on or off)"},
        {&size, "1", true, 1, ""},
        {&size, "16", true, 16, ""},
        {&size, "0", false, 0, "--size takes a whole number from 1 to 16"},
        {&size, "17", false, 0, "--size takes a whole number from 1 to 16"},
        // Everything after the digits counts: a number with more after it is not that number.
        {&size, "3abc", false, 0, "--size takes a whole number from 1 to 16"},
        {&size, "3 ", false, 0, "--size takes a whole number from 1 to 16"},
        {&size, "+3", false, 0, "--size takes a whole number from 1 to 16"},
        {&size, "-3", false, 0, "--size takes a whole number from 1 to 16"},
        {&size, "", false, 0, "--size takes a whole number from 1 to 16"},
        {&size, "auto", false, 0, "--size takes a whole number from 1 to 16"},
        {&zoom, "auto", true, 0, ""},
        {&zoom, "7", true, 7, ""},
        {&zoom, "2x", false, 0, "--zoom takes auto or a whole number from 1 to 16"},
        {&rate, "0", true, 0, ""},
        {&rate, "10000000", true, 10'000'000, ""},
        {&rate, "00009600", true, 9600, ""},  // as many digits as the largest value has
        {&rate, "000009600", false, 0, "--rate takes a whole number from 0 to 10000000"},
        {&rate, "12abc", false, 0, "--rate takes a whole number from 0 to 10000000"},
        {&rate, "99999999", false, 0, "--rate takes a whole number from 0 to 10000000"},
        {&rate, "4294967297", false, 0, "--rate takes a whole number from 0 to 10000000"},
        {&drive, "d=/tmp", true, 'D', ""},
        {&drive, "Q=x", true, 'Q', ""},
        {&drive, "1=/tmp", false, 0, "--drive takes X=DIR, a drive letter and a host directory"},
        {&drive, "Q", false, 0, "--drive takes X=DIR, a drive letter and a host directory"},
        {&drive, "Q=", false, 0, "--drive takes X=DIR, a drive letter and a host directory"},
        {&drive, "QQ=/tmp", false, 0, "--drive takes X=DIR, a drive letter and a host directory"},
        {&file, "", true, 0, ""},
        {&file, "a=b c", true, 0, ""},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(std::string(c.row->name) + "=" + c.value);
        // The value and the message are new for each case, so an accepted value also has to leave
        // the message empty.
        pc::option_value v;
        std::string error;
        EXPECT_EQ(pc::read_option_value(*c.row, c.value, v, error), c.taken);
        EXPECT_EQ(error, c.message);
        if (c.taken) {
            EXPECT_EQ(v.number, c.number);
        }
    }
    pc::option_value v;
    std::string error;
    // Only the first '=' separates letter and directory; later ones belong to the path.
    ASSERT_TRUE(pc::read_option_value(drive, "d=/tmp/a=b", v, error));
    EXPECT_EQ(v.text, "/tmp/a=b");
    ASSERT_TRUE(pc::read_option_value(file, "a=b c", v, error));
    EXPECT_EQ(v.text, "a=b c");
}

constexpr option_row quiet{.name = "quiet", .kind = option_kind::flag, .help = "say nothing"};
// The alias is a second name on the command line. Values and messages go by the row's own name,
// "colors".
constexpr option_row colours{
    .name = "colors", .kind = option_kind::word, .help = "which colours", .words = look_words, .alias = "colours"};
// An empty help text keeps a row out of the described list; the help puts such options together on
// its last line.
constexpr option_row help{.name = "help", .kind = option_kind::flag, .help = ""};
constexpr option_row version{.name = "version", .kind = option_kind::flag, .help = ""};
constexpr std::array<option_row, 7> host_rows{look, size, drive, quiet, colours, help, version};
// A program's own row of a name the host has too is never reached: the host's row decides.
constexpr option_row program_quiet{.name = "quiet", .kind = option_kind::word, .help = "", .words = look_words};
constexpr std::array<option_row, 3> program_rows{zoom, file, program_quiet};
// The order decides: a name is looked up in the host's rows before the program's.
constexpr std::array<pc::option_table, 2> tables{host_rows, program_rows};

// first is the argv index where the options end, or -1 when one was refused, in which case error
// says why.
struct read_result {
    int first = 0;
    pc::option_values given;
    std::string error;
};

// Puts a program name in front, as main() gets it, so indices in the tests count from 1.
read_result read(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so they are taken after the insert and args
    // stays unchanged until the reader is done.
    for (std::string& a : args) argv.push_back(a.data());
    read_result r;
    r.first = pc::read_options(static_cast<int>(argv.size()), argv.data(), tables, r.given, r.error);
    return r;
}

// Options end at the first plain argument, even if more options follow it. A "--" ends them too
// and is itself consumed, so the index is the one after it; a second "--" is left to the program.
// A lone "-" counts as a plain argument.
TEST(OptionReader, StopsAtTheFirstArgumentThatIsNoOption) {
    struct stop_case {
        std::vector<std::string> args;
        int first;
    };
    const stop_case cases[] = {
        {{}, 1},
        {{"FILE", "--quiet"}, 1},
        {{"--quiet", "FILE", "--look=on"}, 2},
        {{"--quiet", "--", "--look=on"}, 3},
        {{"--", "--"}, 2},
        {{"-q", "--quiet"}, 1},  // one dash is the program's
        {{"--zoom=2", "--file=x", "-"}, 3},
    };
    for (const stop_case& c : cases) {
        const read_result r = read(c.args);
        EXPECT_EQ(r.first, c.first) << testing::PrintToString(c.args) << ": " << r.error;
    }
}

TEST(OptionReader, RefusesWhatNoRowTakes) {
    struct refusal_case {
        const char* argument;
        std::string message;
    };
    // An unknown option is repeated as typed, value included, while a bad value is reported under
    // the row's name: --colours=8 is answered with "--colors takes ...".
    const refusal_case cases[] = {
        {"--nope", "unknown option --nope"},
        {"--quiet=yes", "unknown option --quiet=yes"},  // a flag takes no value
        {"--look", "unknown option --look"},            // an option with a value needs its '='
        {"--looks=on", "unknown option --looks=on"},
        {"--size=3abc", "--size takes a whole number from 1 to 16"},
        {"--colours=8", "--colors takes auto, on or off"},
        {"--zoom=0", "--zoom takes auto or a whole number from 1 to 16"},
    };
    for (const refusal_case& c : cases) {
        // The good option in front shows that one refusal fails the whole line, whatever was read
        // before it.
        const read_result r = read({"--quiet", c.argument, "FILE"});
        EXPECT_EQ(r.first, -1) << c.argument;
        EXPECT_EQ(r.error, c.message) << c.argument;
    }
}

TEST(OptionReader, KeepsEveryValueGivenUnderTheRowsName) {
    const read_result r = read(
        {"--colours=on", "--drive=d=/a", "--size=2", "--drive=E=/b", "--size=9", "--quiet", "--zoom=auto", "FILE"});
    // Seven options follow the program name, so FILE is argument 8.
    ASSERT_EQ(r.first, 8) << r.error;
    ASSERT_NE(r.given.find("colors"), nullptr);
    EXPECT_EQ(r.given.find("colors")->number, 1);
    EXPECT_EQ(r.given.find("colours"), nullptr);
    EXPECT_EQ(r.given.find("size")->number, 9);  // the later one
    // Repeats are all kept in the order given; find() returns the last of them, every() the whole
    // list.
    ASSERT_EQ(r.given.every("drive").size(), 2u);
    EXPECT_EQ(r.given.every("drive")[0]->number, 'D');
    EXPECT_EQ(r.given.every("drive")[1]->text, "/b");
    // --quiet is the host's flag, not the program's word option of the same name.
    ASSERT_NE(r.given.find("quiet"), nullptr);
    EXPECT_EQ(r.given.find("quiet")->text, "");
    EXPECT_EQ(r.given.find("zoom")->number, 0);
    EXPECT_EQ(r.given.find("file"), nullptr);
}

// A word with a bare default: "--shade" alone is "--shade=on"; any other word still needs its '='.
TEST(OptionReader, TakesAWordAloneWhereTheRowGivesOne) {
    static constexpr option_row shade{
        .name = "shade", .kind = option_kind::word, .help = "shade", .words = look_words, .bare = "on"};
    // Static because the table below only refers to these rows, and a constexpr object may hold
    // addresses of static storage only.
    static constexpr std::array<option_row, 2> rows{shade, quiet};
    constexpr std::array<pc::option_table, 1> shade_tables{rows};
    struct bare_case {
        std::vector<std::string> args;
        int first;
        int32_t number;  // the value read, when read
    };
    // The bare default stands in only when there is no '=' at all: "--shade=" has a value, an
    // empty one, and is refused like any wrong word. For refused lines the number is a filler and
    // is not compared.
    const bare_case cases[] = {
        {{"--shade", "FILE"}, 2, 1},        {{"--shade=off", "FILE"}, 2, 2},
        {{"--shade=off", "--shade"}, 3, 1},  // the later one
        {{"--shade=", "FILE"}, -1, 0},      {{"--shade=yes"}, -1, 0},
    };
    for (const bare_case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        pc::option_values given;
        std::string error;
        const int first = pc::read_options(static_cast<int>(argv.size()), argv.data(), shade_tables, given, error);
        EXPECT_EQ(first, c.first) << testing::PrintToString(c.args) << ": " << error;
        // After a refusal there need not be a value to look up, so find() is used only on success.
        if (first > 0) {
            EXPECT_EQ(given.find("shade")->number, c.number) << testing::PrintToString(c.args);
        }
    }
    // The brackets show that the value, '=' included, may be left out.
    EXPECT_EQ(pc::value_synopsis(shade), "[=auto|on|off]");
}

// Rows appear in table order with their help starting at column 22. A synopsis too long for that,
// as for --colors, is not wrapped: its help follows after two spaces and only that line is out of
// step. Aliases are not listed.
TEST(OptionHelp, ListsEachRowWithItsValuesInOneColumn) {
    static constexpr std::array<option_row, 2> program_help_rows{zoom, file};
    constexpr std::array<pc::option_table, 2> help_tables{host_rows, program_help_rows};
    EXPECT_EQ(pc::options_help(help_tables),
              "  --look=auto|on|off  how\n"
              "  --size=N            how big\n"
              "  --drive=X=DIR       a drive\n"
              "  --quiet             say nothing\n"
              "  --colors=auto|on|off  which colours\n"
              "  --zoom=auto|N       how near\n"
              "  --file=FILE         a file\n"
              "  --help, --version\n");
    // "center" is missing because its word is marked as not offered.
    EXPECT_EQ(pc::value_synopsis(place), "=centre|top-left");
    // With neither words nor a value name, a text row falls back to VALUE, where a number row
    // shows N.
    constexpr option_row unnamed{.name = "x", .kind = option_kind::text, .help = "x"};
    EXPECT_EQ(pc::value_synopsis(unnamed), "=VALUE");
}

}  // namespace
