// The SAUCE reader: fields, flags and comments of well-formed records; damaged ones refused; the
// record through a DOS file, which the loader never shows as content.
#include "marlview/ansi/sauce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load_fixture.h"
#include "platform/dos/dos.h"
#include "platform/pc/headless.h"
#include "support/process.h"
#include "support/requirement.h"
#include "support/sauce_writer.h"

namespace ansi_tests {
namespace {

using testing_support::sauce_fields;
using testing_support::sauce_tail;

// Gives the parser the string's bytes as they are, not cut to the largest tail. The record must be
// the last thing in them to be found.
std::optional<marl::ansi::sauce_record> parsed(const std::string& bytes) {
    return marl::ansi::parse_sauce({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

TEST(Sauce, FileWithoutARecordHasNone) {
    // One too short to hold a record, one short text, and one longer than the record's 128 bytes
    // but with no id where it would stand.
    for (const std::string& bytes : {std::string(), std::string("plain art\n"), std::string(500, 'S')})
        EXPECT_FALSE(parsed(bytes)) << bytes.size();
}

TEST(Sauce, FieldsAreReadAndTheirPaddingCut) {
    sauce_fields f;
    f.title = "Skyline \x01";  // a control byte is kept here and made visible when shown
    // Art goes before the tail, so the record must be found from the end. The fields not set here
    // are the writer's defaults, which the checks below spell out.
    const auto s = parsed("\x1b[0mart" + sauce_tail(f));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, "Skyline \x01");
    EXPECT_EQ(s->author, "Marl");
    EXPECT_EQ(s->group, "Ours");
    EXPECT_EQ(s->date, "19960412");
    EXPECT_EQ(s->width(), 80);
    EXPECT_EQ(s->lines(), 25);
    EXPECT_EQ(s->font, "IBM VGA");
    EXPECT_FALSE(s->ice());
    // Flags of zero say nothing about the spacing, which is not the same as a spacing of 0.
    EXPECT_EQ(s->letter_spacing(), std::nullopt);
    EXPECT_EQ(s->aspect(), "");
    EXPECT_TRUE(s->comments.empty());
    EXPECT_FALSE(s->comments_damaged);
}

TEST(Sauce, FlagsOfCharacterAndBinaryText) {
    // Bit 0 is iCE colours, bits 1 and 2 the letter spacing, bits 3 and 4 the aspect. 15h is
    // 10101b: iCE on, 10b for 9 pixels, 10b for square. Types 1 and 5 have these flags; type 2
    // shows that the same bits mean none of this elsewhere.
    struct {
        uint8_t data_type, flags;
        bool ice;
        std::optional<int> spacing;
        std::string_view aspect;
    } rows[] = {
        {1, 0x01, true, std::nullopt, ""},        {1, 0x02, false, 8, ""},      {1, 0x04, false, 9, ""},
        {1, 0x06, false, std::nullopt, ""},  // 11b says nothing
        {1, 0x08, false, std::nullopt, "legacy"}, {1, 0x15, true, 9, "square"}, {5, 0x05, true, 9, ""},
        {2, 0x05, false, std::nullopt, ""},  // a bitmap's flags are no text flags
    };
    for (const auto& r : rows) {
        // The int casts print the two bytes as numbers; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << int{r.data_type} << " " << int{r.flags});
        sauce_fields f;
        f.data_type = r.data_type;
        f.flags = r.flags;
        const auto s = parsed(sauce_tail(f));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ice(), r.ice);
        EXPECT_EQ(s->letter_spacing(), r.spacing);
        EXPECT_EQ(s->aspect(), r.aspect);
    }
}

TEST(Sauce, BinaryTextGivesItsWidthInTheFileType) {
    sauce_fields f;
    f.data_type = 5;
    // The field holds half the width, so 80 means 160 columns. This type gives no line count, and
    // lines() is then 0.
    f.file_type = 80;
    EXPECT_EQ(parsed(sauce_tail(f))->width(), 160);
    EXPECT_EQ(parsed(sauce_tail(f))->lines(), 0);
}

TEST(Sauce, DamagedRecordsAreIgnored) {
    // The tail starts with 1Ah, so the record's own offsets are one further on: the id at 1, the
    // version at 6 and the data type at 1 + 94.
    const std::string good = sauce_tail({});
    struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"cut short", good.substr(0, good.size() - 1)},
        {"a byte after it", good + " "},
        {"wrong id", std::string(good).replace(1, 5, "SAUCX")},
        {"wrong version", std::string(good).replace(6, 2, "01")},
        {"unknown data type", std::string(good).replace(1 + 94, 1, "\x09")},
        {"only the id", "\x1aSAUCE00"},
    };
    // The unchanged record parses, so each refusal below comes from the one thing its row changes.
    EXPECT_TRUE(parsed(good));
    for (const auto& r : rows) EXPECT_FALSE(parsed(r.bytes)) << r.name;
}

TEST(Sauce, CommentBlockBeforeTheRecord) {
    sauce_fields f;
    // A line of exactly 64 characters has no padding to cut, and an empty one is nothing but
    // padding. Both must come back, as a comment's place in the list is its line.
    f.comments = {"first line", std::string(64, 'x'), ""};
    const auto s = parsed("art" + sauce_tail(f));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->comments, (std::vector<std::string>{"first line", std::string(64, 'x'), ""}));
    EXPECT_FALSE(s->comments_damaged);
}

