// A drive's name space is exactly its directory's tree: links changed behind the program, even while
// it uses them, never let a search, an open, a chdir or an unlink reach anything outside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "support/process.h"
#include "tests/dos/drive_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::write_file;

std::string handle_contents_of(const char* dos_path) {
    uint16_t h = 0;
    if (!pc::dos_open(dos_path, &h)) return "<no handle>";
    char bytes[64];
    uint16_t got = 0;
    const bool read = pc::dos_read(h, bytes, sizeof bytes, &got);
    pc::dos_close(h);
    return read ? std::string(bytes, got) : "<no read>";
}

std::vector<std::string> search(const char* pattern) {
    std::vector<std::string> out;
    pc::ffblk f;
    for (int r = pc::findfirst(pattern, &f, 0x33); r == 0; r = pc::findnext(&f)) out.emplace_back(f.ff_name);
    return out;
}

// D: is base/drive; base/outside lies next to it, with files of the same names.
class DosConfine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drive / "art");
        fs::create_directories(outside);
        for (const fs::path& d : {drive / "art", outside}) {
            write_file(d / "secret.txt", d == outside ? "outside" : "inside");
            write_file(d / "victim.txt", "v");
        }
        write_file(outside / "only_out.txt", "o");
        pc::reset_dos();
        ASSERT_TRUE(pc::mount_drive('D', drive));
        pc::setdisk(3);
    }
    void TearDown() override { pc::reset_dos(); }

    // Points `link` at `target` in one step, as an attacker would: a new link renamed over it.
    static void retarget(const fs::path& link, const fs::path& target) {
        const fs::path fresh = link.string() + ".new";
        fs::remove(fresh);
        fs::create_symlink(target, fresh);
        fs::rename(fresh, link);
    }

    testing_support::temp_dir base;
    const fs::path drive = base / "drive", outside = base / "outside";
};

// Ways a link can lead out of the drive.
struct escape {
    const char* name;
    std::string target;  // relative to the link's directory, the drive's root
};
std::vector<escape> escapes(const fs::path& outside, const std::string& leaf) {
    const std::string tail = leaf.empty() ? "" : "/" + leaf;
    return {{"up and across", "../outside" + tail},
            {"absolute", outside.string() + tail},
            {"through an inner link", "hop" + tail},
            {"in and back out", "art/../../outside" + tail}};
}

TEST_F(DosConfine, DirectoryLinkRetargetedAfterEnteringKeepsTheDirectoryEntered) {
    fs::create_directory_symlink("../outside", drive / "hop");
    fs::create_directory_symlink("art", drive / "door");
    for (const escape& e : escapes(outside, "")) {
        SCOPED_TRACE(e.name);
        retarget(drive / "door", "art");
        ASSERT_EQ(pc::chdir("\\DOOR"), 0);
        const std::vector<std::string> inside = {".", "..", "SECRET.TXT", "VICTIM.TXT"};
        ASSERT_EQ(search("*.*"), inside);
        retarget(drive / "door", e.target);
        // The list, an open and a Delete all stay in the directory the list was made from.
        EXPECT_EQ(search("*.*"), inside);
        EXPECT_EQ(stream_text_of("SECRET.TXT"), "inside");
        EXPECT_EQ(handle_contents_of("SECRET.TXT"), "inside");
        EXPECT_EQ(pc::unlink("VICTIM.TXT"), 0);
        EXPECT_FALSE(fs::exists(drive / "art/victim.txt"));
        EXPECT_TRUE(fs::exists(outside / "victim.txt"));
        write_file(drive / "art/victim.txt", "v");
        // Named afresh, the link leads nowhere.
        EXPECT_EQ(pc::chdir("\\DOOR"), -1);
        EXPECT_EQ(stream_text_of("\\DOOR\\SECRET.TXT"), "<no stream>");
        EXPECT_EQ(pc::unlink("\\DOOR\\VICTIM.TXT"), -1);
        EXPECT_TRUE(fs::exists(outside / "victim.txt"));
        EXPECT_EQ(pc::host_path_of("D:\\DOOR\\SECRET.TXT"), fs::path());
        ASSERT_EQ(pc::chdir("\\"), 0);
        EXPECT_EQ(search("DOOR"), std::vector<std::string>{});  // a system entry now
    }
}

TEST_F(DosConfine, FileLinkRetargetedBetweenListingAndOpen) {
    fs::create_directory_symlink("../outside", drive / "hop");
    fs::create_symlink("art/secret.txt", drive / "show.txt");
    ASSERT_EQ(search("SHOW.TXT"), std::vector<std::string>{"SHOW.TXT"});
    for (const escape& e : escapes(outside, "secret.txt")) {
        SCOPED_TRACE(e.name);
        retarget(drive / "show.txt", e.target);
        EXPECT_EQ(stream_text_of("SHOW.TXT"), "<no stream>");
        EXPECT_EQ(handle_contents_of("SHOW.TXT"), "<no handle>");
        EXPECT_EQ(pc::unlink("SHOW.TXT"), -1);
        EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    }
    // Links that stay on the drive keep working, however they are written.
    fs::create_directory(drive / "sub");
    const std::string stays[] = {"art/secret.txt", "./sub/../art/secret.txt", (drive / "art/secret.txt").string(),
                                 "art//secret.txt"};
    for (const std::string& target : stays) {
        retarget(drive / "show.txt", target);
        EXPECT_EQ(stream_text_of("SHOW.TXT"), "inside") << target;
        EXPECT_EQ(handle_contents_of("SHOW.TXT"), "inside") << target;
    }
}

// What the DOS services saw while a link flipped between a directory on the drive and one outside.
struct observations {
    int inside_reads = 0, entered = 0, leaks = 0;
    std::string first_leak;
    void leak(const std::string& what) {
        if (leaks++ == 0) first_leak = what;
    }
};

// One round of everything a program does through the link.
void use_the_link(const fs::path& art, observations& seen) {
    pc::chdir("D:\\");
    const std::string read = stream_text_of("DOOR\\SECRET.TXT");
    if (read == "inside") ++seen.inside_reads;
    if (read != "inside" && read != "<no stream>") seen.leak("open through the link read " + read);
    const std::string handle = handle_contents_of("DOOR\\SECRET.TXT");
    if (handle != "inside" && handle != "<no handle>") seen.leak("handle through the link read " + handle);
    pc::unlink("DOOR\\VICTIM.TXT");
    if (pc::chdir("DOOR") == 0) {
        ++seen.entered;
        for (const std::string& name : search("*.*")) {
            if (name == "ONLY_OUT.TXT") seen.leak("the list showed " + name);
        }
        const std::string here = stream_text_of("SECRET.TXT");
        if (here != "inside") seen.leak("open in the entered directory read " + here);
        pc::unlink("VICTIM.TXT");
    }
    if (!fs::exists(art / "victim.txt")) write_file(art / "victim.txt", "v");
}

TEST_F(DosConfine, LinkFlippedWhileInUseNeverLeadsOutside) {
    fs::create_directory_symlink("art", drive / "door");
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (bool in = false; !stop; in = !in) retarget(drive / "door", in ? "art" : "../outside");
    });
    observations seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until && fs::exists(outside / "victim.txt")) {
        use_the_link(drive / "art", seen);
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(seen.leaks, 0) << seen.first_leak;
    EXPECT_TRUE(fs::exists(outside / "victim.txt"));
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    // The race was run: the link was followed inside both ways.
    EXPECT_GT(seen.inside_reads, 0);
    EXPECT_GT(seen.entered, 0);
}

}  // namespace
