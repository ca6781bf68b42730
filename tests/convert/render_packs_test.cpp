// --render=DIR/ with packs and folders among the files: the outputs mirror them under 8.3 names,
// each one what the same bytes render to loose; names from a pack stay inside DIR; failures are
// counted and the rest rendered; links out of a folder are not followed.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "marlview/convert/render.h"
#include "platform/pc/options.h"
#include "support/archive_writer.h"
#include "support/process.h"
#include "support/sauce_writer.h"

namespace display_tests {
namespace {

namespace fs = std::filesystem;
using testing_support::archive_bytes;
using testing_support::archive_item;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

// The rows hold the limits from both sides: eight characters before the dot pass and nine do not,
// three after it pass and four do not. A dot needs something on both sides, and lower case, blanks
// and bytes outside ASCII are refused.
TEST(RenderPackRules, OnlyEightDotThreeNamesAreSafeOutputNames) {
    struct {
        const char* name;
        bool safe;
    } rows[] = {
        {"ART.ANS", true},    {"README", true},   {"FILE_ID.DIZ", true}, {"LONGNA~1.ANS", true},
        {"A-B!#$.{}~", true}, {"", false},        {".", false},          {"..", false},
        {".ANS", false},      {"ART.", false},    {"A.B.C", false},      {"TOOLONGNA.ANS", false},
        {"ART.ANSI", false},  {"art.ans", false}, {"A/B", false},        {"A\\B", false},
        {"A\x1b[2J", false},  {"A\tB", false},    {"A B", false},        {"\xc3\xa9.ANS", false},
        {"A:B", false},       {"A*", false},
    };
    for (const auto& r : rows) EXPECT_EQ(marl::display::safe_dos_name(r.name), r.safe) << r.name;
}

TEST(RenderPackRules, HostNamesAreOutputNamesWhenWellFormedVisibleAndNotHidden) {
    // The limit counts bytes, not characters. A name of just this length passes, and one byte more
    // is refused.
    const std::string longest(marl::display::host_name_bytes_max, 'a');
    struct {
        std::string name;
        bool safe;
    } rows[] = {
        {"a long name.ans", true},
        {"caf\xc3\xa9 \xe2\x96\x88.ans", true},  // UTF-8 letters and block elements
        {"ART.ANS", true},
        {"-rf", true},  // written through a held folder, never given to a shell
        {longest, true},
        {longest + "a", false},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden.ans", false},
        {"caf\xe9.ans", false},       // Latin-1: no UTF-8
        {"\xc0\xaf.ans", false},      // an overlong '/'
        {"\xed\xa0\x80.ans", false},  // a surrogate
        {"a/b", false},
        {"a\\b", false},
        {"\x1b[2J.ans", false},
        {"a\tb", false},
        {"a\x7f", false},
        {"a\xc2\x9b"
         "2J",
         false},  // CSI as a C1 control
    };
    // The names are printed through gtest so that a failing row shows its control bytes as escapes
    // instead of sending them to the terminal.
    for (const auto& r : rows)
        EXPECT_EQ(marl::display::safe_host_name(r.name), r.safe) << testing::PrintToString(r.name);
}

TEST(RenderPackRules, TextIsWhatHasNoNulBeforeItsEndOfFileOrSauce) {
    // Only the start of a record, 27 bytes where a whole one has 128. The rows using it expect its
    // opening bytes to end the text, so the NULs behind them do not count.
    const std::string sauce_tail = "SAUCE00" + std::string(20, '\0');
    struct {
        const char* what;
        std::string bytes;
        bool text;
    } rows[] = {
        {"ANSI", "\x1b[1;31mred\r\n\x1b[0m", true},
        {"empty", "", true},
        {"control bytes but NUL", "\x01\x02\x03\x7f\xdb\xb0", true},
        {"NUL after 1Ah", "art\x1a" + std::string(10, '\0'), true},
        {"SAUCE with no 1Ah", "art" + sauce_tail, true},
        {"comment block with no 1Ah", "art" + std::string("COMNT") + std::string(64, '\0') + sauce_tail, true},
        {"NUL past the probe", std::string(marl::display::text_probe_bytes, 'a') + '\0', true},
        {"GIF", std::string("GIF89a\x80\x02\xe0\x01\xf7\x00\x00", 13), false},
        {"program", std::string("MZ\x90\x00\x03\x00", 6), false},
        {"NUL in the text", std::string("art\0art", 7), false},
    };
    // Rows with a NUL inside give the length to std::string or append the NULs, because a plain
    // literal would end at the first one and the row would test less than it says.
    for (const auto& r : rows) {
        const std::vector<uint8_t> bytes(r.bytes.begin(), r.bytes.end());
        EXPECT_EQ(marl::display::looks_like_text(bytes), r.text) << r.what;
    }
}

// The largest value taken is 2^63, with or without a unit: 8589934592 is 2^33, and G multiplies by
// 2^30. One more, in either form, gives no value instead of wrapping round. Units are capital
// letters, and nothing may stand before the number or after the unit.
TEST(RenderPackRules, BudgetsAreBytesWithAnOptionalBinaryUnit) {
    struct {
        const char* text;
        std::optional<uint64_t> bytes;
    } rows[] = {
        {"0", 0},
        {"4096", 4096},
        {"1K", 1024},
        {"3M", 3u << 20},
        {"16G", uint64_t{16} << 30},
        {"9223372036854775808", uint64_t{1} << 63},
        {"8589934592G", uint64_t{1} << 63},
        {"9223372036854775809", std::nullopt},
        {"8589934593G", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"1T", std::nullopt},
        {"1k", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5M", std::nullopt},
        {"12abc", std::nullopt},
        {" 1", std::nullopt},
        {"1KB", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(pc::byte_count_of(r.text), r.bytes) << r.text;
}

// The contents of the pieces, and a pack made of them.
const std::string hello = "\x1b[1;33mHELLO FROM A PACK\r\n" + std::string(30, '\n') + "\x1b[44mend";
// Ends in ESC[6n, which a viewer could treat as a sign of a streamed piece. The copy in the pack
// and the loose one must be taken the same way to come out equal.
const std::string in_sub = "\x1b[32min a sub-folder\x1b[6n";
// The 128 NULs come after the 1Ah that ends the text. Were they counted, the file would be skipped
// as not text and the totals below would be one short.
const std::string diz = "\xc9\xcd\xbb\r\nACID 1996\r\n\xc8\xcd\xbc\x1a" + std::string(128, '\0');
const std::string deep = "\x1b[5;10H\x1b[1;35mdeep";
// Stored in the pack as "../UP.ANS". Its output has to land in the pack's own folder, as UP.ANS.
const std::string up = "tried to climb out";
const std::string absolute = "tried to start at the root";
const std::string long_named = "\x1b[41mlong name";
const std::string escaping = "named with escapes";
// iCE colours asked for by SAUCE: the picture shows bright backgrounds where it would blink.
const std::string sauced =
    "\x1b[5;44mbright blue, not blinking" + testing_support::sauce_tail({.flags = 1, .comments = {"a comment"}});

// Sources and outputs of a test share one temporary folder, kept apart by their first folder name
// ("in", "loose", "out"). A check over the whole folder can therefore tell whether an output
// landed somewhere else.
struct pack_fixture : ::testing::Test {
    testing_support::temp_dir dir;

    // Makes the folders on the way first, so a test can name a nested path in one call. A file
    // already there under that name is replaced.
    fs::path file(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
        return dir / name;
    }
    fs::path pack(const std::string& name) {
        // Of these entries nine files render, DEEP.ANS inside INNER.ZIP among them. PIC.GIF is
        // counted as not text, and .HIDDEN.ANS appears in no count. A change here moves the
        // numbers 9, 11, 12, 18 and 24 in the tests below.
        return file(name, archive_bytes({
                              {"HELLO.ANS", hello},
                              {"SUB/", "", true},
                              {"SUB/IN.ANS", in_sub},
                              {"FILE_ID.DIZ", diz},
                              {"INNER.ZIP", archive_bytes({{"DEEP.ANS", deep}})},
                              {"../UP.ANS", up},
                              {"/ABS.NFO", absolute},
                              {"a long name.ans", long_named},
                              {"\x1b[31mEVIL\a.ANS", escaping},
                              {"SAUCED.ANS", sauced},  // no control byte reaches a path
                              {"PIC.GIF", std::string("GIF89a\x80\x02\xe0\x01\xf7\x00\x00", 13)},
                              {".HIDDEN.ANS", "hidden"},
                          }));
    }
    // What a run of its own writes for `bytes` loose, in the form `extension` names.
    std::string loose(const std::string& bytes, const std::string& extension) {
        // The same two paths serve each call, so the result is read back before the next call
        // overwrites it. Both lie under "loose", out of the way of the folders compared.
        const fs::path in = file("loose/PIECE.ANS", bytes);
        const fs::path out = dir / ("loose/out." + extension);
        const auto r = run_program({MARLVIEW_EXE, "--render=" + out.string(), in.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(out);
    }
    // Every file beneath `root`, relative to it.
    static std::set<std::string> files_beneath(const fs::path& root) {
        std::set<std::string> out;
        // No error_code is given, so a root that does not exist throws and fails the test instead
        // of passing for an empty folder. Links to folders are not entered.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.insert(e.path().lexically_relative(root).string());
        return out;
    }
};

// The " S skipped: WHY" clause of a summary line, or 0.
size_t skipped_for(const std::string& out, const std::string& why) {
    std::smatch m;
    // `why` becomes part of the pattern, so characters special to regular expressions would be
    // read as such. "(0 failed, 1 skipped: not text)" with "not text" gives 1.
    return std::regex_search(out, m, std::regex("(\\d+) skipped: " + why)) ? std::stoul(m[1]) : 0;
}

// "rendered R of T files into DIR (F failed...)": R, T and F.
struct summary {
    size_t rendered = 0, total = 0, failed = 0;
};
summary summary_of(const std::string& out) {
    std::smatch m;
    // The greedy middle part lets DIR hold blanks or parentheses. A text with no such line gives
    // three zeros, the same as a run that rendered nothing, so a test expecting zero needs a
    // second check beside it.
    if (!std::regex_search(out, m, std::regex("rendered (\\d+) of (\\d+) files into .* \\((\\d+) failed"))) return {};
    return {std::stoul(m[1]), std::stoul(m[2]), std::stoul(m[3])};
}

// Counts line feeds, so a last line without one is not counted. It is used to match messages with
// failures, one line for each.
size_t lines_of(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(pack_fixture, APackRendersEachFileAsItRendersLooseMirroredUnderItsOwnNames) {
    const fs::path p = pack("in/ACID-96.zip");
    // Output names with the bytes they must come from. The name with escapes loses ESC, '[' and
    // BEL, which leaves 31mEVIL; that becomes the short name 31MEVI~1. "a long name.ans" is kept
    // as it stands, though it is no 8.3 name.
    const std::vector<std::pair<std::string, const std::string*>> wanted = {
        {"HELLO.ANS", &hello},
        {"SUB/IN.ANS", &in_sub},
        {"FILE_ID.DIZ", &diz},
        {"INNER.ZIP/DEEP.ANS", &deep},
        {"UP.ANS", &up},
        {"ABS.NFO", &absolute},
        {"a long name.ans", &long_named},
        {"31MEVI~1.ANS", &escaping},
        {"SAUCED.ANS", &sauced},
    };
    for (const std::string form : {"png", "json"}) {
        SCOPED_TRACE(form);
        const fs::path out = dir / ("out-" + form);
        const auto r =
            run_program({MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=" + form, p.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The file that is not text is no failure: it stays out of the total of 9, leaves the
        // status at 0 and writes nothing to the error output.
        EXPECT_NE(r.out.find("rendered 9 of 9 files into " + out.string() + "/ (0 failed, 1 skipped: not text)"),
                  std::string::npos)
            << r.out;
        std::set<std::string> expected;
        for (const auto& [name, bytes] : wanted) {
            const std::string output = "ACID-96.zip/" + name + "." + form;
            expected.insert(output);
            // Compared byte for byte with a run given only this piece, so a state left over from
            // the file rendered before it in the batch would show.
            EXPECT_EQ(read_file(out / output), loose(*bytes, form)) << output;
        }
        // Equal sets catch an output too many as well as one missing, such as one for the picture
        // or the hidden file.
        EXPECT_EQ(files_beneath(out), expected);
    }
    // Nothing from the pack landed outside the folders of outputs.
    for (const std::string& f : files_beneath(dir.path()))
        EXPECT_TRUE(f.starts_with("out-") || f.starts_with("in/") || f.starts_with("loose/")) << f;
}

TEST_F(pack_fixture, FailuresInPacksAreCountedAndTheRestRendered) {
    std::vector<archive_item> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"F" + std::to_string(i) + ".TXT", std::string(2000, static_cast<char>('a' + i % 26))});
    const std::string whole = archive_bytes(many);
    // A ZIP keeps its directory at the end, so half of one has lost it. What is left can only be
    // read from the front, up to the file the cut runs through.
    const fs::path cut = file("CUT.ZIP", whole.substr(0, whole.size() / 2));
    // Each entry but OK.ANS fails in its own way: an encrypted file inside a readable pack, a pack
    // signature with nothing behind it, a format that is not read, and a pack nested one level too
    // deep.
    const fs::path mixed =
        file("MIXED.ZIP",
             archive_bytes({
                 {"OK.ANS", "fine"},
                 {"SECRET.ZIP", archive_bytes({{"S.ANS", "secret"}}, {.encrypted = true})},
                 {"BAD.ZIP", "PK\x03\x04 no pack at all"},
                 {"OLD.ARJ", "\x60\xea not read here"},
                 // Packs in packs are folders to the third level; a fourth is a file.
                 {"L2.ZIP",
                  archive_bytes({{"L3.ZIP", archive_bytes({{"AT3.ANS", "third"},
                                                           {"L4.ZIP", archive_bytes({{"AT4.ANS", "fourth"}})}})}})},
             }));
    const fs::path out = dir / "out";
    const auto r = run_program({MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=txt", cut.string(),
                                (dir / "MISSING.ANS").string(), mixed.string()});
    EXPECT_EQ(r.status, 1);
    // The order is that of the arguments and, within MIXED.ZIP, of the names: BAD, L2, OLD,
    // SECRET, though the pack stores SECRET before BAD and L2 last.
    const std::vector<std::string> messages = {
        "\"" + cut.string() + "\" is damaged: only what comes before the damage is rendered",
        "Unable to open file \"" + (dir / "MISSING.ANS").string() + "\"",
        "\"" + mixed.string() + "/BAD.ZIP\" is no pack that can be read",
        "\"" + mixed.string() + "/L2.ZIP/L3.ZIP/L4.ZIP\" is no pack that can be read",
        "\"" + mixed.string() + "/OLD.ARJ\" is no pack that can be read",
        "\"" + mixed.string() + "/SECRET.ZIP/S.ANS\" cannot be read (damaged, encrypted or too large)",
    };
    size_t last = 0;
    for (const std::string& m : messages) {
        const size_t at = r.err.find(m);
        // Must stop the test when a message is missing: npos stored in `last` would make the
        // messages after it fail for their order too.
        ASSERT_NE(at, std::string::npos) << m << "\n" << r.err;
        EXPECT_GE(at, last) << "in the order of the files: " << m;
        last = at;
    }
    const summary s = summary_of(r.out);
    // The damaged pack has a line and counts as one failure, although files from it are rendered.
    // Failures are part of the total, which the next check relies on.
    EXPECT_EQ(s.failed, lines_of(r.err)) << r.out << r.err;
    EXPECT_EQ(s.total - s.failed, s.rendered);
    EXPECT_EQ(files_beneath(out).size(), s.rendered);
    EXPECT_GT(s.rendered, 2u);  // the files of the cut pack before the damage, and OK.ANS
    // File F1 is filled with 'a' + 1, so its first 80 columns are 'b'. This shows that what came
    // before the cut is whole and under its own name.
    EXPECT_EQ(read_file(out / "CUT.ZIP/F1.TXT.txt").substr(0, 80), std::string(80, 'b'));
    EXPECT_EQ(read_file(out / "MIXED.ZIP/OK.ANS.txt"), loose("fine", "txt"));
    EXPECT_EQ(read_file(out / "MIXED.ZIP/L2.ZIP/L3.ZIP/AT3.ANS.txt"), loose("third", "txt"));
}

TEST_F(pack_fixture, AFolderIsWalkedWithItsPacksAndNoLinkLeadsOutOfIt) {
    file("art/X.ANS", hello);
    file("art/sub/Y.ANS", in_sub);
    pack("art/sub/acid.zip");
    // Holds NULs, so it is found by the walk but skipped as not text.
    file("art/sub/FLIC.FLI", std::string("\x0c\x00\x00\x00\x11\xaf", 6));
    file("art/.git/config", "hidden");
    file("outside/SECRET.ANS", "must not be rendered");
    // Three links must not be followed: one to a file outside, one to a folder outside, and one to
    // the parent folder, which would make the walk go round without end. The fourth is followed,
    // because its target lies inside the folder.
    fs::create_symlink(dir / "outside/SECRET.ANS", dir / "art/LEAK.ANS");
    fs::create_symlink(dir / "outside", dir / "art/away");
    fs::create_symlink("..", dir / "art/sub/loop");
    fs::create_symlink("Y.ANS", dir / "art/sub/SAME.ANS");  // a link that stays inside
    const fs::path out = dir / "out";
    // The same folder is given twice, once with a slash at the end. Both must be named "art", and
    // the second gets "-2" so that it does not overwrite the first.
    const auto r = run_program({MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=json",
                                (dir / "art/").string(), (dir / "art").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> expected;
    for (const std::string top : {"art/", "art-2/"}) {
        for (const std::string name :
             {"X.ANS", "sub/Y.ANS", "sub/SAME.ANS", "sub/acid.zip/HELLO.ANS", "sub/acid.zip/SUB/IN.ANS",
              "sub/acid.zip/FILE_ID.DIZ", "sub/acid.zip/INNER.ZIP/DEEP.ANS", "sub/acid.zip/UP.ANS",
              "sub/acid.zip/ABS.NFO", "sub/acid.zip/a long name.ans", "sub/acid.zip/31MEVI~1.ANS",
              "sub/acid.zip/SAUCED.ANS"})
            expected.insert(top + name + ".json");
    }
    EXPECT_EQ(files_beneath(out), expected);
    // Twelve outputs for each of the two walks make 24, and FLIC.FLI with the pack's PIC.GIF make
    // 2 * 2 = 4 skipped. The closing parenthesis is part of the match, so links and hidden files
    // may add no clause of their own.
    EXPECT_NE(r.out.find("rendered 24 of 24 files into " + out.string() + "/ (0 failed, 4 skipped: not text)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(out / "art/sub/acid.zip/INNER.ZIP/DEEP.ANS.json"), loose(deep, "json"));
    // Outputs put inside the folder walked are not walked again.
    const auto within = run_program({MARLVIEW_EXE, "--render=" + (dir / "art/sub/zz-out/").string(),
                                     "--render-format=txt", (dir / "art").string()});
    EXPECT_EQ(within.status, 0) << within.err;
    // Twelve again, the number one walk of the folder gives. Outputs taken for sources would raise
    // it, since .txt files are text.
    EXPECT_EQ(files_beneath(dir / "art/sub/zz-out").size(), 12u);
    EXPECT_EQ(read_file(out / "art-2/sub/SAME.ANS.json"), loose(in_sub, "json"));
}

TEST_F(pack_fixture, AFolderMirrorsItsOwnNamesWithShortNamesOnlyForNamesThatAreNoUtf8) {
    file("art/Night City/caf\xc3\xa9 2.ans", hello);
    // The byte E9h alone is no UTF-8, so this name cannot be mirrored and becomes CAF~1.ANS. Its
    // neighbour, with the same letter in UTF-8, keeps its name, case and blank.
    file("art/Night City/caf\xe9.ans", in_sub);  // Latin-1, as an old copy left it
    file("art/x.ans", deep);
    // x.ans is output as x.ans.txt, the very name this folder would have. A file and a folder
    // cannot share it, so the folder becomes x.ans.txt-2.
    file("art/x.ans.txt/in.ans", up);  // a folder named as the file before it is output
    const fs::path out = dir / "out";
    const std::set<std::string> want = {"art/Night City/caf\u00e9 2.ans.txt", "art/Night City/CAF~1.ANS.txt",
                                        "art/x.ans.txt", "art/x.ans.txt-2/in.ans.txt"};
    // Names are settled among the sources of one run, not by what lies in the folder already.
    // Otherwise the second run would add a suffix to the outputs of the first.
    for (int run = 0; run < 2; ++run) {  // the second run writes the same names again
        const auto r = run_program(
            {MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=txt", (dir / "art").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(files_beneath(out), want);
    }
    EXPECT_EQ(read_file(out / "art/Night City/CAF~1.ANS.txt"), loose(in_sub, "txt"));
    EXPECT_EQ(read_file(out / "art/x.ans.txt"), loose(deep, "txt"));
    EXPECT_EQ(read_file(out / "art/x.ans.txt-2/in.ans.txt"), loose(up, "txt"));
}

TEST_F(pack_fixture, NamesOfPacksAndFilesOfARunDoNotClash) {
    const fs::path a = pack("a/P.ZIP");
    const fs::path b = pack("b/P.ZIP");
    // With its extension added this becomes P.ZIP.png.png, beside the folders P.ZIP and P.ZIP-2.
    // Of the two packs, the one given first keeps the plain name.
    const fs::path plain = file("c/P.ZIP.png", "a file named like an output folder");
    const fs::path out = dir / "out";
    const auto r =
        run_program({MARLVIEW_EXE, "--render=" + out.string() + "/", a.string(), plain.string(), b.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(out / "P.ZIP/HELLO.ANS.png"));
    EXPECT_TRUE(fs::is_regular_file(out / "P.ZIP.png.png"));
    EXPECT_TRUE(fs::is_regular_file(out / "P.ZIP-2/HELLO.ANS.png"));
}

TEST_F(pack_fixture, WithArchivesOffAPackIsAFileAndAFolderItsFiles) {
    const fs::path p = pack("in/ACID.ZIP");
    file("in/X.ANS", hello);
    const fs::path out = dir / "out";
    // A file given by name is rendered even though a pack's bytes are not text. The walk further
    // down skips the same file, because there it is only something found in a folder.
    const auto packed = run_program({MARLVIEW_EXE, "--archives=off", "--render=" + out.string() + "/", p.string()});
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(files_beneath(out), (std::set<std::string>{"ACID.ZIP.png"}));
    const fs::path alone = dir / "alone.png";
    ASSERT_EQ(run_program({MARLVIEW_EXE, "--archives=off", "--render=" + alone.string(), p.string()}).status, 0);
    // In a batch or alone, the pack taken as a plain file must give the same picture.
    EXPECT_EQ(read_file(out / "ACID.ZIP.png"), read_file(alone));

    const fs::path walked = dir / "walked";
    const auto folder =
        run_program({MARLVIEW_EXE, "--archives=off", "--render=" + walked.string() + "/", (dir / "in").string()});
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(files_beneath(walked), (std::set<std::string>{"in/X.ANS.png"}));
    // With packs read as files, the one in the folder counts once as not text, and nothing inside
    // it is counted.
    EXPECT_NE(folder.out.find("(0 failed, 1 skipped: not text)"), std::string::npos) << folder.out;
}

}  // namespace
}  // namespace display_tests

namespace display_tests {
namespace {

// Ten pieces of 2,000 bytes, in this order in the pack.
std::vector<archive_item> pieces_of_2000() {
    // Equal sizes make the budgets easy to follow: each piece spends 2,000, and a piece that would
    // go past the limit is left out.
    std::vector<archive_item> items;
    for (int i = 0; i < 10; ++i)
        items.push_back({"P" + std::to_string(i) + ".ANS", std::string(2000, static_cast<char>('a' + i))});
    return items;
}

TEST_F(pack_fixture, FilesPastAnUnpackingBudgetAreSkippedAndCounted) {
    // With 5000 for each pack, two pieces fit (4000) and a third would make 6000, so two packs
    // give 4. With 7000 for the batch, three fit (6000). With both, the first pack gives two and
    // the second one, since a fourth piece would make 8000.
    struct {
        const char* what;
        std::vector<std::string> options;
        size_t rendered, over;
    } rows[] = {
        {"a pack's budget, for each pack", {"--pack-budget=5000"}, 4, 16},
        {"the batch's, for all of them", {"--batch-budget=7000"}, 3, 17},
        {"both", {"--pack-budget=5000", "--batch-budget=7000"}, 3, 17},
        {"the defaults", {}, 21, 0},
        {"nothing at all", {"--pack-budget=0"}, 0, 20},
    };
    // One pack read whole, one from its file: both spend the same.
    const fs::path small = file("SMALL.ZIP", archive_bytes(pieces_of_2000()));
    std::vector<archive_item> large = pieces_of_2000();
    std::string noise;
    std::mt19937 rng(1);
    // Random characters from 21h to 7Eh compress badly, which keeps the pack above 65536 bytes.
    // The fixed seed gives the same bytes in each run.
    for (int i = 0; i < 100000; ++i) noise += static_cast<char>(0x21 + rng() % 94);
    large.push_back({"Z.TXT", noise});
    const fs::path big = file("LARGE.ZIP", archive_bytes(large));
    // The test means to cover both ways of reading a pack. A filler that packed too small would
    // leave this one read whole, like the first.
    ASSERT_GT(fs::file_size(big), 65536u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path out = dir / "out";
        // Each row starts without outputs, so none from the row before can take part in its run.
        fs::remove_all(out);
        std::vector<std::string> args = {MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=txt"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(small.string());
        args.push_back(big.string());
        const auto r = run_program(args);
        // Files past a budget are skipped by request, so they neither fail the run nor write a
        // message.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // `over` counts the pieces alone. Z.TXT, of 100,000 bytes, adds one wherever a budget is
        // set; under the defaults it is rendered and makes the 21.
        const size_t over = row.over == 0 ? 0 : row.over + 1;  // Z.TXT too, past every budget here
        EXPECT_EQ(skipped_for(r.out, "past the unpacking budget"), over) << r.out;
        EXPECT_EQ(summary_of(r.out).rendered, row.rendered) << r.out;
        EXPECT_EQ(summary_of(r.out).failed, 0u) << r.out;
    }
    // The smallest budgets: the first two pieces of the first pack, then one of the second.
    const fs::path out = dir / "out";
    fs::remove_all(out);
    ASSERT_EQ(run_program({MARLVIEW_EXE, "--render=" + out.string() + "/", "--pack-budget=5000", "--batch-budget=7000",
                           small.string(), big.string()})
                  .status,
              0);
    // The counts above do not tell which pieces were taken. The names show that the budget is
    // spent in the order of the arguments and, within a pack, from the first piece on.
    EXPECT_EQ(files_beneath(out),
              (std::set<std::string>{"SMALL.ZIP/P0.ANS.png", "SMALL.ZIP/P1.ANS.png", "LARGE.ZIP/P0.ANS.png"}));
}

TEST_F(pack_fixture, BudgetOptionsTakeBytesAndGoWithAFolder) {
    const fs::path art = file("ART.ANS", hello);
    const fs::path out = dir / "out";
    // Two kinds of refusal: a value that is no number of bytes, and an option used without a
    // folder of outputs. One row has no --render at all, and its message therefore names the form
    // that is needed.
    struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"--render=" + out.string() + "/", "--pack-budget=12abc", art.string()},
         "--pack-budget takes a number of bytes"},
        {{"--render=" + out.string() + "/", "--batch-budget=-1", art.string()},
         "--batch-budget takes a number of bytes"},
        {{"--render=" + (dir / "one.png").string(), "--pack-budget=1M", art.string()},
         "--pack-budget goes with a folder"},
        {{"--batch-budget=1M", art.string()}, "--batch-budget goes with --render=DIR/"},
        {{"--render=" + (dir / "one.png").string(), "--render-skip-existing", art.string()},
         "--render-skip-existing goes with a folder"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {MARLVIEW_EXE, "--display=headless"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const auto r = run_program(args);
        EXPECT_EQ(r.status, 2) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
    // Refused before anything is made: not even the folder of outputs exists afterwards.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(pack_fixture, NothingInAPackIsDroppedWithoutACount) {
    using testing_support::special_kind;
    // Names that clash, a pack's names in code page 437 (LHA), links and devices, a folder too deep,
    // a name that is no UTF-8 under the UTF-8 flag.
    std::string deep_path;
    // Seventy folders, beyond the 64 that are walked, so DEEP.ANS is never reached.
    for (int i = 0; i < 70; ++i) deep_path += "D/";
    // DIRX and X.ANS each stand for a file and a folder at once. The extension parts them in the
    // output, DIRX.txt beside DIRX/. The two files named TWICE.ANS would share one output, so the
    // second gets "-2" before its extension.
    const fs::path clash = file("CLASH.ZIP", archive_bytes({
                                                 {"DIRX", "a file named as a folder"},
                                                 {"DIRX/INNER.ANS", "inner"},
                                                 {"X.ANS", "x"},
                                                 {"X.ANS/", "", true},
                                                 {"X.ANS/IN.ANS", "in x"},
                                                 {"TWICE.ANS", "one"},
                                                 {"TWICE.ANS", "two"},
                                                 {deep_path + "DEEP.ANS", "too deep"},
                                             }));
    // In code page 437 the bytes 80h and 81h are Ç and ü, and the output's name has them in UTF-8.
    const fs::path lha =
        file("OLD.LZH", testing_support::lha_bytes({{"\x80\x81.ANS", "cedilla"}, {"AFTER.ANS", "after"}}));
    // A tar archive can hold links and devices. The link names a file of the host, which must not
    // be read: both entries are only counted.
    const fs::path links = file("LINKS.TGZ", archive_bytes({{"A.ANS", "a"},
                                                            {"L.ANS", "/etc/passwd", false, 0, special_kind::symlink},
                                                            {"DEV", "", false, 0, special_kind::device}},
                                                           {.kind = testing_support::archive_kind::tar_gz}));
    // The bytes FFh and FEh occur in no UTF-8, though the pack says its names are UTF-8. That file
    // is counted as having a name that cannot be read, and the one after it still renders.
    const fs::path flagged =
        file("FLAGGED.ZIP", testing_support::zip_flagged_utf8({{"BAD\xff\xfe.ANS", "bad"}, {"GOOD.ANS", "good"}}));
    const fs::path out = dir / "out";
    const auto r = run_program({MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=txt", clash.string(),
                                lha.string(), links.string(), flagged.string()});
    EXPECT_EQ(r.status, 1);
    std::string deep_shown = clash.string();
    // The message names the first folder past the limit, the 65th, and not the file below it.
    for (int i = 0; i < 65; ++i) deep_shown += "/D";
    // Compared whole, so the folder too deep is the only thing reported. It is also the one
    // failure that makes the status 1.
    EXPECT_EQ(r.err, "marlview: \"" + deep_shown + "\" lies deeper than 64 folders: not walked\n");
    // Six outputs from CLASH.ZIP, two from OLD.LZH and one from each of the other packs make 10,
    // and the folder too deep makes 11. The skipped entries stay out of the total and have clauses
    // of their own.
    EXPECT_NE(r.out.find("rendered 10 of 11 files into " + out.string() +
                         "/ (1 failed, 2 skipped: links or devices in packs, 1 skipped: names in packs that cannot be "
                         "read)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(files_beneath(out), (std::set<std::string>{
                                      "CLASH.ZIP/DIRX.txt",
                                      "CLASH.ZIP/DIRX/INNER.ANS.txt",
                                      "CLASH.ZIP/X.ANS.txt",
                                      "CLASH.ZIP/X.ANS/IN.ANS.txt",
                                      "CLASH.ZIP/TWICE.ANS.txt",
                                      "CLASH.ZIP/TWICE.ANS-2.txt",
                                      "OLD.LZH/\u00c7\u00fc.ANS.txt",
                                      "OLD.LZH/AFTER.ANS.txt",
                                      "LINKS.TGZ/A.ANS.txt",
                                      "FLAGGED.ZIP/GOOD.ANS.txt",
                                  }));
    EXPECT_EQ(read_file(out / "OLD.LZH/\u00c7\u00fc.ANS.txt"), loose("cedilla", "txt"));
}

// When each output was last modified, by its name beneath `root`.
std::map<std::string, fs::file_time_type> times_beneath(const fs::path& root) {
    // Keyed by name, so that times taken before and after a run can be compared file by file, even
    // when an output was added or went away.
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).string()] = e.last_write_time();
    return out;
}

// A rerun with --render-skip-existing reads again only the files (and packs) changed since their
// outputs were made, and an output that is older than its source or gone; the rest stay as they
// were, counted as up to date. Without the option every output is made anew.
TEST_F(pack_fixture, ARerunSkipsOutputsNewerThanTheirSource) {
    pack("in/ACID-96.zip");
    file("in/LOOSE.ANS", hello);
    const fs::path top = file("TOP.ANS", in_sub);
    const fs::path out = dir / "out";
    const auto run = [&](bool skip) {
        std::vector<std::string> args = {MARLVIEW_EXE, "--render=" + out.string() + "/", (dir / "in").string(),
                                         top.string()};
        // Put right after the program's name, which has to stay first.
        if (skip) args.insert(args.begin() + 1, "--render-skip-existing");
        const auto r = run_program(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    run(false);
    const auto first = times_beneath(out);
    ASSERT_EQ(first.size(), 11u);  // the pack's 9, LOOSE.ANS and TOP.ANS
    // Times are set by hand, hours apart, so the result does not hang on the clock's resolution.
    // Sources get one hour ago, outputs one hour ahead and a changed source two hours ahead. An
    // output made during the run gets the present time, which differs from all three.
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1), newer = later + std::chrono::hours(1);
    struct step {
        const char* what;
        std::function<void()> change;
        bool skip;
        size_t rendered, up_to_date;
    };
    // The numbers of a step add up to the 11 outputs. A changed pack makes its nine anew, while a
    // lost output brings back only that one file and not the rest of its pack.
    const std::vector<step> steps = {
        {"nothing changed", [] {}, true, 0, 11},
        {"the pack changed", [&] { fs::last_write_time(dir / "in/ACID-96.zip", newer); }, true, 9, 2},
        {"a loose file changed", [&] { fs::last_write_time(dir / "in/LOOSE.ANS", newer); }, true, 1, 10},
        {"a file argument changed", [&] { fs::last_write_time(top, newer); }, true, 1, 10},
        {"an output went", [&] { EXPECT_TRUE(fs::remove(out / "in/ACID-96.zip/SUB/IN.ANS.png")); }, true, 1, 10},
        {"without the option", [] {}, false, 11, 0},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        // Every output of the step before made newer than every source; then one source made newer still.
        for (const fs::path& source : {dir / "in/ACID-96.zip", dir / "in/LOOSE.ANS", top})
            fs::last_write_time(source, later - std::chrono::hours(2));
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) fs::last_write_time(e.path(), later);
        // Has to come after the times are set, or the loops above would undo the change.
        s.change();
        // Taken after the change, so an output removed by the step is not in it and cannot count
        // as left alone.
        const auto before = times_beneath(out);
        const std::string said = run(s.skip);
        EXPECT_EQ(summary_of(said).rendered, s.rendered) << said;
        EXPECT_EQ(skipped_for(said, "up to date"), s.up_to_date) << said;
        size_t left = 0;
        // Counts the outputs whose time did not move. This checks the program's own count of files
        // up to date against what happened on disk.
        for (const auto& [name, when] : times_beneath(out)) left += before.count(name) && before.at(name) == when;
        EXPECT_EQ(left, s.up_to_date);
        // The removed output must be back, and no output may have gained a second name.
        EXPECT_EQ(times_beneath(out).size(), 11u);
    }
}

// What a run shows on a terminal, its standard output and error both on one, read to its end.
std::string on_a_terminal(const std::vector<std::string>& args) {
    int terminal = -1;
    // The child gets a new terminal as its input, output and error, and the parent reads the other
    // end of it. This is what makes the program see a terminal, which a pipe would not.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        // execv takes pointers to char that it does not write through, hence the cast. The strings
        // belong to `args`, which lives on in the child's copy of the memory.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // The list needs a null at its end. Its first entry is used as the path, without a search
        // through PATH.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    // Without a child there is nothing to read. The empty text then fails the caller's first
    // check.
    if (pid < 0) return shown;
    std::array<char, 4096> piece{};
    // The read fails (EIO) once the run has ended and nothing is left.
    for (ssize_t n; (n = ::read(terminal, piece.data(), piece.size())) > 0;) shown.append(piece.data(), size_t(n));
    ::close(terminal);
    // Waited for only after all has been read. The other way round, a run that filled the
    // terminal's buffer would block in writing while this process waited for it to end.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return shown;
}

// On a terminal the batch tells its progress (files done, their rate, the arguments done) and
// clears the line before the summary; elsewhere it writes nothing of it.
TEST_F(pack_fixture, AProgressLineShowsOnATerminalOnly) {
    const fs::path first = pack("in/ONE.ZIP"), second = pack("in/TWO.ZIP");
    const fs::path out = dir / "out";
    const std::vector<std::string> args = {MARLVIEW_EXE, "--render=" + out.string() + "/", first.string(),
                                           second.string()};
    const std::string shown = on_a_terminal(args);
    const size_t progress = shown.find("\rmarlview: ");
    // The last clearing is looked for, since the line may be drawn and cleared more than once.
    // ESC[K erases from the cursor to the end of the line, and the two packs of nine files make
    // the 18.
    const size_t cleared = shown.rfind("\r\x1b[K"), summary = shown.find("marlview: rendered 18 of 18 files");
    ASSERT_NE(progress, std::string::npos) << shown;
    // The counts depend on when the line is drawn, so any number of files and any of 0 to 2
    // arguments done is accepted.
    EXPECT_TRUE(std::regex_search(shown, std::regex("\\d+ files, \\d+/s, [0-2] of 2 arguments"))) << shown;
    ASSERT_NE(summary, std::string::npos) << shown;
    EXPECT_LT(progress, cleared);
    // Also fails when nothing was cleared, as npos is larger than any position.
    EXPECT_LT(cleared, summary) << "the progress line is not cleared before the summary";
    // The second run starts without outputs, as the first did, so the two differ only in where
    // their output goes.
    fs::remove_all(out);
    const auto piped = run_program(args);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    // The word belongs to the progress line and is not in the summary, so finding it would mean
    // that progress was written to a pipe.
    EXPECT_EQ(piped.out.find("arguments"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace display_tests
