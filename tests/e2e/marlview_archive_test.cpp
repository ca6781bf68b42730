// marlview end to end on packs: the real binary headless enters an archive, views an entry in the
// three viewing modes, fails to delete inside it, leaves it; starts at a PLACE; and the two host
// options that change what the drives show.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/process.h"

namespace {

using testing_support::archive_bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

struct screen {
    int status = -1;
    std::string err;
    nlohmann::json shot;

    std::string row(int r) const {  // screen row r (1-25), trailing blanks dropped
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(shot["chars"][r - 1][c].get<int>());
        return s.substr(0, s.find_last_not_of(std::string(" \0", 2)) + 1);
    }
    std::string name(int r) const {  // the name on window row r (0-7)
        const std::string s = row(10 + r).substr(6, 12);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    int bar() const {
        for (int r = 0; r < 8; ++r)
            if (shot["attrs"][9 + r][5].get<int>() == 0x47) return r;
        return -1;
    }
};

screen marlview(const std::filesystem::path& cwd, const std::string& keys, std::vector<std::string> more = {}) {
    temp_dir out;
    write_file(out / "keys.txt", keys);
    std::vector<std::string> args = {MARLVIEW_EXE, "--display=headless", "--keys=" + (out / "keys.txt").string(),
                                     "--snapshot=" + (out / "shot.json").string()};
    args.insert(args.end(), more.begin(), more.end());
    const auto r = run_program(args, cwd);
    screen s{r.status, r.err, {}};
    const std::string json = read_file(out / "shot.json");
    if (!json.empty()) s.shot = nlohmann::json::parse(json);
    return s;
}

// A folder (not a drive's root: "." and ".." lead its list) with a pack and a file.
struct pack_folder {
    temp_dir t;
    std::string pack = archive_bytes({
        {"HELLO.ANS", "\x1b[1;33mHELLO FROM A PACK\r\n"},
        {"ART/", "", true},
        {"ART/IN.ANS", "in art"},
        {"INNER.ZIP", archive_bytes({{"DEEP.ANS", "deep"}})},
    });
    pack_folder() {
        write_file(t / "pack.zip", pack);
        write_file(t / "z.ans", "z");
    }
};

constexpr const char* into_pack = "<Down> <Down> <Enter> ";
constexpr const char* to_hello = "<Down> <Down> <Down> ";

TEST(MarlviewArchive, APackIsListedAsAFolderAndEntered) {
    pack_folder f;
    const screen root = marlview(f.t.path(), "");
    ASSERT_EQ(root.status, 124) << root.err;
    EXPECT_EQ(root.name(2), "PACK.ZIP");
    EXPECT_NE(root.row(12).find("PACK.ZIP         <DiR>"), std::string::npos) << root.row(12);
    const screen inside = marlview(f.t.path(), into_pack);
    const std::vector<std::string> listed = {".", "..", "ART", "HELLO.ANS", "INNER.ZIP", ""};
    for (size_t r = 0; r < listed.size(); ++r) EXPECT_EQ(inside.name(static_cast<int>(r)), listed[r]) << r;
    EXPECT_EQ(inside.bar(), 0);
}

TEST(MarlviewArchive, AnEntryIsViewedInEveryMode) {
    pack_folder f;
    const std::string view = std::string(into_pack) + to_hello;
    const screen text = marlview(f.t.path(), view + "<Enter>");
    ASSERT_EQ(text.status, 124) << text.err;
    EXPECT_EQ(text.row(1), "HELLO FROM A PACK");
    const screen streamed = marlview(f.t.path(), view + "<Right> <Down> <Left> <Enter>");
    ASSERT_EQ(streamed.status, 124) << streamed.err;
    EXPECT_EQ(streamed.row(1), "HELLO FROM A PACK");
    const screen graphics = marlview(f.t.path(), view + "<Right> <Up> <Left> <Enter>");
    ASSERT_EQ(graphics.status, 124) << graphics.err;
    ASSERT_EQ(graphics.shot["mode"], 0x13);
    int lit = 0;
    for (const auto& p : graphics.shot["pixels"]) lit += p.get<int>() != 0;
    EXPECT_GE(lit, 15);  // a lit pixel at least for each letter
    // And back in the browser after it, on the same entry.
    const screen back = marlview(f.t.path(), view + "<Enter> <Esc>");
    EXPECT_EQ(back.name(3), "HELLO.ANS");
    EXPECT_EQ(back.bar(), 3);
}

TEST(MarlviewArchive, DeleteInsideLeavesTheEntryAndTheListAsTheyWere) {
    pack_folder f;
    const screen s = marlview(f.t.path(), std::string(into_pack) + to_hello + "<Del>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(s.name(3), "HELLO.ANS");
    EXPECT_EQ(s.bar(), 3);
    EXPECT_EQ(read_file(f.t / "pack.zip"), f.pack);
}

TEST(MarlviewArchive, DotDotLeavesForTheListItCameFrom) {
    pack_folder f;
    const screen s = marlview(f.t.path(), std::string(into_pack) + "<Down> <Enter>");
    ASSERT_EQ(s.status, 124) << s.err;
    EXPECT_EQ(s.name(2), "PACK.ZIP");
    EXPECT_EQ(s.name(3), "Z.ANS");
    const screen nested = marlview(f.t.path(), std::string(into_pack) + "<End> <Enter>");
    EXPECT_EQ(nested.name(2), "DEEP.ANS");
    // Escape ends the run as usual from inside a pack.
    EXPECT_EQ(marlview(f.t.path(), std::string(into_pack) + "<Esc>").status, 0);
}

TEST(MarlviewArchive, PlaceStartsAtAFolderAnArchiveOrAFile) {
    pack_folder f;
    const screen folder = marlview(f.t.path().parent_path(), "", {f.t.path().string()});
    ASSERT_EQ(folder.status, 124) << folder.err;
    EXPECT_EQ(folder.name(2), "PACK.ZIP");
    const screen pack = marlview(f.t.path(), "", {"pack.zip"});
    EXPECT_EQ(pack.name(2), "ART");
    const screen in_pack = marlview(f.t.path().parent_path(), "", {(f.t / "pack.zip" / "ART").string()});
    EXPECT_EQ(in_pack.name(2), "IN.ANS");
    // A file is shown at once; after it, the browser is in its folder with the file highlighted.
    const screen file = marlview(f.t.path(), "", {"pack.zip/hello.ans"});
    ASSERT_EQ(file.status, 124) << file.err;
    EXPECT_EQ(file.row(1), "HELLO FROM A PACK");
    const screen after = marlview(f.t.path(), "<Esc>", {"--", (f.t / "pack.zip" / "HELLO.ANS").string()});
    EXPECT_EQ(after.name(3), "HELLO.ANS");
    EXPECT_EQ(after.bar(), 3);
    const screen host_file = marlview(f.t.path().parent_path(), "<Esc>", {(f.t / "z.ans").string()});
    EXPECT_EQ(host_file.name(3), "Z.ANS");
    EXPECT_EQ(host_file.bar(), 3);
    const screen nothing = marlview(f.t.path(), "", {"no-such-place"});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_NE(nothing.err.find("no-such-place"), std::string::npos) << nothing.err;
}

TEST(MarlviewArchive, ArchivesOffAndReadOnlyDrives) {
    pack_folder f;
    const screen off = marlview(f.t.path(), "", {"--archives=off"});
    ASSERT_EQ(off.status, 124) << off.err;
    EXPECT_EQ(off.name(2), "Z.ANS");  // a .ZIP file is no art: not listed
    const screen masked = marlview(f.t.path(), "<Right> <Right> \"*.zip\" <Enter>", {"--archives=off"});
    EXPECT_EQ(masked.name(2), "PACK.ZIP");
    EXPECT_NE(masked.row(12).find("PACK.ZIP        <User>"), std::string::npos) << masked.row(12);
    const screen kept = marlview(f.t.path(), "<End> <Del>", {"--read-only"});
    ASSERT_EQ(kept.status, 124) << kept.err;
    EXPECT_EQ(kept.name(3), "Z.ANS");
    EXPECT_TRUE(std::filesystem::exists(f.t / "z.ans"));
    EXPECT_EQ(marlview(f.t.path(), "", {"--archives=maybe"}).status, 2);
}

}  // namespace