TEST(Sauce, CommentCountWithoutItsBlockKeepsTheRecordAndNoComments) {
    // A wrong comment count costs only the comments: the record stays, and comments_damaged tells
    // this apart from a record that has none. The count of 255 asks for 5 + 255 * 64 = 16,325
    // bytes before the record, far more than there are, so the reader must check before it steps
    // back.
    struct {
        const char* name;
        sauce_fields f;
    } rows[] = {
        {"no block",
         [] {
             sauce_fields f;
             f.comments = {"a"};
             f.comnt_block = false;
             return f;
         }()},
        {"count past the block",
         [] {
             sauce_fields f;
             f.comments = {"a"};
             f.comment_count = 2;
             return f;
         }()},
        {"count past the file",
         [] {
             sauce_fields f;
             f.comment_count = 255;
             return f;
         }()},
    };
    for (const auto& r : rows) {
        const auto s = parsed(sauce_tail(r.f));
        ASSERT_TRUE(s) << r.name;
        EXPECT_TRUE(s->comments.empty()) << r.name;
        EXPECT_TRUE(s->comments_damaged) << r.name;
    }
}

TEST(Sauce, TextIsMadePrintable) {
    EXPECT_EQ(marl::ansi::sauce_text("Ab 1"), "Ab 1");
    // ESC and BEL each become a question mark, so a title cannot send a command to the terminal
    // that shows it. The printable rest of the sequence stays as plain text.
    EXPECT_EQ(marl::ansi::sauce_text("\x1b]0;owned\x07"), "?]0;owned?");
    EXPECT_EQ(marl::ansi::sauce_text("\x7f\x9b"), "?\u00a2");  // DEL; 9Bh is CP437's cent sign, not CSI
    EXPECT_EQ(marl::ansi::sauce_text("\xdb\xb0"), "\u2588\u2591");
}

// Read through a DOS handle from the file's last bytes (a file shorter than the largest tail
// from its start), and the text stream stops at the 1Ah before the record, so the loader never
// shows it.
TEST(Sauce, ThroughADosFileAndNeverAsContent) {
    testing_support::temp_dir dir;
    sauce_fields f;
    f.comments = {"hello"};
    // Longer than the largest tail, so the reader must seek, and past 65,535, so the offset does
    // not fit in 16 bits.
    const std::string art = "\x1b[1;31mAB\n" + std::string(70000, 'x');
    testing_support::write_file(dir / "ART.ANS", art + sauce_tail(f));
    testing_support::write_file(dir / "SHORT.ANS", "AB" + sauce_tail(f));
    testing_support::write_file(dir / "NONE.ANS", art);
    // Filled inside the run and checked after it. The function there returns an int, and ASSERT_
    // macros work only in one that returns nothing.
    std::optional<marl::ansi::sauce_record> with, short_one, without;
    pc::headless_settings o;
    o.drives = {{'D', dir.path().string()}};
    pc::run_headless(
        "",
        [&] {
            with = marl::ansi::read_sauce("D:\\ART.ANS");
            short_one = marl::ansi::read_sauce("D:\\SHORT.ANS");
            without = marl::ansi::read_sauce("D:\\NONE.ANS");
            EXPECT_FALSE(marl::ansi::read_sauce("D:\\MISSING.ANS"));
            // Counted after all four reads, the one of the missing file among them, so none of
            // them may leave its handle open.
            EXPECT_EQ(pc::open_handle_count(), 0);
            return 0;
        },
        o);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->title, "Skyline");
    EXPECT_EQ(with->comments, std::vector<std::string>{"hello"});
    ASSERT_TRUE(short_one);
    EXPECT_EQ(short_one->comments, std::vector<std::string>{"hello"});
    EXPECT_FALSE(without);

    // The same tail through the loader: rows and columns count from 1 here, and both the cell
    // after the B and the next line must be empty.
    const loaded l = load_bytes("AB" + sauce_tail(f));
    EXPECT_EQ(l.lines().ch(1, 1), 'A');
    EXPECT_EQ(l.lines().ch(1, 2), 'B');
    EXPECT_EQ(l.lines().ch(1, 3), 0);  // nothing of the record
    EXPECT_EQ(l.lines().ch(2, 1), 0);
}

