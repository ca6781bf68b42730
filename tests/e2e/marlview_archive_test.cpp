// marlview end to end on packs: the real binary headless enters an archive, views an entry in the
// three viewing modes, fails to delete inside it, leaves it; starts at a PLACE; and the two host
// options that change what the drives show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/headless.h"
#include "support/marlview_list.h"
#include "support/process.h"

namespace {

using testing_support::archive_bytes;
using testing_support::headless;
using testing_support::headless_result;
using testing_support::list_bar;
using testing_support::list_name;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

// In these tests status 124 means the keys ran out with marlview still running, and 0 that Escape
// ended it; the snapshot holds the last screen either way.
headless_result marlview(const std::filesystem::path& cwd, const std::string& keys,
                         std::vector<std::string> more = {}) {
    return headless(MARLVIEW_EXE).keys(keys).snapshot("shot.json").in(cwd).args(more).run();
}

// A folder (not a drive's root: "." and ".." lead its list) with a pack and a file.
struct pack_folder {
    temp_dir t;
    // Kept in memory as well as on disk, so that a test can compare the file with what was
    // written. INNER.ZIP is itself an archive, for the nested case.
    std::string pack = archive_bytes({
        {"HELLO.ANS", "\x1b[1;33mHELLO FROM A PACK\r\n"},
        {"ART/", "", true},
        {"ART/IN.ANS", "in art"},
        {"INNER.ZIP", archive_bytes({{"DEEP.ANS", "deep"}})},
    });
    // With "." and ".." on rows 0 and 1, PACK.ZIP comes on row 2 and Z.ANS on row 3; the key
    // scripts below count on these positions.
    pack_folder() {
        write_file(t / "pack.zip", pack);
        write_file(t / "z.ans", "z");
    }
};

// From "." on row 0, two steps down reach PACK.ZIP on row 2. The trailing space keeps the last key
// apart from whatever is appended.
constexpr const char* into_pack = "<Down> <Down> <Enter> ";
// Counted from the top of the pack's own list: ".", "..", ART, then HELLO.ANS on row 3. It works
// only straight after into_pack, which leaves the bar on row 0.
constexpr const char* to_hello = "<Down> <Down> <Down> ";

TEST(MarlviewArchive, APackIsListedAsAFolderAndEntered) {
    pack_folder f;
    const headless_result root = marlview(f.t.path(), "");
    ASSERT_EQ(root.status, 124) << root.err;
    EXPECT_EQ(list_name(root.screen(), 2), "PACK.ZIP");
    EXPECT_NE(root.screen().line(12).find("PACK.ZIP         <DiR>"), std::string::npos) << root.screen().line(12);
    const headless_result inside = marlview(f.t.path(), into_pack);
    const std::vector<std::string> listed = {".", "..", "ART", "HELLO.ANS", "INNER.ZIP", ""};
    // The empty sixth name checks that nothing follows the five entries; ART/IN.ANS must show only
    // as the folder ART.
    for (size_t r = 0; r < listed.size(); ++r)
        EXPECT_EQ(list_name(inside.screen(), static_cast<int>(r)), listed[r]) << r;
    EXPECT_EQ(list_bar(inside.screen()), 0);
}

TEST(MarlviewArchive, AnEntryIsViewedInEveryMode) {
    pack_folder f;
    const std::string view = std::string(into_pack) + to_hello;
    const headless_result text = marlview(f.t.path(), view + "<Enter>");
    ASSERT_EQ(text.status, 124) << text.err;
    EXPECT_EQ(text.screen().line(1), "HELLO FROM A PACK");
    // Right moves to the mode field, Down picks the next mode, and Left returns to the list, where
    // the bar is still on HELLO.ANS for Enter.
    const headless_result streamed = marlview(f.t.path(), view + "<Right> <Down> <Left> <Enter>");
    ASSERT_EQ(streamed.status, 124) << streamed.err;
    EXPECT_EQ(streamed.screen().line(1), "HELLO FROM A PACK");
    // Up from the first mode, 80x25, wraps round to the last, 320x200.
    const headless_result graphics = marlview(f.t.path(), view + "<Right> <Up> <Left> <Enter>");
    ASSERT_EQ(graphics.status, 124) << graphics.err;
    // Mode 0x13 has no text cells to read, so the check below counts pixels that differ from
    // colour 0.
    ASSERT_EQ(graphics.shot.mode, 0x13);
    int lit = 0;
    for (const uint8_t p : graphics.shot.pixels) lit += p != 0;
    EXPECT_GE(lit, 15);  // a lit pixel at least for each letter
    // And back in the browser after it, on the same entry.
    const headless_result back = marlview(f.t.path(), view + "<Enter> <Esc>");
    EXPECT_EQ(list_name(back.screen(), 3), "HELLO.ANS");
    EXPECT_EQ(list_bar(back.screen()), 3);
}

TEST(MarlviewArchive, DeleteInsideLeavesTheEntryAndTheListAsTheyWere) {
    pack_folder f;
    const headless_result s = marlview(f.t.path(), std::string(into_pack) + to_hello + "<Del>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(list_name(s.screen(), 3), "HELLO.ANS");
    EXPECT_EQ(list_bar(s.screen()), 3);
    // Comparing the bytes also catches an archive that was rewritten yet still lists the same
    // names.
    EXPECT_EQ(read_file(f.t / "pack.zip"), f.pack);
}

TEST(MarlviewArchive, DotDotLeavesForTheListItCameFrom) {
    pack_folder f;
    // Entering the pack puts the bar on ".", so one Down reaches "..".
    const headless_result s = marlview(f.t.path(), std::string(into_pack) + "<Down> <Enter>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(list_name(s.screen(), 2), "PACK.ZIP");
    EXPECT_EQ(list_name(s.screen(), 3), "Z.ANS");
    // End lands on INNER.ZIP, the pack's last entry; inside it DEEP.ANS follows "." and ".." on
    // row 2.
    const headless_result nested = marlview(f.t.path(), std::string(into_pack) + "<End> <Enter>");
    EXPECT_EQ(list_name(nested.screen(), 2), "DEEP.ANS");
    // Escape ends the run as usual from inside a pack.
    EXPECT_EQ(marlview(f.t.path(), std::string(into_pack) + "<Esc>").status, 0);
}

TEST(MarlviewArchive, PlaceStartsAtAFolderAnArchiveOrAFile) {
    pack_folder f;
    // Started from the parent directory, so the pack can appear on row 2 only if the argument was
    // followed.
    const headless_result folder = marlview(f.t.path().parent_path(), "", {f.t.path().string()});
    ASSERT_EQ(folder.status, 124) << folder.err;
    EXPECT_EQ(list_name(folder.screen(), 2), "PACK.ZIP");
    const headless_result pack = marlview(f.t.path(), "", {"pack.zip"});
    EXPECT_EQ(list_name(pack.screen(), 2), "ART");
    // The path runs through the archive file into a folder stored inside it.
    const headless_result in_pack = marlview(f.t.path().parent_path(), "", {(f.t / "pack.zip" / "ART").string()});
    EXPECT_EQ(list_name(in_pack.screen(), 2), "IN.ANS");
    // A file is shown at once; after it, the browser is in its folder with the file highlighted.
    const headless_result file = marlview(f.t.path(), "", {"pack.zip/hello.ans"});
    ASSERT_EQ(file.status, 124) << file.err;
    // The place was given in lower case, yet it finds the entry HELLO.ANS.
    EXPECT_EQ(file.screen().line(1), "HELLO FROM A PACK");
    // Escape here closes the viewer, not the program, which goes on to show the list. The "--"
    // before the path ends the options.
    const headless_result after = marlview(f.t.path(), "<Esc>", {"--", (f.t / "pack.zip" / "HELLO.ANS").string()});
    EXPECT_EQ(list_name(after.screen(), 3), "HELLO.ANS");
    EXPECT_EQ(list_bar(after.screen()), 3);
    const headless_result host_file = marlview(f.t.path().parent_path(), "<Esc>", {(f.t / "z.ans").string()});
    EXPECT_EQ(list_name(host_file.screen(), 3), "Z.ANS");
    EXPECT_EQ(list_bar(host_file.screen()), 3);
    const headless_result nothing = marlview(f.t.path(), "", {"no-such-place"});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_NE(nothing.err.find("no-such-place"), std::string::npos) << nothing.err;
}

TEST(MarlviewArchive, ArchivesOffAndReadOnlyDrives) {
    pack_folder f;
    const headless_result off = marlview(f.t.path(), "", {"--archives=off"});
    ASSERT_EQ(off.status, 124) << off.err;
    EXPECT_EQ(list_name(off.screen(), 2), "Z.ANS");  // a .ZIP file is no art: not listed
    // Two Rights lead from the list past the mode field to the mask. A typed mask lists the pack
    // again, but as a plain file marked <User> instead of a folder.
    const headless_result masked = marlview(f.t.path(), "<Right> <Right> \"*.zip\" <Enter>", {"--archives=off"});
    EXPECT_EQ(list_name(masked.screen(), 2), "PACK.ZIP");
    EXPECT_NE(masked.screen().line(12).find("PACK.ZIP        <User>"), std::string::npos) << masked.screen().line(12);
    // End puts the bar on Z.ANS, an ordinary file that Del could otherwise delete, so its survival
    // is down to the option.
    const headless_result kept = marlview(f.t.path(), "<End> <Del>", {"--read-only"});
    ASSERT_EQ(kept.status, 124) << kept.err;
    EXPECT_EQ(list_name(kept.screen(), 3), "Z.ANS");
    EXPECT_TRUE(std::filesystem::exists(f.t / "z.ans"));
    // An unknown value is refused with status 2, where a run that had started would give 124.
    EXPECT_EQ(marlview(f.t.path(), "", {"--archives=maybe"}).status, 2);
}

}  // namespace
