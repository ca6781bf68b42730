// The directory scan: which entries are listed, with which type, in which order, and the list
// numbers it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "browser_fixture.h"
#include "marlview/browser/file_list.h"
#include "marlview/browser/list_window.h"
#include "marlview/browser/status.h"
#include "platform/dos/dos.h"
#include "support/machine_screen.h"
#include "support/piece_writer.h"
#include "support/process.h"
#include "support/sauce_writer.h"

namespace {

using namespace marl::browser;
using entry = std::pair<std::string, int>;  // name, type

// gtest builds a new fixture for each test, so each one starts with an empty directory of its own.
// Tests put real files there and read them back through scan(), which mounts the directory on a
// new headless machine at each call, so files added between two scans show up in the second.
class FileList : public ::testing::Test {
protected:
    // One byte is too short for a header or a SAUCE record, so such a file can only be known by
    // its name.
    void file(const std::string& name) { testing_support::write_file(dir / name, "x"); }
    void folder(const std::string& name) { std::filesystem::create_directories(dir / name); }

    // Scans `where` (a DOS directory on D:, "" for its root) with `mask`, and gives the list.
    std::vector<entry> scan(const char* mask = no_mask, const char* where = "") {
        std::vector<entry> out;
        browser_tests::run("", dir.path(), [&] {
            // The mask is set inside the body because run() resets the browser's state just before
            // calling it.
            std::strcpy(user_defined.data(), mask);
            if (*where) {
                EXPECT_EQ(pc::chdir(where), 0);
            }
            load_current_dir();
            // Entry numbers start at 1 and file_buffer at 0, so entry n sits at n - 1. An empty
            // list has f_tail 0 and the loop does not run.
            for (int16_t n = 1; n <= f_tail; ++n)
                out.emplace_back(file_buffer[n - 1].name.data(), file_buffer[n - 1].type);
            return 0;
        });
        return out;
    }