// A file read whole is every byte of it, in order, whatever its size against one DOS read
// (49,152 bytes), and no more than asked for.
TEST(ReadWhole, GivesTheFileExactlyAndStopsAtTheMostAskedFor) {
    testing_support::temp_dir dir;
    std::string bytes;
    // 49,152 is a multiple of 256, so i * 7 alone would make both blocks alike. i / 251 sets them
    // 195 or 196 apart, and a block read twice or out of order is seen.
    for (size_t i = 0; i < 2 * 49152 + 7; ++i) bytes += static_cast<char>(i * 7 + i / 251);
    struct row {
        const char* name;
        size_t size, most;
    };
    // Sizes on and around the edge of one read: exactly one block, exactly two, and two with 7
    // bytes over. CUT.BIN stops inside its second block, 848 bytes in, and CUTEND.BIN ends just
    // where the limit does.
    const std::vector<row> rows = {
        {"EMPTY.BIN", 0, 1000},
        {"ONE.BIN", 1, 1000},
        {"BLOCK.BIN", 49152, size_t{1} << 20},
        {"TWO.BIN", 2 * 49152, 1u << 20},
        {"ODD.BIN", bytes.size(), 1u << 20},
        {"CUT.BIN", bytes.size(), 50000},
        {"CUTEND.BIN", 1000, 1000},
    };
    for (const row& r : rows) testing_support::write_file(dir / r.name, bytes.substr(0, r.size));
    pc::headless_settings o;
    o.drives = {{'D', dir.path().string()}};
    pc::run_headless(
        "",
        [&] {
            for (const row& r : rows) {
                // Starts with old bytes in it, so a reader that appends, or leaves the vector
                // alone for an empty file, fails.
                std::vector<uint8_t> got{1, 2, 3};
                EXPECT_TRUE(marl::ansi::read_whole(("D:\\" + std::string(r.name)).c_str(), r.most, got)) << r.name;
                EXPECT_EQ(std::string(got.begin(), got.end()), bytes.substr(0, std::min(r.size, r.most))) << r.name;
            }
            std::vector<uint8_t> none{1};
            EXPECT_FALSE(marl::ansi::read_whole("D:\\MISSING.BIN", 100, none));
            // A failed read empties the vector too, so the caller cannot take the old bytes for
            // the file's.
            EXPECT_TRUE(none.empty());
            EXPECT_EQ(pc::open_handle_count(), 0);
            return 0;
        },
        o);
}

// Records of real art, as the corpus notes give them.
TEST(Sauce, CorpusRecords) {
    const auto corpus = testing_support::corpus_dir();
    if (corpus.empty()) return testing_support::missing("the shared corpus");
    struct {
        const char* file;
        const char* title;
        const char* author;
        bool ice;
    } rows[] = {
        {"CALLERS3.ANS", "last callers", "Skin & AmbLiN", true},
        {"SMI-OOO.ANS", "out of order", "samurai", false},
        {"MATRIX1.ANS", "Kafkaesk", "Mr4tune", true},
    };
    for (const auto& r : rows) {
        const std::string bytes = testing_support::read_file(corpus / r.file);
        // Cuts the file to its last sauce_max_tail bytes. The min keeps the subtraction from going
        // below zero on a shorter file.
        const auto s = parsed(bytes.substr(bytes.size() - std::min(bytes.size(), marl::ansi::sauce_max_tail)));
        ASSERT_TRUE(s) << r.file;
        EXPECT_EQ(s->title, r.title) << r.file;
        EXPECT_EQ(s->author, r.author) << r.file;
        EXPECT_EQ(s->ice(), r.ice) << r.file;
    }
    // A real piece without a record, given whole, must not be taken to have one.
    EXPECT_FALSE(parsed(testing_support::read_file(corpus / "43-NSLV1.ANS")));
}

}  // namespace
}  // namespace ansi_tests