    testing_support::temp_dir dir;
};

TEST_F(FileList, KnownExtensionsGiveTheirTypesAndOtherFilesAreLeftOut) {
    for (const char* f : {"A.ANS", "B.ICE", "C.CMA", "D.NFO", "E.TRI", "F.TXT", "G.LIT", "H.ASC", "I.AXE", "README",
                          "PIC.GIF", "ANS.DOC", "j.nfo"})
        file(f);
    folder("ART.ANS");  // a directory is a directory, whatever its extension
    EXPECT_EQ(scan(), (std::vector<entry>{{"A.ANS", 2},
                                          {"ART.ANS", 1},
                                          {"B.ICE", 4},
                                          {"C.CMA", 5},
                                          {"D.NFO", 6},
                                          {"E.TRI", 7},
                                          {"F.TXT", 8},
                                          {"G.LIT", 9},
                                          {"H.ASC", 10},
                                          {"I.AXE", 0},
                                          {"J.NFO", 6}}));
}

TEST_F(FileList, TheScenesOtherFormatsAreListedByNameOrContentWithTheirLabels) {
    for (const char* f : {"A.BIN", "B.XB", "C.ADF", "D.IDF", "E.TND", "F.PCB", "FILE_ID.DIZ"}) file(f);
    // Misnamed pieces: known by their header or SAUCE data type; a plain file stays out.
    testing_support::write_file(dir / "G.DAT", testing_support::xbin_file({80, 1, 16, false, false, false, false, false,
                                                                           testing_support::cell_pairs(160, 'x')}));
    testing_support::write_file(dir / "H", testing_support::tundra_file({{0, 0, 'A', 0xFF0000, 0}}));
    testing_support::sauce_fields binary;
    // In SAUCE, data type 5 is a binary text screen and the file type holds half its width, so 40
    // means 80 columns. At two bytes a cell, the 160 bytes are one full row.
    binary.data_type = 5;
    binary.file_type = 40;
    testing_support::write_file(dir / "I.DAT", std::string(160, 'x') + testing_support::sauce_tail(binary));
    // The same 160 bytes as I.DAT without the SAUCE record: it must be missing from the list,
    // which shows that the record decided it.
    testing_support::write_file(dir / "J.DAT", std::string(160, 'x'));
    const std::vector<entry> listed = {{"A.BIN", 11}, {"B.XB", 12},        {"C.ADF", 13}, {"D.IDF", 14}, {"E.TND", 15},
                                       {"F.PCB", 16}, {"FILE_ID.DIZ", 17}, {"G.DAT", 12}, {"H", 15},     {"I.DAT", 11}};
    EXPECT_EQ(scan(), listed);
    const std::vector<std::string> labels = {"<BiN>", "<XBiN>", "<ADF>",  "<iDF>", "<TND>",
                                             "<PCB>", "<DiZ>",  "<XBiN>", "<TND>", "<BiN>"};
    browser_tests::run("", dir.path(), [&] {
        load_current_dir();
        refresh_filez();
        // The window has eight rows, so of the ten entries the last two, H and I.DAT, are not
        // drawn. The eighth, G.DAT, gets the XBiN label: it follows the type found in the content,
        // not the extension.
        for (int row = 0; row < 8; ++row) {
            const std::string line = testing_support::shown.text(10 + row, 7, 23);
            EXPECT_NE(line.find(listed[static_cast<size_t>(row)].first), std::string::npos) << line;
            EXPECT_NE(line.find(labels[static_cast<size_t>(row)]), std::string::npos) << line;
        }
        return 0;
    });
}

TEST_F(FileList, SubDirectoryListsDotAndDotDotFirst) {
    folder("SUB/INNER");
    file("SUB/Z.TXT");
    EXPECT_EQ(scan(no_mask, "SUB"), (std::vector<entry>{{".", 1}, {"..", 1}, {"INNER", 1}, {"Z.TXT", 8}}));
    EXPECT_EQ(scan(), (std::vector<entry>{{"SUB", 1}}));  // the root has neither
}

TEST_F(FileList, HiddenAndReadOnlyFilesAreListedSystemEntriesNever) {
    file(".secret.nfo");
    file("LOCKED.ANS");
    ASSERT_EQ(::chmod((dir / "LOCKED.ANS").c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo((dir / "PIPE.ANS").c_str(), 0644), 0);
    // The hidden file under its short name.
    EXPECT_EQ(scan(), (std::vector<entry>{{"LOCKED.ANS", 2}, {"SECRET~1.NFO", 6}}));
    // Through a mask too: the file search takes hidden files, never system ones.
    EXPECT_EQ(scan("*.ANS").size(), 1u);
    EXPECT_EQ(scan("*.NFO").size(), 1u);
}

TEST_F(FileList, MaskListsDirectoriesFirstThenEveryMatchingFileAsUser) {
    for (const char* f : {"A.ANS", "PIC.GIF", "README"}) file(f);
    folder("MID.TXT");
    folder("ZED");
    // With a mask the known extensions no longer matter: A.ANS gets type 3 like the others instead
    // of its usual 2, and README matches although it has no dot. Directories are listed whether or
    // not they match.
    EXPECT_EQ(scan("*.*"),
              (std::vector<entry>{{"MID.TXT", 1}, {"ZED", 1}, {"A.ANS", 3}, {"PIC.GIF", 3}, {"README", 3}}));
    // A directory matching the mask is listed once, as a directory.
    EXPECT_EQ(scan("*.TXT"), (std::vector<entry>{{"MID.TXT", 1}, {"ZED", 1}}));
    EXPECT_EQ(scan("P?C.*"), (std::vector<entry>{{"MID.TXT", 1}, {"ZED", 1}, {"PIC.GIF", 3}}));
}

TEST_F(FileList, TypedNoMaskValueIsTheSameAsNoMask) {
    for (const char* f : {"A.ANS", "PIC.GIF"}) file(f);
    // no_mask is itself a string that can be typed. PIC.GIF stays out and A.ANS keeps type 2,
    // where a real mask would give 3.
    EXPECT_EQ(scan("12345678.123"), (std::vector<entry>{{"A.ANS", 2}}));
}

TEST_F(FileList, NothingToListLeavesTheListEmpty) {
    file("PIC.GIF");
    // Three ways to an empty list: a file of no known type, a mask that matches nothing, and a
    // mask with a backslash in it.
    for (const char* mask : {no_mask, "*.XYZ", "BAD\\PAT.*"}) {
        browser_tests::run("", dir.path(), [&] {
            std::strcpy(user_defined.data(), mask);
            load_current_dir();
            EXPECT_EQ(f_head, 0) << mask;
            EXPECT_EQ(f_tail, 0) << mask;
            EXPECT_EQ(f_curse, 0) << mask;
            return 0;
        });
    }
}

TEST_F(FileList, NumbersAfterAScan) {
    // `bot` is the last entry visible in the eight-row window: the smaller of the file count and
    // 8. Nine files give tail 9 and bot 8.
    struct row {
        int files;
        int16_t tail, bot;
    };
    for (const row r : {row{1, 1, 1}, row{5, 5, 5}, row{8, 8, 8}, row{9, 9, 8}, row{150, 150, 8}}) {
        testing_support::temp_dir d;
        // Four digits in each name keep name order and number order the same, so entry n is F(999
        // + n): with 150 files the last is F1149.ANS.
        for (int i = 0; i < r.files; ++i)
            testing_support::write_file(d / ("F" + std::to_string(1000 + i) + ".ANS"), "");
        browser_tests::run("", d.path(), [&] {
            selected = 5;  // left over from an earlier window
            load_current_dir();
            EXPECT_EQ(f_head, 1);
            EXPECT_EQ(f_top, 1);
            EXPECT_EQ(f_curse, 1);
            EXPECT_EQ(selected, 0);
            EXPECT_EQ(f_tail, r.tail) << r.files << " files";
            EXPECT_EQ(f_bot, r.bot) << r.files << " files";
            EXPECT_EQ(q_count, r.files);  // dropped entries counted too
            // The first ones found are kept, in search order.
            EXPECT_STREQ(file_buffer[r.tail - 1].name.data(), ("F" + std::to_string(999 + r.tail) + ".ANS").c_str());
            return 0;
        });
    }
}

// A folder of more entries than the list holds: the first ones listed, and the status bar's words
// give how many there are; one that fits is not said to be cut.
TEST_F(FileList, AFolderLargerThanTheListSaysWhatItLeftOut) {
    for (int i = 0; i < max_entries + 123; ++i) {
        const int fd = ::open((dir / ("F" + std::to_string(i) + ".ANS")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    browser_tests::run("", dir.path(), [&] {
        load_current_dir();
        EXPECT_EQ(f_tail, max_entries);
        EXPECT_EQ(f_bot, 8);
        EXPECT_EQ(entries_found, max_entries + 123);
        EXPECT_TRUE(list_cut());
        EXPECT_EQ(list_cut_text(), "first 32,000 of 32,123 shown");
        // 32,123 files less 124 leaves 31,999, one below the limit, so the second scan must not
        // report a cut.
        for (int i = 0; i < 124; ++i) std::filesystem::remove(dir / ("F" + std::to_string(i) + ".ANS"));
        nuke_q();
        load_current_dir();
        EXPECT_EQ(f_tail, max_entries - 1);
        EXPECT_FALSE(list_cut());
        return 0;
    });
}

TEST_F(FileList, RescanAfterNukeStartsAFreshList) {
    for (const char* f : {"A.ANS", "B.ANS", "C.ANS"}) file(f);
    browser_tests::run("", dir.path(), [&] {
        load_current_dir();
        f_top = f_curse = 3;
        nuke_q();
        EXPECT_EQ(f_head + f_tail + f_top + f_bot + f_curse, 0);
        EXPECT_STREQ(file_buffer[2].name.data(), "C.ANS");  // emptying only resets the numbers
        testing_support::write_file(dir / "B.ANS", "");
        std::filesystem::remove(dir / "A.ANS");
        load_current_dir();
        // A.ANS is gone and B.ANS was only rewritten, so B.ANS and C.ANS remain and B.ANS moves
        // into the first slot.
        EXPECT_EQ(f_tail, 2);
        EXPECT_EQ(f_curse, 1);
        EXPECT_STREQ(file_buffer[0].name.data(), "B.ANS");
        return 0;
    });
}

}  // namespace
